// Movers: each MoveTo mode stepping at its speed and landing on its goal, the wobble before
// it sets off, the screen-area factor, the steps of AddPosition, a mover that cannot move,
// and the texture scroller.
#include "camera/movers.h"
#include "../support/expect_near.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "../support/fresh_state.h"
#include "platform/render/camera.h"
#include "platform/render/render.h"
#include "platform/scene/scene.h"

namespace {

constexpr float kFrame = 1.0f / 60;

using pf::Vector3;

class MoversTest : public ::testing::Test {
protected:
    void SetUp() override {
        FreshProcessState();
        scene.MakeCurrent();
    }
    void TearDown() override {
        pf::Screen::SetSize(pf::Screen::kDefaultWidth, pf::Screen::kDefaultHeight);
    }

    // A mover on a new object at `at` under `parent`, set up before it is enabled.
    MoveTo* AddMover(Vector3 at, const std::function<void(MoveTo&)>& setUp,
                     pf::SceneObject* parent = nullptr) {
        pf::SceneObject* o = scene.CreateObject("Mover", parent);
        o->SetActive(false);
        o->SetLocalPosition(at);
        auto* mover = o->AddComponent<MoveTo>();
        mover->delay.Delay = 0;
        setUp(*mover);
        o->SetActive(true);
        return mover;
    }
    void Frames(int n) {
        for (; n > 0; --n) scene.Frame(kFrame);
    }

    pf::Scene scene;
};

// Every goal 6 units away along x at 3 units per second: halfway after a second, there
// after two and staying there.
TEST_F(MoversTest, EachModeStepsAtItsSpeedAndLandsOnItsGoal) {
    pf::SceneObject* goal = scene.CreateObject("Goal");
    goal->SetTag("Finish");
    goal->SetPosition({6, 0, 0});
    pf::SceneObject* parent = scene.CreateObject("Parent");
    parent->SetPosition({0, 5, 0});
    struct Case {
        MoveToType type;
        Vector3 halfway, end;  // world positions
    } cases[] = {
        {MoveToType::Tag, {3, 0, 0}, {6, 0, 0}},
        {MoveToType::Transform, {3, 0, 0}, {6, 0, 0}},
        {MoveToType::WorldPosition, {3, 0, 0}, {6, 0, 0}},
        {MoveToType::LocalPosition, {3, 5, 0}, {6, 5, 0}},  // in the parent's space
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.type));
        MoveTo* mover = AddMover(
            {},
            [&](MoveTo& m) {
                m.type = c.type;
                m.Tag.Tag = "Finish";
                m.Transfrom.TargetTransfrom = goal;
                m.MoveToPosition.Position = {6, 0, 0};
            },
            c.type == MoveToType::LocalPosition ? parent : nullptr);
        Frames(60);
        ExpectNear(mover->Owner().Position(), c.halfway, 1e-3f);
        Frames(61);
        ExpectNear(mover->Owner().Position(), c.end);
        mover->Owner().Destroy();
    }
}

TEST_F(MoversTest, MoversWithoutAGoalOrASpeedStayPut) {
    struct Case {
        const char* what;
        std::function<void(MoveTo&)> setUp;
        const char* log;
    } cases[] = {
        {"one-letter tag", [](MoveTo& m) { m.Tag.Tag = "P"; }, nullptr},
        {"no object with the tag", [](MoveTo& m) { m.Tag.Tag = "Nobody"; }, nullptr},
        {"no steps to take",
         [](MoveTo& m) {
             m.type = MoveToType::AddPosition;
             m.Direction.Direction = {1, 0, 0};
         },
         nullptr},
        {"no speed",
         [](MoveTo& m) {
             m.type = MoveToType::WorldPosition;
             m.MoveToPosition.Position = {5, 0, 0};
             m.MoveSpeed = 0;
         },
         "MoveTo on Mover: MoveSpeed is not above 0, so it stays where it is"},
    };
    scene.CreateObject("P")->SetTag("P");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        pf::ClearLog();
        MoveTo* mover = AddMover({1, 2, 3}, c.setUp);
        Frames(30);
        ExpectNear(mover->Owner().Position(), {1, 2, 3});
        EXPECT_EQ(pf::CapturedLog().size(), c.log ? 1u : 0u);
        if (c.log) {
            EXPECT_TRUE(pf::LogContains(c.log));
        }
        mover->Owner().Destroy();
    }
}

// Loop 3, Direction (1, 0, 0), 0.05 units a frame: goals 1 ahead of 0, 0.05 and 0.1, then
// on to the last one, 1.1; enabling again takes no new steps.
TEST_F(MoversTest, AddPositionTakesItsStepsThenFinishesTheLast) {
    MoveTo* mover = AddMover({}, [](MoveTo& m) {
        m.type = MoveToType::AddPosition;
        m.Direction = {3, {1, 0, 0}};
    });
    Frames(3);
    ExpectNear(mover->Owner().Position(), {0.15f, 0, 0});
    Frames(60);
    ExpectNear(mover->Owner().Position(), {1.1f, 0, 0});
    mover->Owner().SetActive(false);
    mover->Owner().SetActive(true);
    Frames(30);
    ExpectNear(mover->Owner().Position(), {1.1f, 0, 0});
}

// The wobble: no move on its first frame, then easing toward a point offset by 1..2 on x and
// y (times the screen factor) with z 0, at MoveSpeed × dt × 0.05 of the way per frame.
TEST_F(MoversTest, WobbleEasesTowardARandomPointScaledByTheScreenArea) {
    struct Case {
        bool dynamicSpeed;
        float factor;
    } cases[] = {{false, 1}, {true, 4}};
    pf::Screen::SetSize(2048, 2560);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.factor);
        MoveTo* mover = AddMover({10, 10, 10}, [&](MoveTo& m) {
            m.type = MoveToType::WorldPosition;
            m.MoveToPosition.Position = {10, 10, 10};
            m.delay = {1, 2, 1};
            m.dynamicSpeed = c.dynamicSpeed;
        });
        pf::SceneObject& o = mover->Owner();
        Frames(1);
        ExpectNear(o.Position(), {10, 10, 10});
        Frames(1);
        const float share = 3 * kFrame * 0.05f;
        const Vector3 moved = (o.Position() - Vector3{10, 10, 10}) / share;
        for (float axis : {moved.x, moved.y}) {
            EXPECT_GE(std::fabs(axis), 1 * c.factor - 1e-2f);
            EXPECT_LE(std::fabs(axis), 2 * c.factor + 1e-2f);
        }
        EXPECT_NEAR(moved.z, -10, 1e-2f);
        // Once the delay is over it heads for its goal, c.factor times as fast.
        Frames(59);
        const Vector3 before = o.Position();
        Frames(1);
        EXPECT_NEAR(pf::Distance(before, o.Position()), 3 * kFrame * c.factor, 1e-4f);
        o.Destroy();
    }
}

TEST_F(MoversTest, TextureScrollsByItsSpeed) {
    pf::SceneObject* belt = scene.CreateObject("Belt");
    auto* shape = belt->AddComponent<pf::MeshRenderer>();
    belt->AddComponent<TextureMovement>()->Speed = {0.5f, -2};
    Frames(60);
    EXPECT_NEAR(shape->material.mainTextureOffset.x, 0.5f, 1e-3f);
    EXPECT_NEAR(shape->material.mainTextureOffset.y, -2, 1e-3f);
}

}  // namespace
