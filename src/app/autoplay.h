// The built-in player of --autoplay. In the defence game, before every frame it looks at what
// the scene holds, chooses the next goal as a person would (pick up loose elements, unload
// them where the collector's table sends them, pay build sites, collect money) and steers the
// joystick toward it, standing still once there so the collector can work. In a running level
// (a scene with a runner player) it taps to start and drags the runner through the better
// gate of each pair and over the pick-ups, on to the finish.
#pragma once

#include <functional>

#include "runner/runner_player.h"

namespace pf {
class Input;
class Scene;
}  // namespace pf

namespace app {

struct AutoplayDriver {
    std::function<void(pf::Scene&)> plan;  // before every frame
    // Inside the frame's input step, after the last frame's edges have ended, so that a
    // press the player makes counts as going down this frame.
    std::function<void(pf::Input&)> feed;
};

// A driver for one run.
AutoplayDriver MakeAutoplayPlayer();

// The runner's driver alone; MakeAutoplayPlayer hands scenes with a runner player to it.
class RunnerAutoplay {
public:
    // False when the scene has no runner player.
    bool Plan(pf::Scene& scene);
    void Feed(pf::Input& input);

private:
    float Choose(pf::Scene& scene) const;

    pf::Ref<PlayerScript> runner_;  // the runner played; a new one (a reload) starts afresh
    bool hold_ = false, press_ = false, release_ = false;
    float goal_ = 0;      // the runner's sideways goal as the drags so far have set it
    float fraction_ = 0;  // pointer x as a fraction of the screen width
};

}  // namespace app
