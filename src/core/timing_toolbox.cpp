// The timing and motion toolbox.
//
// Every timed call is a routine owned by the toolbox component, so a caller needs none of its
// own and the work survives the caller's deactivation; disabling or deactivating the toolbox
// stops all of it. Routines keep their targets as refs and end when a target is gone.
//
// Smooth moves run in physics steps at the constant speed that covers the start distance in
// `time`; smooth turns close the share s × Angle / time of the remaining turn per step (s the
// physics step, Angle the start angle in degrees). Both measure and end in the space they
// move in (the local one with Local), and a turn counts q and -q as the same rotation, so
// every routine ends on its goal instead of holding the object there for ever. A duration of
// 0 or less reaches the goal in the first step.
#include "core/timing_toolbox.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/base/log.h"
#include "platform/base/random.h"
#include "platform/render/render.h"
#include "platform/scene/field_codecs.h"
#include "platform/scene/scene.h"

namespace {

constexpr float kSameRotation = 0.999999f;  // |dot| above this: no turn left

// Degrees between two rotations, 0 when they are (nearly) the same.
float TurnAngle(const pf::Quaternion& a, const pf::Quaternion& b) {
    // The absolute value makes q and -q equal. Rounding can push the dot product of unit
    // quaternions just above 1, where acos gives NaN, hence the cap.
    float d = std::min(std::fabs(pf::Dot(a, b)), 1.0f);
    // The dot product is the cosine of half the turn, so it is doubled: 0.7071 gives 45 degrees, a
    // turn of 90. Turns below about 0.16 degrees come out as exactly 0, which lets callers compare
    // with == 0.
    return d > kSameRotation ? 0 : 2 * std::acos(d) * pf::kRad2Deg;
}

pf::Vector3 PositionIn(const pf::SceneObject& o, bool local) {
    return local ? o.LocalPosition() : o.Position();
}

pf::Quaternion RotationIn(const pf::SceneObject& o, bool local) {
    return local ? o.LocalRotation() : o.Rotation();
}

// The callback with its values as they are now, called only when it is set.
template <class Callback, class... Values>
std::function<void()> Bound(Callback callback, Values... values) {
    return [callback, values...] {
        if (callback) callback(values...);
    };
}

}  // namespace

// ---- HCG -------------------------------------------------------------------------------

void HCG::ActiveAfterTime(pf::SceneObject* go, float Delay) {
    // The routine belongs to the toolbox, not to go, so it can switch on an object that is
    // inactive. An object destroyed during the delay is skipped.
    After(Delay, [target = pf::Ref<pf::SceneObject>(go)] {
        if (target) target->SetActive(true);
    });
}

void HCG::UnctiveAfterTime(pf::SceneObject* go, float Delay) {
    After(Delay, [target = pf::Ref<pf::SceneObject>(go)] {
        if (target) target->SetActive(false);
    });
}

void HCG::CallFunctionAfterTime(std::function<void()> callback, float Delay) {
    After(Delay, Bound(callback));
}

void HCG::CallFunctionAfterTime(std::function<void(int)> callback, int Value, float Delay) {
    After(Delay, Bound(callback, Value));
}

void HCG::CallFunctionAfterTime(std::function<void(bool)> callback, bool Value, float Delay) {
    After(Delay, Bound(callback, Value));
}

void HCG::CallFunctionAfterTime(std::function<void(std::string)> callback, std::string Value,
                                float Delay) {
    After(Delay, Bound(callback, Value));
}

void HCG::CallFunctionAfterTime(std::function<void(pf::Vector3)> callback, pf::Vector3 Value,
                                float Delay) {
    After(Delay, Bound(callback, Value));
}

void HCG::CallFunctionAfterTime(std::function<void(pf::SceneObject*)> callback,
                                pf::SceneObject* Value, float Delay) {
    // The object is held as a ref, not as a raw pointer that could dangle. Unlike the activations
    // above, the call is still made when the object has gone; the callback then gets null and must
    // expect it.
    After(Delay, [callback, Value = pf::Ref<pf::SceneObject>(Value)] {
        if (callback) callback(Value.Get());
    });
}

void HCG::CallFunctionAfterTime(std::function<void(std::string, int)> callback, std::string Val0,
                                int Value, float Delay) {
    After(Delay, Bound(callback, Val0, Value));
}

void HCG::CallFunctionAfterTime(std::function<void(int, std::string)> callback, int Val0,
                                std::string Value, float Delay) {
    After(Delay, Bound(callback, Val0, Value));
}

