// The machine gun with the real pool, physics, station and routines: the sector choice and
// its ties, firing only once the head points near the choice, the pace of the firing cycle
// by fire-rate level with one unit per bullet, a station without boxes, unplugging, the
// upgrade levels with the range creep as written, destruction and repair through the
// spots, the upgrade spot's panel calls, outfits, enemies that died in range, and the
// summary's gun line.
#include "defence/machine_gun.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/game_manager.h"
#include "defence_scene.h"
#include "platform/base/log.h"
#include "upgrades/upgrade_system.h"

namespace {

using pf::SceneObject;
using pf::Vector3;

class MachineGunTest : public DefenceScene {
protected:
    void SetUp() override {
        DefenceScene::SetUp();
        Activate(Make("Managers"))->AddComponent<GameManager>();
        enemies = EnemyPools(6);
        MakePools({{"Bullet", BulletTemplate()},
                   {"Muzzle", Blank("Muzzle")},
                   {"LightExp", Blank("LightExp")},
                   {"exp", Blank("exp")}},
                  8);
        station = MakeStation(3, 4, 100, {0, 0.5f, -30});
    }

    // The gun at the origin facing +z, range 10, sector ±22.5°, its levels as given; its
    // first frame has run, and its station has loaded.
    void MakeGun(int fireLevel = 0, int rangeLevel = 0, int healthLevel = 0) {
        SceneObject* o = Make("Gun");
        AddTrigger(o, 1);
        gun = o->AddComponent<MachinGunScript>();
        gun->MaxTargetDistance = 10;
        gun->DettectAngle = 22.5f;
        auto* levels = o->AddComponent<UpgradeSystem>();
        for (int level : {fireLevel, rangeLevel, healthLevel}) {
            UpgradUnit unit;
            unit.UnitUpgradLevel = level;
            levels->UU.units.push_back(unit);
        }
        gun->upg = levels;
        SceneObject* sway = scene.CreateObject("Sway", o);
        gun->AngleHolder = sway;
        SceneObject* head = scene.CreateObject("Head", sway);
        head->SetLocalPosition({0, 1, 0});
        gun->HeadHolder = head;
        gun->Nuzzel = scene.CreateObject("Muzzle", head);
        gun->Nuzzel->SetLocalPosition({0, 0, 1});
        SceneObject* area = scene.CreateObject("Area", o);
        gun->AreaHolder = area;
        for (const char* name : {"Left", "Right"}) {
            auto* image = scene.CreateObject(name, area)->AddComponent<pf::Image>();
            image->color = {1, 0, 0, 0.8f};
            gun->AwareAreas.emplace_back(image);
        }
        SceneObject* body = scene.CreateObject("Body", o);
        body->SetTag("MachineGun");
        gun->MainGunCollider = body->AddComponent<pf::BoxCollider>();
        gun->_health = AddHealthBar(body);
        gun->_health->InitHealth = 10;
        gun->_health->Dead.Add(pf::Ref<pf::Object>(gun), "Destroyed");
        SceneObject* connector = scene.CreateObject("Plug", o);
        connector->SetTag("AmmoConnector");
        AddTrigger(connector, 0.3f);
        gun->plug = connector->AddComponent<PlugScript>();
        gun->UpgradeCollider = Spot(o, "Upgrade", false);
        gun->FixingCollider = Spot(o, "Repair", true);
        Activate(o);
        Seconds(1.5f);
        ASSERT_EQ(station.ammo->_AmmoCount, 100);
    }
    // A spot next to the gun, under a holder the gun shows and hides.
    SceneObject* Spot(SceneObject* gunObject, const char* name, bool fixing) {
        SceneObject* holder = scene.CreateObject(name, gunObject);
        SceneObject* spot = scene.CreateObject("Spot", holder);
        spot->SetLocalPosition({fixing ? -3.0f : 3.0f, 0, -2});
        spot->AddComponent<pf::BoxCollider>()->isTrigger = true;
        auto* area = spot->AddComponent<GunUpgradeArea>();
        area->isFixing = fixing;
        area->gunScript = gun;
        area->TimerUI = spot->AddComponent<pf::Image>();
        area->TimerUI->fillAmount = 0;
        return holder;
    }
    void PlugIn() { gun->plug->Plug(true, station.ammo); }

