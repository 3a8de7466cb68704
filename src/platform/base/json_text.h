// Reading JSON text from files, for the scene loader, input scripts and tests. Parsing is
// depth-limited, so a hostile file cannot run a recursive reader out of stack.
#pragma once

#include <nlohmann/json_fwd.hpp>
#include <string>

namespace pf {

// The whole file; false when it cannot be read (missing, a folder, no permission).
bool ReadTextFile(const std::string& path, std::string* text);
// Parses JSON text; false with "not JSON: line L, column C: <reason>" when it is not JSON.
bool ParseJsonText(const std::string& text, nlohmann::json* out, std::string* error);
// "[json.exception.type_error.302] type must be ..." -> "type must be ..."
std::string JsonErrorText(const std::string& what);

}  // namespace pf
