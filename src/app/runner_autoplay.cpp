// The runner's built-in player. It keeps its own copy of the runner's sideways goal: a drag
// of d screen widths moves the goal by d times the sensitivity, clamped to the road, so the
// pointer is moved by exactly what takes the goal to the chosen x. When the pointer would
// leave the screen it is let go and pressed again in the middle (a press sets the drag's
// reference and leaves the goal where it is).
//
// Choice: of the gates and pick-ups ahead (active triggers whose enter list calls the runner),
// the nearest row is looked at, and the entry that leaves the longest body wins; growth adds
// one part per call, a multiplication multiplies. The finish and the run-out steer to the
// middle.
#include <algorithm>
#include <cmath>

#include "app/autoplay.h"
#include "camera/detectors.h"
#include "platform/base/input.h"
#include "platform/render/camera.h"
#include "platform/scene/scene.h"
#include "runner/runner_player.h"

namespace app {
namespace {

constexpr float kRowDepth = 3;   // units: triggers this close in z form one row
constexpr float kBehind = 0.5f;  // units: a trigger this far behind the runner is passed
constexpr float kEdge = 0.05f;   // pointer fractions kept from the screen's sides

// The body length after the runner passes through the trigger's enter list.
float LengthAfter(const CollisionDetect& trigger, const PlayerScript& runner) {
    float length = float(runner.Raw.size());
    for (const pf::CallbackList::Entry& e : trigger.EnterAction.Entries()) {
        if (e.target.Get() != &runner) continue;
        if (e.call == "Grow") length += 1;
        if (e.call == "MultipleBy" && !e.args.empty() && std::holds_alternative<int>(e.args[0])) {
            length *= float(std::max(std::get<int>(e.args[0]), 1));
        }
    }
    return std::min(length, float(runner.MaxBodyCount));
}

bool CallsRunner(const CollisionDetect& trigger, const PlayerScript& runner) {
    for (const pf::CallbackList::Entry& e : trigger.EnterAction.Entries()) {
        if (e.target.Get() == &runner && e.call != "FinishScenario") return true;
    }
    return false;
}

}  // namespace

float RunnerAutoplay::Choose(pf::Scene& scene) const {
    PlayerScript* runner = PlayerScript::init.Get();
    if (!runner || runner->Finished()) return 0;
    const float z = runner->Owner().Position().z;
    float rowZ = INFINITY, bestX = goal_, best = -1;
    for (CollisionDetect* t : scene.FindComponents<CollisionDetect>()) {
        const pf::Vector3 at = t->Owner().Position();
        if (at.z < z - kBehind || at.z > rowZ + kRowDepth || !CallsRunner(*t, *runner)) continue;
        const float length = LengthAfter(*t, *runner);
        if (at.z < rowZ - kRowDepth) best = -1;  // a nearer row than the one seen so far
        rowZ = std::min(rowZ, at.z);
        if (length > best) {
            best = length;
            bestX = at.x;
        }
    }
    return bestX;
}

bool RunnerAutoplay::Plan(pf::Scene& scene) {
    PlayerScript* runner = PlayerScript::init.Get();
    if (!runner || &runner->Owner().GetScene() != &scene) return false;
    press_ = release_ = false;
    if (runner_.Get() != runner) {
        runner_ = runner;
        hold_ = press_ = true;
        fraction_ = 0.5f;
        goal_ = 0;
        return true;
    }
    const float limit = std::fabs(runner->MaxXPos);
    const float want = std::clamp(Choose(scene), -limit, limit);
    const float sensitivity = runner->XmovementSensitivity;
    if (!hold_) {
        hold_ = press_ = true;
        fraction_ = 0.5f;
        return true;
    }
    if (sensitivity <= 0 || std::fabs(want - goal_) < 1e-4f) return true;
    const float next = fraction_ + (want - goal_) / sensitivity;
    if (next < kEdge || next > 1 - kEdge) {
        hold_ = false;
        release_ = true;
        return true;
    }
    fraction_ = next;
    goal_ = want;
    return true;
}

void RunnerAutoplay::Feed(pf::Input& input) {
    const pf::Vector2 at{fraction_ * float(pf::Screen::Width()), float(pf::Screen::Height()) / 3};
    // The input outlives a scene, so a pointer still held before a reload is let go before
    // the press that starts the next run.
    if (release_ || press_) input.PointerRelease();
    if (press_) input.PointerPress(at);
    if (hold_) input.PointerMove(at);
}

}  // namespace app