// Each call starts a routine of its own and replaces none, so repeated requests all run. Those
// still waiting when the toolbox is disabled are dropped without being called.
void HCG::After(float Delay, std::function<void()> call) {
    StartRoutine(Later(Delay, std::move(call)));
}

// The parameters are taken by value on purpose: the coroutine keeps them in its own frame, while a
// reference would dangle once After has returned.
pf::Routine HCG::Later(float Delay, std::function<void()> call) {
    co_await pf::WaitSeconds{Delay};
    call();
}

// Does not end a move already running on the same object; two moves with different goals would
// both keep stepping it.
void HCG::SmoothMoveTo(pf::SceneObject* Trans, pf::Vector3 ToPos, float time, float Delay,
                       bool Local) {
    StartRoutine(MoveRoutine(Trans, ToPos, time, Delay, Local));
}

pf::Routine HCG::MoveRoutine(pf::Ref<pf::SceneObject> target, pf::Vector3 ToPos, float time,
                             float Delay, bool Local) {
    co_await pf::WaitSeconds{Delay};
    if (!target) co_return;
    // Measured after the delay, so the speed fits where the object is when the move begins, not
    // where it was when the move was asked for.
    const float Dist = pf::Distance(PositionIn(*target, Local), ToPos);
    for (;;) {
        // The limit is on the squared distance, so the move ends within 0.00001 units of the goal.
        // An object already there ends here without taking a step.
        if (!target || (PositionIn(*target, Local) - ToPos).SqrLength() < 1e-10f) co_return;
        co_await pf::NextPhysicsStep{};
        // The target may be destroyed during this wait, so it is fetched and tested again before
        // use.
        pf::SceneObject* t = target.Get();
        if (!t) co_return;
        // For example, a distance of 10 in 2 seconds with physics steps of 0.02 s gives 0.1 per
        // step, about 100 steps. An infinite step reaches the goal at once and avoids dividing by
        // a time of 0.
        float step = time > 0 ? pf::Time::FixedDeltaTime() * Dist / time
                              : std::numeric_limits<float>::infinity();
        // Starts from the current position each time, so if something else shifts the object the
        // move still heads for ToPos, only taking more or fewer steps.
        pf::Vector3 next = pf::StepToward(PositionIn(*t, Local), ToPos, step);
        if (Local) {
            t->SetLocalPosition(next);
        } else {
            t->SetPosition(next);
        }
    }
}

void HCG::SmoothRotTo(pf::SceneObject* Trans, pf::Quaternion ToRotation, float time, float Delay,
                      bool Local) {
    // TurnAngle needs unit quaternions. With a shorter goal the dot product would stay below the
    // limit, and the routine would not see that it had arrived.
    StartRoutine(TurnRoutine(Trans, ToRotation.Normalized(), time, Delay, Local));
}

pf::Routine HCG::TurnRoutine(pf::Ref<pf::SceneObject> target, pf::Quaternion ToRotation, float time,
                             float Delay, bool Local) {
    co_await pf::WaitSeconds{Delay};
    if (!target) co_return;
    // Taken once, after the delay. It sets the share for the whole turn and is not updated as the
    // turn closes.
    const float Angle = TurnAngle(RotationIn(*target, Local), ToRotation);
    for (;;) {
        // An exact test is enough, because TurnAngle returns a plain 0 for nearly equal rotations.
        // Without that tolerance the shrinking steps might never meet it.
        if (!target || TurnAngle(RotationIn(*target, Local), ToRotation) == 0) co_return;
        co_await pf::NextPhysicsStep{};
        pf::SceneObject* t = target.Get();
        if (!t) co_return;
        // The share applies to what is left, so steps shrink and `time` is not the exact duration.
        // With 10 degrees, 1 second and steps of 0.02 s the share is 0.2: about 10, 8, 6.4 degrees
        // remain, and the turn ends after some 19 steps, 0.38 s. From 50 degrees the share is
        // already 1 and the first step arrives.
        float share = time > 0 ? pf::Time::FixedDeltaTime() * Angle / time : 1;
        pf::Quaternion next = pf::Lerp(RotationIn(*t, Local), ToRotation, share);
        if (Local) {
            t->SetLocalRotation(next);
        } else {
            t->SetRotation(next);
        }
    }
}

