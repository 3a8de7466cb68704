// The collector. Every physics step inside a trigger either detects what the trigger is for
// (when no mode runs) or runs one step of each running mode; leaving any trigger ends them
// all, so while a mode runs no other trigger can start one. Unload and pay steps share one
// timer that counts physics steps' time, so the interval between two steps is a whole number
// of physics steps, never shorter than the delay.
//
// Paying takes one unit per step: a carried element flies to the site, or, with no stack for
// the element, one money from the counter buys a pooled money item that flies there. Paid
// elements leave the stack for the pool's object, not to ride along with the character when
// the pool hands them out again; one that cannot fly is returned to the pool at once.
#include "stacking/player_collecter.h"

#include <algorithm>

#include "camera/camera_rig.h"
#include "core/object_pooler.h"
#include "core/progress.h"
#include "platform/base/log.h"
#include "platform/physics/physics.h"
#include "platform/scene/field_codecs.h"
#include "platform/scene/scene.h"
#include "stacking/build_site.h"
#include "stacking/drop_area.h"
#include "stacking/money_pile.h"
#include "stacking/stack_element.h"

namespace {

constexpr float kStillSpeedSq = 0.1f;  // squared speed below which a character counts as still

}  // namespace

void PlayerCollecter::OnFirstFrame() {
    BuildTable();
    Rb = GetComponent<pf::RigidBody>();
    SetUpCamera();
    DropSettings.DropAtOnce = std::max(DropSettings.DropAtOnce, 1);
}

void PlayerCollecter::BuildTable() {
    DropLink.clear();
    DropType.clear();
    for (const ::DropSettings& row : DropSettings.Drops) {
        if (DropLink.contains(row.DropTo)) {
            pf::Log("PlayerCollecter " + Owner().Name() + ": target tag " + pf::Quoted(row.DropTo) +
                    " is in Drops twice; the first row is used");
            continue;
        }
        DropLink[row.DropTo] = row.Element;
        DropType[row.DropTo] = row.Type;
    }
}

void PlayerCollecter::SetUpCamera() {
    CameraManager* rig = CameraManager::cm.Get();
    if (!rig) return;
    if (_playerSettings.SetAsCameraTarget) rig->camControl.CameraTarget = &Owner();
    if (_playerSettings.SetCameraDistance) {
        rig->camControl.CameraDistance = _playerSettings.CameraDistance;
    }
}

// ---- physics events ----

void PlayerCollecter::OnTriggerEnter(pf::Collider& other) { Offer(other.Owner()); }

void PlayerCollecter::OnContactBegin(const pf::Collision& collision) {
    if (collision.collider) Offer(collision.collider->Owner());
}

void PlayerCollecter::Offer(pf::SceneObject& other) {
    _Debug.Write(" Collid With ", other.Tag());
    for (const pf::Ref<DynamicCollection>& ref : DynamicCollectHolder) {
        // The tag is read for each stack: a stack that takes the element clears it.
        DynamicCollection* stack = ref.Get();
        if (stack && stack->AvielableTag(other.Tag())) stack->AddBricks(&other);
    }
}

void PlayerCollecter::OnTriggerStay(pf::Collider& other) {
    if (DropSettings.DestackOnStop && Rb && Rb->Velocity().SqrLength() > kStillSpeedSq) return;
    const double step = GetScene().Clock().fixedTime;
    if (!isDropping && !isSpawning && !isPaying) {
        pf::SceneObject* o = &other.Owner();
        CheckForDropping(o);
        CheckForAutoSpown(o);
        CheckForPaying(o);
        if (isDropping || isSpawning || isPaying) modeStep_ = step;
        return;
    }
    // Every trigger the character stands in reports a stay; the modes advance once per
    // physics step, or each overlapping trigger would shorten the interval.
    if (modeStep_ == step) return;
    modeStep_ = step;
    if (isDropping) Dropping();
    if (isSpawning) AutoSpawn();
    if (isPaying) Paying();
}

void PlayerCollecter::OnTriggerExit(pf::Collider& /*other*/) { EndModes(); }

// Left on, a mode would go on from wherever the character next stands in a trigger.
void PlayerCollecter::OnDisable() { EndModes(); }