    // An enemy standing at `at` with plenty of health.
    SceneObject* Enemy(Vector3 at) {
        SceneObject* o = enemies->Instantiat("Enemy", at);
        o->GetComponent<EnemyScript>()->SetEnemy(nullptr, 1000);
        return o;
    }
    // Times at which the gun took a unit, from now for `seconds`.
    std::vector<double> Shots(float seconds) {
        std::vector<double> at;
        int count = station.ammo->_AmmoCount;
        for (int i = 0; i < int(std::lround(seconds / kFrame)); ++i) {
            Frames(1);
            for (; station.ammo->_AmmoCount < count; --count) at.push_back(Now());
        }
        return at;
    }
    SceneObject* Player(Vector3 at) {
        SceneObject* o = Make("Player", at);
        o->SetTag("Player");
        o->AddComponent<pf::RigidBody>()->isKinematic = true;
        o->AddComponent<pf::CapsuleCollider>();
        return Activate(o);
    }

    ObjectPooler* enemies = nullptr;
    Station station{};
    MachinGunScript* gun = nullptr;
};

TEST_F(MachineGunTest, ChoosesTheNearestInsideTheSectorOnly) {
    MakeGun();
    PlugIn();
    SceneObject* beside = Enemy({2, 0, 0.5f});  // near, far outside the sector
    SceneObject* far = Enemy({0, 0, 8});
    SceneObject* near = Enemy({1, 0, 5});  // 11° off the axis
    Frames(3);
    EXPECT_EQ(gun->ClosestTarget(), near);
    EXPECT_NEAR(gun->TargetDist, pf::Distance(near->Position(), {}), 1e-4f);
    near->SetActive(false);
    EXPECT_EQ(gun->ClosestTarget(), far);
    EXPECT_EQ(gun->Targets.size(), 2u);  // the inactive one left the list
    EXPECT_NE(gun->ClosestTarget(), beside);
}

TEST_F(MachineGunTest, OfTwoAtTheSameDistanceTheFirstToEnterWins) {
    MakeGun();
    PlugIn();
    SceneObject* first = Enemy({-2, 0, 6});
    Frames(2);
    SceneObject* second = Enemy({2, 0, 6});
    Frames(2);
    EXPECT_EQ(gun->ClosestTarget(), first);
    EXPECT_NE(second, first);
}

TEST_F(MachineGunTest, FiresOnlyOnceTheHeadPointsNearTheChoice) {
    MakeGun();
    gun->CannonRotationSpeed = 0.5f;
    gun->HeadHolder->SetRotation(pf::Quaternion::Euler(0, 180, 0));  // facing away
    PlugIn();
    SceneObject* enemy = Enemy({0, 0, 6});
    Frames(2);
    EXPECT_EQ(gun->TargettedEnemy.Get(), enemy);  // chosen while the head points away
    // Every frame that ends without a shot ends with the head 45° or more off the enemy.
    const Vector3 toEnemy = enemy->Position() - gun->Owner().Position();
    int turning = 0;
    for (; turning < 600 && station.ammo->_AmmoCount == 100; ++turning) {
        EXPECT_GE(pf::Angle(gun->HeadHolder->Forward(), toEnemy), 45.0f - 1e-3f);
        Frames(1);
    }
    EXPECT_GT(turning, 30);
    EXPECT_EQ(station.ammo->_AmmoCount, 99);
}

TEST_F(MachineGunTest, FiresAtTheRateOfItsLevelAndEachBulletTakesAUnit) {
    for (const auto& [level, interval] : {std::pair{1, 0.25}, std::pair{3, 0.2}}) {
        SCOPED_TRACE(level);
        SetUp();
        MakeGun(level);
        PlugIn();
        Enemy({0, 0, 6});
        const std::vector<double> at = Shots(2);
        ASSERT_GE(at.size(), 5u);
        // A cycle waits 1 / FireRate; the next one starts in the following frame's hooks.
        for (size_t i = 1; i < at.size(); ++i) {
            EXPECT_GE(at[i] - at[i - 1], interval - 1e-6);
            EXPECT_LE(at[i] - at[i - 1], interval + kFrame + 1e-6);
        }
        EXPECT_EQ(station.ammo->_AmmoCount, 100 - int(at.size()));
        EXPECT_TRUE(gun->CurrentTarget);
    }
}

TEST_F(MachineGunTest, AStationWithoutBoxesStopsTheFiringButNotTheTracking) {
    MakeGun();
    PlugIn();
    SceneObject* enemy = Enemy({0, 0, 6});
    Seconds(0.5f);
    station.area->Bricks.clear();
    Seconds(0.3f);
    const int count = station.ammo->_AmmoCount;
    EXPECT_GT(count, 0);
    enemy->SetPosition({2, 0, 6});
    Seconds(1);
    EXPECT_EQ(station.ammo->_AmmoCount, count);
    const Vector3 aim = enemy->Position() + Vector3{0, 1, 0} - gun->HeadHolder->Position();
    EXPECT_LT(pf::Angle(gun->HeadHolder->Forward(), aim), 1.0f);
}

TEST_F(MachineGunTest, UnpluggingStopsTheSwayAndDimsTheSectorsAtOnce) {
    MakeGun();
    const pf::Color bright{1, 0, 0, 0.8f}, dim{1, 0, 0, 0.8f * 0.35f};
    EXPECT_EQ(gun->AwareAreas[0]->color, dim);
    PlugIn();
    Seconds(0.5f);
    EXPECT_EQ(gun->AwareAreas[1]->color, bright);
    EXPECT_NE(gun->AngleHolder->LocalRotation(), pf::Quaternion::Identity());
    gun->plug->Plug(false, station.ammo);
    Frames(1);
    EXPECT_EQ(gun->AngleHolder->LocalRotation(), pf::Quaternion::Identity());
    EXPECT_EQ(gun->AwareAreas[0]->color, dim);
    EXPECT_EQ(gun->AwareAreas[1]->color, dim);
    EXPECT_FALSE(gun->StartShooting);
}

TEST_F(MachineGunTest, UpgradesSetRateHealthAndARangeThatCreepsAsWritten) {
    MakeGun(1, 1, 2);
    EXPECT_EQ(gun->FireRate, 4);
    EXPECT_EQ(gun->_health->MaxHealth, 20);
    EXPECT_NEAR(gun->MaxTargetDistance, 10.7f, 1e-4f);
    EXPECT_NEAR(gun->AreaHolder->LocalScale().x, 10.7f, 1e-4f);
    EXPECT_NEAR(gun->AwareAreas[0]->fillAmount, 22.5f / 360, 1e-6f);
    gun->_health->AddHealth(-7);
    gun->upg->UU.units[1].UnitUpgradLevel = 2;
    gun->upg->UU.units[2].UnitUpgradLevel = 3;
    gun->InitlizeMachineGun();
    // 10 + 10.7 × 2 × 0.07: the current range is the one multiplied.
    EXPECT_NEAR(gun->MaxTargetDistance, 11.498f, 1e-4f);
    gun->InitlizeMachineGun();
    EXPECT_NEAR(gun->MaxTargetDistance, 10 + 11.498f * 0.14f, 1e-4f);
    EXPECT_EQ(gun->_health->Health, 25);  // refilled to the new maximum
    EXPECT_EQ(gun->Scollider->radius, 10);
}

TEST_F(MachineGunTest, DestroyedItStopsAndTheRepairSpotRevivesItEveryTime) {
    MakeGun();
    PlugIn();
    SceneObject* player = Player({-3, 0, -2});  // on the repair spot's place
    Seconds(0.5f);
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        gun->_health->AddHealth(-100);
        ASSERT_TRUE(RunUntil([&] { return gun->isDestroyed; }, 2));
        EXPECT_FALSE(gun->_health->Owner().ActiveSelf());
        EXPECT_FALSE(gun->plug->Owner().ActiveSelf());
        EXPECT_FALSE(gun->UpgradeCollider->ActiveSelf());
        EXPECT_TRUE(gun->FixingCollider->ActiveSelf());
        Enemy({0, 0, 6});
        const int count = station.ammo->_AmmoCount;
        // 1.5 s of standing fills the timer; the repair fires on the frame after.
        ASSERT_TRUE(RunUntil([&] { return !gun->isDestroyed; }, 2.5f));
        EXPECT_EQ(station.ammo->_AmmoCount, count);
        EXPECT_EQ(gun->_health->Health, 10);  // the bar's own initial health
        EXPECT_FALSE(gun->FixingCollider->ActiveSelf());
        Seconds(0.5f);
    }
    EXPECT_TRUE(player->ActiveSelf());
}