pf::Quaternion HCG::SmoothLookAt(pf::SceneObject* Trans, pf::Vector3 Target, float SmoothSpeed,
                                 bool LockY) const {
    if (!Trans) return pf::Quaternion::Identity();
    pf::Vector3 direction = Target - Trans->Position();
    // Dropping the height difference keeps the look direction level, so the result turns about the
    // vertical axis without tilting up or down.
    if (LockY) direction.y = 0;
    const pf::Quaternion To = pf::Quaternion::LookRotation(direction, pf::Vector3::Up());
    const pf::Quaternion From = Owner().Rotation();
    const float Step = SmoothSpeed * float(pf::Time::TimeSinceStart());
    const float angle = TurnAngle(From, To);
    // Also keeps the division below from dividing by 0.
    if (angle == 0) return To;
    // Step / angle is the part of the turn to take: 30 of 90 degrees gives a third. The cap at 1
    // is needed because the unclamped slerp would otherwise turn past To.
    return pf::SlerpUnclamped(From, To, std::min(1.0f, Step / angle));
}

// Acts at once, with no routine, and puts the object on its parent's origin and orientation. Scale
// is left alone.
void HCG::ResetLocalPos_Rot(pf::SceneObject* Trens) {
    if (!Trens) return;
    Trens->SetLocalPosition(pf::Vector3::Zero());
    Trens->SetLocalRotation(pf::Quaternion::Identity());
}

// t is not clamped: 0 gives p0, 1 gives p1, and values outside that range continue along the same
// line.
pf::Vector3 HCG::CalculateCurve_2Points(float t, pf::Vector3 p0, pf::Vector3 p1) {
    return p0 + (p1 - p0) * t;
}

// A quadratic Bezier curve. The weights add up to 1; at t = 0.5 they are 0.25, 0.5 and 0.25. The
// curve starts at p0 and ends at p2, while p1 only pulls it and is generally not on it.
pf::Vector3 HCG::CalculateCurve_3Points(float t, pf::Vector3 p0, pf::Vector3 p1, pf::Vector3 p2) {
    const float u = 1 - t;
    return p0 * (u * u) + p1 * (2 * u * t) + p2 * (t * t);
}

std::vector<int> HCG::GetRandomNumber(int Count, int From, int To) {
    std::vector<int> pool;
    for (int n = From; n < To; ++n) pool.push_back(n);
    // One more than Count: a Count of 2 gives three numbers, 0 gives one, and -1 or less gives
    // none.
    const int wanted = Count + 1;
    if (wanted > int(pool.size())) {
        pf::Log("GetRandomNumber: " + std::to_string(wanted) + " distinct numbers asked from " +
                std::to_string(From) + " up to " + std::to_string(To) + ", which holds " +
                std::to_string(pool.size()));
    }
    std::vector<int> result;
    // The pool test ends the draw when the range is too small: Count 4 over 0 up to 3 wants five
    // numbers, logs that, and returns the three there are.
    while (int(result.size()) < wanted && !pool.empty()) {
        const size_t pick = size_t(pf::Rng().Range(0, int(pool.size())));
        result.push_back(pool[pick]);
        // Removing each drawn number is what keeps the results distinct.
        pool.erase(pool.begin() + std::ptrdiff_t(pick));
    }
    return result;
}

// Sets only the renderType of the renderer's material. A null renderer is ignored, which
// ToolboxCall::MaterialToTransparent relies on.
void HCG::MaterialToTransparent(pf::MeshRenderer* rend, bool transparent) {
    if (rend) rend->material.renderType = transparent ? "Transparent" : "Opaque";
}

void HCG::Describe(pf::Describer<HCG>& d) {
    // The timed calls are not listed here; scene data starts them through the operations of
    // ToolboxCall.
    d.Op("ResetLocalPos_Rot", &HCG::ResetLocalPos_Rot).Static("hCG", &HCG::hCG);
}

PF_REGISTER(HCG);

// ---- ToolboxCall -----------------------------------------------------------------------

pf::SceneObject* ToolboxCall::TargetObject() const { return Target ? Target.Get() : &Owner(); }

// The slot is filled by HCG's OnCreate, so a call made before that is logged and dropped. Callers
// must test the result for null; `call` serves only the log text.
HCG* ToolboxCall::Toolbox(const char* call) const {
    HCG* toolbox = HCG::hCG.Get();
    if (!toolbox) pf::Log("ToolboxCall on " + Owner().Name() + ": no HCG for " + call);
    return toolbox;
}

void ToolboxCall::ActiveAfterTime() {
    // Target and Delay are read now, so changing these fields later does not affect a call already
    // waiting. The same holds for the other delayed operations below.
    if (HCG* t = Toolbox("ActiveAfterTime")) t->ActiveAfterTime(TargetObject(), Delay);
}

