// The built-in player of --autoplay: before every frame it looks at what the scene holds,
// chooses the next goal as a person would (pick up loose elements, unload them where the
// collector's table sends them, pay build sites, collect money) and steers the joystick
// toward it, standing still once there so the collector can work.
#pragma once

#include <functional>

namespace pf {
class Scene;
}

namespace app {

// Installs the built-in player as the autoplay factory of headless and window runs.
void InstallAutoplay();

// A driver for this scene: call it before every frame.
std::function<void(pf::Scene&)> MakeAutoplayPlayer(pf::Scene& scene);

}  // namespace app
