// The ammunition link with the real physics, rope, drop area and asynchronous routines:
// contact timing and hand-over between connectors, the release of the connector that gave
// the cable away, the station's loading at start, the reload after a box is used up with the
// cable pulled back, picking the pulled-back cable up again, an empty station, and boxes
// dropped on a loaded or full station.
#include "defence/ammo_link.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/game_manager.h"
#include "defence_scene.h"
#include "platform/base/log.h"
#include "platform/motion/tween.h"
#include "stacking/drop_area.h"

namespace {

using pf::SceneObject;
using pf::Vector2;
using pf::Vector3;

const Vector3 kRest{0, 0.5f, 1.5f};  // the free end at rest, beside the station

class AmmoLinkTest : public DefenceScene {
protected:
    void SetUp() override {
        DefenceScene::SetUp();
        Activate(Make("Managers"))->AddComponent<GameManager>();
        Activate(Make("Stick"))->AddComponent<pf::Joystick>();
        scene.SetInputFeed([this](pf::Input& input, double) { input.SetJoystick(stick); });
    }

    // The station with `boxes` boxes at start, 3 rounds per box; its first frame is run.
    void Station(int boxes, int maxStack = 4) {
        const auto parts = MakeStation(boxes, maxStack, 3, kRest);
        area = parts.area;
        ammo = parts.ammo;
        pin = parts.pin;
        Frames(1);
    }

    SceneObject* Box() { return Activate(Make("Box")); }

    // A connector: on a moving body (the player's) or standing alone (a gun's).
    PlugScript* Connector(const char* name, Vector3 at, bool carried) {
        SceneObject* holder = Make(name, at);
        SceneObject* plug = holder;
        if (carried) {
            holder->AddComponent<pf::RigidBody>()->isKinematic = true;
            plug = scene.CreateObject("Plug", holder);
        }
        plug->SetTag("AmmoConnector");
        AddTrigger(plug, 0.3f);
        auto* connector = plug->AddComponent<PlugScript>();
        Activate(holder);
        return connector;
    }
    static void MoveTo(PlugScript* connector, Vector3 at) {
        SceneObject* o = &connector->Owner();
        if (o->Parent()) o = o->Parent();
        o->SetPosition(at);
    }
    // Frames until the cable holds the connector; the seconds it took, or -1.
    double AttachTime(PlugScript* connector, float limit = 2) {
        const double start = Now();
        if (!RunUntil([&] { return ammo->TargetConnect.Get() == &connector->Owner(); }, limit))
            return -1;
        return Now() - start;
    }

    bool CableShown() const { return ammo->RopeScript->material.has_value(); }

    // A station of `boxes` boxes whose cable a gun standing away from the free end's rest
    // holds, and whose loaded box (kept in `spent`) the gun has just used up.
    PlugScript* GunThatUsedUpABox(int boxes) {
        Station(boxes);
        Seconds(1.5f);
        PlugScript* gun = Connector("GunPlug", kRest, false);
        EXPECT_GT(AttachTime(gun), 0);
        MoveTo(gun, {6, 0.5f, 0});
        Frames(2);
        spent = area->Bricks.front().Get();
        for (int i = 0; i < 3; ++i) {
            EXPECT_TRUE(ammo->CanShoot());
            ammo->TakeAmmo();
        }
        return gun;
    }

