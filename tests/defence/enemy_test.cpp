// The enemy with the real pool and physics: it walks along its facing to the player or to an
// adopted gun, hits what it stands at once a second, keeps its adopted gun across pool
// lives, keeps acting until its health bar reports death, and shows a number per hit.
#include "defence/enemy.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "defence/enemies_manager.h"
#include "defence/machine_gun.h"
#include "defence_scene.h"

namespace {

using pf::SceneObject;
using pf::Vector3;

class EnemyTest : public DefenceScene {
protected:
    void SetUp() override {
        DefenceScene::SetUp();
        pooler = EnemyPools(4);
        manager = Activate(Make("Waves"))->AddComponent<EnemiesManager>();
        player = Activate(Make("Player"));
    }

    EnemyScript* Spawn(Vector3 at, int health = 10) {
        SceneObject* o = pooler->Instantiat("Enemy", at);
        auto* enemy = o->GetComponent<EnemyScript>();
        enemy->Target = player;
        enemy->SetEnemy(manager, health);
        manager->Enemies.emplace_back(o);
        return enemy;
    }

    // An attackable body: a solid box with a health bar, tagged `tag`.
    HealthScript* Body(const char* tag, Vector3 at, SceneObject* parent = nullptr) {
        SceneObject* o = Make(tag, at, parent);
        o->SetTag(tag);
        o->AddComponent<pf::BoxCollider>();
        HealthScript* bar = AddHealthBar(o);
        bar->InitHealth = 100;
        Activate(o);
        return bar;
    }

    // A gun with an approach zone of that radius; it is never plugged in.
    MachinGunScript* Gun(Vector3 at, float zone) {
        SceneObject* o = Make("Gun", at);
        auto* gun = o->AddComponent<MachinGunScript>();
        gun->HeadHolder = scene.CreateObject("Head", o);
        SceneObject* approach = scene.CreateObject("Zone", o);
        approach->SetTag("GunTarget");
        auto* trigger = approach->AddComponent<pf::SphereCollider>();
        trigger->isTrigger = true;
        trigger->radius = zone;
        Activate(o);
        return gun;
    }

