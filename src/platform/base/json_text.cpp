#include "platform/base/json_text.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>

namespace pf {

namespace {

using Json = nlohmann::json;
struct TooDeep {};

// Deep enough for any scene; shallow enough that nothing recursive runs out of stack.
constexpr int kMaxJsonDepth = 200;

}  // namespace

std::string JsonErrorText(const std::string& what) {
    if (what.rfind("[json.exception.", 0) == 0) {
        size_t close = what.find("] ");
        if (close != std::string::npos) return what.substr(close + 2);
    }
    return what;
}

bool ParseJsonText(const std::string& text, Json* out, std::string* error) {
    auto limitDepth = [](int depth, Json::parse_event_t, Json&) {
        if (depth > kMaxJsonDepth) throw TooDeep{};
        return true;
    };
    try {
        *out = Json::parse(text, limitDepth);
        return true;
    } catch (const TooDeep&) {
        *error = "nested deeper than " + std::to_string(kMaxJsonDepth) + " levels";
    } catch (const Json::exception& e) {
        std::string what = JsonErrorText(e.what());
        size_t at = what.find("at line ");
        *error = "not JSON: " + (at == std::string::npos ? what : what.substr(at + 3));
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
