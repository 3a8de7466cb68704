// Tweens: a position, rotation, scale or plain value that runs from a start to an end over
// a time, shaped by an ease.
//
// Tweens is the scene service that owns every tween and advances them once per frame, after
// the routines. A tween reads its start from its target when its delay has passed (a "from"
// tween jumps to its start at once), then moves toward its end; at every end (the last
// loop, a kill with completion, a return to the start) it sets that end's value exactly.
// A tween whose target is destroyed ends silently. Game code starts tweens with the Do...
// functions below and keeps a TweenHandle to refer to one later; scene data uses the
// TweenAnimation component.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/scene/callbacks.h"
#include "platform/scene/describer.h"
#include "platform/scene/scene.h"

namespace pf {

enum class Ease : uint8_t {
    Linear,
    InSine,
    OutSine,
    InOutSine,
    InQuad,
    OutQuad,
    InOutQuad,
    InCubic,
    OutCubic,
    InOutCubic,
    InExpo,
    OutExpo,
    InOutExpo,
    InBack,
    OutBack,
    InOutBack,
    InElastic,
    OutElastic,
    InBounce,
    OutBounce,
    InOutBounce,
    Flash,
    InFlash,
    OutFlash,
    InOutFlash,
};
PF_ENUM(Ease, {"Linear", 0}, {"InSine", 1}, {"OutSine", 2}, {"InOutSine", 3}, {"InQuad", 4},
        {"OutQuad", 5}, {"InOutQuad", 6}, {"InCubic", 7}, {"OutCubic", 8}, {"InOutCubic", 9},
        {"InExpo", 10}, {"OutExpo", 11}, {"InOutExpo", 12}, {"InBack", 13}, {"OutBack", 14},
        {"InOutBack", 15}, {"InElastic", 16}, {"OutElastic", 17}, {"InBounce", 18},
        {"OutBounce", 19}, {"InOutBounce", 20}, {"Flash", 21}, {"InFlash", 22}, {"OutFlash", 23},
        {"InOutFlash", 24})
constexpr int kEaseCount = 25;

// The ease parameter: the overshoot of the Back eases, and for the Flash eases the number of
// times the value reaches the end (rounded, at least 1; the default gives 2).
constexpr float kDefaultOvershoot = 1.70158f;
// The period of the Elastic eases, as a fraction of the duration.
constexpr float kDefaultPeriod = 0.3f;

// The eased progress for t in [0, 1]: exactly 0 at t <= 0 and exactly 1 at t >= 1 for every
// ease; Back and Elastic leave [0, 1] in between.
float Evaluate(Ease ease, float t, float overshoot = kDefaultOvershoot,
               float period = kDefaultPeriod);

enum class LoopType : uint8_t { Restart, Yoyo };  // each loop from the start, or back and forth
PF_ENUM(LoopType, {"Restart", 0}, {"Yoyo", 1})

// Names one tween; reads as inactive once the tween ended or was killed. Handles are never
// reused, not even by another scene's tweens.
struct TweenHandle {
    uint32_t index = 0;
    uint32_t serial = 0;  // 0: no tween
    bool operator==(const TweenHandle&) const = default;
};

class Tweens;
class TweenAnimation;
struct TweenRecord;
struct TweenExtras;

// The tween just made, for setting it up in the statement that makes it:
//   pf::DoMove(box, target, 0.5f).SetEase(pf::Ease::OutExpo).OnComplete([] { ... });
// Keep its Handle() (not the Tween) to refer to the tween later. Every setter does nothing
// on a tween that could not be made or has already ended.
class Tween {
public:
    Tween() = default;
    Tween(Tweens* tweens, TweenHandle handle) : tweens_(tweens), handle_(handle) {}

    Tween& SetEase(Ease ease, float overshoot = kDefaultOvershoot, float period = kDefaultPeriod);
    Tween& SetDelay(float seconds);
    Tween& SetLoops(int count, LoopType type = LoopType::Restart);  // < 0: forever; 0 counts as 1
    Tween& SetId(std::string id);
    Tween& OnComplete(std::function<void()> callback);
    // The end is the start plus the given value (rotations: Euler angles added to the start's,
    // so turns beyond 360 degrees run in full). Read when the delay has passed.
    Tween& SetRelative(bool relative = true);
    // Runs from the given value to the target's current one, and jumps to the given value
    // now; relative: from the current value plus the given one.
    Tween& From(bool relative = false);
    Tween& SetUnscaled(bool unscaled = true);  // runs on real time, ignoring the time scale
    // Released when it completes (the default); when not, it stays, complete, and can be
    // restarted or played backwards until killed.
    Tween& SetAutoKill(bool autoKill);

    TweenHandle Handle() const { return handle_; }
    operator TweenHandle() const { return handle_; }
    bool IsActive() const;
    void Kill(bool complete = false);

private:
    TweenRecord* Get() const;
    Tweens* tweens_ = nullptr;
    TweenHandle handle_;
};

class Tweens final : public SceneService {
public:
    explicit Tweens(Scene& scene);
    ~Tweens() override;

    Tween Move(SceneObject& target, Vector3 to, float duration);
    Tween LocalMove(SceneObject& target, Vector3 to, float duration);
    // The shortest way to the rotation; with SetRelative, Euler angles added to the start's.
    Tween Rotate(SceneObject& target, Vector3 toEulerDegrees, float duration);
    Tween Rotate(SceneObject& target, Quaternion to, float duration);
    Tween LocalRotate(SceneObject& target, Vector3 toEulerDegrees, float duration);
    Tween LocalRotate(SceneObject& target, Quaternion to, float duration);
    Tween Scale(SceneObject& target, Vector3 to, float duration);  // local scale
    // A value handed to the setter every frame. With a target, the tween also ends when the
    // target is destroyed and KillAll(target) reaches it.
    Tween Value(float from, float to, float duration, std::function<void(float)> setter,
                SceneObject* target = nullptr);
    Tween Value(Vector3 from, Vector3 to, float duration, std::function<void(Vector3)> setter,
                SceneObject* target = nullptr);
    Tween Value(Color from, Color to, float duration, std::function<void(Color)> setter,
                SceneObject* target = nullptr);

