// The state of a scene as JSON, for `--dump` and for tests:
//   {"time", "frames", "objects": [{"path", "name", "tag", "active", "position", "rotation",
//    "components": [{"type", "enabled", <every described field>}]}],
//    "static": {Type: {name: value}}, "settings": {key: value}}
// Objects come depth first in hierarchy order, inactive ones included, templates left out;
// positions are world positions and rotations world rotations, as Euler degrees in the
// convention of a scene file's "rotation" (Quaternion::EulerAngles); links read "@path" (unique
// paths, "Name#1" for repeated sibling names) or null. Every float is rounded to 4 decimals so
// dumps compare stably.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

namespace pf {

class Scene;

nlohmann::json DumpState(const Scene& scene);
// Writes DumpState as indented JSON; false with "cannot write <path>" when it cannot.
bool WriteStateDump(const Scene& scene, const std::string& path, std::string* error);

}  // namespace pf
