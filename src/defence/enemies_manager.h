// The enemy waves: an endless cycle of cooldown, spawning a designer-made wave from the pool,
// fighting until every enemy of it is dead, and a payout in which the money the enemies left
// flies to the money counter, 5 money each. The index of the next wave is stored, so a
// restarted game replays the wave it stopped at.
#pragma once

#include <vector>

#include "platform/scene/component.h"
#include "platform/scene/describer.h"
#include "platform/scene/routine.h"
#include "platform/scene/scene_object.h"
#include "player/player_manager.h"
#include "upgrades/segmented_slider.h"

struct Wave {
    float InitialDelay = 0;   // seconds from the wave's start to its announcement
    int Count = 0;            // enemies
    int EnemiesLevel = 0;     // carried only: every enemy gets the same health
    float SpawningDelay = 0;  // seconds after each spawned enemy

    static void Describe(pf::Describer<Wave>& d);
};

class EnemiesManager : public pf::Component {
public:
    static constexpr int kEnemyHealth = 10;
    static constexpr int kMoneyPerEnemy = 5;

    pf::Ref<PlayerManager> MainPlayer;              // taken on the first frame
    std::vector<Wave> Waves;                        // at least one; past the last, the last repeats
    std::vector<pf::Ref<pf::SceneObject>> Enemies;  // living enemies of the wave
    float ForwardSpawn = 50;                        // units from the player
    std::vector<pf::Ref<pf::SceneObject>> CollectedMoney;  // left by dead enemies, not paid
    bool TaskIsExecuting = false;                          // a wave is being spawned
    float CoolDownTime = 3;   // seconds from the end of a payout to the next wave
    float CoolTimer = 0;      // seconds
    bool MoneyTaken = false;  // the last finished wave's money is paid or being paid
    float SpawnAngle = 25;    // degrees, half the width of the spawn arc
    std::vector<pf::Ref<pf::SceneObject>> spawningPoints;
    bool SpawnFromPositions = false;                 // at a random point instead of on the arc
    pf::Ref<MainScripts::SliderScript> LevelSlider;  // its widget shows the wave index
    int CurrentWaveIndex = 0;                        // the next wave, stored as "WaveIndex"
    bool firstWaveSpowned = false;                   // a wave was spawned since the game started
    bool IsCollecting = false;                       // the payout is running

    void Load();
    void Save();
    // The per-frame decision: pay, cool down or start the next wave.
    void SpawnWaves();
    pf::Routine SpownWave();
    pf::Async CollectMoney();
    // An enemy died: it leaves money where it stood. A second report of one death is ignored.
    void RemoveEnemyFromList(pf::Ref<pf::SceneObject> Go);
    // One money flight arrived at the counter.
    void AddMoney(pf::SceneObject* MoneyGo);
    // The index of the wave being fought or paid, else of the next one: the stored index
    // until the manager has read it on its first frame.
    int WaveIndex() const;
    // Enemies of the list that are still in play.
    int LivingEnemies() const;

    void OnEnable() override;
    // The wave being fought ends with the game: its living enemies go back to the pool.
    void OnDisable() override;
    void OnFirstFrame() override;
    void OnFrame() override { SpawnWaves(); }
    static void Describe(pf::Describer<EnemiesManager>& d);

private:
    void Announce();
    void SpawnEnemy();
    pf::Vector3 SpawnPosition();
    void FlyToCounter(pf::SceneObject& money, pf::Vector3 counter);
    void ShowWaveIndex();

    bool indexLoaded_ = false;  // CurrentWaveIndex holds the stored index
};
