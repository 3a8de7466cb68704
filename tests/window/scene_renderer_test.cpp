// The 3D pass on a real OpenGL context (SDL's off-screen driver, drawing through EGL without
// any display): once its lists have grown, a frame collects and draws without allocating.
#include "app/window/scene_renderer.h"

#include <SDL.h>

#include <cstdlib>
#include <new>
#include <string>

#include <gtest/gtest.h>

#include "platform/base/log.h"
#include "platform/render/render.h"
#include "platform/scene/scene.h"

namespace {
long gAllocations = 0;  // operator new calls in this process; one thread draws
}  // namespace

// The system's GL, EGL and display libraries keep memory to the end of the process, which the
// leak checker of a sanitizer build would report as ours.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libEGL\nleak:libGLdispatch\nleak:libglapi\nleak:swrast_dri\nleak:libLLVM\n"
           "leak:libgallium\nleak:libgbm\nleak:libdrm\nleak:libSDL2\nleak:libX11\n";
}

void* operator new(std::size_t size) {
    ++gAllocations;
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

constexpr float kFrame = 1.0f / 60;

// Boxes, round shapes near and far, a walking figure, a see-through box, a pulsing cable on
// the ground and a guide line: every list the renderer fills.
const char* const kScene = R"({"format": 1, "objects": [
  {"name": "Camera", "position": [0, 9, -9], "rotation": [45, 0, 0],
   "components": [{"type": "Camera"}]},
  {"name": "Crate", "components": [{"type": "MeshRenderer", "shape": "Box"}]},
  {"name": "Ball", "position": [2, 0.5, 0],
   "components": [{"type": "MeshRenderer", "shape": "Sphere"}]},
  {"name": "Far", "position": [0, 0.5, 40],
   "components": [{"type": "MeshRenderer", "shape": "Sphere"}]},
  {"name": "Post", "position": [-2, 0.5, 0],
   "components": [{"type": "MeshRenderer", "shape": "Cylinder"}]},
  {"name": "Walker", "position": [0, 1, 2], "components": [
    {"type": "MeshRenderer", "shape": "Capsule", "size": [0.6, 2, 0.6]}, {"type": "Animator"}]},
  {"name": "Glass", "position": [1, 0.5, -2],
   "components": [{"type": "MeshRenderer", "shape": "Box", "color": [1, 1, 1, 0.5]}]},
  {"name": "Pin0", "position": [-3, 0.4, -1]}, {"name": "Pin1", "position": [-2.5, 0.4, -1]},
  {"name": "Cable", "components": [{"type": "Rope", "start": "@Pin0", "end": "@Pin1",
    "length": 8, "segmentCount": 16, "material": {"width": 0.17, "pulse": 1, "pulseFade": 0}}]},
  {"name": "Guide",
   "components": [{"type": "LineRenderer", "positions": [[0, 0.1, 0], [3, 0.1, 3]]}]}
]})";

class GlContext {
public:
    GlContext() {
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        if (SDL_Init(SDL_INIT_VIDEO) != 0) return;
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
        window_ = SDL_CreateWindow("test", 0, 0, 96, 160, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        if (window_) context_ = SDL_GL_CreateContext(window_);
    }
    ~GlContext() {
        if (context_) SDL_GL_DeleteContext(context_);
        if (window_) SDL_DestroyWindow(window_);
        SDL_Quit();
    }
    bool Open() const { return context_ != nullptr; }

private:
    SDL_Window* window_ = nullptr;
    SDL_GLContext context_ = nullptr;
};

TEST(SceneRenderer, AWarmFrameAllocatesNothing) {
    pf::SetLogEcho(false);
    GlContext gl;
    if (!gl.Open()) GTEST_SKIP() << "no OpenGL 3.3 context off-screen: " << SDL_GetError();
    pf::Scene scene;
    std::string error;
    ASSERT_TRUE(scene.LoadJson(kScene, "renderer.json", &error)) << error;
    app::SceneRenderer renderer;
    ASSERT_TRUE(renderer.Init(&error)) << error;
    pf::RenderWorld& world = scene.Service<pf::RenderWorld>();
    for (int i = 0; i < 30; ++i) {
        scene.Frame(kFrame);
        renderer.Draw(world, 96, 160);
    }
    const long before = gAllocations;
    for (int i = 0; i < 10; ++i) renderer.Draw(world, 96, 160);
    EXPECT_EQ(gAllocations - before, 0);
}

}  // namespace
