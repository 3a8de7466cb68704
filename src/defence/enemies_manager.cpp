// A wave runs as one timed routine that always spawns to its end, even when its enemies die
// before the last one is out; the wave counts as fought once the living list is empty and
// the routine has ended. Enemies come from the pool through the request that never takes a
// living enemy over, since one handed out twice would stand twice in the list and the wave
// would never end. The payout is an asynchronous routine that survives the manager's
// deactivation and checks after every wait that the manager still exists; every item left
// by a dead enemy is paid, 5 money each, one flight starting every 100 ms. The index moves
// on only after a wave spawned in this game, so the payout at the start of a game (with
// nothing to pay) leaves the stored index alone. A wave cut short by the manager's
// deactivation (the game won or lost) is fought again from its start.
#include "defence/enemies_manager.h"

#include <algorithm>
#include <ostream>
#include <string>

#include "core/object_pooler.h"
#include "core/progress.h"
#include "defence/enemy.h"
#include "platform/base/log.h"
#include "platform/base/random.h"
#include "platform/base/settings.h"
#include "platform/motion/tween.h"
#include "platform/scene/field_codecs.h"
#include "platform/scene/scene.h"
#include "platform/scene/scene_loader.h"
#include "platform/scene/summary.h"
#include "reactions/reactions.h"

namespace {

constexpr const char* kWaveKey = "WaveIndex";
constexpr int kAnnouncementLabel = 1;
constexpr float kAnnouncementPause = 1;  // seconds between the announcement and the first enemy
constexpr int kPayoutPause = 1000;       // milliseconds before and after the flights
constexpr int kFlightInterval = 100;     // milliseconds between two flights
constexpr float kFlightTime = 1;         // seconds to the counter
constexpr float kDropHeight = 1;         // units above the enemy the money starts at
constexpr float kDropTime = 0.6f;        // seconds
constexpr float kSpinTime = 1;           // seconds

// Rules the spawning needs that the field codecs cannot see.
void CheckWaveManagers(pf::Scene& scene, pf::LoadContext& ctx) {
    for (const EnemiesManager* m : scene.FindComponents<EnemiesManager>(true)) {
        const char* wrong = nullptr;
        if (m->Waves.empty()) wrong = "needs at least one wave in Waves";
        if (m->SpawnFromPositions && m->spawningPoints.empty()) {
            wrong = "needs spawningPoints when SpawnFromPositions is set";
        }
        if (!wrong) continue;
        pf::PathScope at(ctx, pf::LoadPathOf(ctx, *m));
        ctx.Fail(wrong);
    }
}

[[maybe_unused]] const bool kWaveCheck = (pf::AddLoadCheck(CheckWaveManagers), true);

}  // namespace

void Wave::Describe(pf::Describer<Wave>& d) {
    d.PF_FIELD(InitialDelay).PF_FIELD(Count).PF_FIELD(EnemiesLevel).PF_FIELD(SpawningDelay);
}

// A wave routine does not survive a deactivation, so a manager switched on again starts
// from the decision, not from a wave that will never finish spawning.
void EnemiesManager::OnEnable() { TaskIsExecuting = false; }

// Enemies of a game that has ended would walk on through the next one, reach the player behind
// the guns, where no gun sees them, and hold the next game's waves back for good. The wave is
// not counted as fought: no payout runs for it and the same index comes again. The money left
// by those that died stays in CollectedMoney for the next payout.
void EnemiesManager::OnDisable() {
    if (Enemies.empty() && !TaskIsExecuting) return;
    for (const pf::Ref<pf::SceneObject>& e : Enemies) {
        if (e) e->SetActive(false);
    }
    Enemies.clear();
    MoneyTaken = true;
}

void EnemiesManager::OnFirstFrame() {
    Load();
    MainPlayer = PlayerManager::init;
    CollectedMoney.clear();
}

void EnemiesManager::Load() {
    CurrentWaveIndex = pf::Prefs().GetInt(kWaveKey, 0);
    indexLoaded_ = true;
    ShowWaveIndex();
}

void EnemiesManager::Save() { pf::Prefs().SetInt(kWaveKey, CurrentWaveIndex); }

void EnemiesManager::ShowWaveIndex() {
    MainScripts::SliderScript* bar = LevelSlider.Get();
    if (pf::Slider* widget = bar ? bar->MS._Slider.Get() : nullptr) {
        widget->SetValue(float(CurrentWaveIndex));
    }
}

