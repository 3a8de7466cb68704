// The short number format of prices and values shown to the player: below a thousand the
// number itself, then whole thousands with "K", then whole millions with "M".
#pragma once

#include <string>

class NumbersSystem {
public:
    // 999 -> "999", 1500 -> "1K", 999999 -> "999K", 2500000 -> "2M"; negative values are
    // written in full.
    static std::string GetStringValue(int Value);
    static std::string GetVisualNumber(int Value);
    // Truncated toward zero first; values beyond the int range keep their size ("3000M").
    static std::string GetVisualNumber(float Value);
};
