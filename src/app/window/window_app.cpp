// The window front-end: an SDL2 window with an OpenGL 3.3 core context, the scene drawn by
// the SceneRenderer and its widgets by ImGui, input from the keyboard and the pointer, and
// sound on the sound device.
//
// Frames advance by the real time between them (the scene cuts long ones), paced by vsync
// where the display has it and by a 60 Hz cap where it does not (Xvfb, off-screen), so a
// run neither spins nor drifts. The window is opened, hidden, when availability is asked,
// so a machine that cannot give an OpenGL 3.3 window falls back to a headless run before
// anything else starts; a display-less SDL driver counts only when asked for by name.
#include <SDL.h>

#include <algorithm>
#include <cfloat>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <iomanip>
#include <memory>
#include <ostream>

#include <imgui.h>
#include <imgui_impl_opengl3.h>
#include <imgui_impl_sdl.h>

#include "app/run_setup.h"
#include "app/window/debug_overlay.h"
#include "app/window/scene_renderer.h"
#include "app/window/screenshot.h"
#include "app/window/widget_drawer.h"
#include "app/window/window_input.h"
#include "app/window_entry.h"
#include "platform/base/log.h"
#include "platform/scene/scene.h"
#include "platform/scene/summary.h"

namespace app {

namespace {

constexpr int kWindowWidth = 540;  // points; portrait, as on a phone
constexpr int kWindowHeight = 960;
constexpr double kFrameCap = 1.0 / 60;  // seconds

SDL_Window* gWindow = nullptr;
SDL_GLContext gContext = nullptr;

void CloseWindow() {
    if (gContext) SDL_GL_DeleteContext(gContext);
    if (gWindow) SDL_DestroyWindow(gWindow);
    gContext = nullptr;
    gWindow = nullptr;
    SDL_Quit();
}

// Drivers that draw without any display; SDL falls back to them when nothing else opens.
bool DisplayLess(const char* driver) {
    return driver && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0);
}

// Without XDG_RUNTIME_DIR or WAYLAND_DISPLAY no Wayland compositor can be reached, and
// probing for one makes the Wayland library print an error of its own. Then SDL tries its
// other drivers only, in its own order, unless the user chose one.
void SkipUnreachableWayland() {
    if (std::getenv("SDL_VIDEODRIVER") || std::getenv("XDG_RUNTIME_DIR") ||
        std::getenv("WAYLAND_DISPLAY")) {
        return;
    }
    std::string drivers;
    for (int i = 0; i < SDL_GetNumVideoDrivers(); ++i) {
        const char* name = SDL_GetVideoDriver(i);
        if (std::strcmp(name, "wayland") == 0) continue;
        drivers += (drivers.empty() ? "" : ",") + std::string(name);
    }
    SDL_SetHint(SDL_HINT_VIDEODRIVER, drivers.c_str());
}

// Fits the default size into the desktop, keeping its shape.
void FitToDesktop(int* width, int* height) {
    SDL_Rect usable;
    if (SDL_GetDisplayUsableBounds(0, &usable) != 0 || usable.h <= 0) return;
    const int room = usable.h - 60;  // the window's frame
    if (room >= *height) return;
    *width = std::max(1, *width * room / *height);
    *height = std::max(1, room);
}

// What the window draws each frame: the scene, its widgets and a note while the built-in
// player drives.
class WindowView {
public:
    bool Init(std::string* error);
    ~WindowView();
    // overlay draws inside the ImGui frame, over the game's widgets.
    void Draw(const ScreenLayout& layout, bool autoplay, const std::function<void()>& overlay);

private:
    SceneRenderer renderer_;
    std::unique_ptr<WidgetDrawer> widgets_;
    bool imgui_ = false;
};

bool WindowView::Init(std::string* error) {
    IMGUI_CHECKVERSION();
    ImGui::CreateContext();
    ImGui::GetIO().IniFilename = nullptr;
    ImGui::GetIO().LogFilename = nullptr;
    // The game shows no ImGui windows; the pointer stays the system arrow.
    ImGui::GetIO().ConfigFlags |= ImGuiConfigFlags_NoMouseCursorChange;
    widgets_ = std::make_unique<WidgetDrawer>();  // its fonts before ImGui builds the atlas
    const bool platform = ImGui_ImplSDL2_InitForOpenGL(gWindow, gContext);
    if (!platform || !ImGui_ImplOpenGL3_Init("#version 330 core")) {
        if (platform) ImGui_ImplSDL2_Shutdown();
        ImGui::DestroyContext();
        *error = "window: ImGui could not start on this OpenGL context";
        return false;
    }
    imgui_ = true;
    return renderer_.Init(error);
}

WindowView::~WindowView() {
    if (!imgui_) return;
    ImGui_ImplOpenGL3_Shutdown();
    ImGui_ImplSDL2_Shutdown();
    ImGui::DestroyContext();
}

void WindowView::Draw(const ScreenLayout& layout, bool autoplay,
                      const std::function<void()>& overlay) {
    pf::RenderWorld* world = pf::RenderWorld::Current();
    if (!world) return;
    int width = 0, height = 0, points = 0;
    SDL_GL_GetDrawableSize(gWindow, &width, &height);
    SDL_GetWindowSize(gWindow, nullptr, &points);
    if (width <= 0 || height <= 0) return;  // minimised
    renderer_.Draw(*world, width, height);
    ImGui_ImplOpenGL3_NewFrame();
    ImGui_ImplSDL2_NewFrame();
    ImGui::NewFrame();
    ImDrawList& list = *ImGui::GetBackgroundDrawList();
    widgets_->Draw(*world, list, layout.scale, float(points));
    if (autoplay) {
        // Bottom left, clear of the HUD's buttons and counters.
        const float size = 24 * layout.scale;
        list.AddText(nullptr, size, {12 * layout.scale, float(points) - size - 8 * layout.scale},
                     IM_COL32(255, 255, 255, 200), "autoplay (P)");
    }
    overlay();
    ImGui::Render();
    ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
}

// Over everything, wrapped to the window's width, in the game's font at a reading size.
void DrawReloadError(const std::string& error) {
    if (error.empty()) return;
    const ImGuiViewport& view = *ImGui::GetMainViewport();
    ImDrawList& list = *ImGui::GetForegroundDrawList();
    const float size = ImGui::GetFontSize() * 0.6f, margin = 8;
    const ImVec2 at{margin, view.Size.y * 0.5f};
    const float wrap = view.Size.x - 2 * margin;
    const ImVec2 extent = ImGui::GetFont()->CalcTextSizeA(size, FLT_MAX, wrap, error.c_str());
    list.AddRectFilled({0, at.y - margin}, {view.Size.x, at.y + extent.y + margin},
                       IM_COL32(60, 0, 0, 220));
    list.AddText(ImGui::GetFont(), size, at, IM_COL32(255, 200, 200, 255), error.c_str(), nullptr,
                 wrap);
}

// Work time per frame (frame, drawing and swap, not the wait for the cap), for the summary.
struct FrameStats {
    double total = 0, slowest = 0;
    long frames = 0;
    void Add(double seconds) {
        total += seconds;
        slowest = std::max(slowest, seconds);
        ++frames;
    }
};

double Seconds(Uint64 from, Uint64 to) {
    return double(to - from) / double(SDL_GetPerformanceFrequency());
}

struct RunResult {
    int status = 0;
    FrameStats stats;
    double wall = 0;
};

class WindowRun {
public:
    WindowRun(const Options& options, std::ostream& err) : options_(options), err_(err) {}
    int Run(std::ostream& out);

private:
    bool Start(std::string* error);
    void WatchScene();
    bool Ending() const;
    void Capture(RunResult& result);
    void Loop(RunResult& result);