// ---- The cycle

void EnemiesManager::SpawnWaves() {
    // A destroyed enemy can never report its death; it must not hold the wave open.
    std::erase_if(Enemies, [](const pf::Ref<pf::SceneObject>& e) { return !e; });
    if (TaskIsExecuting || !Enemies.empty()) return;
    if (!MoneyTaken) {
        CollectMoney();
        MoneyTaken = true;
    }
    if (IsCollecting) return;
    if (CoolTimer < CoolDownTime) {
        CoolTimer += pf::Time::DeltaTime();
        return;
    }
    if (!Waves.empty()) StartRoutine(SpownWave());
    CoolTimer = 0;
}

pf::Routine EnemiesManager::SpownWave() {
    TaskIsExecuting = true;
    const int last = int(Waves.size()) - 1;
    const Wave wave = Waves[size_t(std::clamp(CurrentWaveIndex, 0, last))];
    co_await pf::WaitSeconds{wave.InitialDelay};
    Announce();
    co_await pf::WaitSeconds{kAnnouncementPause};
    for (int remaining = wave.Count; remaining > 0; --remaining) {
        SpawnEnemy();
        co_await pf::WaitSeconds{wave.SpawningDelay};
    }
    MoneyTaken = false;
    TaskIsExecuting = false;
    firstWaveSpowned = true;
}

void EnemiesManager::Announce() {
    const std::string text = CurrentWaveIndex == 0 ? std::string("First ") + "Wave "
                                                   : "Wave " + std::to_string(CurrentWaveIndex + 1);
    if (CommentSystem* comments = CommentSystem::Com.Get()) {
        comments->Comment(text, kAnnouncementLabel);
    }
}

pf::Vector3 EnemiesManager::SpawnPosition() {
    pf::Random& rng = pf::Rng();
    const float angle = rng.Range(-SpawnAngle, SpawnAngle);
    if (SpawnFromPositions && !spawningPoints.empty()) {
        const pf::SceneObject* point =
            spawningPoints[size_t(rng.Range(0, int(spawningPoints.size())))].Get();
        if (point) return point->Position();
    }
    const pf::Vector3 direction =
        pf::Quaternion::AngleAxis(angle, pf::Vector3::Up()) * pf::Vector3::Forward();
    const PlayerManager* player = MainPlayer.Get();
    const pf::Vector3 from = player ? player->Owner().Position() : Owner().Position();
    return from + direction * ForwardSpawn;
}

void EnemiesManager::SpawnEnemy() {
    const pf::Vector3 at = SpawnPosition();
    ObjectPooler* pooler = ObjectPooler::Instance.Get();
    pf::SceneObject* enemy = pooler ? pooler->InstantiatFree("Enemy", at) : nullptr;
    if (!enemy) return;
    if (auto* script = enemy->GetComponent<EnemyScript>()) script->SetEnemy(this, kEnemyHealth);
    Enemies.emplace_back(enemy);
}

// ---- Deaths and the payout

void EnemiesManager::RemoveEnemyFromList(pf::Ref<pf::SceneObject> Go) {
    auto it = std::find(Enemies.begin(), Enemies.end(), Go);
    if (!Go || it == Enemies.end()) return;
    const pf::Vector3 at = Go->Position();
    ObjectPooler* pooler = ObjectPooler::Instance.Get();
    if (pf::SceneObject* money =
            pooler ? pooler->Instantiat("Money", at + pf::Vector3::Up() * kDropHeight) : nullptr) {
        pf::DoMove(*money, at, kDropTime).SetEase(pf::Ease::OutBounce);
        pf::DoRotate(*money, pf::Vector3(360, 360, 360), kSpinTime)
            .SetRelative()
            .SetEase(pf::Ease::OutExpo);
        CollectedMoney.emplace_back(money);
    }
    Enemies.erase(it);
}

pf::Async EnemiesManager::CollectMoney() {
    pf::Ref<EnemiesManager> self = this;
    IsCollecting = true;
    const pf::SceneObject* counter = GetScene().FindWithTag("MoneyUI");
    const bool toCounter = counter != nullptr;
    const pf::Vector3 target = toCounter ? counter->Position() : pf::Vector3();
    co_await pf::Delay{kPayoutPause};
    for (size_t i = 0; self && i < self->CollectedMoney.size(); ++i) {
        if (pf::SceneObject* money = self->CollectedMoney[i].Get()) {
            money->SetActive(false);
            self->FlyToCounter(*money, toCounter ? target : money->Position());
        }
        co_await pf::Delay{kFlightInterval};
    }
    if (!self) co_return;
    self->CollectedMoney.clear();
    co_await pf::Delay{kPayoutPause};
    if (!self) co_return;
    if (self->firstWaveSpowned) {
        ++self->CurrentWaveIndex;
        self->Save();
    }
    self->ShowWaveIndex();
    self->IsCollecting = false;
}