    ObjectPooler* pooler = nullptr;
    EnemiesManager* manager = nullptr;
    SceneObject* player = nullptr;
};

TEST_F(EnemyTest, WalksAlongItsFacingAndTurnsTowardsTheDestination) {
    EnemyScript* enemy = Spawn({0, 0, -10});
    Seconds(1);
    // Facing +z already: straight on at 2 × 1.2 units per second.
    EXPECT_NEAR(enemy->Owner().Position().z, -7.6f, 0.1f);
    player->SetPosition({10, 0, -7.6f});
    Seconds(0.5f);
    const Vector3 p = enemy->Owner().Position();
    EXPECT_GT(p.x, 0.1f);   // curving towards the player on its right
    EXPECT_GT(p.z, -7.6f);  // its facing lags behind: it still moved forward
}

TEST_F(EnemyTest, HitsWhatItStandsAtOnceASecondPlusAFrame) {
    HealthScript* body = Body("PlayerHealth", {0, 0.5f, 0});
    std::vector<double> hits;
    body->HealthDicreased.Add([&] { hits.push_back(Now()); });
    EnemyScript* enemy = Spawn({0, 0, -3});
    ASSERT_TRUE(RunUntil([&] { return enemy->Attack; }, 2));
    EXPECT_EQ(enemy->TargetToAttack.Get(), body);
    const double start = Now();
    const Vector3 standing = enemy->Owner().Position();
    Seconds(3.2f);
    EXPECT_EQ(enemy->Owner().Position(), standing);
    ASSERT_EQ(hits.size(), 3u);
    const double interval = 1 + kFrame;
    EXPECT_NEAR(hits[0] - start, interval, kFrame + 1e-6);
    EXPECT_NEAR(hits[1] - hits[0], interval, kFrame + 1e-6);
    EXPECT_NEAR(hits[2] - hits[1], interval, kFrame + 1e-6);
    EXPECT_EQ(body->Health, 97);
}

TEST_F(EnemyTest, LeavingOneOfTwoAttackableObjectsEndsTheAttack) {
    HealthScript* playerBody = Body("PlayerHealth", {-0.4f, 0.5f, 0});
    HealthScript* gunBody = Body("MachineGun", {0.4f, 0.5f, 0});
    EnemyScript* enemy = Spawn({0, 0, -3});
    ASSERT_TRUE(RunUntil([&] { return enemy->Attack; }, 2));
    Seconds(0.2f);
    playerBody->Owner().SetPosition({-20, 0.5f, 0});
    Seconds(0.1f);
    EXPECT_FALSE(enemy->Attack);
    EXPECT_EQ(enemy->TargetToAttack.Get(), nullptr);
    EXPECT_TRUE(gunBody->Owner().ActiveSelf());
}

// Switching a body off ends its trigger pairs without a leave event; the enemy stops
// attacking it all the same and walks on.
TEST_F(EnemyTest, ABodySwitchedOffEndsTheAttack) {
    HealthScript* gunBody = Body("MachineGun", {0, 0.5f, 0});
    EnemyScript* enemy = Spawn({0, 0, -3});
    ASSERT_TRUE(RunUntil([&] { return enemy->Attack; }, 2));
    gunBody->Owner().SetActive(false);
    Frames(1);
    EXPECT_FALSE(enemy->Attack);
    const float z = enemy->Owner().Position().z;
    Seconds(0.5f);
    EXPECT_GT(enemy->Owner().Position().z, z + 0.5f);
}

TEST_F(EnemyTest, AnAdoptedGunStaysTheDestinationAcrossPoolLives) {
    MachinGunScript* near = Gun({0, 0, -5}, 3);
    MachinGunScript* other = Gun({4, 0, -5}, 3);
    EnemyScript* enemy = Spawn({0, 0, -10});
    ASSERT_TRUE(RunUntil([&] { return enemy->TargetGun.Get() != nullptr; }, 3));
    EXPECT_EQ(enemy->TargetGun.Get(), near);
    enemy->Owner().SetPosition({2, 0, -5});  // inside both zones now
    Frames(3);
    EXPECT_EQ(enemy->TargetGun.Get(), near);

    enemy->Dead();
    EXPECT_FALSE(enemy->Owner().ActiveSelf());
    EXPECT_TRUE(manager->Enemies.empty());
    // The same copy, handed out far from both zones, still walks to the gun it adopted.
    EnemyScript* again = nullptr;
    for (int i = 0; i < 4 && again != enemy; ++i) {
        if (again) again->Owner().SetActive(false);
        again = Spawn({0, 0, 20});
    }
    ASSERT_EQ(again, enemy);
    EXPECT_TRUE(again->Alive);
    EXPECT_EQ(again->TargetGun.Get(), near);
    Seconds(3);
    EXPECT_LT(pf::Distance(again->Owner().Position(), near->Owner().Position()), 25 - 3);
    // Destroyed, the gun is no destination: back to the player, the gun kept.
    near->isDestroyed = true;
    again->Owner().SetPosition({0, 0, -20});
    Seconds(1);
    EXPECT_GT(again->Owner().Position().z, -20 + 0.5f);
    EXPECT_EQ(again->TargetGun.Get(), near);
    EXPECT_NE(other, near);
}

TEST_F(EnemyTest, AtZeroHealthItKeepsGoingUntilItsBarReportsDeath) {
    EnemyScript* enemy = Spawn({0, 0, -10}, 3);
    Frames(1);
    enemy->TakeHit(5, nullptr);
    EXPECT_EQ(enemy->healthScript->Health, 0);
    Seconds(0.5f);
    EXPECT_TRUE(enemy->Owner().ActiveSelf());
    EXPECT_TRUE(enemy->Alive);
    ASSERT_TRUE(RunUntil([&] { return !enemy->Owner().ActiveSelf(); }, 1.5f));
    EXPECT_FALSE(enemy->Alive);
    EXPECT_TRUE(manager->Enemies.empty());
}

TEST_F(EnemyTest, EveryHitShowsItsOwnNumber) {
    EnemyScript* enemy = Spawn({0, 0, -10}, 100);
    for (int hit : {3, 4, 5}) enemy->TakeHit(hit, nullptr);
    std::vector<std::string> shown;
    const PoolQueue& numbers = pooler->poolDictionary.at("+1");
    for (size_t i = 0; i < numbers.Size(); ++i) {
        if (numbers.At(i)->ActiveSelf())
            shown.push_back(numbers.At(i)->GetComponent<pf::TextLabel>()->text);
    }
    EXPECT_EQ(shown, (std::vector<std::string>{"+3$", "+4$", "+5$"}));
    EXPECT_EQ(enemy->healthScript->Health, 88);
    const Vector3 at = numbers.At(numbers.Size() - 1)->Position();
    EXPECT_EQ(at, enemy->Owner().Position() + Vector3(0, 0.6f, 0));
}

}  // namespace
