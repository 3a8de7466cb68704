// The drop area. Every element it receives flies in a routine of its own: up to a point above
// the pile (the higher of the element's height and the last landed element's, plus the
// dropper's lift), then down to its slot, at the last dropper's speed, read anew every frame.
// A flight whose element left the list meanwhile ends at once on the slot it was aimed at.
// Taking an element re-lays the rest into a single column with a short tween.
//
// As a source the area keeps one flag per spawn slot (UsedPlaces): a spawn takes the first
// free slot and a taking frees it again. Spawning pauses after every taking until
// StartRespawningDelay has passed with no further taking; a player standing in the area ends
// the pause at once. A one-time source counts its takings in the stored settings, so a later
// run fills only what is left and an emptied one spawns nothing at all.
//
// Only elements that are listed here count as taken: an element keeps the area that spawned
// it after it left (a pooled copy may come back from elsewhere with that area still set), and
// a later taking of it must not free a slot another element now holds, nor count again.
#include "stacking/drop_area.h"

#include <algorithm>
#include <cmath>

#include "core/level_tasks.h"
#include "core/object_pooler.h"
#include "platform/base/log.h"
#include "platform/base/settings.h"
#include "platform/motion/tween.h"
#include "platform/physics/physics.h"
#include "platform/render/camera.h"
#include "platform/render/widgets.h"
#include "platform/scene/field_codecs.h"
#include "platform/scene/scene.h"
#include "stacking/stack_element.h"

namespace {

constexpr float kLandingDistance = 0.1f;  // units: a flight phase ends within this of its target
constexpr float kStartDistance = 99;      // units: taken as far away before the first step
constexpr float kRelaySeconds = 0.5f;
constexpr float kTimerFillGuard = 0.001f;  // seconds: keeps the fill finite at a zero delay

}  // namespace

void DropAreaSettings::Describe(pf::Describer<DropAreaSettings>& d) {
    d.PF_FIELD(Condition).PF_FIELD(DropIndex).PF_FIELD(Collider);
}

void SpawningSettings::Describe(pf::Describer<SpawningSettings>& d) {
    d.PF_FIELD(EnableSpawning)
        .PF_FIELD(SpawnTag)
        .PF_FIELD(SpawnInitially)
        .PF_FIELD(AutoRefill)
        .PF_FIELD(OneTimeSpawn)
        .PF_FIELD(ParentOnPlace)
        .PF_FIELD(SpownWhenPlayerStay)
        .PF_FIELD(AutoFillDelay)
        .PF_FIELD(StartRespawningDelay)
        .PF_FIELD(DirectSpawnOffset)
        .PF_FIELD(SpawnTimer)
        .PF_FIELD(SpawnTimerHolder)
        .PF_FIELD(UsedPlaces);
}

void AreaEvents::Describe(pf::Describer<AreaEvents>& d) { d.PF_FIELD(DropEvent); }

// ---------------------------------------------------------------------------------------
// Layout

pf::Vector3 DropArea::GetBrickPosition(int Count) const {
    const DynamicSettings& s = StackingSettgins;
    const float a = float(Count - 1);
    const pf::Vector3 p = Owner().Position();
    if (s.Ranging.x == 0 && s.Ranging.y == 0) return p + pf::Vector3{0, s.StackGap * a, 0};
    // A count below one would divide by zero; such a grid is one column or row wide.
    const float columns = std::max(s.Ranging.x, 1.0f);
    const float rows = std::max(s.Ranging.y, 1.0f);
    const float per = columns * rows;
    const float k = std::trunc(std::fmod(a, per));
    const float c = std::trunc(std::fmod(k, columns));
    const float r = std::trunc(k / columns);
    const float level = std::trunc(a / per);
    pf::Vector3 slot{p.x + s.RangingGap.x * c, p.y + s.StackGap * level, p.z + s.RangingGap.y * r};
    if (s.AdjustPositions) {
        slot.x -= columns * s.RangingGap.x * 0.5f - s.RangingGap.x * 0.5f;
        slot.z -= rows * s.RangingGap.y * 0.5f - s.RangingGap.y * 0.5f;
    }
    return slot;
}

