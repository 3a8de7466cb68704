// The window's input on SDL's off-screen driver: events pushed into SDL's queue come out of
// the feed as the game reads them.
#include "app/window/window_input.h"

#include <cstdlib>

#include <gtest/gtest.h>

#include "platform/render/camera.h"

namespace {

// Pushes hand-made SDL events for a hidden window through app::WindowInput and checks what the
// pf::Input snapshot then reports. SDL's video side lives for the whole suite, while a test makes
// its window and feed with Open, and TearDown releases them. Button and Key only queue an event;
// Frame carries it into the snapshot, so an expectation has to follow the Frame that delivers its
// event.
class WindowInputTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // SDL picks its video driver inside SDL_Init, so the variable has to be set first.
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
    }
    static void TearDownTestSuite() {
        SDL_Quit();
        unsetenv("SDL_VIDEODRIVER");
    }

    void Open(int width, int height) {
        window_ = SDL_CreateWindow("input", 0, 0, width, height, SDL_WINDOW_HIDDEN);
        ASSERT_NE(window_, nullptr) << SDL_GetError();
        input_ = std::make_unique<app::WindowInput>(window_);
    }
    void TearDown() override {
        // The feed was built on the window's pointer, so it goes before the window does.
        input_.reset();
        if (window_) SDL_DestroyWindow(window_);
        // The logical screen size is static and outlives the window; without this reset a later
        // test would start with the last case's size.
        pf::Screen::SetSize(pf::Screen::kDefaultWidth, pf::Screen::kDefaultHeight);
    }
    void Button(Uint32 type, int x, int y) {
        SDL_Event e{};
        e.type = type;
        e.button.windowID = SDL_GetWindowID(window_);
        e.button.button = SDL_BUTTON_LEFT;
        e.button.x = x;
        e.button.y = y;
        SDL_PushEvent(&e);
    }
    void Key(SDL_Keycode key, SDL_Scancode code) {
        SDL_Event e{};
        e.type = SDL_KEYDOWN;
        e.key.windowID = SDL_GetWindowID(window_);
        e.key.keysym.sym = key;
        e.key.keysym.scancode = code;
        SDL_PushEvent(&e);
    }
    void Frame() {
        snapshot_.BeginFrame();
        input_->Feed(snapshot_);
    }

    SDL_Window* window_ = nullptr;
    std::unique_ptr<app::WindowInput> input_;
    pf::Input snapshot_;
};

TEST_F(WindowInputTest, PointerArrivesInLogicalPixelsFromTheBottomLeft) {
    const struct {
        int width, height;       // window points
        int x, y;                // where the button goes down, from the top left
        int logicalW, logicalH;  // the screen the game lays out on
        pf::Vector2 expected;
    } cases[] = {
        {540, 960, 270, 862, 720, 1280, {360, 130.67f}},  // the default window: scale 0.75
        {1080, 960, 0, 0, 1440, 1280, {0, 1280}},         // wider: the screen grows sideways
        {720, 1280, 719, 1279, 720, 1280, {719, 1}},
        {360, 1280, 180, 640, 720, 2560, {360, 1280}},  // taller: scale 0.5, grows upwards
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
        Open(c.width, c.height);
        // No frame has been fed yet, so these sizes come from building the feed and not from an
        // event.
        EXPECT_EQ(pf::Screen::Width(), c.logicalW);
        EXPECT_EQ(pf::Screen::Height(), c.logicalH);
        Button(SDL_MOUSEBUTTONDOWN, c.x, c.y);
        Frame();
        EXPECT_TRUE(snapshot_.PointerDown());
        EXPECT_NEAR(snapshot_.PointerPosition().x, c.expected.x, 0.01f);
        EXPECT_NEAR(snapshot_.PointerPosition().y, c.expected.y, 0.01f);
        // The release gets a frame of its own, so that the press and the release are each seen as
        // a separate edge.
        Button(SDL_MOUSEBUTTONUP, c.x, c.y);
        Frame();
        EXPECT_TRUE(snapshot_.PointerUp());
        EXPECT_FALSE(snapshot_.PointerHeld());
        TearDown();
    }
}

TEST_F(WindowInputTest, LettersReachTheGameExceptThoseThatSteer) {
    Open(540, 960);
    Key(SDLK_x, SDL_SCANCODE_X);
    Key(SDLK_w, SDL_SCANCODE_W);
    Key(SDLK_p, SDL_SCANCODE_P);
    Frame();
    EXPECT_TRUE(snapshot_.GetKeyDown(pf::KeyCode::X));
    EXPECT_FALSE(snapshot_.GetKeyDown(pf::KeyCode::W)) << "W without Shift steers";
    EXPECT_TRUE(snapshot_.GetKeyDown(pf::KeyCode::P));
    // P does two jobs: the game sees the key, and the feed also notes a toggle that is cleared by
    // reading it.
    EXPECT_TRUE(input_->TakeAutoplayToggle());
    EXPECT_FALSE(input_->TakeAutoplayToggle()) << "one toggle per press";
}

}  // namespace
