// Money piles and flying money items.
//
// A pile keeps one flag per place (occupied or not) next to the list of its items; places
// are reserved in order on the first frame and reused first-free afterwards, and a pile
// never holds more than MaxCount occupied places. A place reserved on the first frame whose
// item the pool could not make is recorded free, not occupied by nothing, so a refill can
// still fill it. Taking an item pauses refilling for two seconds from the last taking.
// A one-time pile stores the number taken under "Money" + Hash + "take" and 1 under
// "Money" + Hash once it is empty; with an empty Hash those keys would overwrite the money
// counter, so such a pile stores nothing and says so.
//
// An item's flight is one timed routine: sound, pause, jump, hover, then a homing flight
// that reads the target's position every frame, so it ends within 0.1 of where the target
// is. A target that disappears mid-flight leaves the item to finish at its last position.
#include "stacking/money_pile.h"

#include <algorithm>

#include "core/object_pooler.h"
#include "core/progress.h"
#include "feedback/audio_system.h"
#include "platform/base/log.h"
#include "platform/base/random.h"
#include "platform/base/settings.h"
#include "platform/motion/tween.h"
#include "platform/physics/physics.h"
#include "platform/scene/field_codecs.h"
#include "platform/scene/scene.h"
#include "stacking/drop_area.h"  // the codec of flag lists

namespace {

constexpr float kRefillInterval = 0.2f;  // seconds between two refills
constexpr float kRefillPause = 2;        // seconds of pause after an item was taken
constexpr float kArrivalDistance = 0.1f;
constexpr float kFarAway = 99;
constexpr float kNoteSpacing = 0.1f;  // units between notes of a column
constexpr float kPitchStep = 0.1f;
constexpr float kPitchMax = 2;
constexpr float kPitchRestart = 0.5f;
constexpr long kArrivalVibration = 10;  // milliseconds

pf::SceneObject* FromPool(const char* tag, pf::Vector3 position) {
    ObjectPooler* pool = ObjectPooler::Instance.Get();
    if (!pool) {
        pf::Log("No ObjectPooler: " + std::string(tag) + " not spawned");
        return nullptr;
    }
    return pool->Instantiat(tag, position);
}

}  // namespace

// ---- CollectMoneyArea ----

pf::Vector3 CollectMoneyArea::PlaceOf(int s) const {
    // A count below 1 would divide by zero; it lays out as 1.
    const int x = std::max(XCount, 1), y = std::max(YCount, 1), z = std::max(ZCount, 1);
    return MyPos +
           pf::Vector3(XGap * float(s % x), YGap * float(s / (y * y)), ZGap * float((s / z) % z));
}

int CollectMoneyArea::ActiveCount() const {
    return int(std::count(UsedPlaces.begin(), UsedPlaces.end(), true));
}

void CollectMoneyArea::ClearAll() {
    Money.clear();
    std::fill(UsedPlaces.begin(), UsedPlaces.end(), false);
}

void CollectMoneyArea::SetNewPos() { MyPos = Owner().Position(); }

void CollectMoneyArea::OnEnable() { ClearAll(); }

void CollectMoneyArea::OnFirstFrame() {
    MyPos = Owner().Position();
    if (OneTimeSpawn && Hash.empty()) {
        pf::Log("CollectMoneyArea " + Owner().Name() +
                ": a one-time pile needs a Hash; taken items are not stored");
    } else if (OneTimeSpawn) {
        pf::StoredSettings& prefs = pf::Prefs();
        TakeAll = prefs.GetInt(TakenKey(), 0) > 0;
        if (!TakeAll) Take = prefs.GetClampedInt(TakenKey() + "take", 0, std::max(MaxCount, 0));
    }
    if (!TakeAll) {
        for (int i = Take; i < MaxCount; ++i) SpawnMoney(true, SpawnInitially);
    }
    CantSpawn = true;
}

void CollectMoneyArea::OnFrame() {
    if (!AutoRefill || CantSpawn) return;
    if (T < kRefillInterval) {
        T += pf::Time::DeltaTime();
        return;
    }
    T = 0;
    SpawnMoney(false, true);
}

int CollectMoneyArea::ReservePlace(bool StartingSpown) {
    const int s = int(Money.size());
    if (StartingSpown) return s;
    auto free = std::find(UsedPlaces.begin(), UsedPlaces.end(), false);
    if (free == UsedPlaces.end()) return s;
    *free = true;
    return int(free - UsedPlaces.begin());
}

pf::SceneObject* CollectMoneyArea::MakeItem(int s) {
    pf::SceneObject* obj = FromPool("Money", PlaceOf(s));
    if (!obj) return nullptr;
    if (auto* m = obj->GetComponent<MoneyAnimationScript>()) {
        m->Initialarea = this;
        m->SpawnIndex = s;
        m->SpawnAnimation();
    }
    Money.emplace_back(obj);
    if (!SpownTag.empty()) obj->SetTag(SpownTag);
    return obj;
}

