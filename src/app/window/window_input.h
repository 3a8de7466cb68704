// The window's input: SDL's events turned into the engine's input snapshot, and the layout
// that maps the window onto the logical screen the game's canvases are laid out on.
//
// The logical screen keeps the 720 × 1280 design fully visible: the window shows it at the
// largest scale that fits, and any extra width or height extends the logical screen, so
// positions stay pixels from the bottom left and the 3D view fills the whole window.
//
// Keys: every key the engine knows reaches the snapshot, except that W, A, S and D steer
// the joystick (as the arrows do) unless Shift is held; Shift with them sends the letter
// instead, so the game's debug keys stay reachable without walking. The pointer is the
// left mouse button (touches arrive as the mouse); a drag anywhere is the on-screen joystick,
// which the joystick widget reads from the pointer itself. P toggles the built-in player.
#pragma once

#include <functional>
#include <optional>

#include <SDL.h>

#include "platform/base/input.h"

namespace app {

struct ScreenLayout {
    int width = 720, height = 1280;  // logical pixels
    float scale = 1;                 // window points per logical pixel
};
ScreenLayout LayoutFor(int windowWidth, int windowHeight);

std::optional<pf::KeyCode> KeyFromSdl(SDL_Keycode key);

class WindowInput {
public:
    explicit WindowInput(SDL_Window* window);

    // Drains SDL's queue into the snapshot; the scene calls it at the start of each frame.
    void Feed(pf::Input& input);

    bool QuitRequested() const { return quit_; }
    // True once for each press of the autoplay key since the last call.
    bool TakeAutoplayToggle();
    const ScreenLayout& Layout() const { return layout_; }
    // Sees every event first; an event it returns true for does not reach the game (the
    // inspector's own keys and clicks on it).
    void SetOverlay(std::function<bool(const SDL_Event&)> overlay) {
        overlay_ = std::move(overlay);
    }

private:
    void Relayout();
    void OnKey(const SDL_KeyboardEvent& key, pf::Input& input);
    void OnWindowEvent(const SDL_WindowEvent& event, pf::Input& input);
    void ReleaseEverything(pf::Input& input);
    void SteerFromKeys(pf::Input& input);
    pf::Vector2 ToLogical(int x, int y) const;

    SDL_Window* window_;
    ScreenLayout layout_;
    int windowHeight_ = 0;  // points
    bool quit_ = false;
    bool autoplayToggled_ = false;
    bool steering_ = false;  // the keys set the joystick last frame
    std::function<bool(const SDL_Event&)> overlay_;
};

}  // namespace app