    DropArea* area = nullptr;
    AmmoManager* ammo = nullptr;
    SceneObject* pin = nullptr;
    SceneObject* spent = nullptr;
    Vector2 stick;
};

TEST_F(AmmoLinkTest, AConnectorHeldHalfASecondTakesTheCable) {
    Station(2);
    PlugScript* player = Connector("Player", {-5, 0, 0}, true);
    MoveTo(player, kRest);
    Seconds(0.3f);
    MoveTo(player, {-5, 0, 0});  // left before the timer passed 1
    Seconds(0.2f);
    EXPECT_FALSE(ammo->isTrying);
    EXPECT_EQ(ammo->TryTiming, 0);
    MoveTo(player, kRest);
    const double took = AttachTime(player);
    EXPECT_NEAR(took, 0.5, 2 * kFrame + 1e-6);  // from 0 again, 2 per second, above 1
    EXPECT_TRUE(ammo->isContacting);
    EXPECT_TRUE(player->isPluged);
    EXPECT_FALSE(player->isColliderEnable());
    EXPECT_EQ(player->Manager.Get(), ammo);
    EXPECT_EQ(pf::LogCount("Connect"), 1);
    EXPECT_EQ(pf::HapticsService().Requests().back().preset, 7);
    // The free end follows the connector.
    MoveTo(player, {2, 0, 2});
    Frames(2);
    EXPECT_EQ(pin->Position(), player->Owner().Position());
}

TEST_F(AmmoLinkTest, HandingOverReleasesTheGiverOnlyOnceThePlayerMoves) {
    Station(2);
    PlugScript* player = Connector("Player", kRest, true);
    PlugScript* gun = Connector("GunPlug", {4, 0.5f, 0}, false);
    ASSERT_GT(AttachTime(player), 0);
    MoveTo(player, {4, 0.3f, 0});
    const double took = AttachTime(gun);
    EXPECT_NEAR(took, 0.5, 3 * kFrame + 1e-6);
    EXPECT_TRUE(gun->isPluged);
    EXPECT_EQ(pin->Position(), gun->Owner().Position());
    Seconds(1);
    EXPECT_TRUE(player->isPluged);  // the stick has not moved
    stick = {1, 0};
    Seconds(0.25f);
    EXPECT_TRUE(player->isPluged);
    Seconds(0.1f);
    EXPECT_FALSE(player->isPluged);
    EXPECT_TRUE(player->isColliderEnable());
    EXPECT_TRUE(gun->isPluged);
}

TEST_F(AmmoLinkTest, TouchingTheHeldConnectorAgainChangesNothing) {
    Station(2);
    PlugScript* gun = Connector("GunPlug", kRest, false);
    ASSERT_GT(AttachTime(gun), 0);
    pf::ClearLog();
    ammo->TryContacting(&gun->Owner(), true);
    ammo->TryContacting(&gun->Owner(), false);
    Seconds(1);
    EXPECT_EQ(pf::LogCount("Connect"), 0);
    EXPECT_TRUE(ammo->isContacting);
    EXPECT_TRUE(gun->isPluged);
}

TEST_F(AmmoLinkTest, AtStartTheFirstBoxIsDiscardedAndTheNextLoaded) {
    struct Case {
        int boxes, left, count;
        bool cable;
    };
    for (const Case c : {Case{3, 2, 3, true}, Case{1, 0, 0, false}}) {
        SCOPED_TRACE(c.boxes);
        Station(c.boxes);
        EXPECT_EQ(ammo->_AmmoCount, 0);
        Seconds(0.4f + 1 + 0.05f);
        EXPECT_EQ(area->GetStackedCount(), c.left);
        EXPECT_EQ(ammo->_AmmoCount, c.count);
        EXPECT_EQ(CableShown(), c.cable);
        EXPECT_EQ(pin->ActiveSelf(), c.cable);
        EXPECT_EQ(ammo->AmmoCountText->text, std::to_string(c.count));
    }
}

TEST_F(AmmoLinkTest, AUsedUpBoxLeavesAndTheCableSnapsBackToTheStation) {
    PlugScript* gun = GunThatUsedUpABox(3);
    // The spent box is gone, the gun unplugged, the free end back at rest and hidden.
    EXPECT_FALSE(spent->ActiveSelf());
    EXPECT_EQ(area->GetStackedCount(), 1);
    EXPECT_FALSE(gun->isPluged);
    EXPECT_FALSE(ammo->isContacting);
    EXPECT_EQ(pin->Position(), kRest);
    EXPECT_FALSE(CableShown());
    EXPECT_FALSE(ammo->CanShoot());
    const double emptied = Now();
    ASSERT_TRUE(RunUntil([&] { return CableShown(); }, 1));
    EXPECT_NEAR(Now() - emptied, 0.4, 2 * kFrame);
    ASSERT_TRUE(RunUntil([&] { return ammo->_AmmoCount == 3; }, 2));
    EXPECT_NEAR(Now() - emptied, 0.4 + 1, 3 * kFrame);
    EXPECT_EQ(gun->Owner().Position(), Vector3(6, 0.5f, 0));  // not pulled along
}

// The cable pulled back from the player's hands lies at rest where the player stands; the
// player picks it up again as from any free cable.
TEST_F(AmmoLinkTest, ACablePulledBackFromThePlayerCanBeTakenAgain) {
    Station(3);
    Seconds(1.5f);
    PlugScript* player = Connector("Player", kRest, true);
    ASSERT_GT(AttachTime(player), 0);
    for (int i = 0; i < 3; ++i) ammo->TakeAmmo();
    EXPECT_FALSE(player->isPluged);
    EXPECT_EQ(ammo->TargetConnect.Get(), nullptr);
    EXPECT_NEAR(AttachTime(player), 0.5, 3 * kFrame + 1e-6);
    EXPECT_TRUE(player->isPluged);
}

// A level's station goes with its level copy while the player's connector stays in the scene.
TEST_F(AmmoLinkTest, AStationDestroyedWhileTheCableIsHeldLetsTheConnectorTakeTheNextOne) {
    Station(3);
    Seconds(1.5f);
    PlugScript* player = Connector("Player", kRest, true);
    ASSERT_GT(AttachTime(player), 0);
    scene.Destroy(&ammo->Owner());
    scene.Destroy(pin);
    Frames(1);
    EXPECT_FALSE(player->isPluged);
    EXPECT_TRUE(player->isColliderEnable());
    MoveTo(player, {-5, 0, 0});
    Station(3);
    Seconds(1.5f);
    MoveTo(player, kRest);
    EXPECT_GT(AttachTime(player), 0);
    EXPECT_EQ(player->Manager.Get(), ammo);
}

// An attempt left running when the cable is pulled back does not re-attach it to the gun it
// came from.
TEST_F(AmmoLinkTest, APulledBackCableDoesNotReattachToTheGunItLeft) {
    PlugScript* gun = GunThatUsedUpABox(3);
    Seconds(2);
    EXPECT_FALSE(gun->isPluged);
    EXPECT_FALSE(ammo->isContacting);
}

TEST_F(AmmoLinkTest, TheLastBoxSpentLeavesTheGunPluggedUntilABoxComes) {
    PlugScript* gun = GunThatUsedUpABox(2);
    Seconds(0.1f);
    EXPECT_EQ(area->GetStackedCount(), 0);
    EXPECT_TRUE(gun->isPluged);
    EXPECT_FALSE(ammo->CanShoot());
    EXPECT_FALSE(pin->ActiveSelf());
    EXPECT_FALSE(ammo->Connectsign->ActiveSelf());
    area->DropElement(Box(), nullptr);
    EXPECT_FALSE(gun->isPluged);
    EXPECT_TRUE(pin->ActiveSelf());
    EXPECT_EQ(pin->Position(), kRest);
    ASSERT_TRUE(RunUntil([&] { return ammo->_AmmoCount == 3; }, 2));
    Frames(1);
    EXPECT_TRUE(ammo->Connectsign->ActiveSelf());  // fed and hanging free
}

TEST_F(AmmoLinkTest, ABoxOnALoadedStationChangesNothingAndOnAFullOneShowsMax) {
    Station(3, 4);
    Seconds(1.5f);
    int restarted = 0;
    SceneObject* popup = Make("Max");
    auto* tween = popup->AddComponent<pf::TweenAnimation>();
    tween->id = "MaxBox";
    tween->autoPlay = false;
    tween->animationType = pf::TweenAnimationType::Scale;
    tween->endValue = {2, 2, 2};
    tween->duration = 0.1f;
    tween->onComplete.Add([&] { ++restarted; });
    Activate(popup);
    area->DropElement(Box(), nullptr);  // 3 of 4
    Seconds(0.3f);
    EXPECT_EQ(ammo->_AmmoCount, 3);
    EXPECT_EQ(restarted, 0);
    area->DropElement(Box(), nullptr);  // 4 of 4
    Seconds(0.3f);
    EXPECT_EQ(restarted, 1);
    EXPECT_EQ(ammo->_AmmoCount, 3);
}

}  // namespace