MoneyAnimationScript* CollectMoneyArea::SpawnMoney(bool StartingSpown, bool Spawn) {
    if (ActiveCount() >= MaxCount) return nullptr;
    const int s = ReservePlace(StartingSpown);
    pf::SceneObject* obj = Spawn ? MakeItem(s) : nullptr;
    if (obj && !SpownTag.empty()) {
        if (auto* collider = obj->GetComponent<pf::Collider>()) collider->SetEnabled(true);
    }
    if (StartingSpown) UsedPlaces.push_back(obj != nullptr);
    return obj ? obj->GetComponent<MoneyAnimationScript>() : nullptr;
}

pf::SceneObject* CollectMoneyArea::SpawnMoneyGo(bool StartingSpown, bool Spawn) {
    if (ActiveCount() >= MaxCount) return nullptr;
    const int s = ReservePlace(StartingSpown);
    pf::SceneObject* obj = Spawn ? MakeItem(s) : nullptr;
    if (obj && ParentWhenPlace) {
        obj->SetParent(&Owner(), false);
        obj->SetLocalEulerAngles({90, 0, 0});
        obj->SetLocalPosition({0, 0, float(s) * kNoteSpacing});
    }
    if (StartingSpown) UsedPlaces.push_back(obj != nullptr);
    return obj;
}

void CollectMoneyArea::RemoveMoney(pf::SceneObject* M, int PosIndex) {
    if (PosIndex >= 0 && size_t(PosIndex) < UsedPlaces.size()) UsedPlaces[size_t(PosIndex)] = false;
    auto it = std::find(Money.begin(), Money.end(), M);
    if (it != Money.end()) Money.erase(it);
    StartRefillDelay();
    if (OneTimeSpawn && !Hash.empty()) CountTaken();
}

void CollectMoneyArea::StartRefillDelay() {
    CantSpawn = true;
    StopRoutine(refillDelay_);
    if (Owner().ActiveInHierarchy()) refillDelay_ = StartRoutine(RefillDelay());
}

pf::Routine CollectMoneyArea::RefillDelay() {
    co_await pf::WaitSeconds{kRefillPause};
    CantSpawn = false;
}

void CollectMoneyArea::CountTaken() {
    ++Take;
    pf::StoredSettings& prefs = pf::Prefs();
    prefs.SetInt(TakenKey() + "take", Take);
    if (Money.empty()) prefs.SetInt(TakenKey(), 1);
}

void CollectMoneyArea::Describe(pf::Describer<CollectMoneyArea>& d) {
    d.PF_FIELD(MaxCount)
        .PF_FIELD(XCount)
        .PF_FIELD(YCount)
        .PF_FIELD(ZCount)
        .PF_FIELD(XGap)
        .PF_FIELD(YGap)
        .PF_FIELD(ZGap)
        .PF_FIELD(Money)
        .PF_FIELD(MyPos)
        .PF_FIELD(UsedPlaces)
        .PF_FIELD(T)
        .PF_FIELD(CantSpawn)
        .PF_FIELD(AutoRefill)
        .PF_FIELD(SpawnInitially)
        .PF_FIELD(OneTimeSpawn)
        .PF_FIELD(TakeAll)
        .PF_FIELD(Take)
        .PF_FIELD(ParentWhenPlace)
        .PF_FIELD(Hash)
        .PF_FIELD(SpownTag)
        .Op("SpawnMoney", &CollectMoneyArea::SpawnMoney)
        .Op("SpawnMoneyGo", &CollectMoneyArea::SpawnMoneyGo)
        .Op("RemoveMoney", &CollectMoneyArea::RemoveMoney)
        .Op("ClearAll", &CollectMoneyArea::ClearAll)
        .Op("SetNewPos", &CollectMoneyArea::SetNewPos);
}
PF_REGISTER(CollectMoneyArea);

// ---- MoneyAnimationScript ----

void MoneyAnimationScript::OnEnable() {
    isMoving = false;
    if (_Collider) _Collider->SetEnabled(true);
}

void MoneyAnimationScript::OnTriggerEnter(pf::Collider& other) {
    pf::SceneObject& o = other.Owner();
    if (FollowTargetTag.empty() || !o.CompareTag(FollowTargetTag)) return;
    StartAnimation(&o, pf::Vector3::Zero(), true, false, true, true, 0, false);
}

void MoneyAnimationScript::StartAnimation(pf::SceneObject* target, pf::Vector3 InitialAnim,
                                          bool StartEffect, bool EndEffect, bool /*AddMoney*/,
                                          bool RandomStartAnim, float Delay, bool Vibrat) {
    if (isMoving) return;
    Target = target;
    isMoving = true;
    _startEffect = StartEffect;
    _EndEffect = EndEffect;
    lastSeen_ = Owner().Position();
    TargetPosition();
    StartRoutine(Flight(InitialAnim, RandomStartAnim, Vibrat, Delay));
}

