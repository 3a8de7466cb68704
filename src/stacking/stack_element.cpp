// The stack element. Its state is the index of the one visible entry of StateObjects, reset
// to 0 on every enabling (so a pooled element comes back plain) unless a first value is
// still pending. Being stacked frees its spawn slot in the area that made it, switches its
// collider off and clears its tag, so it is not picked up again by tag.
#include "stacking/stack_element.h"

#include "core/game_manager.h"
#include "platform/physics/physics.h"
#include "platform/scene/field_codecs.h"
#include "stacking/drop_area.h"
#include "stacking/money_pile.h"

namespace {

constexpr int kStackHaptic = 4;  // light impact
constexpr int kDropHaptic = 8;   // soft impact

}  // namespace

void ElementScript::OnEnable() {
    if (_Initilized) {
        SetState(0);
        return;
    }
    SetState(ItialValue);
    _Initilized = true;
}

void ElementScript::SetState(int StateIndex) {
    ElementState = StateIndex;
    for (size_t i = 0; i < StateObjects.size(); ++i) {
        if (pf::SceneObject* variant = StateObjects[i].Get()) {
            variant->SetActive(int(i) == StateIndex);
        }
    }
}

void ElementScript::Spawn(DropArea* _InitArea, int _SpawnIndex) {
    InitArea = _InitArea;
    SpawnIndex = _SpawnIndex;
    SpawnAction.Invoke();
}

void ElementScript::Stack() {
    if (InitArea) InitArea->RemoveElement(&Owner(), SpawnIndex);
    if (ObjectCollider) ObjectCollider->SetEnabled(false);
    Owner().SetTag("Untagged");
    StackAction.Invoke();
    if (GameManager::inst) GameManager::inst->Vibrate(kStackHaptic);
}

void ElementScript::Drop() {
    DropAction.Invoke();
    if (GameManager::inst) GameManager::inst->Vibrate(kDropHaptic);
}

void ElementScript::Land() { LandAction.Invoke(); }

void ElementScript::Animate(pf::SceneObject* Target) {
    if (!Animation) return;
    GotToTarget = Target;
    Animation->StartAnimation(Target, pf::Vector3::Zero(), false, false, false, true, 0, false);
}

pf::Collider* ElementCollider(const pf::SceneObject& element) {
    if (ElementScript* el = element.GetComponent<ElementScript>()) {
        if (pf::Collider* own = el->ObjectCollider.Get()) return own;
    }
    return element.GetComponent<pf::Collider>();
}

void ElementScript::Describe(pf::Describer<ElementScript>& d) {
    d.PF_FIELD(ElementName)
        .PF_FIELD(ElementState)
        .PF_FIELD(_Initilized)
        .PF_FIELD(ItialValue)
        .PF_FIELD(InitArea)
        .PF_FIELD(SpawnIndex)
        .PF_FIELD(ObjectCollider)
        .PF_FIELD(StackAction)
        .PF_FIELD(SpawnAction)
        .PF_FIELD(DropAction)
        .PF_FIELD(LandAction)
        .PF_FIELD(StateObjects)
        .PF_FIELD(Animation)
        .PF_FIELD(GotToTarget)
        .Op("SetState", &ElementScript::SetState)
        .Op("Spawn", &ElementScript::Spawn)
        .Op("Stack", &ElementScript::Stack)
        .Op("Drop", &ElementScript::Drop)
        .Op("Animate", &ElementScript::Animate);
}
PF_REGISTER(ElementScript);
