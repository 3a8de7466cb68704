// The built-in player of --autoplay: before every frame it looks at what the scene holds and
// does what a person would. On a screen that asks for a button (start, collect, next level,
// restart) it taps that button once it has had a moment to read it; in play it follows the
// current task of the level's guide line first, and otherwise chooses the next goal (pick up
// loose elements, unload them where the collector's table sends them, pay build sites,
// collect money) and steers the joystick toward it, standing still once there so the
// collector can work.
#pragma once

#include <memory>

namespace pf {
class Input;
class Scene;
}  // namespace pf

namespace app {

class AutoplayPlayer {
public:
    virtual ~AutoplayPlayer() = default;
    // Before every frame while the player is on: looks, plans and steers.
    virtual void Drive(pf::Scene& scene) = 0;
    // In every frame's input feed: a tap it started goes down, then up on the next frame.
    virtual void Feed(pf::Input& input) = 0;
};

std::unique_ptr<AutoplayPlayer> MakeAutoplayPlayer();

}  // namespace app
