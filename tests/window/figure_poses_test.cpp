// The procedural motion read from an animator's parameters: what each parameter the game sets
// turns into (walk, carry, lunge, flash, fall) and how the limbs follow.
#include "app/window/figure_poses.h"

#include <cmath>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "platform/base/log.h"
#include "platform/render/animator.h"
#include "platform/scene/scene.h"

namespace {

constexpr float kFrame = 1.0f / 60;

class FigurePosesTest : public ::testing::Test {
protected:
    void SetUp() override {
        pf::SetLogEcho(false);
        animator = scene.CreateObject("Body")->AddComponent<pf::Animator>();
        scene.Frame(kFrame);
    }
    void Run(float seconds) {
        for (int i = 0; i < int(seconds / kFrame + 0.5f); ++i) scene.Frame(kFrame);
    }
    // The motion is worked out afresh from the parameters and the scene's time, so a trigger set
    // just before the call already shows without a frame in between.
    app::Motion Now() const { return app::MotionOf(*animator, scene.Clock().time); }

    pf::Scene scene;
    pf::Animator* animator = nullptr;
};

TEST_F(FigurePosesTest, EachParameterTheGameSetsShowsInTheMotion) {
    struct Case {
        std::string what;
        std::function<void(pf::Animator&)> set;
        float after;  // seconds
        float walk, carry, lunge, flash, fall;
    };
    // Walk is the size of the steering or speed, capped at 1: -0.6 gives 0.6 and a speed of 3
    // gives 1. Carry comes from either the second layer's weight or a stack count above 0.
    const Case cases[] = {
        {"standing", [](pf::Animator&) {}, 0.1f, 0, 0, 0, 0, 0},
        {"the player steering", [](pf::Animator& a) { a.SetFloat("Y Direction", -0.6f); }, 0.1f,
         0.6f, 0, 0, 0, 0},
        {"a worker walking fast", [](pf::Animator& a) { a.SetFloat("Speed", 3); }, 0.1f, 1, 0, 0, 0,
         0},
        {"the player's carrying layer", [](pf::Animator& a) { a.SetLayerWeight(1, 1); }, 0.1f, 0, 1,
         0, 0, 0},
        {"a worker's stack", [](pf::Animator& a) { a.SetFloat("StackCount", 2); }, 0.1f, 0, 1, 0, 0,
         0},
        {"an empty stack", [](pf::Animator& a) { a.SetFloat("StackCount", 0); }, 0.1f, 0, 0, 0, 0,
         0},
        {"an attack at its reach", [](pf::Animator& a) { a.SetTrigger("Attack"); }, 0.135f, 0, 0, 1,
         0, 0},
        {"an attack played out", [](pf::Animator& a) { a.SetTrigger("Attack"); }, 0.5f, 0, 0, 0, 0,
         0},
        {"a hit just now", [](pf::Animator& a) { a.SetTrigger("Hit"); }, 0.0f, 0, 0, 0, 1, 0},
        {"a hit gone", [](pf::Animator& a) { a.SetTrigger("Hit"); }, 0.2f, 0, 0, 0, 0, 0},
        {"halfway down", [](pf::Animator& a) { a.SetBool("Dead", true); }, 0.25f, 0, 0, 0, 0,
         0.25f},
        {"lying dead", [](pf::Animator& a) { a.SetBool("Dead", true); }, 1, 0, 0, 0, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // All cases share one animator, so parameters and layer weights are put back first.
        // Otherwise a carrying layer or a death from an earlier case would show in the next one.
        animator->parameters.clear();
        animator->layerWeights = {1};
        c.set(*animator);
        Run(c.after);
        const app::Motion m = Now();
        EXPECT_NEAR(m.walk, c.walk, 1e-3f);
        EXPECT_NEAR(m.carry, c.carry, 1e-3f);
        // Lunge and fall change with time, and Run plays whole frames only: 0.135 seconds becomes
        // 8 frames, about 0.133. Their tolerance is wider for that reason.
        EXPECT_NEAR(m.lunge, c.lunge, 0.02f);
        EXPECT_NEAR(m.flash, c.flash, 1e-3f);
        EXPECT_NEAR(m.fall, c.fall, 0.02f);
    }
}

// Arms hold a carried stack out in front whatever the stride does, legs keep walking, and a
// body lying dead moves no limb.
TEST_F(FigurePosesTest, LimbsHoldTheStackForwardAndGoStillOnceDown) {
    app::Motion carrying;
    carrying.walk = 1;
    carrying.carry = 1;
    // The phase is in radians: 0 is the middle of the stride, while 1.6 and 4.7 lie near its two
    // ends, where the sine is close to 1 and -1. The arms must stay forward, below -70, at all
    // three.
    for (float phase : {0.0f, 1.6f, 4.7f}) {
        carrying.phase = phase;
        for (app::Limb arm : {app::Limb::ArmL, app::Limb::ArmR}) {
            EXPECT_LT(app::LimbSwing(arm, carrying), -70) << phase;
        }
    }
    carrying.phase = 1.6f;
    EXPECT_GT(std::abs(app::LimbSwing(app::Limb::LegL, carrying)), 25);

    // The copy keeps walk and carry at 1, so the fall alone has to bring each limb to exactly 0.
    app::Motion down = carrying;
    down.fall = 1;
    for (app::Limb limb : {app::Limb::ArmL, app::Limb::ArmR, app::Limb::LegL, app::Limb::LegR}) {
        EXPECT_EQ(app::LimbSwing(limb, down), 0);
    }
}

// The head of a body lying dead: behind it, or on the side "Fall Side" names, seen from the
// body turned as it stood.
TEST_F(FigurePosesTest, ADeadBodyFallsOntoItsBackOrTheSideFallSideNames) {
    pf::SceneObject& body = animator->Owner();
    // With the body turned a quarter, its own directions differ from the world's, so a fall along
    // fixed world axes would fail here.
    body.SetRotation(pf::Quaternion::Euler({0, 90, 0}));
    pf::SceneObject* head = scene.CreateObject("Head", &body);
    head->SetLocalPosition({0, 1.5f, 0});
    auto* renderer = head->AddComponent<pf::MeshRenderer>();
    struct Case {
        float side;
        pf::Vector3 towards;
    };
    // Side 0 is straight back, 1 the body's right and -1 its left. A side of 0.5 falls midway
    // between back and right.
    for (const Case c : {Case{0, -body.Forward()}, Case{1, body.Right()}, Case{-1, -body.Right()},
                         Case{0.5f, (body.Right() - body.Forward()).Normalized()}}) {
        SCOPED_TRACE(c.side);
        // Clearing the parameters stands the body up again, so each case begins a new fall.
        animator->parameters.clear();
        animator->SetFloat("Fall Side", c.side);
        animator->SetBool("Dead", true);
        Run(1);
        // The matrix takes the head's standing world position, 1.5 up, to where the fallen pose
        // puts it.
        const pf::Vector3 lying =
            app::PoseOf(*renderer, scene.Clock().time).matrix.MultiplyPoint(head->Position());
        EXPECT_LT(lying.y, 0.2f);
        // Only the direction along the ground is compared. A dot product above 0.99 allows about 8
        // degrees either way.
        EXPECT_GT(pf::Dot(pf::Vector3{lying.x, 0, lying.z}.Normalized(), c.towards), 0.99f);
    }
}

TEST_F(FigurePosesTest, AHitFlashesEveryRendererUnderTheAnimatorAndFades) {
    // The renderer sits on a child without an animator of its own, so its pose has to come from
    // the animator on the parent.
    pf::SceneObject* eyes = scene.CreateObject("Eyes", &animator->Owner());
    auto* renderer = eyes->AddComponent<pf::MeshRenderer>();
    animator->SetTrigger("Hit");
    const float flash = app::PoseOf(*renderer, scene.Clock().time).flash;
    EXPECT_FLOAT_EQ(flash, 1);
    const pf::Color red{0.8f, 0.1f, 0.1f, 1};
    const pf::Color lit = app::Flashed(red, flash);
    // The flash pulls the colour towards white: green climbs from 0.1 to over 0.7, while alpha
    // stays at 1 so the figure does not turn see-through.
    EXPECT_GT(lit.g, 0.7f);
    EXPECT_FLOAT_EQ(lit.a, 1);
    Run(0.2f);
    EXPECT_EQ(app::PoseOf(*renderer, scene.Clock().time).flash, 0);
    // With no flash the colour comes back exactly as it was, hence the plain equality.
    EXPECT_EQ(app::Flashed(red, 0).g, red.g);
}

}  // namespace