void PlayerCollecter::EndModes() {
    EndDropping();
    EndSpawning();
    EndPaying();
}

// ---- detection ----

const std::string* PlayerCollecter::LinkOf(const pf::SceneObject& target, ::DropType kind) const {
    auto link = DropLink.find(target.Tag());
    if (link == DropLink.end()) return nullptr;
    auto type = DropType.find(target.Tag());
    if (type == DropType.end() || type->second != kind) return nullptr;
    return &link->second;
}

DynamicCollection* PlayerCollecter::StackFor(const std::string& tag) const {
    for (const pf::Ref<DynamicCollection>& ref : DynamicCollectHolder) {
        DynamicCollection* stack = ref.Get();
        const bool available = stack && stack->AvielableTag(tag);
        _Debug.Write(tag, available ? "is Aveilable" : "is Not Aveilable");
        if (available) return stack;
    }
    return nullptr;
}

void PlayerCollecter::CheckForDropping(pf::SceneObject* other) {
    if (!other) return;
    const std::string* element = LinkOf(*other, ::DropType::Unstack);
    if (!element) return;
    _Debug.Write("Aveilable Collections:", std::to_string(DropLink.size()));
    DynamicCollection* stack = StackFor(*element);
    if (!stack) return;
    _Debug.Write("Unstack ", *element);
    ElementCollection = stack;
    DropTo = other;
    isDropping = true;
    StartDroppingCount = int(stack->Bricks.size());
}

void PlayerCollecter::CheckForAutoSpown(pf::SceneObject* other) {
    DropArea* area = other ? other->GetComponent<DropArea>() : nullptr;
    if (!area || !area->SpawnSetting.SpownWhenPlayerStay) return;
    AutoSpownObject = area;
    isSpawning = true;
}

void PlayerCollecter::CheckForPaying(pf::SceneObject* ToPay) {
    building = ToPay ? ToPay->GetComponent<BuildScript>() : nullptr;
    if (!building) return;
    _Debug.Write("Find Building");
    if (!DropLink.contains(ToPay->Tag())) return;
    _Debug.Write("Player Can Build it");
    const std::string* element = LinkOf(*ToPay, ::DropType::Pay);
    if (!element) return;
    _Debug.Write("Player Can pay it");
    DynamicCollection* stack = StackFor(*element);
    ElementCollection = stack;
    isPaying = true;
    // Paced like unloading: a carried stack pays out in about DroppingDelay; the counter pays
    // one unit per DroppingDelay.
    StartDroppingCount = stack ? int(stack->Bricks.size()) : 0;
    if (!stack) PayingElementName = *element;
    _Debug.Write("Player will pay ", PayingElementName, " to ", ToPay->Tag());
}

// ---- modes ----

bool PlayerCollecter::IntervalPassed() {
    float delay = DropSettings.DroppingDelay;
    // A count of 0 (an empty stack, or paying from the counter) leaves the delay undivided.
    if (DropSettings.DynamicDroppingTime && StartDroppingCount > 0) {
        delay /= float(StartDroppingCount);
    }
    if (DroppingTimer < delay) {
        DroppingTimer += pf::Time::DeltaTime();
        return false;
    }
    return true;
}

void PlayerCollecter::Dropping() {
    if (!IntervalPassed()) return;
    DroppingTimer = 0;
    DynamicCollection* stack = ElementCollection.Get();
    pf::SceneObject* target = DropTo.Get();
    if (!stack || !target) return;
    const int n = std::min(int(stack->Bricks.size()), DropSettings.DropAtOnce);
    // A refused drop (full area, no matching element) still uses up its turn.
    for (int i = 0; i < n; ++i) stack->DropTo(target);
}

void PlayerCollecter::AutoSpawn() {
    if (DropArea* area = AutoSpownObject.Get()) area->AskForSpawning(&Owner());
}

void PlayerCollecter::Paying() {
    BuildScript* site = building.Get();
    if (!isPaying || !site || site->Building.Owned) return;
    if (!IntervalPassed()) return;
    pf::SceneObject* paid = nullptr;
    if (ElementCollection) {
        paid = TakeFromStack();
        if (!paid) return;
    } else {
        if (Progress::Money < 1) return;
        paid = TakeFromCounter();
    }
    if (paid) SendToSite(*paid);
    DroppingTimer = 0;
    site->Pay(1, true);
}