    bool IsActive(TweenHandle handle) const;
    bool IsPlaying(TweenHandle handle) const;  // active, not paused at an end
    // complete: first sets the final value and calls the completion callback.
    void Kill(TweenHandle handle, bool complete = false);
    int Kill(const std::string& id, bool complete = false);  // returns how many
    int KillAll(const SceneObject& target, bool complete = false);
    // From its start values again, delay included.
    void Restart(TweenHandle handle);
    void Restart(const std::string& id);
    // From the current point back to the start values, where it pauses (no completion).
    void PlayBackwards(TweenHandle handle);
    void PlayBackwards(const std::string& id);
    // Forward again from the current point (after PlayBackwards).
    void PlayForward(TweenHandle handle);
    size_t ActiveCount() const { return active_; }

    void AfterRoutines(float dt) override;

private:
    friend class Tween;
    friend class TweenAnimation;
    TweenRecord* Find(TweenHandle handle);
    const TweenRecord* Find(TweenHandle handle) const;
    uint32_t NewRecord(SceneObject* target, uint8_t kind, float duration);
    Tween Start(SceneObject& target, uint8_t kind, const float* given, float duration);
    Tween StartValue(const float* from, const float* to, float duration,
                     std::function<void(const float*)> setter, SceneObject* target, uint8_t kind);
    void StartUp(TweenRecord& r);
    void Update(uint32_t index, float dt);
    void Apply(uint32_t index);   // shows the value of the current point
    void Finish(uint32_t index);  // to the final value, paused
    // Runs the completion callback of the tween with that serial, releasing it when asked or
    // when it is set to auto-kill.
    void Complete(uint32_t index, uint32_t serial, bool release);
    void Release(uint32_t index);
    void KillAt(uint32_t index, bool complete);
    void RestartAt(uint32_t index);
    void BackwardsAt(uint32_t index);
    void SeekEnd(uint32_t index);
    void Register(TweenAnimation* animation);
    void Unregister(TweenAnimation* animation);

    Scene& scene_;
    std::vector<TweenRecord> records_;
    std::vector<TweenExtras> extras_;              // same index
    std::vector<Ref<TweenAnimation>> animations_;  // components that restart by identifier
    uint32_t freeHead_ = UINT32_MAX;
    size_t active_ = 0;
    uint32_t pass_ = 0;
};

// Game-code shorthands on the target's scene.
Tween DoMove(SceneObject& target, Vector3 to, float duration);
Tween DoLocalMove(SceneObject& target, Vector3 to, float duration);
Tween DoRotate(SceneObject& target, Vector3 toEulerDegrees, float duration);
Tween DoRotate(SceneObject& target, Quaternion to, float duration);
Tween DoLocalRotate(SceneObject& target, Vector3 toEulerDegrees, float duration);
Tween DoScale(SceneObject& target, Vector3 to, float duration);
Tween DoScale(SceneObject& target, float to, float duration);
Tween DoValue(SceneObject& target, float from, float to, float duration,
              std::function<void(float)> setter);

// Fade runs the colour alpha of the object's MeshRenderer material, or else of its Image.
enum class TweenAnimationType : uint8_t { Move, LocalMove, Rotate, LocalRotate, Scale, Fade };
PF_ENUM(TweenAnimationType, {"Move", 0}, {"LocalMove", 1}, {"Rotate", 2}, {"LocalRotate", 3},
        {"Scale", 4}, {"Fade", 5})

// A tween of its own object set up in scene data. It starts when enabled (autoPlay), from the
// object's state at its first play, and keeps those start and end values for every restart.
// With autoKill its tween is released when it completes, yet the component still restarts
// and plays backwards from its kept values, so restart by identifier always reaches it.
class TweenAnimation : public Component {
public:
    TweenAnimationType animationType = TweenAnimationType::Move;
    Vector3 endValue;    // position, Euler degrees or scale
    float endAlpha = 0;  // Fade: 0..1
    float duration = 1;  // seconds
    float delay = 0;     // seconds
    Ease ease = Ease::OutQuad;
    float overshoot = kDefaultOvershoot;
    int loops = 1;  // -1: forever
    LoopType loopType = LoopType::Restart;
    std::string id;
    bool autoPlay = true;
    bool autoKill = true;
    bool isRelative = false;
    bool isFrom = false;
    bool ignoreTimeScale = false;
    CallbackList onComplete;

    static void Describe(Describer<TweenAnimation>& d);

    void DoPlay();           // forward from where it is; the first time, from the start
    void DoRestart();        // from the start values, delay included
    void DoPlayBackwards();  // back to the start values
    void DoKill();           // the next play reads the object's state again
    TweenHandle Handle() const { return handle_; }

    void OnCreate() override;
    void OnEnable() override;
    void OnDestroy() override;

private:
    Tweens& Service();
    void Capture();
    void StartTween(bool atEnd);
    std::function<void(const float*)> AlphaSetter();

    TweenHandle handle_;
    uint8_t kind_ = 0;
    float start_[4] = {};
    float end_[4] = {};
    bool captured_ = false;
    bool completed_ = false;  // its tween was released at its end
};

}  // namespace pf
