// Tweens and the TweenAnimation component.
//
// Every tween is a record in one array that is reused through a free list, so a warm frame
// allocates nothing; std::function and the identifier are set only when a tween is made.
// A record's place in its run is a loop index and a time within that loop; the value shown
// is start * (1 - e) + end * e with e the eased progress, which is exactly the start at
// e = 0 and exactly the end at e = 1, so every end lands on its value. Endless tweens keep
// only the parity of their loop index (all a yoyo needs), so playing one backwards returns
// to the start of its current back-and-forth.
//
// User code (setters, completion callbacks) may make, kill or restart tweens, which can
// grow the array: records are found again by index after each call out, a callback is
// moved out of its record while it runs, and tweens made during the pass wait for the next.
#include "platform/motion/tween.h"

#include <algorithm>
#include <cmath>

#include "platform/base/log.h"
#include "platform/render/widgets.h"
#include "platform/scene/field_codecs.h"

namespace pf {

// ---------------------------------------------------------------------------------------
// Eases

namespace {

// Four parabolas of the same steepness, each shifted to its own low point. They meet at the height
// 1: at t = 1/d the first gives n / d² = 7.5625 / 7.5625 = 1, and the second gives n · (0.5/d)² +
// 0.75 = 0.25 + 0.75 = 1. Changing n, d or one offset alone opens a gap between the pieces.
float OutBounce(float t) {
    constexpr float n = 7.5625f, d = 2.75f;
    if (t < 1 / d) return n * t * t;
    if (t < 2 / d) {
        t -= 1.5f / d;
        return n * t * t + 0.75f;
    }
    if (t < 2.5f / d) {
        t -= 2.25f / d;
        return n * t * t + 0.9375f;
    }
    // The last, smallest bounce is lowest at t = 2.625 / d and is back at 1 when t = 1, since n ·
    // (0.125/d)² = 0.015625.
    t -= 2.625f / d;
    return n * t * t + 0.984375f;
}

// Both halves give 0.5 at t = 0.5, so the curve has no jump there. InOutFlash also uses it to warp
// its time.
float InOutQuad(float t) { return t < 0.5f ? 2 * t * t : 1 - 2 * (1 - t) * (1 - t); }

// The flash family: with n = max(1, round(overshoot)) and a warped time u,
//   f(u) = sin²(π (n − ½) u),
// which is 0 at u = 0, reaches 1 (the end) at u = (k + ½) / (n − ½) for k = 0 … n − 1, the
// last time at u = 1, and falls back to 0 (the start) in between: n flashes that end on the
// end value. Flash uses u = t; InFlash u = t² (the flashes quicken), OutFlash
// u = 1 − (1 − t)² (they slow down), InOutFlash the in-out quadratic of t.
float FlashCurve(float u, float overshoot) {
    // The cast truncates, so adding 0.5 rounds: 2.4 becomes 2 and 2.5 becomes 3. Anything below
    // 1.5, negative values and NaN included, gives one flash.
    const float n = overshoot >= 1.5f ? float(int(overshoot + 0.5f)) : 1.0f;  // rounded, >= 1
    const float s = std::sin(kPi * (n - 0.5f) * u);
    return s * s;
}

// Expects t strictly between 0 and 1. Several curves miss their ends by a little (InExpo at t = 0
// would give 2^-10, about 0.001), so Evaluate answers for the ends itself. The parameter s is the
// overshoot of the Back eases and the flash count of the Flash eases; period matters only to the
// Elastic ones.
float Curve(Ease ease, float t, float s, float period) {
    constexpr float kHalfPi = kPi / 2;
    // The elastic curves divide by the period, so zero, a negative value or NaN falls back to the
    // default.
    const float p = period > 0 ? period : kDefaultPeriod;
    switch (ease) {
        case Ease::Linear:
            return t;
        case Ease::InSine:
            return 1 - std::cos(t * kHalfPi);
        case Ease::OutSine:
            return std::sin(t * kHalfPi);
        case Ease::InOutSine:
            return -(std::cos(kPi * t) - 1) / 2;
        case Ease::InQuad:
            return t * t;
        case Ease::OutQuad:
            return 1 - (1 - t) * (1 - t);
        case Ease::InOutQuad:
            return InOutQuad(t);
        case Ease::InCubic:
            return t * t * t;
        case Ease::OutCubic:
            return 1 - (1 - t) * (1 - t) * (1 - t);
        case Ease::InOutCubic:
            return t < 0.5f ? 4 * t * t * t : 1 - 4 * (1 - t) * (1 - t) * (1 - t);
        case Ease::InExpo:
            return std::exp2(10 * t - 10);
        case Ease::OutExpo:
            return 1 - std::exp2(-10 * t);
        case Ease::InOutExpo:
            // Each half covers half the range, and both give 0.5 at t = 0.5: 2^0 / 2 on the left,
            // (2 - 2^0) / 2 on the right.
            return t < 0.5f ? std::exp2(20 * t - 10) / 2 : (2 - std::exp2(10 - 20 * t)) / 2;
        case Ease::InBack:
            // Negative while t < s / (s + 1), which is the pull back before the move. With s = 1
            // and t = 0.25 it gives 2 · 0.015625 - 0.0625 = -0.03125; with s = 0 it is a plain
            // cubic.
            return (s + 1) * t * t * t - s * t * t;
        case Ease::OutBack: {
            // Runs from -1 to 0, which turns InBack around: the value goes past 1 and settles back
            // onto it.
            const float u = t - 1;
            return 1 + (s + 1) * u * u * u + s * u * u;
        }
        case Ease::InOutBack: {
            const float s2 = s * 1.525f;
            const float u = 2 * t;
            // At u = 1 this gives 0.5 whatever s2 is, and so does the second half at v = -1, so
            // the halves join.
            if (u < 1) return u * u * ((s2 + 1) * u - s2) / 2;
            const float v = u - 2;
            return (v * v * ((s2 + 1) * v + s2) + 2) / 2;
        }
        case Ease::InElastic:
            // A sine whose swings grow by the power of two. The quarter-period shift puts the sine
            // at -1 when t = 1, so the curve arrives at exactly 1 there; OutElastic uses the same
            // shift to leave from 0.
            return -std::exp2(10 * (t - 1)) * std::sin((t - 1 - p / 4) * (2 * kPi / p));
        case Ease::OutElastic:
            return std::exp2(-10 * t) * std::sin((t - p / 4) * (2 * kPi / p)) + 1;
        case Ease::InBounce:
            // OutBounce turned around in both time and value; InOutBounce below joins two
            // half-size copies at 0.5.
            return 1 - OutBounce(1 - t);
        case Ease::OutBounce:
            return OutBounce(t);
        case Ease::InOutBounce:
            return t < 0.5f ? (1 - OutBounce(1 - 2 * t)) / 2 : (1 + OutBounce(2 * t - 1)) / 2;
        case Ease::Flash:
            return FlashCurve(t, s);
        case Ease::InFlash:
            return FlashCurve(t * t, s);
        case Ease::OutFlash:
            return FlashCurve(1 - (1 - t) * (1 - t), s);
        case Ease::InOutFlash:
            return FlashCurve(InOutQuad(t), s);
    }
    // Reached only by an ease value outside the cases above, which then runs linearly.
    return t;
}

}  // namespace

// Returns exactly 0 and 1 at and beyond the ends, which the callers rely on to land on the start
// and end values. In between the result may leave 0..1 with the Back and Elastic eases, so
// whatever blends with it must not clamp.
float Evaluate(Ease ease, float t, float overshoot, float period) {
    if (!(t > 0)) return 0;  // NaN too
    if (t >= 1) return 1;
    return Curve(ease, t, overshoot, period);
}

// ---------------------------------------------------------------------------------------
// Records

namespace {

// The order matters: IsValueKind takes everything from kFloat on as a value tween, so a new kind
// that writes to the object itself belongs before kFloat.
enum Kind : uint8_t {
    kPosition,
    kLocalPosition,
    kRotation,  // quaternions, the shortest way
    kLocalRotation,
    kEuler,  // Euler angles, each axis in full (turns beyond 360 degrees)
    kLocalEuler,
    kScale,
    kFloat,
    kVector,
    kColour,
};

// Value tweens hand their channels to a setter; the other kinds read and write the target object
// directly.
bool IsValueKind(uint8_t kind) { return kind >= kFloat; }

// Seconds by which a run may fall short of an end and still reach it: frame times summed in
// floating point (sixty frames of 1/60 s) must end a one-second tween in its sixtieth frame.
constexpr double kSlack = 1e-5;

// Handles stay unique across every scene of the process.
uint32_t gNextSerial = 1;

// The fourth channel is zeroed because tweens copy and blend all four, whatever the kind uses.
void Put(float* out, Vector3 v) {
    out[0] = v.x;
    out[1] = v.y;
    out[2] = v.z;
    out[3] = 0;
}
void Put(float* out, Quaternion q) {
    out[0] = q.x;
    out[1] = q.y;
    out[2] = q.z;
    out[3] = q.w;
}
// A target value as the four channels a tween runs on.
struct Channels {
    float v[4];
};
// The result is a temporary that lives until the end of the full expression, so Packed(to).v may
// be passed to a function that copies it, as Start does, but must not be kept.
template <class T>
Channels Packed(T value) {
    Channels c;
    Put(c.v, value);
    return c;
}
Vector3 V3(const float* v) { return {v[0], v[1], v[2]}; }
Quaternion Q(const float* v) { return {v[0], v[1], v[2], v[3]}; }

// Leaves out untouched for value kinds, which have no state on the object to read. They never get
// here, because StartValue marks them started with both ends known.
void Read(uint8_t kind, const SceneObject& o, float* out) {
    switch (kind) {
        case kPosition:
            Put(out, o.Position());
            break;
        case kLocalPosition:
            Put(out, o.LocalPosition());
            break;
        case kRotation:
            Put(out, o.Rotation());
            break;
        case kLocalRotation:
            Put(out, o.LocalRotation());
            break;
        case kEuler:
            Put(out, o.EulerAngles());
            break;
        case kLocalEuler:
            Put(out, o.LocalEulerAngles());
            break;
        case kScale:
            Put(out, o.LocalScale());
            break;
        default:
            break;
    }
}

// Start and end of a tween of the target from its current state toward (or, with `from`,
// from) the given value. Euler angles given without `relative` become a rotation that takes
// the shortest way. `given` may be the record's own end: it is read before start and end are
// written.
void Capture(uint8_t& kind, const SceneObject& target, const float* given, bool relative, bool from,
             float* start, float* end) {
    if ((kind == kEuler || kind == kLocalEuler) && !relative) {
        // The kind is the caller's own and changes for good, so later frames slerp instead of
        // blending angles. It must change before the call below, or the recursion would not end. A
        // plain target of 370 degrees about one axis thus turns by 10 from zero, while a relative
        // 360 stays in Euler angles and makes the whole turn.
        kind = kind == kEuler ? kRotation : kLocalRotation;
        float q[4];
        Put(q, Quaternion::Euler(V3(given)));
        return Capture(kind, target, q, false, from, start, end);
    }
    float current[4], other[4];
    Read(kind, target, current);
    if (kind == kRotation || kind == kLocalRotation) {
        // With the given turn on the right, a relative rotation is about the object's own axes
        // rather than those of the space it is measured in.
        Put(other, relative ? Q(current) * Q(given) : Q(given));
    } else {
        for (int i = 0; i < 4; ++i) other[i] = relative ? current[i] + given[i] : given[i];
    }
    // With `from`, the two ends trade places: the tween starts at the given value and finishes
    // where the object stands now.
    std::copy_n(from ? other : current, 4, start);
    std::copy_n(from ? current : other, 4, end);
}

}  // namespace

// What the frame pass reads, kept small; the rest lives in TweenExtras at the same index.
struct TweenRecord {
    // Reads empty once the object is destroyed. hasTarget tells that case from a tween that never
    // had a target.
    Ref<SceneObject> target;
    // Before the start is read, end holds the value given (see Capture).
    float start[4] = {};
    float end[4] = {};
    float duration = 0;  // seconds
    float delay = 0;     // seconds
    // Counts down to zero before the first step; a restart fills it again from delay.
    double delayLeft = 0;
    double time = 0;  // within the current loop
    float overshoot = kDefaultOvershoot;
    float period = kDefaultPeriod;
    // SetLoops keeps this at -1 or at least 1, so loops - 1 is a valid loop index for a tween that
    // is not endless.
    int32_t loops = 1;    // < 0: forever
    int32_t loop = 0;     // loops finished; its parity only when endless
    // A handle carries the index and this number. A reused record gets a new serial, so handles to
    // the tween that had it before no longer match.
    uint32_t serial = 0;  // 0: a free record
    // The value of pass_ when the tween was made; AfterRoutines skips a record whose number is
    // that of the pass now running.
    uint32_t bornPass = 0;
    // Links the free list while the record is free; UINT32_MAX ends the list.
    uint32_t nextFree = UINT32_MAX;
    uint8_t kind = kPosition;
    Ease ease = Ease::OutQuad;
    LoopType loopType = LoopType::Restart;
    bool hasTarget = false;
    bool started = false;  // start and end are known
    bool playing = true;
    bool backwards = false;
    bool relative = false;
    bool unscaled = false;
    bool autoKill = true;

