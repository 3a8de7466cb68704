// Parsing JSON text: the nesting limit counts arrays and objects outside strings only, so
// brackets and escaped quotes inside strings neither trip it nor hide real nesting.
#include "platform/base/json_text.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

namespace {

// Builds JSON text nested to a chosen depth and checks that the parser takes 200 levels and
// refuses 201. The table also puts brackets and escapes into strings, where they must not affect
// the count.
std::string Arrays(int depth, const std::string& inner = "") {
    return std::string(size_t(depth), '[') + inner + std::string(size_t(depth), ']');
}

// The innermost value is 1, so Objects(2) gives {"a": {"a": 1}}.
std::string Objects(int depth) {
    std::string text;
    for (int i = 0; i < depth; ++i) text += R"({"a": )";
    return text + "1" + std::string(size_t(depth), '}');
}

TEST(JsonText, NestingIsLimitedOutsideStringsOnly) {
    // More brackets than the limit, so counting them inside a string would make a valid text fail.
    const std::string brackets(300, '[');
    // In the last row the string holds one escaped backslash and ends at the next quote. The outer
    // array plus 200 inner ones then make 201 levels.
    const struct {
        const char* what;
        std::string text;
        bool parses;
    } cases[] = {
        {"arrays at the limit", Arrays(200, "1"), true},
        {"arrays over the limit", Arrays(201), false},
        {"objects at the limit", Objects(200), true},
        {"objects over the limit", Objects(201), false},
        {"brackets in a string", Arrays(199, "\"" + brackets + "\""), true},
        {"brackets after an escaped quote", Arrays(1, "\"\\\"" + brackets + "\""), true},
        {"nesting after an escaped backslash", "[\"\\\\\", " + Arrays(200) + "]", false},
    };
    for (const auto& c : cases) {
        nlohmann::json out;
        std::string error;
        EXPECT_EQ(pf::ParseJsonText(c.text, &out, &error), c.parses) << c.what << ": " << error;
        if (!c.parses) {
            EXPECT_EQ(error, "nested deeper than 200 levels") << c.what;
            EXPECT_TRUE(out.is_null()) << c.what;
        }
    }
}

}  // namespace