    const Options& options_;
    std::ostream& err_;
    RunSetup run_;  // first, so the scene outlives the input and the view that refer to it
    std::unique_ptr<WindowInput> input_;
    WindowView view_;
    Inspector inspector_;
    std::string reloadError_;  // the scene file's error while it does not load
};

bool WindowRun::Start(std::string* error) {
    if (!options_.screenshot.empty() && !CanWriteScreenshot(options_.screenshot, error))
        return false;
    if (!run_.Start(options_, true, error)) return false;
    input_ = std::make_unique<WindowInput>(gWindow);
    run_.Scene().SetInputFeed([this](pf::Input& in, double t) {
        run_.FeedScript(in, t);
        input_->Feed(in);
        run_.FeedAutoplay(in);
        run_.Record(in);
    });
    if (!view_.Init(error)) return false;
    input_->SetOverlay([this](const SDL_Event& e) { return inspector_.OnEvent(e); });
    run_.Scene().SetDrawHook([this] {
        pf::Scene& scene = run_.Scene();
        view_.Draw(input_->Layout(), run_.AutoplayOn(), [&] {
            inspector_.Draw(scene, scene.Clock().unscaledDeltaTime);
            DrawReloadError(reloadError_);
        });
    });
    SDL_ShowWindow(gWindow);
    return true;
}

// An edited scene file reloads when it loads; while it does not, the game runs on and the
// error stays on screen until the file loads again.
void WindowRun::WatchScene() {
    std::string error;
    switch (run_.ReloadOnChange(&error)) {
        case RunSetup::Reload::None:
            return;
        case RunSetup::Reload::Reloading:
            pf::Log("reloading " + run_.Scene().SourceFile());
            reloadError_.clear();
            return;
        case RunSetup::Reload::Refused:
            pf::Log("not reloaded: " + error);
            reloadError_ = "not reloaded: " + error;
            return;
    }
}

// Seconds count unscaled, as a headless run's frames do, so a paused game still ends.
bool WindowRun::Ending() const {
    return input_->QuitRequested() ||
           (options_.seconds && run_.Scene().Clock().unscaledTime >= *options_.seconds);
}

void WindowRun::Capture(RunResult& result) {
    int width = 0, height = 0;
    std::string error;
    SDL_GL_GetDrawableSize(gWindow, &width, &height);
    if (!SaveScreenshot(options_.screenshot, width, height, &error)) {
        err_ << pf::OneLine(error) << "\n";
        result.status = 1;
    }
}

void WindowRun::Loop(RunResult& result) {
    const Uint64 start = SDL_GetPerformanceCounter();
    Uint64 frameStart = start;
    float dt = float(kFrameCap);
    for (;;) {
        if (input_->TakeAutoplayToggle()) run_.ToggleAutoplay();
        WatchScene();
        run_.BeforeFrame();
        inspector_.BeforeFrame(run_.Scene());
        run_.Scene().Frame(dt);
        const bool ending = Ending();
        if (ending && !options_.screenshot.empty()) Capture(result);
        SDL_GL_SwapWindow(gWindow);
        const double spent = Seconds(frameStart, SDL_GetPerformanceCounter());
        result.stats.Add(spent);
        if (ending) break;
        if (spent < kFrameCap) SDL_Delay(Uint32((kFrameCap - spent) * 1000));
        const Uint64 now = SDL_GetPerformanceCounter();
        dt = float(Seconds(frameStart, now));
        frameStart = now;
    }
    result.wall = Seconds(start, SDL_GetPerformanceCounter());
}

int WindowRun::Run(std::ostream& out) {
    std::string error;
    if (!Start(&error)) {
        err_ << pf::OneLine(error) << "\n";
        return 1;
    }
    RunResult result;
    Loop(result);
    pf::Scene& scene = run_.Scene();
    PrintSummary(scene, result.wall, out);
    const FrameStats& s = result.stats;
    pf::SummaryLabel(out, "frame work")
        << std::fixed << std::setprecision(2) << (s.frames ? s.total / double(s.frames) * 1000 : 0)
        << " ms on average, slowest " << s.slowest * 1000 << " ms\n";
    if (!run_.WriteOutputs(options_.dump, err_)) result.status = 1;
    scene.SetDrawHook(nullptr);
    scene.SetInputFeed(nullptr);
    return result.status;
}

}  // namespace

