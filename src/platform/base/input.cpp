// Edge-triggered input state: a press sets held and went-down; BeginFrame clears the edges so
// a key pressed and released within one script step still shows for one frame each.
#include "platform/base/input.h"

#include <string>

#include "platform/base/static_reset.h"

namespace pf {

// Each name sits at the index of its KeyCode value, and both lookups below rely on that. The
// static_assert catches a missing or extra entry, but not two that are swapped.
static constexpr std::string_view kKeyNames[] = {
    "None", "A",         "B",  "C",    "D",    "E",     "F",   "G",     "H",      "I",
    "J",    "K",         "L",  "M",    "N",    "O",     "P",   "Q",     "R",      "S",
    "T",    "U",         "V",  "W",    "X",    "Y",     "Z",   "0",     "1",      "2",
    "3",    "4",         "5",  "6",    "7",    "8",     "9",   "Space", "Escape", "Return",
    "Tab",  "Backspace", "Up", "Down", "Left", "Right", "F1",  "F2",    "F3",     "F4",
    "F5",   "F6",        "F7", "F8",   "F9",   "F10",   "F11", "F12"};
static_assert(std::size(kKeyNames) == size_t(KeyCode::Count));

std::optional<KeyCode> KeyFromName(std::string_view name) {
    // Starts at 1, so the text "None" is an unknown name rather than a key.
    for (size_t i = 1; i < std::size(kKeyNames); ++i) {
        if (kKeyNames[i] == name) return KeyCode(i);
    }
    if (name.size() == 1 && name[0] >= 'a' && name[0] <= 'z') {
        // Lower case works for single letters only: 'c' gives 1 + 2 = 3, KeyCode::C, while "space"
        // stays unknown.
        return KeyCode(size_t(KeyCode::A) + size_t(name[0] - 'a'));
    }
    return std::nullopt;
}

std::string_view KeyName(KeyCode key) { return kKeyNames[size_t(key)]; }

void Input::BeginFrame() {
    down_.fill(false);
    up_.fill(false);
    pointerDown_ = pointerUp_ = false;
}

void Input::PressKey(KeyCode k) {
    // Must run before held_ is set: pressing a key that is already held makes no second went-down
    // edge.
    if (!held_[size_t(k)]) down_[size_t(k)] = true;
    held_[size_t(k)] = true;
}

void Input::ReleaseKey(KeyCode k) {
    if (held_[size_t(k)]) up_[size_t(k)] = true;
    held_[size_t(k)] = false;
}

void Input::PointerPress(Vector2 at) {
    pointer_ = at;
    if (!pointerHeld_) pointerDown_ = true;
    pointerHeld_ = true;
}

void Input::PointerRelease() {
    if (pointerHeld_) pointerUp_ = true;
    pointerHeld_ = false;
}

void Input::SetJoystick(Vector2 direction) {
    float len = direction.Length();
    // Only longer vectors are scaled: (3, 4) has length 5 and becomes (0.6, 0.8), while (0.3, 0)
    // and zero pass unchanged, so nothing is divided by zero.
    joystick_ = len > 1.0f ? direction / len : direction;
}

void Input::Reset() { *this = Input(); }

Input& Inputs() {
    static Input input;
    return input;
}

[[maybe_unused]] static const bool kInputReset = (AddStaticReset([] { Inputs().Reset(); }), true);

}  // namespace pf
