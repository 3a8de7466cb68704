// Steering reads the keyboard's state each frame rather than its events, so a direction
// held across a focus change or pressed in combination comes out right; the keys hand the
// joystick back (to zero, once) when they are let go, leaving it to the built-in player
// otherwise. Losing the focus lets go of every key and the pointer, so nothing sticks down.
#include "app/window/window_input.h"

#include <algorithm>
#include <cmath>

#include "platform/render/camera.h"

namespace app {

// The smaller ratio becomes the scale, so the whole default screen fits and the other axis gains
// logical pixels. With the 720 × 1280 default, a 1440 × 1920 window gives ratios 2 and 1.5, hence
// scale 1.5 and a 960 × 1280 logical screen.
ScreenLayout LayoutFor(int windowWidth, int windowHeight) {
    // A size of 0 would make the scale 0, which the divisions below and in ToLogical cannot take.
    const int w = std::max(windowWidth, 1), h = std::max(windowHeight, 1);
    ScreenLayout layout;
    layout.scale =
        std::min(float(w) / pf::Screen::kDefaultWidth, float(h) / pf::Screen::kDefaultHeight);
    layout.width = std::max(1, int(std::lround(float(w) / layout.scale)));
    layout.height = std::max(1, int(std::lround(float(h) / layout.scale)));
    return layout;
}

// The three range tests need pf::KeyCode to keep its letters, digits and function keys consecutive
// and in SDL's order: SDLK_c is 2 past SDLK_a, so it becomes A + 2. Keys without a counterpart
// give nullopt, which OnKey ignores.
std::optional<pf::KeyCode> KeyFromSdl(SDL_Keycode key) {
    auto offset = [](pf::KeyCode first, int by) { return pf::KeyCode(int(first) + by); };
    if (key >= SDLK_a && key <= SDLK_z) return offset(pf::KeyCode::A, key - SDLK_a);
    if (key >= SDLK_0 && key <= SDLK_9) return offset(pf::KeyCode::Digit0, key - SDLK_0);
    if (key >= SDLK_F1 && key <= SDLK_F12) return offset(pf::KeyCode::F1, key - SDLK_F1);
    switch (key) {
        case SDLK_SPACE:
            return pf::KeyCode::Space;
        case SDLK_ESCAPE:
            return pf::KeyCode::Escape;
        case SDLK_RETURN:
        case SDLK_KP_ENTER:
            return pf::KeyCode::Return;
        case SDLK_TAB:
            return pf::KeyCode::Tab;
        case SDLK_BACKSPACE:
            return pf::KeyCode::Backspace;
        case SDLK_UP:
            return pf::KeyCode::Up;
        case SDLK_DOWN:
            return pf::KeyCode::Down;
        case SDLK_LEFT:
            return pf::KeyCode::Left;
        case SDLK_RIGHT:
            return pf::KeyCode::Right;
        default:
            return std::nullopt;
    }
}

// Scancodes name physical positions, so the steering keys stay in the same place on every keyboard
// layout, whereas KeyFromSdl goes by the letter the layout produces.
static bool IsSteeringLetter(SDL_Scancode code) {
    return code == SDL_SCANCODE_W || code == SDL_SCANCODE_A || code == SDL_SCANCODE_S ||
           code == SDL_SCANCODE_D;
}

static bool ShiftHeld() { return (SDL_GetModState() & KMOD_SHIFT) != 0; }

WindowInput::WindowInput(SDL_Window* window) : window_(window) { Relayout(); }

void WindowInput::Relayout() {
    int w = 0, h = 0;
    SDL_GetWindowSize(window_, &w, &h);
    layout_ = LayoutFor(w, h);
    windowHeight_ = h;
    pf::Screen::SetSize(layout_.width, layout_.height);
}

pf::Vector2 WindowInput::ToLogical(int x, int y) const {
    // SDL counts y down from the top, the logical screen up from the bottom. At scale 1.5 in a
    // window 1920 high, (300, 420) becomes (200, 1000).
    return {float(x) / layout_.scale, float(windowHeight_ - y) / layout_.scale};
}

bool WindowInput::TakeAutoplayToggle() {
    const bool toggled = autoplayToggled_;
    autoplayToggled_ = false;
    return toggled;
}

void WindowInput::OnKey(const SDL_KeyboardEvent& key, pf::Input& input) {
    // Without this, holding P would flag the autoplay toggle again with every repeat.
    if (key.repeat) return;
    const std::optional<pf::KeyCode> code = KeyFromSdl(key.keysym.sym);
    if (!code) return;
    const bool down = key.type == SDL_KEYDOWN;
    // Releases skip the Shift test below; otherwise a letter pressed with Shift but let go after
    // it would stay down in the snapshot.
    if (!down) {
        input.ReleaseKey(*code);
        return;
    }
    if (*code == pf::KeyCode::P) autoplayToggled_ = true;
    if (IsSteeringLetter(key.keysym.scancode) && !ShiftHeld()) return;
    input.PressKey(*code);
}

void WindowInput::ReleaseEverything(pf::Input& input) {
    for (int k = 1; k < int(pf::KeyCode::Count); ++k) input.ReleaseKey(pf::KeyCode(k));
    input.PointerRelease();
}

void WindowInput::OnWindowEvent(const SDL_WindowEvent& event, pf::Input& input) {
    if (event.event == SDL_WINDOWEVENT_SIZE_CHANGED) Relayout();
    if (event.event == SDL_WINDOWEVENT_FOCUS_LOST) ReleaseEverything(input);
}

void WindowInput::SteerFromKeys(pf::Input& input) {
    // SDL owns this array and updates it as events are pumped, so Feed calls this method only
    // after draining the queue.
    const Uint8* held = SDL_GetKeyboardState(nullptr);
    const bool letters = !ShiftHeld();
    auto any = [&](SDL_Scancode arrow, SDL_Scancode letter) {
        return held[arrow] || (letters && held[letter]);
    };
    // Opposite keys cancel: right and left together give 1 - 1 = 0.
    const pf::Vector2 direction{float(any(SDL_SCANCODE_RIGHT, SDL_SCANCODE_D)) -
                                    float(any(SDL_SCANCODE_LEFT, SDL_SCANCODE_A)),
                                float(any(SDL_SCANCODE_UP, SDL_SCANCODE_W)) -
                                    float(any(SDL_SCANCODE_DOWN, SDL_SCANCODE_S))};
    const bool pressed = direction.SqrLength() > 0;
    // Normalizing keeps diagonals at length 1, about (0.71, 0.71). On the first frame without a
    // direction steering_ is still true, so one last call carries the zero; after that the
    // joystick is left alone.
    if (pressed || steering_) input.SetJoystick(direction.Normalized());
    steering_ = pressed;
}

void WindowInput::Feed(pf::Input& input) {
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        // The overlay is tested first because calling an empty std::function throws.
        if (overlay_ && overlay_(e)) continue;
        switch (e.type) {
            case SDL_QUIT:
                quit_ = true;
                break;
            case SDL_WINDOWEVENT:
                OnWindowEvent(e.window, input);
                break;
            case SDL_KEYDOWN:
            case SDL_KEYUP:
                OnKey(e.key, input);
                break;
            case SDL_MOUSEBUTTONDOWN:
                if (e.button.button == SDL_BUTTON_LEFT)
                    input.PointerPress(ToLogical(e.button.x, e.button.y));
                break;
            case SDL_MOUSEBUTTONUP:
                if (e.button.button != SDL_BUTTON_LEFT) break;
                // Moving first makes the release happen where the button came up, even if no
                // motion event reported that position.
                input.PointerMove(ToLogical(e.button.x, e.button.y));
                input.PointerRelease();
                break;
            case SDL_MOUSEMOTION:
                input.PointerMove(ToLogical(e.motion.x, e.motion.y));
                break;
            default:
                break;
        }
    }
    SteerFromKeys(input);
}

}  // namespace app