bool WindowAvailable(std::string* why) {
    SkipUnreachableWayland();
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        *why = std::string("no display to open a window on (") + SDL_GetError() + ")";
        return false;
    }
    const char* driver = SDL_GetCurrentVideoDriver();
    const char* asked = std::getenv("SDL_VIDEODRIVER");
    if (DisplayLess(driver) && !(asked && std::strcmp(asked, driver) == 0)) {
        *why = "no display to open a window on";
        SDL_Quit();
        return false;
    }
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    int width = kWindowWidth, height = kWindowHeight;
    if (!DisplayLess(driver)) FitToDesktop(&width, &height);
    gWindow = SDL_CreateWindow(
        kProgramName, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height,
        SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_HIDDEN | SDL_WINDOW_ALLOW_HIGHDPI);
    if (gWindow) gContext = SDL_GL_CreateContext(gWindow);
    if (!gContext) {
        *why = std::string("cannot open an OpenGL 3.3 window (") + SDL_GetError() + ")";
        CloseWindow();
        return false;
    }
    SDL_GL_MakeCurrent(gWindow, gContext);
    SDL_GL_SetSwapInterval(1);
    return true;
}

int RunWindow(const Options& options, std::ostream& out, std::ostream& err) {
    const int status = WindowRun(options, err).Run(out);
    CloseWindow();
    return status;
}

}  // namespace app
