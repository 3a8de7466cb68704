#include "platform/base/json_text.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <string_view>

namespace pf {

namespace {

using Json = nlohmann::json;

// Deep enough for any scene; shallow enough that nothing recursive runs out of stack.
constexpr int kMaxJsonDepth = 200;

// Whether arrays and objects nest deeper than kMaxJsonDepth, counted outside strings. One
// pass over the text: the parser's own depth callback puts it on a path that is quadratic in
// the length of a long list. On text that is not JSON the count may be off; the parse that
// follows reports the fault.
bool NestsTooDeep(std::string_view text) {
    int depth = 0;
    bool inString = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            if (c == '\\') {
                ++i;  // the escaped character cannot end the string
            } else if (c == '"') {
                inString = false;
            }
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > kMaxJsonDepth) return true;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return false;
}

}  // namespace

std::string JsonErrorText(const std::string& what) {
    if (what.rfind("[json.exception.", 0) == 0) {
        size_t close = what.find("] ");
        if (close != std::string::npos) return what.substr(close + 2);
    }
    return what;
}

bool ParseJsonText(const std::string& text, Json* out, std::string* error) {
    if (NestsTooDeep(text)) {
        *error = "nested deeper than " + std::to_string(kMaxJsonDepth) + " levels";
    } else {
        try {
            *out = Json::parse(text);
            return true;
        } catch (const Json::exception& e) {
            std::string what = JsonErrorText(e.what());
            size_t at = what.find("at line ");
            *error = "not JSON: " + (at == std::string::npos ? what : what.substr(at + 3));
        }
    }
    *out = Json();
    return false;
}

bool ReadTextFile(const std::string& path, std::string* text) {
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec)) return false;
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    text->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

}  // namespace pf
