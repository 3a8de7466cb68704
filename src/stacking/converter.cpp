// The converter. Every frame it first sits out its start-up pause, then, while no element is
// on its way, polls the input area every Delay seconds. A trip takes the input area's top
// element off the area and moves it waypoint by waypoint; when the count of waypoints passed
// reaches ApplayChangeAt the conversion happens and its results ride along at the element's
// position; at the end of the path they drop into the output area in order.
//
// Guarantees: an element is in exactly one place at a time. On the belt nothing can touch it
// (its collider is off until it is dropped), and a machine switched off on the way puts its
// load through at once rather than strand it. A trip starts only when the output area has
// room for what it will drop, so a full output pauses the machine instead of piling on. An
// element that came out of the machine belongs to the output area, which lets go of it when
// a stack takes it. A replaced input element is back in its pool at once, so the belt carries
// on from a position of its own rather than from an element the pool may hand out again.
#include "stacking/converter.h"

#include <algorithm>

#include "core/object_pooler.h"
#include "platform/physics/physics.h"
#include "platform/scene/field_codecs.h"
#include "platform/scene/scene.h"
#include "platform/scene/summary.h"
#include "stacking/drop_area.h"
#include "stacking/stack_element.h"

namespace {

constexpr float kWaypointReach = 0.1f;  // units: a waypoint counts as passed within this

}  // namespace

void ExchangeElements::OnFrame() {
    if (initDelayTimer <= InitDelay) {
        initDelayTimer += pf::Time::DeltaTime();
        return;
    }
    if (isExchanging) return;
    if (DelayTimer <= Delay) {
        DelayTimer += pf::Time::DeltaTime();
        return;
    }
    pf::SceneObject* element = GetElement();
    if (element && OutputHasRoom()) trip_ = StartRoutine(Exchanging(element));
    DelayTimer = 0;
}

pf::SceneObject* ExchangeElements::GetElement() const {
    const DropArea* area = InputArea.Get();
    return area && !area->Bricks.empty() ? area->Bricks.back().Get() : nullptr;
}

bool ExchangeElements::OutputHasRoom() const {
    const DropArea* out = OutPutArea.Get();
    if (!out) return false;
    const int held = out->GetStackedCount();
    // An empty area takes a batch larger than it holds; it could never take it otherwise.
    return held == 0 || held + (NewEl() ? DroppedCount : 1) <= out->StackingSettgins.MaxStack;
}

pf::Routine ExchangeElements::Exchanging(pf::Ref<pf::SceneObject> Element) {
    isExchanging = true;
    const int n = int(WayPoints.size());
    ApplayChangeAt = std::clamp(ApplayChangeAt, 0, n);
    pf::SceneObject* e = Element.Get();
    const ElementScript* el = e->GetComponent<ElementScript>();
    // Without an element script the element held no spawn slot to free.
    if (DropArea* in = InputArea.Get()) in->RemoveElement(e, el ? el->SpawnIndex : -1);
    Board(*e);
    pf::Vector3 at = e->Position();
    for (int k = 0; k < n;) {
        if (const pf::SceneObject* point = WayPoints[size_t(k)].Get()) {
            float d = 0;
            do {
                const pf::Vector3 target = point->Position();
                at = pf::StepToward(at, target, ProcessSpeed * pf::Time::DeltaTime());
                d = pf::Distance(at, target);
                if (!converted_ && travelling_) travelling_->SetPosition(at);
                for (const pf::Ref<pf::SceneObject>& m : made_) {
                    if (m) m->SetPosition(at);
                }
                co_await pf::NextFrame{};
            } while (d > kWaypointReach);
        }
        ++k;
        if (k == ApplayChangeAt) Convert();
    }
    Deliver();
}

// On the belt the element is inside the machine: nothing may pick it up.
void ExchangeElements::Board(pf::SceneObject& element) {
    travelling_ = &element;
    made_.clear();
    colliders_.clear();
    converted_ = false;
    pf::Collider* collider = ElementCollider(element);
    colliders_.push_back(collider && collider->Enabled());
    if (collider) collider->SetEnabled(false);
}

