// SpringChain steps once per frame with the frame time, cut into equal substeps of at most
// 1/60 s. Each tip is integrated with time-corrected verlet: its last displacement, scaled
// by the ratio of this substep to the last one and by what damping leaves, plus a spring
// pull toward its rest position and gravity; then it is put back at the bone's length and
// the bone turned to face it. Damping is a per-1/60 s factor raised to the substep's share
// of 1/60 s and the pull an acceleration (scaled by the square of that share), so a chain
// sways the same at any steady frame rate. Bones are processed from the root out, so each
// bone's position already reflects the turns of the bones before it. The chain is captured
// once into a vector that a frame only reads and writes in place.
#include "platform/motion/spring_chain.h"

#include <algorithm>
#include <cmath>

#include "platform/scene/field_codecs.h"

namespace pf {

namespace {
constexpr float kReferenceStep = 1.0f / 60;
}

void SpringChain::Capture() {
    captured_ = true;
    chain_.clear();
    if (bones.empty()) {
        for (SceneObject* o = &Owner(); o->ChildCount() > 0;) {
            o = o->Child(0);
            chain_.push_back(Bone{o, {}, {}, {}, {}});
        }
    } else {
        for (const Ref<SceneObject>& b : bones) {
            if (b) chain_.push_back(Bone{b, {}, {}, {}, {}});
        }
    }
    for (size_t i = 0; i < chain_.size(); ++i) {
        SceneObject& bone = *chain_[i].object;
        chain_[i].restLocalRotation = bone.LocalRotation();
        Vector3 tip;
        if (i + 1 < chain_.size()) {
            tip = chain_[i + 1].object->Position();
        } else {
            const SceneObject* before = i > 0 ? chain_[i - 1].object.Get() : bone.Parent();
            Vector3 anchor = before ? before->Position() : bone.Position();
            tip = bone.Position() * 2 - anchor;
        }
        chain_[i].restTipLocal = bone.InverseTransformPoint(tip);
    }
    Reset();
}

void SpringChain::Rest(Bone& bone, Vector3* position, Vector3* restTip) {
    SceneObject& o = *bone.object;
    o.SetLocalRotation(bone.restLocalRotation);
    *position = o.Position();
    *restTip = o.TransformPoint(bone.restTipLocal);
}

void SpringChain::Reset() {
    if (!captured_) return;
    for (Bone& bone : chain_) {
        if (!bone.object) break;
        Vector3 position;
        Rest(bone, &position, &bone.tip);
        bone.previousTip = bone.tip;
    }
    rootPosition_ = Owner().Position();
    rootRotation_ = Owner().Rotation();
    lastDt_ = 0;
}

void SpringChain::Step(float dt) {
    const Vector3 rootPosition = Owner().Position();
    const Quaternion rootRotation = Owner().Rotation();
    const float carry = 1 - Clamp01(inertia);
    if (carry > 0) {
        const Quaternion turn = rootRotation * rootRotation_.Inverse();
        auto carried = [&](Vector3 p) {
            return LerpUnclamped(p, rootPosition + turn * (p - rootPosition_), carry);
        };
        for (Bone& bone : chain_) {
            bone.tip = carried(bone.tip);
            bone.previousTip = carried(bone.previousTip);
        }
    }
    rootPosition_ = rootPosition;
    rootRotation_ = rootRotation;

    const int substeps = int(std::ceil(dt / kReferenceStep - 1e-3f));
    const float h = dt / float(std::max(substeps, 1));
    for (int i = 0; i < substeps; ++i) Substep(h);
}

void SpringChain::Substep(float h) {
    const float ratio = lastDt_ > 0 ? h / lastDt_ : 1;
    lastDt_ = h;
    const float share = h / kReferenceStep;
    const float kept = ratio * std::pow(1 - Clamp01(damping), share);
    const float pull = Clamp01(stiffness) * share * share;
    const Vector3 gravityStep = gravity * (h * h);

    for (Bone& bone : chain_) {
        SceneObject* o = bone.object.Get();
        if (!o) break;  // a destroyed bone ends the chain
        Vector3 position, restTip;
        Rest(bone, &position, &restTip);
        const float length = Distance(position, restTip);
        if (length < kEpsilon) continue;

        const Vector3 tip = bone.tip + (bone.tip - bone.previousTip) * kept +
                            (restTip - bone.tip) * pull + gravityStep;
        bone.previousTip = bone.tip;
        const Vector3 direction = (tip - position).Normalized();
        bone.tip = direction.SqrLength() > 0 ? position + direction * length : restTip;
        o->SetRotation(Quaternion::FromToRotation(restTip - position, bone.tip - position) *
                       o->Rotation());
    }
}

void SpringChain::OnEnable() { Reset(); }

void SpringChain::OnLateFrame() {
    if (!captured_) Capture();
    const float dt = GetScene().Clock().deltaTime;
    if (dt > 0) Step(dt);
}

void SpringChain::OnDisable() { Reset(); }

void SpringChain::Describe(Describer<SpringChain>& d) {
    d.PF_FIELD(bones).PF_FIELD(stiffness).PF_FIELD(damping).PF_FIELD(gravity).PF_FIELD(inertia);
    d.Op("Reset", &SpringChain::Reset);
}

PF_REGISTER(SpringChain);

}  // namespace pf