    bool Endless() const { return loops < 0; }
    // Both loop and time must be at their last value, as time alone also reaches duration at the
    // end of earlier loops. An endless tween is never at its end.
    bool AtEnd() const { return !Endless() && loop == loops - 1 && time >= duration; }
    bool AtStart() const { return loop == 0 && time <= 0; }
};

// Grown together with the records in NewRecord and cleared in Release, so one index serves both
// arrays.
struct TweenExtras {
    std::string id;
    std::function<void()> onComplete;
    std::function<void(const float*)> setter;  // value tweens
};

// ---------------------------------------------------------------------------------------
// Tween (the set-up handle)

TweenRecord* Tween::Get() const { return tweens_ ? tweens_->Find(handle_) : nullptr; }

// Like the other setters here, does nothing once the tween has ended, so a chain of calls may go
// on after its tween is gone.
Tween& Tween::SetEase(Ease ease, float overshoot, float period) {
    if (TweenRecord* r = Get()) {
        r->ease = ease;
        r->overshoot = overshoot;
        r->period = period;
    }
    return *this;
}

Tween& Tween::SetDelay(float seconds) {
    if (TweenRecord* r = Get()) {
        r->delay = std::max(0.0f, seconds);
        // The wait starts over even if the tween is already running: Update holds it in place
        // until this is used up, then carries on from the same time.
        r->delayLeft = r->delay;
    }
    return *this;
}

Tween& Tween::SetLoops(int count, LoopType type) {
    if (TweenRecord* r = Get()) {
        // Zero loops count as one, and any negative count becomes -1.
        r->loops = count < 0 ? -1 : std::max(1, count);
        r->loopType = type;
    }
    return *this;
}

Tween& Tween::SetId(std::string id) {
    if (Get()) tweens_->extras_[handle_.index].id = std::move(id);
    return *this;
}

Tween& Tween::OnComplete(std::function<void()> callback) {
    if (Get()) tweens_->extras_[handle_.index].onComplete = std::move(callback);
    return *this;
}

// Read only when StartUp fixes the start and end, so it has no effect on a tween that has started,
// on value tweens, or after From, which takes its own flag.
Tween& Tween::SetRelative(bool relative) {
    if (TweenRecord* r = Get()) r->relative = relative;
    return *this;
}

// Fixes both ends now instead of at the first step, and shows the start at once, so the object
// already sits there during a delay. On a started tween only value tweens react, by swapping their
// ends.
Tween& Tween::From(bool relative) {
    TweenRecord* r = Get();
    if (!r || (r->hasTarget && !r->target)) return *this;
    if (r->started) {
        if (IsValueKind(r->kind)) {
            std::swap_ranges(r->start, r->start + 4, r->end);
            tweens_->Apply(handle_.index);
        }
        return *this;
    }
    // The record's end still holds the value given to Start, and Capture replaces it with the real
    // end. The kind may change here too.
    Capture(r->kind, *r->target, r->end, relative, true, r->start, r->end);
    r->started = true;
    tweens_->Apply(handle_.index);
    return *this;
}

Tween& Tween::SetUnscaled(bool unscaled) {
    if (TweenRecord* r = Get()) r->unscaled = unscaled;
    return *this;
}

Tween& Tween::SetAutoKill(bool autoKill) {
    if (TweenRecord* r = Get()) r->autoKill = autoKill;
    return *this;
}

bool Tween::IsActive() const { return Get() != nullptr; }

// Does nothing on a handle with no Tweens behind it. With `complete`, the tween jumps to its end
// and its callback runs.
void Tween::Kill(bool complete) {
    if (tweens_) tweens_->Kill(handle_, complete);
}

// ---------------------------------------------------------------------------------------
// Tweens: making and finding

Tweens::Tweens(Scene& scene) : scene_(scene) {}

Tweens::~Tweens() = default;

// Null for an empty handle and for a tween that has ended, even when its record is in use again.
// The pointer lasts only until NewRecord grows the array, so don't hold it across a call that may
// make a tween.
TweenRecord* Tweens::Find(TweenHandle h) {
    if (h.serial == 0 || h.index >= records_.size()) return nullptr;
    TweenRecord& r = records_[h.index];
    return r.serial == h.serial ? &r : nullptr;
}

const TweenRecord* Tweens::Find(TweenHandle h) const { return const_cast<Tweens*>(this)->Find(h); }

// Takes the most recently freed record, or adds one to both arrays, which may move them and leave
// references to records dangling. A reused record needs no clearing, since Release has put the
// defaults back.
uint32_t Tweens::NewRecord(SceneObject* target, uint8_t kind, float duration) {
    uint32_t index;
    if (freeHead_ != UINT32_MAX) {
        index = freeHead_;
        freeHead_ = records_[index].nextFree;
    } else {
        index = uint32_t(records_.size());
        records_.emplace_back();
        extras_.emplace_back();
    }
    TweenRecord& r = records_[index];
    r.serial = gNextSerial++;
    // After the counter wraps, 0 is skipped because it marks a free record.
    if (gNextSerial == 0) gNextSerial = 1;
    r.target = target;
    r.hasTarget = target != nullptr;
    r.kind = kind;
    // Negative durations become zero; such a tween goes straight to its end on its first step
    // after the delay.
    r.duration = std::max(0.0f, duration);
    r.bornPass = pass_;
    ++active_;
    return index;
}

// The target's state is not read yet. Update does that after the delay, so the tween leaves from
// wherever the object is by then.
Tween Tweens::Start(SceneObject& target, uint8_t kind, const float* given, float duration) {
    uint32_t i = NewRecord(&target, kind, duration);
    std::copy_n(given, 4, records_[i].end);  // until the start is read
    return Tween(this, {i, records_[i].serial});
}

// Both ends are given, so the tween counts as started. With a target, it is dropped when that
// object is destroyed; with null, it depends on no object.
Tween Tweens::StartValue(const float* from, const float* to, float duration,
                         std::function<void(const float*)> setter, SceneObject* target,
                         uint8_t kind) {
    uint32_t i = NewRecord(target, kind, duration);
    TweenRecord& r = records_[i];
    std::copy_n(from, 4, r.start);
    std::copy_n(to, 4, r.end);
    r.started = true;
    extras_[i].setter = std::move(setter);
    return Tween(this, {i, r.serial});
}

Tween Tweens::Move(SceneObject& target, Vector3 to, float duration) {
    return Start(target, kPosition, Packed(to).v, duration);
}

Tween Tweens::LocalMove(SceneObject& target, Vector3 to, float duration) {
    return Start(target, kLocalPosition, Packed(to).v, duration);
}

// Kept as Euler angles until the start is read; Capture then makes it a shortest-way rotation
// unless the tween is relative.
Tween Tweens::Rotate(SceneObject& target, Vector3 toEulerDegrees, float duration) {
    return Start(target, kEuler, Packed(toEulerDegrees).v, duration);
}

Tween Tweens::Rotate(SceneObject& target, Quaternion to, float duration) {
    return Start(target, kRotation, Packed(to).v, duration);
}

Tween Tweens::LocalRotate(SceneObject& target, Vector3 toEulerDegrees, float duration) {
    return Start(target, kLocalEuler, Packed(toEulerDegrees).v, duration);
}

Tween Tweens::LocalRotate(SceneObject& target, Quaternion to, float duration) {
    return Start(target, kLocalRotation, Packed(to).v, duration);
}

Tween Tweens::Scale(SceneObject& target, Vector3 to, float duration) {
    return Start(target, kScale, Packed(to).v, duration);
}

Tween Tweens::Value(float from, float to, float duration, std::function<void(float)> setter,
                    SceneObject* target) {
    // The channels not named are zero, and the setter below reads only the first.
    const float a[4] = {from}, b[4] = {to};
    return StartValue(
        a, b, duration, [s = std::move(setter)](const float* v) { s(v[0]); }, target, kFloat);
}

Tween Tweens::Value(Vector3 from, Vector3 to, float duration, std::function<void(Vector3)> setter,
                    SceneObject* target) {
    float a[4], b[4];
    Put(a, from);
    Put(b, to);
    return StartValue(
        a, b, duration, [s = std::move(setter)](const float* v) { s(V3(v)); }, target, kVector);
}

Tween Tweens::Value(Color from, Color to, float duration, std::function<void(Color)> setter,
                    SceneObject* target) {
    // The four components are blended one by one, alpha like the rest.
    const float a[4] = {from.r, from.g, from.b, from.a}, b[4] = {to.r, to.g, to.b, to.a};
    return StartValue(
        a, b, duration,
        [s = std::move(setter)](const float* v) {
            s({v[0], v[1], v[2], v[3]});
        },
        target, kColour);
}

// ---------------------------------------------------------------------------------------
// Tweens: running

// The eased progress at the record's current point.
static float Progress(const TweenRecord& r) {
    // A zero duration gives 1 without dividing by it.
    float raw = r.time < r.duration ? float(r.time / r.duration) : 1;
    // Odd loops of a yoyo run the same curve back: a quarter into loop 1, raw is 0.75. A yoyo with
    // two loops therefore finishes on its start value.
    if (r.loopType == LoopType::Yoyo && (r.loop & 1)) raw = 1 - raw;
    return Evaluate(r.ease, raw, r.overshoot, r.period);
}

static void Show(const TweenRecord& r, SceneObject& o, float e) {
    if (r.kind == kRotation || r.kind == kLocalRotation) {
        // At the ends the stored quaternion is set as it is, so no rounding from the slerp
        // remains. In between, the unclamped slerp lets the Back and Elastic eases swing past the
        // end.
        const Quaternion q = e == 0   ? Q(r.start)
                             : e == 1 ? Q(r.end)
                                      : SlerpUnclamped(Q(r.start), Q(r.end), e);
        if (r.kind == kRotation) {
            o.SetRotation(q);
        } else {
            o.SetLocalRotation(q);
        }
        return;
    }
    // With e above 1 this weight is negative, which carries the value past the end, as an
    // overshooting ease needs.
    const float f = 1 - e;
    const Vector3 v{r.start[0] * f + r.end[0] * e, r.start[1] * f + r.end[1] * e,
                    r.start[2] * f + r.end[2] * e};
    switch (r.kind) {
        case kPosition:
            o.SetPosition(v);
            break;
        case kLocalPosition:
            o.SetLocalPosition(v);
            break;
        case kEuler:
            o.SetEulerAngles(v);
            break;
        case kLocalEuler:
            o.SetLocalEulerAngles(v);
            break;
        case kScale:
            o.SetLocalScale(v);
            break;
        default:
            break;
    }
}

// Shows the record at its present loop and time without moving either. For value tweens this runs
// user code, so callers must not use a reference to the record afterwards.
void Tweens::Apply(uint32_t i) {
    TweenRecord& r = records_[i];
    const float e = Progress(r);
    if (!IsValueKind(r.kind)) {
        if (SceneObject* o = r.target.Get()) Show(r, *o, e);
        return;
    }
    float v[4];
    for (int k = 0; k < 4; ++k) v[k] = r.start[k] * (1 - e) + r.end[k] * e;
    // Moved out while it runs: the setter may make tweens and so move the records.
    const uint32_t serial = r.serial;
    auto setter = std::move(extras_[i].setter);
    // Empty when the setter is already running, so one that restarts its own tween does not call
    // itself again.
    if (setter) setter(v);
    // The record is looked up again, as the array may have moved. If the setter killed its tween,
    // the serial differs and the setter is dropped rather than given to whichever tween holds the
    // record now.
    if (records_[i].serial == serial) extras_[i].setter = std::move(setter);
}

// The target must be alive, which Update and KillAt check first.
void Tweens::StartUp(TweenRecord& r) {
    Capture(r.kind, *r.target, r.end, r.relative, false, r.start, r.end);
    r.started = true;
}

// Moves the time forward by dt; false when the last loop ended.
static bool StepForward(TweenRecord& r, float dt) {
    r.time += dt;
    if (r.time + kSlack < r.duration) return true;
    // A zero duration ends here, before the division, even with endless loops.
    if (r.duration <= 0) return false;
    // A long frame may finish several loops. With duration 1, time 0.9 and dt 1.3, time becomes
    // 2.2 and two loops have passed, which leaves 0.2 in the new one.
    const double passed = std::floor((r.time + kSlack) / r.duration);
    // Loop and time are left unfinished here; Finish sets them to the exact end.
    if (!r.Endless() && r.loop + passed >= r.loops) return false;
    // The slack may count a loop as done slightly early, which would make the time just below
    // zero, hence the clamp.
    r.time = std::clamp(r.time - passed * r.duration, 0.0, double(r.duration));
    r.loop = r.Endless() ? int32_t(std::fmod(r.loop + passed, 2.0)) : r.loop + int32_t(passed);
    return true;
}

// Moves the time back by dt; false when it reached the start.
static bool StepBackward(TweenRecord& r, float dt) {
    r.time -= dt;
    if (r.time > kSlack) return true;
    if (r.loop > 0 && r.duration > 0) {
        // Loops to step back through. With duration 1 and time -0.3, one loop back gives 0.7 in
        // the loop before. If more are needed than were finished, the tween has reached its start.
        const double back = std::floor((kSlack - r.time) / r.duration) + 1;
        if (back <= r.loop) {
            r.loop -= int32_t(back);
            r.time = std::clamp(r.time + back * r.duration, 0.0, double(r.duration));
            return true;
        }
    }
    r.time = 0;
    r.loop = 0;
    return false;
}

// Moves one tween by one frame. A lost target is checked before the pause, so a paused tween is
// released too when its object is gone.
void Tweens::Update(uint32_t i, float dt) {
    TweenRecord& r = records_[i];
    SceneObject* target = r.target.Get();
    if (r.hasTarget && !target) {
        Release(i);  // the target is gone: no completion
        return;
    }
    if (!r.playing) return;
    if (r.backwards) {
        // Back at the start the tween only pauses: it is not released, even with autoKill, and no
        // callback runs. PlayForward can then run it again.
        if (!StepBackward(r, dt)) r.playing = false;
        Apply(i);
        return;
    }
    float step = dt;
    if (r.delayLeft > 0) {
        r.delayLeft -= step;
        if (r.delayLeft > kSlack) return;
        // The part of the frame left after the delay goes to the tween itself: with 0.01 s to wait
        // and a frame of 0.016 s, it moves 0.006 s.
        step = float(std::max(0.0, -r.delayLeft));
        r.delayLeft = 0;
    }
    // Comes after the delay, so the start is the target's state at the moment the motion begins.
    if (!r.started) StartUp(r);
    if (!StepForward(r, step)) {
        // Finish may run a setter that kills this tween, and another may then take the record. The
        // serial lets Complete notice.
        const uint32_t serial = r.serial;
        Finish(i);
        Complete(i, serial, false);
    } else if (IsValueKind(r.kind)) {
        Apply(i);
    } else {
        // The target has been looked up already, so it is written directly instead of through
        // Apply.
        Show(r, *target, Progress(r));
    }
}

void Tweens::AfterRoutines(float dt) {
    // Raised before the loop, so tweens made since the last pass carry an older number and run
    // now, while those made during this one match it and wait.
    ++pass_;
    const float unscaled = scene_.Clock().unscaledDeltaTime;
    // Records added during the pass are past the end or marked with this pass.
    const uint32_t count = uint32_t(records_.size());
    for (uint32_t i = 0; i < count; ++i) {
        // Fetched anew for each record, as the update before may have moved the array.
        const TweenRecord& r = records_[i];
        if (r.serial == 0 || r.bornPass == pass_) continue;
        Update(i, r.unscaled ? unscaled : dt);
    }
}

// Puts the tween at its last loop and exact end, whatever its direction or delay, and shows it. An
// endless tween ends as if its first loop were the last. The state is set before Apply, so a
// setter already sees the tween stopped.
void Tweens::Finish(uint32_t i) {
    TweenRecord& r = records_[i];
    r.loop = r.Endless() ? 0 : r.loops - 1;
    r.time = r.duration;
    r.delayLeft = 0;
    r.backwards = false;
    r.playing = false;
    Apply(i);
}

void Tweens::Complete(uint32_t i, uint32_t serial, bool release) {
    TweenRecord& r = records_[i];
    if (r.serial != serial) return;  // a setter killed it
    release = release || r.autoKill;
    // Taken out before Release clears it.
    auto callback = std::move(extras_[i].onComplete);
    // Released before the callback runs, so the callback finds the tween inactive, and a tween it
    // makes may take this very record.
    if (release) Release(i);
    if (callback) callback();
    // A tween that stays keeps its callback for the next run, unless the callback killed the tween
    // or set a new one.
    if (!release && records_[i].serial == serial && !extras_[i].onComplete) {
        extras_[i].onComplete = std::move(callback);
    }
}

// The default record has serial 0, so every handle to the tween stops matching. Clearing the
// functions also frees whatever they captured.
void Tweens::Release(uint32_t i) {
    records_[i] = TweenRecord{};
    records_[i].nextFree = freeHead_;
    TweenExtras& x = extras_[i];
    x.id.clear();
    x.onComplete = nullptr;
    x.setter = nullptr;
    freeHead_ = i;
    --active_;
}

// ---------------------------------------------------------------------------------------
// Tweens: control

bool Tweens::IsActive(TweenHandle h) const { return Find(h) != nullptr; }

// Also true while a tween waits out its delay; false when paused, finished but kept, or gone.
bool Tweens::IsPlaying(TweenHandle h) const {
    const TweenRecord* r = Find(h);
    return r && r->playing;
}

void Tweens::KillAt(uint32_t i, bool complete) {
    TweenRecord& r = records_[i];
    // Without its target a tween has nothing to complete on, so it goes without a callback.
    if (!complete || (r.hasTarget && !r.target)) {
        Release(i);
        return;
    }
    // A tween killed during its delay has only the given value; its real end must be worked out
    // before it can be shown.
    if (!r.started) StartUp(r);
    const uint32_t serial = r.serial;
    Finish(i);
    // Released whatever autoKill says, since this is a kill.
    Complete(i, serial, true);
}

void Tweens::Kill(TweenHandle h, bool complete) {
    if (Find(h)) KillAt(h.index, complete);
}

int Tweens::Kill(const std::string& id, bool complete) {
    int count = 0;
    // The size is read on each turn, as a completion callback may add tweens; those with the same
    // id further along are killed and counted too.
    for (uint32_t i = 0; i < records_.size(); ++i) {
        if (records_[i].serial != 0 && extras_[i].id == id) {
            KillAt(i, complete);
            ++count;
        }
    }
    return count;
}

// Also covers value tweens that were given this object as their target.
int Tweens::KillAll(const SceneObject& target, bool complete) {
    int count = 0;
    for (uint32_t i = 0; i < records_.size(); ++i) {
        if (records_[i].serial != 0 && records_[i].target == &target) {
            KillAt(i, complete);
            ++count;
        }
    }
    return count;
}

// Waits out the delay again but keeps the start and end read the first time. A started tween shows
// its start at once, before the delay; one not yet started has nothing to show.
void Tweens::RestartAt(uint32_t i) {
    TweenRecord& r = records_[i];
    r.time = 0;
    r.loop = 0;
    r.delayLeft = r.delay;
    r.backwards = false;
    r.playing = true;
    if (r.started) Apply(i);
}

void Tweens::Restart(TweenHandle h) {
    if (Find(h)) RestartAt(h.index);
}

void Tweens::Restart(const std::string& id) {
    for (uint32_t i = 0; i < records_.size(); ++i) {
        if (records_[i].serial != 0 && extras_[i].id == id) RestartAt(i);
    }
    // Animations with a live tween were handled above if their record carries the id. This reaches
    // those whose tween is gone, and DoRestart makes them a new one.
    for (size_t k = 0; k < animations_.size(); ++k) {
        TweenAnimation* a = animations_[k].Get();
        if (a && a->id == id && !IsActive(a->Handle())) a->DoRestart();
    }
}

// Cancels the delay as well. A tween not yet started, or already at its start, has nowhere to go
// back to and just pauses.
void Tweens::BackwardsAt(uint32_t i) {
    TweenRecord& r = records_[i];
    r.backwards = true;
    r.delayLeft = 0;
    r.playing = r.started && !r.AtStart();
}

void Tweens::PlayBackwards(TweenHandle h) {
    if (Find(h)) BackwardsAt(h.index);
}

void Tweens::PlayBackwards(const std::string& id) {
    for (uint32_t i = 0; i < records_.size(); ++i) {
        if (records_[i].serial != 0 && extras_[i].id == id) BackwardsAt(i);
    }
    // An animation whose tween completed and was released can still run back: DoPlayBackwards
    // makes it a tween placed at the end.
    for (size_t k = 0; k < animations_.size(); ++k) {
        TweenAnimation* a = animations_[k].Get();
        if (a && a->id == id && !IsActive(a->Handle())) a->DoPlayBackwards();
    }
}

void Tweens::PlayForward(TweenHandle h) {
    TweenRecord* r = Find(h);
    if (!r) return;
    r->backwards = false;
    // Goes on from the present place. At the end it stays paused, so it does not complete a second
    // time.
    r->playing = !(r->started && r->AtEnd());
}

// Places a tween at its end, paused, without running its callback or releasing it, so that it can
// be played backwards from there.
void Tweens::SeekEnd(uint32_t i) {
    TweenRecord& r = records_[i];
    r.loop = r.Endless() ? 0 : r.loops - 1;
    r.time = r.duration;
    r.delayLeft = 0;
    r.playing = false;
    Apply(i);
}

void Tweens::Register(TweenAnimation* animation) { animations_.push_back(animation); }

// The last entry fills the gap, so the order of animations is not kept. One that is not registered
// is ignored.
void Tweens::Unregister(TweenAnimation* animation) {
    auto it = std::find(animations_.begin(), animations_.end(), animation);
    if (it == animations_.end()) return;
    *it = animations_.back();
    animations_.pop_back();
}

// ---------------------------------------------------------------------------------------
// Shorthands

Tween DoMove(SceneObject& target, Vector3 to, float duration) {
    // These shorthands use the Tweens of the target's own scene, so the tween advances with that
    // scene's clock.
    return target.GetScene().Service<Tweens>().Move(target, to, duration);
}

Tween DoLocalMove(SceneObject& target, Vector3 to, float duration) {
    return target.GetScene().Service<Tweens>().LocalMove(target, to, duration);
}

Tween DoRotate(SceneObject& target, Vector3 toEulerDegrees, float duration) {
    return target.GetScene().Service<Tweens>().Rotate(target, toEulerDegrees, duration);
}

Tween DoRotate(SceneObject& target, Quaternion to, float duration) {
    return target.GetScene().Service<Tweens>().Rotate(target, to, duration);
}

Tween DoLocalRotate(SceneObject& target, Vector3 toEulerDegrees, float duration) {
    return target.GetScene().Service<Tweens>().LocalRotate(target, toEulerDegrees, duration);
}

Tween DoScale(SceneObject& target, Vector3 to, float duration) {
    return target.GetScene().Service<Tweens>().Scale(target, to, duration);
}

Tween DoScale(SceneObject& target, float to, float duration) {
    return DoScale(target, Vector3{to, to, to}, duration);
}

// The target is passed on only to end the tween when the object is destroyed; the setter does the
// writing.
Tween DoValue(SceneObject& target, float from, float to, float duration,
              std::function<void(float)> setter) {
    return target.GetScene().Service<Tweens>().Value(from, to, duration, std::move(setter),
                                                     &target);
}

// ---------------------------------------------------------------------------------------
// TweenAnimation

void TweenAnimation::Describe(Describer<TweenAnimation>& d) {
    d.PF_FIELD(animationType)
        .PF_FIELD(endValue)
        .PF_FIELD(endAlpha)
        .PF_FIELD(duration)
        .PF_FIELD(delay)
        .PF_FIELD(ease)
        .PF_FIELD(overshoot)
        .PF_FIELD(loops)
        .PF_FIELD(loopType)
        .PF_FIELD(id)
        .PF_FIELD(autoPlay)
        .PF_FIELD(autoKill)
        .PF_FIELD(isRelative)
        .PF_FIELD(isFrom)
        .PF_FIELD(ignoreTimeScale)
        .PF_FIELD(onComplete)
        .Op("DoPlay", &TweenAnimation::DoPlay)
        .Op("DoRestart", &TweenAnimation::DoRestart)
        .Op("DoPlayBackwards", &TweenAnimation::DoPlayBackwards)
        .Op("DoKill", &TweenAnimation::DoKill);
}
PF_REGISTER(TweenAnimation);

Tweens& TweenAnimation::Service() { return Owner().GetScene().Service<Tweens>(); }

// Lets the calls by id reach this component even when it has no live tween.
void TweenAnimation::OnCreate() { Service().Register(this); }

void TweenAnimation::OnEnable() {
    // Runs on every enable, not just the first, and goes back to the start each time.
    if (autoPlay) DoRestart();
}

void TweenAnimation::OnDestroy() {
    if (Tweens* tweens = Owner().GetScene().FindService<Tweens>()) {
        // Killed without completing, so onComplete is not invoked from here.
        tweens->Kill(handle_);
        tweens->Unregister(this);
    }
}

// The alpha of the object's renderer material or image, through a ref that reads empty once
// that component is gone.
std::function<void(const float*)> TweenAnimation::AlphaSetter() {
    // The renderer wins over the image when both exist. Capture must look in the same order, or
    // the alpha would be read from one and written to the other.
    if (auto* m = GetComponent<MeshRenderer>()) {
        return [m = Ref<MeshRenderer>(m)](const float* v) {
            if (m) m->material.color.a = v[0];
        };
    }
    if (auto* image = GetComponent<Image>()) {
        return [image = Ref<Image>(image)](const float* v) {
            if (image) image->color.a = v[0];
        };
    }
    // Apply skips an empty setter, so the tween still runs its time and completes.
    return nullptr;
}

// Fixes the start and end once. Later restarts replay between the same values wherever the object
// has moved since, until DoKill clears captured_.
void TweenAnimation::Capture() {
    if (animationType == TweenAnimationType::Fade) {
        kind_ = kFloat;
        float current = 1;
        if (auto* m = GetComponent<MeshRenderer>()) {
            current = m->material.color.a;
        } else if (auto* image = GetComponent<Image>()) {
            current = image->color.a;
        } else {
            Log("TweenAnimation on " + Owner().Name() + ": Fade needs a MeshRenderer or an Image");
        }
        // A relative fade adds to the present alpha: from 0.8 with endAlpha -0.3 it ends at 0.5.
        const float other = isRelative ? current + endAlpha : endAlpha;
        start_[0] = isFrom ? other : current;
        end_[0] = isFrom ? current : other;
    } else {
        // Indexed by animationType, so the order must follow that enum; Fade has been handled
        // above and has no entry.
        static constexpr uint8_t kKinds[] = {kPosition, kLocalPosition, kEuler, kLocalEuler,
                                             kScale};
        kind_ = kKinds[size_t(animationType)];
        float given[4];
        Put(given, endValue);
        // The namespace is spelled out because the member of the same name hides the free
        // function. It may turn an Euler kind_ into a rotation, which StartTween then uses.
        pf::Capture(kind_, Owner(), given, isRelative, isFrom, start_, end_);
    }
    captured_ = true;
}

// Makes a new tween from the captured values, so Capture must have run.
void TweenAnimation::StartTween(bool atEnd) {
    Tweens& tweens = Service();
    Tween t = kind_ == kFloat
                  ? tweens.StartValue(start_, end_, duration, AlphaSetter(), &Owner(), kFloat)
                  : tweens.Start(Owner(), kind_, end_, duration);
    TweenRecord& r = tweens.records_[t.Handle().index];
    // Start leaves the record waiting to read the object's state. Writing both ends and marking it
    // started replaces that with the captured ones, which are already resolved for isRelative and
    // isFrom.
    std::copy_n(start_, 4, r.start);
    std::copy_n(end_, 4, r.end);
    r.started = true;
    t.SetEase(ease, overshoot)
        .SetDelay(delay)
        .SetLoops(loops, loopType)
        .SetId(id)
        .SetAutoKill(autoKill)
        .SetUnscaled(ignoreTimeScale)
        .OnComplete([self = Ref<TweenAnimation>(this)] {
            if (TweenAnimation* a = self.Get()) {
                // Set only when the tween is released on completion, since no live tween then
                // remembers that it ran. It is set before the listeners run, so a DoPlay from one
                // of them does not start over.
                a->completed_ = a->autoKill;
                a->onComplete.Invoke();
            }
        });
    handle_ = t;
    completed_ = false;
    if (atEnd) {
        // Needs the loop count set above, because the end lies in the last loop.
        tweens.SeekEnd(handle_.index);
    } else {
        // Shows the start value right away and begins the delay.
        tweens.RestartAt(handle_.index);
    }
}

// Resumes a live tween from where it is, or makes the first one. After an auto-killed run it does
// nothing; DoRestart is the way to play again.
void TweenAnimation::DoPlay() {
    Tweens& tweens = Service();
    if (tweens.IsActive(handle_)) {
        tweens.PlayForward(handle_);
    } else if (!completed_) {
        if (!captured_) Capture();
        StartTween(false);
    }
}

void TweenAnimation::DoRestart() {
    Tweens& tweens = Service();
    if (tweens.IsActive(handle_)) {
        tweens.Restart(handle_);
        return;
    }
    if (!captured_) Capture();
    StartTween(false);
}

void TweenAnimation::DoPlayBackwards() {
    Tweens& tweens = Service();
    if (tweens.IsActive(handle_)) {
        tweens.PlayBackwards(handle_);
    } else if (completed_) {
        // Needs no Capture: completed_ is set only by a tween made from captured values, and
        // DoKill clears both flags together. The new tween appears at the end and is then turned
        // around.
        StartTween(true);
        tweens.PlayBackwards(handle_);
    }
}

// Stops the tween where it is, without its callback. With both flags cleared, the next DoPlay or
// DoRestart reads the object afresh, so a relative move then starts from its present place.
void TweenAnimation::DoKill() {
    Service().Kill(handle_);
    handle_ = {};
    captured_ = completed_ = false;
}

}  // namespace pf