TEST_F(MachineGunTest, TheUpgradeSpotOpensOncePerVisitAndClosesOnLeaving) {
    MakeGun();
    SceneObject* player = Player({3, 0, -2});
    ASSERT_TRUE(RunUntil([] { return pf::LogContains("Open UPG"); }, 2));
    EXPECT_EQ(pf::HapticsService().Requests().back().preset, 0);
    Seconds(2);
    EXPECT_EQ(pf::LogCount("Open UPG"), 1);
    player->SetPosition({10, 0, 10});
    ASSERT_TRUE(RunUntil([] { return pf::LogContains("hide UPG"); }, 0.2f));
    EXPECT_EQ(pf::HapticsService().Requests().back().preset, 8);
    player->SetPosition({3, 0, -2});
    ASSERT_TRUE(RunUntil([] { return pf::LogCount("Open UPG") == 2; }, 2));
}

TEST_F(MachineGunTest, EnemiesThatDiedInRangeAreNotShotAtWhenTheyComeBackElsewhere) {
    MakeGun();
    SceneObject* enemy = Enemy({0, 0, 6});
    Frames(2);
    ASSERT_EQ(gun->Targets.size(), 1u);
    enemy->SetActive(false);  // dies unplugged, no leave event
    Frames(1);
    SceneObject* back = nullptr;
    while (back != enemy) back = Enemy({0, 0, 40});  // in the sector, out of range
    PlugIn();
    Seconds(1);
    EXPECT_EQ(gun->TargettedEnemy.Get(), nullptr);
    EXPECT_EQ(station.ammo->_AmmoCount, 100);
}

