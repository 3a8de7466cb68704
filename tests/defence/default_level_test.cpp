// The defence loop in the shipped game's first level: the player takes the cable's free end at the
// station, hands it to a gun, and the gun fires from the station at an enemy from the pool
// until it dies; an enemy that reaches the player's body wears the player's health down.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "../support/fresh_state.h"
#include "core/game_manager.h"
#include "core/object_pooler.h"
#include "defence/ammo_link.h"
#include "defence/enemy.h"
#include "defence/health.h"
#include "defence/machine_gun.h"
#include "platform/physics/physics.h"
#include "platform/scene/scene.h"
#include "stacking/drop_area.h"

namespace {

using pf::SceneObject;
using pf::Vector3;

class DefaultLevel : public ::testing::Test {
protected:
    static constexpr float kFrame = 1.0f / 60;

    // The first level, copied in by the main menu on the first frame, in play: the player's
    // body takes hits only while a game runs.
    void SetUp() override {
        FreshProcessState();
        std::string error;
        ASSERT_TRUE(scene.LoadFile(SOURCE_DIR "/scenes/defence.json", &error)) << error;
        Run(2);  // the station loads its first box of those the source hands over
        GameManager::inst->StartGame();
        scene.Frame(kFrame);  // the body, shown by the start, takes its health
        player = scene.Find("Player");
        station = scene.Find("Level1/AmmoStation")->GetComponent<AmmoManager>();
        gun = scene.Find("Level1/Gun1")->GetComponent<MachinGunScript>();
    }
    void TearDown() override { pf::SetPrefs(nullptr); }

    void Run(float seconds) {
        for (int i = 0; i < int(seconds / kFrame); ++i) scene.Frame(kFrame);
    }
    bool RunUntil(const std::function<bool()>& done, float seconds) {
        for (int i = 0; i < int(seconds / kFrame); ++i) {
            if (done()) return true;
            scene.Frame(kFrame);
        }
        return done();
    }
    // The player standing so that its connector is beside `connector`.
    void MoveNextTo(Vector3 connector) { MoveTo({connector.x - 0.45f, 0, connector.z - 0.1f}); }
    void MoveTo(Vector3 at) {
        player->SetPosition(at);
        player->GetComponent<pf::RigidBody>()->MovePosition(at);
    }
    // A box from the source dropped straight into the station.
    void Feed() {
        SceneObject* box = ObjectPooler::Instance->Instantiat("AmmoBox", {3.5f, 0, 4.5f});
        scene.Find("Level1/AmmoStation")->GetComponent<DropArea>()->DropElement(box, nullptr);
    }

    pf::Scene scene;
    SceneObject* player = nullptr;
    AmmoManager* station = nullptr;
    MachinGunScript* gun = nullptr;
};

TEST_F(DefaultLevel, TheCableCarriedToAGunFeedsItUntilTheEnemyDies) {
    Feed();
    ASSERT_TRUE(RunUntil([&] { return station->CanShoot(); }, 3));
    auto* carried = player->Find("Plug")->GetComponent<PlugScript>();
    MoveNextTo(station->Pin1->Position());
    ASSERT_TRUE(RunUntil([&] { return carried->isPluged; }, 2));
    EXPECT_TRUE(gun->ConnectSign->ActiveSelf());  // the player carries a cable end
    MoveNextTo(gun->plug->Owner().Position());
    ASSERT_TRUE(RunUntil([&] { return gun->plug->isPluged; }, 2));
    EXPECT_FALSE(gun->ConnectSign->ActiveSelf());
    MoveTo({-8, 0, 0});  // out of the enemy's way

    SceneObject* enemy =
        ObjectPooler::Instance->Instantiat("Enemy", gun->Owner().Position() + Vector3{0, 0, 12});
    enemy->GetComponent<EnemyScript>()->SetEnemy(nullptr, 10);
    const int before = station->_AmmoCount;
    ASSERT_TRUE(RunUntil([&] { return !enemy->ActiveSelf(); }, 8));
    EXPECT_LT(station->_AmmoCount, before);
    EXPECT_TRUE(gun->StartShooting);
}

TEST_F(DefaultLevel, AnEnemyAtThePlayerWearsThePlayersHealthDown) {
    auto* health = player->Find("Body")->GetComponent<HealthScript>();
    ASSERT_EQ(health->Health, 20);
    SceneObject* enemy = ObjectPooler::Instance->Instantiat("Enemy", {0, 0, -4});
    enemy->GetComponent<EnemyScript>()->SetEnemy(nullptr, 10);
    Run(4);
    EXPECT_TRUE(enemy->GetComponent<EnemyScript>()->Attack);
    EXPECT_LT(health->Health, 20);
}

}  // namespace