void DropArea::UpdatePositions() {
    const pf::Vector3 p = Owner().Position();
    for (size_t i = 0; i < Bricks.size(); ++i) {
        pf::SceneObject* b = Bricks[i].Get();
        if (!b) continue;
        pf::Vector3 to = p + pf::Vector3{0, StackingSettgins.StackGap * float(i), 0};
        // The relay before this one would go on moving it too, and which of the two wrote
        // last would depend on where the tweens happen to lie in the tween list.
        GetScene().Service<pf::Tweens>().KillAll(*b);
        pf::DoMove(*b, to, kRelaySeconds).SetEase(pf::Ease::OutExpo);
    }
}

// ---------------------------------------------------------------------------------------
// Receiving and flights

void DropArea::DropElement(pf::SceneObject* Brick, const DynamicSettings* Stack_DropSetting) {
    if (_Debugging._Debug) pf::Log("Drop " + Brick->Name());
    DropSettings = Stack_DropSetting ? *Stack_DropSetting : StackingSettgins;
    dropped_ = true;
    Receive(*Brick, false);
    Events.DropEvent.Invoke();
}

void DropArea::FakeDrop(pf::SceneObject* Brick) {
    if (Brick) Receive(*Brick, true);
}

void DropArea::Receive(pf::SceneObject& brick, bool removal) {
    Bricks.emplace_back(&brick);
    brick.SetParent(&Owner(), true);
    StartRoutine(Flight(&brick, removal));
}

pf::Routine DropArea::Flight(pf::Ref<pf::SceneObject> brick, bool removal) {
    const int n = GetStackedCount();
    const pf::Vector3 p = Owner().Position();
    const float top = std::max(brick->Position().y, ReferenceHeight(n));
    pf::Routine rise = FlyTo(brick, {p.x, top + FlightSettings().StackingAnimationMaxUp, p.z});
    co_await std::move(rise);
    const pf::Vector3 slot = GetBrickPosition(n);
    pf::Routine fall = FlyTo(brick, slot);
    co_await std::move(fall);
    if (pf::SceneObject* b = brick.Get()) Land(*b, slot, removal);
}

pf::Routine DropArea::FlyTo(pf::Ref<pf::SceneObject> brick, pf::Vector3 target) {
    float d = kStartDistance;
    while (d > kLandingDistance && Listed(brick.Get())) {
        pf::SceneObject* b = brick.Get();
        float step = FlightSettings().DropSpeed * pf::Time::DeltaTime();
        b->SetPosition(pf::StepToward(b->Position(), target, step));
        d = pf::Distance(b->Position(), target);
        co_await pf::NextFrame{};
    }
}

float DropArea::ReferenceHeight(int count) {
    const float ground = Owner().Position().y;
    if (PlacedIndex < 0) {
        PlacedIndex = 0;
        return ground;
    }
    PlacedIndex = std::min(PlacedIndex, count - 1);
    if (PlacedIndex <= 0) return ground;
    pf::SceneObject* placed = Bricks[size_t(PlacedIndex)].Get();
    return placed ? placed->Position().y : ground;
}

void DropArea::Land(pf::SceneObject& brick, pf::Vector3 slot, bool removal) {
    brick.SetPosition(slot);
    brick.SetLocalEulerAngles(StackingSettgins.RotationOffset);
    if (removal) std::erase(Bricks, &brick);
    if (pf::SceneObject* collider = DropAreaSettings.Collider.Get()) {
        collider->SetActive(true);
        ActiveCollider = true;
    }
    auto it = std::find(Bricks.begin(), Bricks.end(), &brick);
    PlacedIndex = it == Bricks.end() ? -1 : int(it - Bricks.begin());
    if (ElementScript* el = brick.GetComponent<ElementScript>()) el->Land();
}

bool DropArea::Listed(const pf::SceneObject* brick) const {
    return brick && std::find(Bricks.begin(), Bricks.end(), brick) != Bricks.end();
}

void DropArea::OnPhysicsStep() {
    if (!ActiveCollider || !Bricks.empty()) return;
    if (pf::SceneObject* collider = DropAreaSettings.Collider.Get()) collider->SetActive(false);
    ActiveCollider = false;
}

// ---------------------------------------------------------------------------------------
// Taking

