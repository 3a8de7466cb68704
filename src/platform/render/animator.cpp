// Animator parameters live in one flat list scanned by name: controllers hold a handful, so
// a scan beats hashing and keeps sets free of allocation once a name exists. Trigger expiry
// costs nothing for animators without a set trigger: setting one queues the animator with
// the RenderWorld, whose end-of-frame sweep clears what has lived its frame and drops the
// animator once none is left.
#include "platform/render/animator.h"

#include "platform/base/log.h"
#include "platform/scene/field_codecs.h"

namespace pf {

// setFrame and changedAt are left out, so a trigger set by scene data keeps setFrame -1 and a
// changedAt of minus infinity until code sets it.
void AnimatorParameter::Describe(Describer<AnimatorParameter>& d) {
    d.PF_FIELD(name).PF_FIELD(type).PF_FIELD(floatValue).PF_FIELD(intValue).PF_FIELD(boolValue);
}

// The pointer leads into the vector, so it can go stale once a set of a new name grows the list.
// Among duplicate names the first wins.
const AnimatorParameter* Animator::FindParameter(std::string_view name) const {
    for (const AnimatorParameter& p : parameters) {
        if (p.name == name) return &p;
    }
    return nullptr;
}

// Finds or appends the name's slot and retypes it, leaving the values alone: after SetFloat 2 and
// SetInteger 3 on one name, GetFloat still gives 2.
AnimatorParameter& Animator::Slot(std::string_view name, AnimatorParameterType type) {
    auto* found = const_cast<AnimatorParameter*>(FindParameter(name));
    AnimatorParameter& p = found ? *found : parameters.emplace_back();
    if (!found) p.name = name;
    p.type = type;
    return p;
}

// `value` must be a field of `p`. An equal value leaves changedAt alone, so SetFloat(name, 0) on a
// new name creates the slot but still counts as never changed.
template <class T>
void Animator::Change(AnimatorParameter& p, T& value, T to) {
    if (value == to) return;
    value = to;
    p.changedAt = GetScene().Clock().time;
}

float Animator::SecondsSinceChange(std::string_view name) const {
    const AnimatorParameter* p = FindParameter(name);
    // A changedAt of minus infinity makes the difference infinite, the same answer as for an
    // unknown name.
    return p ? float(GetScene().Clock().time - p->changedAt)
             : std::numeric_limits<float>::infinity();
}

void Animator::SetFloat(std::string_view name, float value) {
    AnimatorParameter& p = Slot(name, AnimatorParameterType::Float);
    Change(p, p.floatValue, value);
}

float Animator::GetFloat(std::string_view name) const {
    const AnimatorParameter* p = FindParameter(name);
    return p ? p->floatValue : 0;
}

void Animator::SetInteger(std::string_view name, int value) {
    AnimatorParameter& p = Slot(name, AnimatorParameterType::Int);
    Change(p, p.intValue, value);
}

int Animator::GetInteger(std::string_view name) const {
    const AnimatorParameter* p = FindParameter(name);
    return p ? p->intValue : 0;
}

void Animator::SetBool(std::string_view name, bool value) {
    AnimatorParameter& p = Slot(name, AnimatorParameterType::Bool);
    Change(p, p.boolValue, value);
}

bool Animator::GetBool(std::string_view name) const {
    const AnimatorParameter* p = FindParameter(name);
    // The type is not checked, so a set trigger reads true here as well.
    return p && p->boolValue;
}

void Animator::SetTrigger(std::string_view name) {
    AnimatorParameter& p = Slot(name, AnimatorParameterType::Trigger);
    // Goes around Change so that setting an already set trigger restarts both its frame and its
    // time.
    p.boolValue = true;
    p.setFrame = GetScene().Clock().frameCount;
    p.changedAt = GetScene().Clock().time;
    QueueForExpiry();
}

void Animator::QueueForExpiry() {
    // The flag keeps this animator from being pushed twice; it holds until ExpireTriggers finds no
    // set trigger.
    if (queuedForExpiry_) return;
    queuedForExpiry_ = true;
    GetScene().Service<RenderWorld>().pendingTriggers.push_back(this);
}

void Animator::ResetTrigger(std::string_view name) {
    const AnimatorParameter* p = FindParameter(name);
    // The queue entry stays, and the next ExpireTriggers call settles it. changedAt stays too, so
    // a motion timed by SecondsSinceChange runs on.
    if (p && p->type == AnimatorParameterType::Trigger) {
        const_cast<AnimatorParameter*>(p)->boolValue = false;
    }
}

bool Animator::IsTriggerSet(std::string_view name) const {
    const AnimatorParameter* p = FindParameter(name);
    return p && p->type == AnimatorParameterType::Trigger && p->boolValue;
}

bool Animator::ExpireTriggers(int frame) {
    bool anySet = false;
    for (AnimatorParameter& p : parameters) {
        if (p.type != AnimatorParameterType::Trigger || !p.boolValue) continue;
        // A trigger set in frame 10 survives ExpireTriggers(10) and is cleared by
        // ExpireTriggers(11).
        if (p.setFrame < frame) {
            p.boolValue = false;
        } else {
            anySet = true;
        }
    }
    // Mirrors the return value: on false the caller has to drop the animator from its queue, since
    // the next SetTrigger pushes it again.
    queuedForExpiry_ = anySet;
    return anySet;
}

void Animator::SetLayerWeight(int layer, float weight) {
    if (layer < 0) {
        Log("Animator on " + Owner().Name() + ": no layer " + std::to_string(layer));
        return;
    }
    // Setting layer 3 on a one-layer list grows it to four entries, with layers 1 and 2 at weight
    // 0.
    if (size_t(layer) >= layerWeights.size()) layerWeights.resize(size_t(layer) + 1, 0);
    layerWeights[size_t(layer)] = Clamp01(weight);
}

float Animator::GetLayerWeight(int layer) const {
    if (layer >= 0 && size_t(layer) < layerWeights.size()) return layerWeights[size_t(layer)];
    return layer == 0 ? 1 : 0;
}

void Animator::Play(std::string_view stateName) {
    state.assign(stateName);
    // Playing the state that is already current restarts its time as well.
    stateStartedAt_ = GetScene().Clock().time;
}

float Animator::StateTime() const { return float(GetScene().Clock().time - stateStartedAt_); }

void Animator::OnEnable() {
    GetScene().Service<RenderWorld>().animators.Add(this, renderSlot_);
    // A trigger set by scene data expires like one set by code.
    for (const AnimatorParameter& p : parameters) {
        if (p.type == AnimatorParameterType::Trigger && p.boolValue) QueueForExpiry();
    }
}

void Animator::OnDisable() { GetScene().Service<RenderWorld>().animators.Remove(renderSlot_); }

void Animator::Describe(Describer<Animator>& d) {
    d.PF_FIELD(speed).PF_FIELD(state).PF_FIELD(parameters).PF_FIELD(layerWeights);
    d.Op("Play", &Animator::PlayOp)
        .Op("SetTrigger", &Animator::SetTriggerOp)
        .Op("ResetTrigger", &Animator::ResetTriggerOp);
}

PF_REGISTER(Animator);

}  // namespace pf
