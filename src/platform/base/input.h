// The input snapshot the game reads each frame: keys, the primary pointer and the joystick
// direction. The window front-end or the headless input script feeds it before a frame's
// hooks run; "went down" and "went up" last exactly one frame.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/base/math.h"

namespace pf {

enum class KeyCode : uint8_t {
    None,
    A,
    B,
    C,
    D,
    E,
    F,
    G,
    H,
    I,
    J,
    K,
    L,
    M,
    N,
    O,
    P,
    Q,
    R,
    S,
    T,
    U,
    V,
    W,
    X,
    Y,
    Z,
    Digit0,
    Digit1,
    Digit2,
    Digit3,
    Digit4,
    Digit5,
    Digit6,
    Digit7,
    Digit8,
    Digit9,
    Space,
    Escape,
    Return,
    Tab,
    Backspace,
    Up,
    Down,
    Left,
    Right,
    F1,
    F2,
    F3,
    F4,
    F5,
    F6,
    F7,
    F8,
    F9,
    F10,
    F11,
    F12,
    Count
};

// "S", "Space", "Up", "F1", "0"... ; nullopt for an unknown name.
std::optional<KeyCode> KeyFromName(std::string_view name);
std::string_view KeyName(KeyCode key);

class Input {
public:
    // Queries, valid for the current frame.
    bool GetKey(KeyCode k) const { return held_[size_t(k)]; }
    bool GetKeyDown(KeyCode k) const { return down_[size_t(k)]; }
    bool GetKeyUp(KeyCode k) const { return up_[size_t(k)]; }
    bool PointerDown() const { return pointerDown_; }  // went down this frame
    bool PointerHeld() const { return pointerHeld_; }
    bool PointerUp() const { return pointerUp_; }         // went up this frame
    Vector2 PointerPosition() const { return pointer_; }  // pixels from the bottom left
    // The joystick direction fed by the script or the window: length 0..1.
    Vector2 Joystick() const { return joystick_; }

    // Feeding, before the frame's hooks.
    void BeginFrame();  // ends last frame's went-down and went-up edges
    void PressKey(KeyCode k);
    void ReleaseKey(KeyCode k);
    void PointerPress(Vector2 at);
    void PointerMove(Vector2 at) { pointer_ = at; }
    void PointerRelease();
    void SetJoystick(Vector2 direction);
    void Reset();

private:
    static constexpr size_t kKeys = size_t(KeyCode::Count);
    std::array<bool, kKeys> held_{}, down_{}, up_{};
    bool pointerDown_ = false, pointerHeld_ = false, pointerUp_ = false;
    Vector2 pointer_;
    Vector2 joystick_;
};

// The process-wide input snapshot (it outlives scene reloads).
Input& Inputs();

}  // namespace pf