void MoneyAnimationScript::SpawnAnimation() {
    if (pf::TweenAnimation* anim = SpanwAnim.Get()) anim->DoRestart();
}

pf::Routine MoneyAnimationScript::Flight(pf::Vector3 InitialAnim, bool RandomStartAnim, bool Vibrat,
                                         float Delay) {
    co_await pf::WaitSeconds{Delay};
    PlayPickUpSound();
    co_await pf::WaitSeconds{StartDelay};

    const pf::Vector3 q = Owner().Position();
    GoTo = JumpTarget(InitialAnim, RandomStartAnim);
    Dist = kFarAway;
    if (_startEffect) FromPool("MoneyFX", q);
    while (Dist > kArrivalDistance) {
        TargetPosition();
        StepTo(GoTo);
        co_await pf::NextFrame{};
    }

    for (float hovered = 0; hovered < GobackDelay; hovered += pf::Time::DeltaTime()) {
        TargetPosition();
        Spin();
        co_await pf::NextFrame{};
    }

    Dist = kFarAway;
    while (Dist > kArrivalDistance) {
        GoTo = TargetPosition();
        StepTo(GoTo);
        co_await pf::NextFrame{};
    }
    Arrive(Vibrat);
}

pf::Vector3 MoneyAnimationScript::TargetPosition() {
    if (pf::SceneObject* target = Target.Get()) lastSeen_ = target->Position();
    return lastSeen_;
}

pf::Vector3 MoneyAnimationScript::JumpTarget(pf::Vector3 InitialAnim, bool RandomStartAnim) {
    pf::Random& rng = pf::Rng();
    const float d = rng.Range(MinGoDistance, MaxGoDistance);
    // Backwards or sideways along each ground axis, never forwards: -1 or 0.
    const float i = float(rng.Range(-1, 1));
    const float j = float(rng.Range(-1, 1));
    const float u = rng.Range(0.5f, 1.0f);
    if (RandomStartAnim) return Owner().Position() + pf::Vector3(d * i, d * u, d * j);
    return InitialAnim + pf::Vector3(d * i, d * u, d * j) * 0.2f;
}

void MoneyAnimationScript::PlayPickUpSound() {
    if (AudioSystem* audio = AudioSystem::init.Get()) {
        audio->PlaySound(std::string("Collect"), 1, Pitch2);
    }
    Pitch2 += kPitchStep;
    if (Pitch2 > kPitchMax) Pitch2 = kPitchRestart;
}

void MoneyAnimationScript::StepTo(pf::Vector3 goal) {
    pf::SceneObject& item = Owner();
    item.SetPosition(pf::StepToward(item.Position(), goal, MovementSpeed * pf::Time::DeltaTime()));
    Spin();
    Dist = pf::Distance(item.Position(), goal);
}

void MoneyAnimationScript::Spin() {
    const float angle = rotationSpeed * pf::Time::DeltaTime();
    Owner().Rotate({angle, angle, angle});
}

void MoneyAnimationScript::Arrive(bool Vibrat) {
    pf::SceneObject& item = Owner();
    if (_EndEffect) FromPool("MoneyFX", item.Position());
    if (CollectMoneyArea* area = Initialarea.Get()) {
        Initialarea.Reset();
        area->RemoveMoney(&item, SpawnIndex);
    }
    if (Vibrat) Vibrator::Vibrate(kArrivalVibration);
    if (CollectMoneyArea* area = MoneyArea.Get()) {
        MoneyArea.Reset();
        area->SpawnMoneyGo(false, true);
    }
    item.SetActive(false);
    if (CollectMoneyCount > 0) Progress::AddMoney(CollectMoneyCount);
}

void MoneyAnimationScript::Describe(pf::Describer<MoneyAnimationScript>& d) {
    d.PF_FIELD(isMoving)
        .PF_FIELD(Target)
        .PF_FIELD(MinGoDistance)
        .PF_FIELD(MaxGoDistance)
        .PF_FIELD(MovementSpeed)
        .PF_FIELD(rotationSpeed)
        .PF_FIELD(StartDelay)
        .PF_FIELD(GobackDelay)
        .PF_FIELD(GoTo)
        .PF_FIELD(Dist)
        .PF_FIELD(_startEffect)
        .PF_FIELD(_EndEffect)
        .PF_FIELD(Initialarea)
        .PF_FIELD(SpawnIndex)
        .PF_FIELD(SpanwAnim)
        .PF_FIELD(Pitch2)
        .PF_FIELD(MoneyArea)
        .PF_FIELD(FollowTargetTag)
        .PF_FIELD(_Collider)
        .PF_FIELD(CollectMoneyCount)
        .Op("StartAnimation", &MoneyAnimationScript::StartAnimation)
        .Op("SpawnAnimation", &MoneyAnimationScript::SpawnAnimation);
}
PF_REGISTER(MoneyAnimationScript);