// Without a screen item to fly, the money is paid at once: what the wave earned is never
// lost to a missing pool.
void EnemiesManager::FlyToCounter(pf::SceneObject& money, pf::Vector3 counter) {
    ObjectPooler* pooler = ObjectPooler::Instance.Get();
    pf::SceneObject* item = pooler ? pooler->InstantiatUI("MoneyUI", money.Position()) : nullptr;
    if (!item) {
        AddMoney(nullptr);
        return;
    }
    pf::Ref<EnemiesManager> self = this;
    pf::Ref<pf::SceneObject> flying = item;
    pf::DoMove(*item, counter, kFlightTime)
        .SetEase(pf::Ease::InOutFlash)
        .OnComplete([self, flying] {
            if (self) self->AddMoney(flying.Get());
        });
}

void EnemiesManager::AddMoney(pf::SceneObject* MoneyGo) {
    if (MoneyGo) MoneyGo->SetActive(false);
    Progress::AddMoney(kMoneyPerEnemy);
}

void EnemiesManager::Describe(pf::Describer<EnemiesManager>& d) {
    d.PF_FIELD(MainPlayer)
        .PF_FIELD(Waves)
        .PF_FIELD(Enemies)
        .PF_FIELD(ForwardSpawn)
        .PF_FIELD(CollectedMoney)
        .PF_FIELD(TaskIsExecuting)
        .PF_FIELD(CoolDownTime)
        .PF_FIELD(CoolTimer)
        .PF_FIELD(MoneyTaken)
        .PF_FIELD(SpawnAngle)
        .PF_FIELD(spawningPoints)
        .PF_FIELD(SpawnFromPositions)
        .PF_FIELD(LevelSlider)
        .PF_FIELD(CurrentWaveIndex)
        .PF_FIELD(firstWaveSpowned)
        .PF_FIELD(IsCollecting)
        .Op("Load", &EnemiesManager::Load)
        .Op("Save", &EnemiesManager::Save)
        .Op("RemoveEnemyFromList", &EnemiesManager::RemoveEnemyFromList);
}
PF_REGISTER(EnemiesManager);

int EnemiesManager::WaveIndex() const {
    return indexLoaded_ ? CurrentWaveIndex : pf::Prefs().GetInt(kWaveKey, 0);
}

int EnemiesManager::LivingEnemies() const {
    return int(std::count_if(Enemies.begin(), Enemies.end(), [](const pf::Ref<pf::SceneObject>& e) {
        return e && e->ActiveInHierarchy();
    }));
}

// The index moves on only at the end of a payout, so until then the wave it names is the
// one fought or paid, not the next. An entry whose enemy was destroyed holds nothing open:
// the next decision drops it. The payout at the start of a game pays no wave.
static const char* WavePhase(const EnemiesManager& waves) {
    const bool listed = std::any_of(waves.Enemies.begin(), waves.Enemies.end(),
                                    [](const pf::Ref<pf::SceneObject>& e) { return bool(e); });
    if (waves.TaskIsExecuting || listed) return "under way";
    if (waves.firstWaveSpowned && (waves.IsCollecting || !waves.MoneyTaken)) return "paying out";
    return nullptr;
}

static void WaveLines(const pf::Scene& scene, std::ostream& out) {
    for (const EnemiesManager* waves : scene.FindComponents<EnemiesManager>(true)) {
        const int index = waves->WaveIndex();
        const char* phase = WavePhase(*waves);
        std::ostream& line = pf::SummaryLabel(out, "waves");
        if (phase) {
            line << "wave " << index + 1 << " (index " << index << ") " << phase;
        } else {
            line << "next is wave " << index + 1 << " (index " << index << ")";
        }
        line << ", " << waves->LivingEnemies() << " enemies alive"
             << (waves->IsActiveAndEnabled() ? "" : " (inactive)") << "\n";
    }
}
PF_SUMMARY(400, WaveLines);