pf::SceneObject* PlayerCollecter::TakeFromStack() {
    DynamicCollection& stack = *ElementCollection;
    if (stack.Bricks.empty()) return nullptr;
    pf::SceneObject* top = stack.Bricks.back().Get();
    if (!top) return nullptr;
    stack.Forget(*top);
    --stack.CollectCount;
    ObjectPooler* pool = ObjectPooler::Instance.Get();
    top->SetParent(pool ? &pool->Owner() : nullptr, true);
    return top;
}

pf::SceneObject* PlayerCollecter::TakeFromCounter() {
    ObjectPooler* pool = ObjectPooler::Instance.Get();
    if (!pool) return nullptr;
    pf::SceneObject* item =
        pool->Instantiat(PayingElementName, Owner().Position() + DropSettings.PayOffset);
    if (item) Progress::AddMoney(-1);
    return item;
}

void PlayerCollecter::SendToSite(pf::SceneObject& paid) {
    ElementScript* el = paid.GetComponent<ElementScript>();
    if (el && el->Animation) {
        el->Animate(&building->Owner());
    } else {
        paid.SetActive(false);
    }
}

void PlayerCollecter::EndDropping() {
    if (!isDropping) return;
    isDropping = false;
    ElementCollection.Reset();
    DropTo.Reset();
}

void PlayerCollecter::EndSpawning() {
    if (!isSpawning) return;
    isSpawning = false;
    if (DropArea* area = AutoSpownObject.Get()) area->EndAutoSpawning();
    AutoSpownObject.Reset();
}

void PlayerCollecter::EndPaying() {
    if (!isPaying) return;
    isPaying = false;
    building.Reset();
    PayingElementName.clear();
}

// ---- descriptions ----

void DropSettings::Describe(pf::Describer<DropSettings>& d) {
    d.PF_FIELD(Element).PF_FIELD(DropTo).PF_FIELD(Type);
}

void PlayerCollectSettings::Describe(pf::Describer<PlayerCollectSettings>& d) {
    d.PF_FIELD(DynamicDroppingTime)
        .PF_FIELD(DroppingDelay)
        .PF_FIELD(DropAtOnce)
        .PF_FIELD(DestackOnStop)
        .PF_FIELD(PayOffset)
        .PF_FIELD(Drops);
}

void PlayerSettings::Describe(pf::Describer<PlayerSettings>& d) {
    d.PF_FIELD(SetAsCameraTarget).PF_FIELD(SetCameraDistance).PF_FIELD(CameraDistance);
}

void PlayerCollecter::Describe(pf::Describer<PlayerCollecter>& d) {
    d.PF_FIELD(DynamicCollectHolder)
        .PF_FIELD(DropSettings)
        .PF_FIELD(_playerSettings)
        .PF_FIELD(DropLink)
        .PF_FIELD(DropType)
        .PF_FIELD(_Debug)
        .PF_FIELD(ElementCollection)
        .PF_FIELD(DropTo)
        .PF_FIELD(AutoSpownObject)
        .PF_FIELD(building)
        .PF_FIELD(PayingElementName)
        .PF_FIELD(isDropping)
        .PF_FIELD(isSpawning)
        .PF_FIELD(isPaying)
        .PF_FIELD(DroppingTimer)
        .PF_FIELD(Rb)
        .PF_FIELD(StartDroppingCount)
        .Op("CheckForDropping", &PlayerCollecter::CheckForDropping)
        .Op("CheckForAutoSpown", &PlayerCollecter::CheckForAutoSpown)
        .Op("CheckForPaying", &PlayerCollecter::CheckForPaying)
        .Op("Dropping", &PlayerCollecter::Dropping)
        .Op("AutoSpawn", &PlayerCollecter::AutoSpawn)
        .Op("Paying", &PlayerCollecter::Paying)
        .Op("EndDropping", &PlayerCollecter::EndDropping)
        .Op("EndSpawning", &PlayerCollecter::EndSpawning)
        .Op("EndPaying", &PlayerCollecter::EndPaying);
}
PF_REGISTER(PlayerCollecter);