void ToolboxCall::UnctiveAfterTime() {
    if (HCG* t = Toolbox("UnctiveAfterTime")) t->UnctiveAfterTime(TargetObject(), Delay);
}

void ToolboxCall::CallFunctionAfterTime() {
    HCG* t = Toolbox("CallFunctionAfterTime");
    if (!t) return;
    // Only logged: the delayed call is still started and then invokes an empty list.
    if (Action.Count() == 0) {
        pf::Log("ToolboxCall on " + Owner().Name() + ": CallFunctionAfterTime with no Action");
    }
    // Captures a copy of Action and not `this`, so the call can still run if this component is
    // destroyed during the delay.
    t->CallFunctionAfterTime([action = Action] { action.Invoke(); }, Delay);
}

void ToolboxCall::SmoothMoveTo() {
    if (HCG* t = Toolbox("SmoothMoveTo"))
        t->SmoothMoveTo(TargetObject(), Position, Time, Delay, Local);
}

// Rotation need not have unit length, since HCG::SmoothRotTo normalizes it.
void ToolboxCall::SmoothRotTo() {
    if (HCG* t = Toolbox("SmoothRotTo"))
        t->SmoothRotTo(TargetObject(), Rotation, Time, Delay, Local);
}

void ToolboxCall::ResetLocalPos_Rot() {
    if (HCG* t = Toolbox("ResetLocalPos_Rot")) t->ResetLocalPos_Rot(TargetObject());
}

// The curve functions are static, so this works without an HCG in the scene. With any other number
// of points the target stays where it is. Neither this nor the curve functions clamp t.
void ToolboxCall::PlaceOnCurve(float t) {
    const std::vector<pf::Vector3>& p = CurvePoints;
    pf::Vector3 at;
    if (p.size() == 2) {
        at = HCG::CalculateCurve_2Points(t, p[0], p[1]);
    } else if (p.size() == 3) {
        at = HCG::CalculateCurve_3Points(t, p[0], p[1], p[2]);
    } else {
        pf::Log("ToolboxCall on " + Owner().Name() +
                ": PlaceOnCurve needs 2 or 3 CurvePoints, has " + std::to_string(p.size()));
        return;
    }
    pf::SceneObject* target = TargetObject();
    if (Local) {
        target->SetLocalPosition(at);
    } else {
        target->SetPosition(at);
    }
}

void ToolboxCall::ActivateRandom(int Count) {
    if (Objects.empty()) {
        pf::Log("ToolboxCall on " + Owner().Name() + ": ActivateRandom with no Objects");
        return;
    }
    // Count follows GetRandomNumber's rule, so 1 activates two objects. The numbers run from 0 up
    // to the size of Objects and are therefore valid indices. Entries whose object is gone can be
    // drawn too and are skipped, so fewer may be activated.
    for (int i : HCG::GetRandomNumber(Count, 0, int(Objects.size()))) {
        if (pf::SceneObject* o = Objects[size_t(i)].Get()) o->SetActive(true);
    }
}

void ToolboxCall::MaterialToTransparent(bool transparent) {
    // Applies to the target's own object only and needs no toolbox instance.
    HCG::MaterialToTransparent(TargetObject()->GetComponent<pf::MeshRenderer>(), transparent);
}

// Callback lists, buttons and messages find the operations by these names, so renaming one here
// means changing the scene data that uses it.
void ToolboxCall::Describe(pf::Describer<ToolboxCall>& d) {
    d.PF_FIELD(Target)
        .PF_FIELD(Delay)
        .PF_FIELD(Time)
        .PF_FIELD(Position)
        .PF_FIELD(Rotation)
        .PF_FIELD(Local)
        .PF_FIELD(Action)
        .PF_FIELD(CurvePoints)
        .PF_FIELD(Objects)
        .Op("ActiveAfterTime", &ToolboxCall::ActiveAfterTime)
        .Op("UnctiveAfterTime", &ToolboxCall::UnctiveAfterTime)
        .Op("CallFunctionAfterTime", &ToolboxCall::CallFunctionAfterTime)
        .Op("SmoothMoveTo", &ToolboxCall::SmoothMoveTo)
        .Op("SmoothRotTo", &ToolboxCall::SmoothRotTo)
        .Op("ResetLocalPos_Rot", &ToolboxCall::ResetLocalPos_Rot)
        .Op("PlaceOnCurve", &ToolboxCall::PlaceOnCurve)
        .Op("ActivateRandom", &ToolboxCall::ActivateRandom)
        .Op("MaterialToTransparent", &ToolboxCall::MaterialToTransparent);
}

PF_REGISTER(ToolboxCall);
