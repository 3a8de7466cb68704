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

// A driver for one run: call it before every frame.
std::function<void(pf::Scene&)> MakeAutoplayPlayer();

}  // namespace app
