// A component's described fields read and written as the scene file's JSON values, through
// the same descriptions (and so the same checks) the loader uses: what the inspector shows
// and edits in place.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

namespace pf {
class Component;
class FieldInfo;
}  // namespace pf

namespace app {

// The field's value as a scene file would hold it.
nlohmann::json ReadField(const pf::Component& c, const pf::FieldInfo& field);

// Loads `value` into the field. A value the field refuses leaves the field as it was and
// gives one message naming the object, the component and the JSON path within the field.
// Links are refused: they name objects by path, which the scene file is the place to edit.
bool WriteField(pf::Component& c, const pf::FieldInfo& field, const nlohmann::json& value,
                std::string* error);

}  // namespace app