TEST_F(MachineGunTest, OutfitsShowOneSetAndTheLastForHigherLevels) {
    SceneObject* o = Activate(Make("Outfits"));
    auto* clothes = o->AddComponent<ClothingScript>();
    clothes->SetCloth(1);
    EXPECT_TRUE(pf::LogContains("No Cloths Avielable"));
    std::vector<SceneObject*> pieces;
    for (int set = 0; set < 2; ++set) {
        Cloth cloth;
        for (int i = 0; i < 2; ++i) {
            pieces.push_back(scene.CreateObject("Piece", o));
            clothes->AllCloths.emplace_back(pieces.back());
            cloth.Pieces.emplace_back(pieces.back());
        }
        clothes->_Cloths.push_back(cloth);
    }
    auto shown = [&] {
        std::vector<bool> out;
        for (SceneObject* p : pieces) out.push_back(p->ActiveSelf());
        return out;
    };
    clothes->SetCloth(0);
    EXPECT_EQ(shown(), (std::vector<bool>{true, true, false, false}));
    clothes->SetCloth(5);
    EXPECT_EQ(shown(), (std::vector<bool>{false, false, true, true}));
}

// The rounds are those of the feeding station's box in use, so an unplugged gun has none.
TEST_F(MachineGunTest, TheSummaryLineFollowsTheCableTheRoundsAndTheHealth) {
    MakeGun();
    EXPECT_EQ(SummaryLines("gun"),
              "gun               Gun: standing, unplugged, 0 rounds, health 10 of 10\n");
    PlugIn();
    Enemy({0, 0, 6});
    ASSERT_TRUE(RunUntil([&] { return station.ammo->_AmmoCount <= 97; }, 3));
    gun->_health->AddHealth(-4);
    const int rounds = station.ammo->_AmmoCount;
    EXPECT_EQ(SummaryLines("gun"), "gun               Gun: standing, plugged, " +
                                       std::to_string(rounds) + " rounds, health 6 of 10\n");
    gun->_health->AddHealth(-100);
    ASSERT_TRUE(RunUntil([&] { return gun->isDestroyed; }, 2));
    EXPECT_EQ(SummaryLines("gun"), "gun               Gun: destroyed, plugged, " +
                                       std::to_string(station.ammo->_AmmoCount) +
                                       " rounds, health 0 of 10\n");
    gun->Owner().SetActive(false);
    EXPECT_EQ(SummaryLines("gun"), "gun               Gun: destroyed, plugged, " +
                                       std::to_string(station.ammo->_AmmoCount) +
                                       " rounds, health 0 of 10 (inactive)\n");
}

}  // namespace
