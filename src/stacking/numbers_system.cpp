// The short number format. Whole thousands and millions are cut, not rounded, so a price
// never reads lower than it is by more than the dropped digits. The float form truncates
// into 64 bits, so a float beyond the int range keeps its size instead of wrapping.
#include "stacking/numbers_system.h"

#include <cmath>
#include <cstdint>
#include <limits>

namespace {

std::string Shorten(int64_t value) {
    if (value < 1000) return std::to_string(value);
    if (value < 1000000) return std::to_string(value / 1000) + "K";
    return std::to_string(value / 1000000) + "M";
}

}  // namespace

std::string NumbersSystem::GetStringValue(int Value) { return Shorten(Value); }

std::string NumbersSystem::GetVisualNumber(int Value) { return Shorten(Value); }

std::string NumbersSystem::GetVisualNumber(float Value) {
    if (std::isnan(Value)) return Shorten(0);
    // 2^63 is exactly representable; anything at or past it saturates.
    constexpr float kLimit = 9223372036854775808.0f;
    if (Value >= kLimit) return Shorten(std::numeric_limits<int64_t>::max());
    if (Value <= -kLimit) return Shorten(std::numeric_limits<int64_t>::min());
    return Shorten(int64_t(std::trunc(Value)));
}