void DropArea::RemoveElement(pf::SceneObject* M, int PosIndex) {
    if (!Listed(M)) return;
    std::vector<bool>& used = SpawnSetting.UsedPlaces;
    if (PosIndex >= 0 && size_t(PosIndex) < used.size()) used[size_t(PosIndex)] = false;
    std::erase(Bricks, M);
    // A glide still running would hold it against whatever takes it.
    GetScene().Service<pf::Tweens>().KillAll(*M);
    StartRespawnDelay();
    LevelTasks::ReportTaken(Owner(), Bricks.size());
    if (SpawnSetting.OneTimeSpawn && Saving()) CountTaking();
    UpdatePositions();
}

void DropArea::CountTaking() {
    const std::string prefix = _Saving->Prefix();
    Take += 1;
    pf::Prefs().SetInt(prefix + "take", Take);
    if (Bricks.empty()) pf::Prefs().SetInt(prefix, 1);
}

void DropArea::RemoveFirstElement() {
    if (Bricks.empty()) return;
    pf::SceneObject* first = Bricks.front().Get();
    if (!first) {
        // A destroyed element holds no slot: only its place in the list goes.
        Bricks.erase(Bricks.begin());
        UpdatePositions();
        return;
    }
    RemoveElement(first, 0);
    first->SetActive(false);
    UpdatePositions();
}

int DropArea::ActiveCount() const {
    const std::vector<bool>& used = SpawnSetting.UsedPlaces;
    return int(std::count(used.begin(), used.end(), true));
}

void DropArea::ForgetStored() {
    if (!SpawnSetting.OneTimeSpawn || !Saving()) return;
    pf::Prefs().DeleteKey(_Saving->Prefix());
    pf::Prefs().DeleteKey(_Saving->Prefix() + "take");
}

void DropArea::ClearAll() {
    Bricks = {};
    std::fill(SpawnSetting.UsedPlaces.begin(), SpawnSetting.UsedPlaces.end(), false);
}

// ---------------------------------------------------------------------------------------
// Spawning

void DropArea::OnFirstFrame() {
    _Saving = GetComponent<DynamicSaving>();
    if (pf::SceneObject* holder = SpawnSetting.SpawnTimerHolder.Get()) {
        if (pf::Camera* camera = pf::Camera::Main())
            holder->SetRotation(camera->Owner().Rotation());
        holder->SetActive(false);
    }
    InitSpawning();
}

void DropArea::InitSpawning() {
    const SpawningSettings& s = SpawnSetting;
    if (!s.EnableSpawning) return;
    if (s.OneTimeSpawn && Saving()) {
        const std::string prefix = _Saving->Prefix();
        TakeAll = pf::Prefs().GetInt(prefix, 0) > 0;
        const int most = std::max(StackingSettgins.MaxStack, 0);
        if (!TakeAll) Take = pf::Prefs().GetClampedInt(prefix + "take", 0, most);
    }
    if (!TakeAll) {
        for (int i = 0; i < StackingSettgins.MaxStack - Take; ++i)
            SpawnElement(true, s.SpawnInitially);
    }
    if (s.AutoRefill && !s.SpawnInitially) {
        StartRespawnDelay();
    } else {
        // A full source starts refilling only after its first element has been taken.
        CantSpawn = true;
    }
}

ElementScript* DropArea::SpawnElement(bool StartingSpown, bool Spawn) {
    const SpawningSettings& s = SpawnSetting;
    if (!s.EnableSpawning || ActiveCount() >= StackingSettgins.MaxStack) return nullptr;
    int slot = GetStackedCount();
    if (!StartingSpown) {
        std::vector<bool>& used = SpawnSetting.UsedPlaces;
        auto free = std::find(used.begin(), used.end(), false);
        // Without a free slot a source has already handed out all it may: a one-time source
        // whose takings shortened its list, or one that is emptied for good.
        if (free == used.end()) return nullptr;
        *free = true;
        slot = int(free - used.begin());
    }
    pf::SceneObject* obj = nullptr;
    if (Spawn && ObjectPooler::Instance) {
        obj = ObjectPooler::Instance->Instantiat(
            s.SpawnTag, GetBrickPosition(slot + 1),
            pf::Quaternion::Euler(StackingSettgins.RotationOffset));
    }
    if (StartingSpown) SpawnSetting.UsedPlaces.push_back(obj != nullptr);
    if (!obj) return nullptr;
    ElementScript* el = obj->GetComponent<ElementScript>();
    if (el) el->Spawn(this, slot);
    Bricks.emplace_back(obj);
    obj->SetTag(s.SpawnTag);
    if (pf::Collider* collider = ElementCollider(*obj)) collider->SetEnabled(true);
    if (s.ParentOnPlace) obj->SetParent(&Owner(), true);
    return el;
}