void ExchangeElements::Convert() {
    if (converted_) return;
    converted_ = true;
    pf::SceneObject* e = travelling_.Get();
    const bool touchable = !colliders_.empty() && colliders_.front();
    made_ = NewObjects(e);
    colliders_.clear();
    for (const pf::Ref<pf::SceneObject>& m : made_) {
        if (m.Get() == e) {
            colliders_.push_back(touchable);
            continue;
        }
        pf::Collider* collider = m ? ElementCollider(*m) : nullptr;
        colliders_.push_back(collider && collider->Enabled());
        if (collider) collider->SetEnabled(false);
    }
}

void ExchangeElements::Deliver() {
    isExchanging = false;
    Convert();
    // A deactivated output cannot fly anything in; the load goes back where it came from.
    DropArea* out = OutPutArea && OutPutArea->IsActiveAndEnabled() ? OutPutArea.Get() : nullptr;
    DropArea* to = out                                            ? out
                   : InputArea && InputArea->IsActiveAndEnabled() ? InputArea.Get()
                                                                  : nullptr;
    for (size_t i = 0; i < made_.size(); ++i) {
        pf::SceneObject* m = made_[i].Get();
        if (!m) continue;
        if (pf::Collider* collider = ElementCollider(*m)) collider->SetEnabled(colliders_[i]);
        if (ElementScript* el = m->GetComponent<ElementScript>()) {
            // The area it lies in is the one to let go of it when a stack takes it; it holds
            // none of that area's spawn slots.
            el->InitArea = to;
            el->SpawnIndex = -1;
        }
        if (!to) continue;
        to->DropElement(m, nullptr);
        if (to == out) ++produced_;
    }
    made_.clear();
    colliders_.clear();
    travelling_.Reset();
}

std::vector<pf::Ref<pf::SceneObject>> ExchangeElements::NewObjects(pf::SceneObject* Element) {
    std::vector<pf::Ref<pf::SceneObject>> out;
    if (!Element) return out;
    ElementScript* el = Element->GetComponent<ElementScript>();
    switch (ChangeType) {
        case ExchangeType::none:
            break;
        case ExchangeType::SeteElementValue:
            if (el) el->SetState(NewElementValue);
            break;
        case ExchangeType::NewObject:
        case ExchangeType::NewObject_SetValue: {
            ObjectPooler* pool = ObjectPooler::Instance.Get();
            for (int i = 0; pool && i < DroppedCount; ++i) {
                pf::SceneObject* made = pool->Instantiat(NewElementName, Element->Position());
                if (!made) continue;
                ElementScript* madeEl = made->GetComponent<ElementScript>();
                if (SetVal() && madeEl) madeEl->SetState(NewElementValue);
                out.emplace_back(made);
            }
            Element->SetActive(false);
            return out;
        }
    }
    out.emplace_back(Element);
    return out;
}

void ExchangeElements::OnDisable() {
    if (!isExchanging) return;
    StopRoutine(trip_);
    Deliver();
}

void ExchangeElements::Describe(pf::Describer<ExchangeElements>& d) {
    d.PF_FIELD(InputArea)
        .PF_FIELD(OutPutArea)
        .PF_FIELD(ChangeType)
        .PF_FIELD(ProcessSpeed)
        .PF_FIELD(isExchanging)
        .PF_FIELD(InitDelay)
        .PF_FIELD(Delay)
        .PF_FIELD(initDelayTimer)
        .PF_FIELD(DelayTimer)
        .PF_FIELD(DroppedCount)
        .PF_FIELD(ApplayChangeAt)
        .PF_FIELD(NewElementName)
        .PF_FIELD(NewElementValue)
        .PF_FIELD(WayPoints)
        .Op("ResetDelay", &ExchangeElements::ResetDelay);
}
PF_REGISTER(ExchangeElements);

// Each converter's state and what it has made.
static void ConverterLines(const pf::Scene& scene, std::ostream& out) {
    for (ExchangeElements* machine : scene.FindComponents<ExchangeElements>(true)) {
        pf::SummaryLabel(out, "converter") << scene.PathOf(machine->Owner()) << ": ";
        if (!machine->IsActiveAndEnabled()) {
            out << "off";
        } else if (machine->isExchanging) {
            out << "converting";
        } else if (machine->initDelayTimer <= machine->InitDelay) {
            out << "starting";
        } else if (machine->GetElement() && !machine->OutputHasRoom()) {
            out << "output full";
        } else {
            out << "waiting for input";
        }
        out << ", " << machine->Produced() << " elements out\n";
    }
}
PF_SUMMARY(320, ConverterLines);
