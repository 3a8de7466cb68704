// The deactivator: by time and at rest, hiding or destroying, once per life, the start delay
// of every life, and an object without a body to rest.
#include "camera/deactivator.h"

#include <gtest/gtest.h>

#include "../support/fresh_state.h"
#include "platform/physics/physics.h"
#include "platform/scene/scene.h"

namespace {

constexpr float kFrame = 1.0f / 60;

class DeactivatorTest : public ::testing::Test {
protected:
    void SetUp() override {
        FreshProcessState();
        scene.MakeCurrent();
        pf::SceneObject* ground = scene.CreateObject("Ground");
        ground->SetPosition({0, -0.5f, 0});
        ground->AddComponent<pf::BoxCollider>()->SetSize({20, 1, 20});
    }
    void Run(float seconds) {
        for (int n = int(seconds / kFrame + 0.5f); n > 0; --n) scene.Frame(kFrame);
    }
    // A deactivator on a new object, set up before it is enabled; with a body, the object is
    // a ball dropped from 1 unit up.
    Unactive* Add(UnactiveOn mode, Unactive_Destroy action, bool body) {
        pf::SceneObject* o = scene.CreateObject("Coin");
        o->SetActive(false);
        if (body) {
            o->SetPosition({0, 1, 0});
            o->AddComponent<pf::SphereCollider>()->radius = 0.25f;
            o->AddComponent<pf::RigidBody>();
        }
        auto* end = o->AddComponent<Unactive>();
        end->unactiveOn = mode;
        end->FinalAction = action;
        end->Timer = 1;
        end->EndDelay = 1;
        o->SetActive(true);
        return end;
    }

    pf::Scene scene;
};

// By time: the decision after Timer (1) seconds, the end EndDelay (1) later. At rest: a
// ball dropped from 1 unit lands within half a second and rests 2 s later.
TEST_F(DeactivatorTest, EndsByTimeOrAtRestAfterTheEndDelay) {
    struct Case {
        UnactiveOn mode;
        Unactive_Destroy action;
        float undecided, decided, ended;  // seconds after enabling
    } cases[] = {
        {UnactiveOn::Timer, Unactive_Destroy::Unactive, 0.9f, 1.1f, 2.1f},
        {UnactiveOn::Timer, Unactive_Destroy::Destroy, 0.9f, 1.1f, 2.1f},
        {UnactiveOn::Sleep_RB, Unactive_Destroy::Unactive, 2.3f, 2.6f, 3.6f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.mode) * 10 + int(c.action));
        Unactive* end = Add(c.mode, c.action, c.mode == UnactiveOn::Sleep_RB);
        pf::Ref<pf::SceneObject> coin = &end->Owner();
        Run(c.undecided);
        EXPECT_TRUE(end->IsActive);
        Run(c.decided - c.undecided);
        EXPECT_FALSE(end->IsActive);
        EXPECT_TRUE(coin->ActiveSelf());
        Run(c.ended - c.decided);
        if (c.action == Unactive_Destroy::Destroy) {
            EXPECT_FALSE(coin);
        } else {
            EXPECT_FALSE(coin->ActiveSelf());
            coin->Destroy();
        }
        scene.Frame(kFrame);
    }
}

TEST_F(DeactivatorTest, EveryLifeWaitsItsStartDelayAndEndsOnce) {
    Unactive* end = Add(UnactiveOn::Timer, Unactive_Destroy::Unactive, false);
    end->Owner().SetActive(false);
    end->Timer = 0;
    end->EndDelay = 0;
    end->StartDelay = 0.5f;
    for (int life = 0; life < 2; ++life) {
        SCOPED_TRACE(life);
        end->Owner().SetActive(true);
        Run(0.4f);
        EXPECT_TRUE(end->Owner().ActiveSelf());
        EXPECT_TRUE(end->IsActive);
        Run(0.2f);
        EXPECT_FALSE(end->Owner().ActiveSelf());
    }
}

TEST_F(DeactivatorTest, WithoutABodyItSaysSoAndNeverEnds) {
    Unactive* end = Add(UnactiveOn::Sleep_RB, Unactive_Destroy::Unactive, false);
    Run(5);
    EXPECT_TRUE(end->Owner().ActiveSelf());
    EXPECT_TRUE(end->IsActive);
    EXPECT_EQ(pf::LogCount("Unactive on Coin: no RigidBody to come to rest, so it never ends the "
                           "object"),
              1);
}

}  // namespace
