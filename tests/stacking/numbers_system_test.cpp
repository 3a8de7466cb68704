// The short number format: the thresholds, truncation of the float form, and values
// outside the int range.
#include "stacking/numbers_system.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <string>

namespace {

TEST(NumbersSystem, CutsWholeThousandsAndMillions) {
    struct Case {
        int value;
        const char* text;
    };
    // Only positive values are shortened, so -5000 keeps all its digits. The division drops the
    // remainder: INT_MAX, 2147483647, becomes 2147M.
    const Case cases[] = {
        {0, "0"},
        {999, "999"},
        {1000, "1K"},
        {1500, "1K"},
        {999999, "999K"},
        {1000000, "1M"},
        {2500000, "2M"},
        {-5, "-5"},
        {-5000, "-5000"},
        {INT_MAX, "2147M"},
        {INT_MIN, "-2147483648"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(NumbersSystem::GetStringValue(c.value), c.text);
        EXPECT_EQ(NumbersSystem::GetVisualNumber(c.value), c.text);
    }
}

TEST(NumbersSystem, FloatsTruncateTowardZeroAndKeepTheirSizePastTheIntRange) {
    struct Case {
        float value;
        const char* text;
    };
    // 3e9 does not fit an int, so the value has to go through a wider type to give 3000M. Infinity
    // is held at the largest 64-bit integer, 9223372036854775807, which shortens to
    // 9223372036854M. NAN reads as 0, and -0.9 loses its sign when cut to zero.
    const Case cases[] = {
        {999.9f, "999"}, {1999.5f, "1K"},        {-0.9f, "0"}, {-999.5f, "-999"},
        {3e9f, "3000M"}, {-3e9f, "-3000000000"}, {NAN, "0"},   {INFINITY, "9223372036854M"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(NumbersSystem::GetVisualNumber(c.value), c.text);
    }
}

}  // namespace
