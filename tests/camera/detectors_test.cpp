// Detectors: the ray detector with the hit tag listed once, twice or not at all, a miss, a
// ray of no length and its three phases; the contact and trigger detector by tag and kind.
#include "camera/detectors.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../support/fresh_state.h"
#include "platform/physics/physics.h"
#include "platform/scene/scene.h"

namespace {

constexpr float kFrame = 1.0f / 60;

class DetectorsTest : public ::testing::Test {
protected:
    void SetUp() override {
        FreshProcessState();
        scene.MakeCurrent();
    }
    void Frames(int n) {
        for (; n > 0; --n) scene.Frame(kFrame);
    }
    // A list entry that counts its calls.
    void Count(pf::CallbackList& list, int& counter) {
        list.Add([&counter] { ++counter; });
    }
    pf::SceneObject* Wall(const char* tag, pf::Vector3 at) {
        pf::SceneObject* wall = scene.CreateObject(tag);
        wall->SetTag(tag);
        wall->SetPosition(at);
        wall->AddComponent<pf::BoxCollider>();
        return wall;
    }

    pf::Scene scene;
    int on = 0, out = 0;
};

TEST_F(DetectorsTest, RayCallsOnceForEveryListedEntryOfTheHitTagElseOut) {
    Wall("Player", {0, 0, 5});
    Wall("Enemy", {3, 0, 5});
    struct Case {
        const char* what;
        float x, distance;
        std::vector<std::string> targets;
        int on, out;
        const char* log;
    } cases[] = {
        {"listed", 0, 10, {"Enemy", "Player"}, 1, 0, nullptr},
        {"listed twice", 0, 10, {"Player", "Player"}, 2, 0, nullptr},
        {"not listed", 3, 10, {"Player"}, 0, 1, nullptr},
        {"out of reach", 0, 4, {"Player"}, 0, 1, nullptr},
        {"nothing ahead", -3, 10, {"Player"}, 0, 1, nullptr},
        {"no length",
         0,
         0,
         {"Player"},
         0,
         1,
         "raycastDetect on Eye: Distance is not above 0, so the ray never hits"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        pf::ClearLog();
        pf::SceneObject* eye = scene.CreateObject("Eye");
        eye->SetPosition({c.x, 0, 0});
        auto* ray = eye->AddComponent<raycastDetect>();
        ray->Distance = c.distance;
        ray->Targets = c.targets;
        on = out = 0;
        Count(ray->Onaction, on);
        Count(ray->OutAction, out);
        Frames(2);
        EXPECT_EQ(on, 2 * c.on);
        EXPECT_EQ(out, 2 * c.out);
        EXPECT_EQ(pf::CapturedLog().size(), c.log ? 1u : 0u);  // once per enabling
        if (c.log) {
            EXPECT_TRUE(pf::LogContains(c.log));
        }
        eye->Destroy();
        scene.Frame(kFrame);
    }
}

TEST_F(DetectorsTest, RayCastsInItsPhase) {
    Wall("Player", {0, 0, 5});
    struct Case {
        CastType phase;
        int calls;  // in one second: 60 frames, 50 physics steps
    } cases[] = {{CastType::Frame, 60}, {CastType::PhysicsStep, 50}, {CastType::LateFrame, 60}};
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.phase));
        pf::SceneObject* eye = scene.CreateObject("Eye");
        auto* ray = eye->AddComponent<raycastDetect>();
        ray->casttype = c.phase;
        ray->Targets = {"Player"};
        on = 0;
        Count(ray->Onaction, on);
        Frames(60);
        EXPECT_NEAR(on, c.calls, 1);  // the sum of the frame times may fall just short
        eye->Destroy();
    }
}

// A trigger zone meets a kinematic body walked through it; a dynamic ball falls onto a
// floor. Each detector hears only its own kind of event, and only for listed tags.
TEST_F(DetectorsTest, ContactsAndTriggersCallPerMatchingEntry) {
    struct Case {
        const char* what;
        bool trigger;  // the scene meets by a trigger, else by a contact
        CollideType listensTo;
        std::vector<std::string> tags;
        int enters;
    } cases[] = {
        {"trigger, listed", true, CollideType::Trigger, {"Player"}, 1},
        {"trigger, listed twice", true, CollideType::Trigger, {"Player", "Player"}, 2},
        {"trigger, not listed", true, CollideType::Trigger, {"Enemy"}, 0},
        {"trigger heard as contact", true, CollideType::collision, {"Player"}, 0},
        {"contact, listed", false, CollideType::collision, {"Player"}, 1},
        {"contact heard as trigger", false, CollideType::Trigger, {"Player"}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        pf::Scene local;
        local.MakeCurrent();
        pf::SceneObject* zone = local.CreateObject("Zone");
        auto* box = zone->AddComponent<pf::BoxCollider>();
        box->size = {4, 1, 4};
        box->isTrigger = c.trigger;
        auto* detect = zone->AddComponent<CollisionDetect>();
        detect->colliderType = c.listensTo;
        detect->Target = c.tags;
        int enters = 0, stays = 0, exits = 0;
        Count(detect->EnterAction, enters);
        Count(detect->StayEvent, stays);
        Count(detect->ExitEvent, exits);
        pf::SceneObject* visitor = local.CreateObject("Visitor");
        visitor->SetTag("Player");
        visitor->SetPosition({0, 3, 0});
        visitor->AddComponent<pf::SphereCollider>();
        auto* body = visitor->AddComponent<pf::RigidBody>();
        body->isKinematic = c.trigger;
        for (int n = 0; n < 90; ++n) {
            if (c.trigger) visitor->SetPosition({0, 3 - n * 0.1f, 0});
            local.Frame(kFrame);
        }
        EXPECT_EQ(enters, c.enters);
        EXPECT_EQ(stays > 0, c.enters > 0);
        if (c.trigger) {
            EXPECT_EQ(exits, c.enters);  // walked out through the bottom
        }
        scene.MakeCurrent();
    }
}

}  // namespace