void DropArea::OnFrame() {
    if (SpawnSetting.AutoRefill) AutoSpawnUpdate();
}

ElementScript* DropArea::AutoSpawnUpdate() {
    const SpawningSettings& s = SpawnSetting;
    if (!s.EnableSpawning || CantSpawn) return nullptr;
    ElementScript* el = nullptr;
    if (Tms < s.AutoFillDelay) {
        Tms += pf::Time::DeltaTime();
    } else {
        Tms = 0;
        el = SpawnElement(false, true);
        if (pf::SceneObject* holder = s.SpawnTimerHolder.Get()) {
            holder->SetActive(false);
            holder->SetActive(true);
        }
    }
    if (pf::Image* timer = s.SpawnTimer.Get())
        timer->SetFillAmount(Tms / (s.AutoFillDelay + kTimerFillGuard));
    return el;
}

void DropArea::AskForSpawning(pf::SceneObject* DirectGive) {
    const SpawningSettings& s = SpawnSetting;
    if (!s.EnableSpawning) return;
    ElementScript* el = AutoSpawnUpdate();
    if (DirectGive && el) el->Owner().SetPosition(DirectGive->Position() + s.DirectSpawnOffset);
    // The first call after a pause only ends it.
    CantSpawn = false;
    pf::SceneObject* holder = s.SpawnTimerHolder.Get();
    if (holder && !holder->ActiveInHierarchy()) holder->SetActive(true);
}

void DropArea::EndAutoSpawning() {
    if (pf::SceneObject* holder = SpawnSetting.SpawnTimerHolder.Get()) holder->SetActive(false);
    Tms = 0;
}

void DropArea::StartRespawnDelay() {
    CantSpawn = true;
    StopRoutine(respawnDelay_);
    if (Owner().ActiveInHierarchy()) respawnDelay_ = StartRoutine(RespawnDelay());
}

pf::Routine DropArea::RespawnDelay() {
    co_await pf::WaitSeconds{SpawnSetting.StartRespawningDelay};
    CantSpawn = false;
}

// ---------------------------------------------------------------------------------------

void DropArea::Describe(pf::Describer<DropArea>& d) {
    d.PF_FIELD(Bricks)
        .PF_FIELD(DropAreaSettings)
        .PF_FIELD(StackingSettgins)
        .PF_FIELD(SpawnSetting)
        .PF_FIELD(Events)
        .PF_FIELD(_Debugging)
        .PF_FIELD(_Saving)
        .PF_FIELD(DropSettings)
        .PF_FIELD(PlacedIndex)
        .PF_FIELD(ActiveCollider)
        .PF_FIELD(TakeAll)
        .PF_FIELD(CantSpawn)
        .PF_FIELD(Take)
        .PF_FIELD(Tms)
        .Op("DropElement", &DropArea::DropElement)
        .Op("FakeDrop", &DropArea::FakeDrop)
        .Op("UpdatePositions", &DropArea::UpdatePositions)
        .Op("SpawnElement", &DropArea::SpawnElement)
        .Op("AutoSpawnUpdate", &DropArea::AutoSpawnUpdate)
        .Op("AskForSpawning", &DropArea::AskForSpawning)
        .Op("EndAutoSpawning", &DropArea::EndAutoSpawning)
        .Op("RemoveElement", &DropArea::RemoveElement)
        .Op("RemoveFirstElement", &DropArea::RemoveFirstElement)
        .Op("ClearAll", &DropArea::ClearAll)
        .Op("ForgetStored", &DropArea::ForgetStored);
}
PF_REGISTER(DropArea);
