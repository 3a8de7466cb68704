// SpringChain: a chain of first children under a root, driven by moving and turning the
// root frame by frame.
#include "platform/motion/spring_chain.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/base/log.h"

namespace {

constexpr float kFrame = 1.0f / 60;

// A root with a column of `count` bones, each one unit above the one before and tilted a
// little, so the rest pose is bent and not just the identity.
struct Chain {
    pf::Scene scene;
    pf::SceneObject* root = nullptr;
    pf::SpringChain* spring = nullptr;
    std::vector<pf::SceneObject*> bones;
    std::vector<pf::Quaternion> restRotations;

    explicit Chain(int count = 4, pf::Vector3 step = {0, 1, 0}) {
        root = scene.CreateObject("Root");
        pf::SceneObject* parent = root;
        for (int i = 0; i < count; ++i) {
            pf::SceneObject* bone = scene.CreateObject("Bone", parent);
            bone->SetLocalPosition(i == 0 ? pf::Vector3{0, 0.5f, 0} : step);
            bone->SetLocalEulerAngles({0, 0, 10});
            bones.push_back(bone);
            restRotations.push_back(bone->LocalRotation());
            parent = bone;
        }
        spring = root->AddComponent<pf::SpringChain>();
        scene.Frame(kFrame);
    }

    // The last bone's position in the root's frame.
    pf::Vector3 TipLocal() const { return root->InverseTransformPoint(bones.back()->Position()); }

    float WorstAngleFromRest() const {
        float worst = 0;
        for (size_t i = 0; i < bones.size(); ++i) {
            worst = std::max(worst, pf::Angle(bones[i]->LocalRotation(), restRotations[i]));
        }
        return worst;
    }

    std::vector<float> BoneLengths() const {
        std::vector<float> out;
        for (size_t i = 1; i < bones.size(); ++i) {
            out.push_back(pf::Distance(bones[i - 1]->Position(), bones[i]->Position()));
        }
        return out;
    }

    // Moves the root along x at `speed` for `seconds`, one frame at a time.
    void Slide(float speed, float seconds, float frame = kFrame) {
        const long frames = std::lround(seconds / frame);
        for (long i = 0; i < frames; ++i) {
            root->SetPosition(root->Position() + pf::Vector3{speed * frame, 0, 0});
            scene.Frame(frame);
        }
    }
    void Wait(float seconds, float frame = kFrame) { Slide(0, seconds, frame); }
};

class SpringChainTest : public ::testing::Test {
protected:
    void SetUp() override {
        pf::SetLogEcho(false);
        pf::ClearLog();
    }
};

TEST_F(SpringChainTest, StillRootLeavesTheChainAtRest) {
    Chain chain;
    chain.spring->gravity = {0, 0, 0};
    const pf::Vector3 tip = chain.TipLocal();
    chain.Wait(2);
    EXPECT_LT(chain.WorstAngleFromRest(), 1e-3f);
    EXPECT_TRUE(pf::ApproxEqual(chain.TipLocal(), tip, 1e-4f));
}

TEST_F(SpringChainTest, SlidingRootTiltsTheChainBackThenItSettlesKeepingLengths) {
    Chain chain;
    const pf::Vector3 restTip = chain.TipLocal();
    const std::vector<float> lengths = chain.BoneLengths();

    float worstStretch = 0;
    for (int frame = 0; frame < 30; ++frame) {
        chain.Slide(4, kFrame);
        for (size_t i = 0; i < lengths.size(); ++i) {
            worstStretch = std::max(worstStretch, std::abs(chain.BoneLengths()[i] - lengths[i]));
        }
    }
    const pf::Vector3 tilted = chain.TipLocal();
    EXPECT_LT(tilted.x, restTip.x - 0.2f) << "the tip trails behind the motion";
    EXPECT_GT(chain.WorstAngleFromRest(), 2.0f);

    chain.Wait(4);
    EXPECT_LT(chain.WorstAngleFromRest(), 0.5f);
    EXPECT_TRUE(pf::ApproxEqual(chain.TipLocal(), restTip, 0.02f));
    for (size_t i = 0; i < lengths.size(); ++i) {
        EXPECT_NEAR(chain.BoneLengths()[i], lengths[i], 1e-4f);
    }
    EXPECT_LT(worstStretch, 1e-4f);
}

TEST_F(SpringChainTest, InertiaZeroCarriesTheChainWithTheRoot) {
    Chain chain;
    chain.spring->inertia = 0;
    chain.Slide(4, 0.5f);
    EXPECT_LT(chain.WorstAngleFromRest(), 1e-2f);
}

TEST_F(SpringChainTest, TurningRootLeavesATailBehind) {
    Chain chain(3, {0, 0, 1});                  // a tail along +z
    for (int frame = 0; frame < 45; ++frame) {  // long enough to reach a steady lag
        chain.root->Rotate({0, 180 * kFrame, 0});
        chain.scene.Frame(kFrame);
    }
    // Positive yaw swings +z toward +x; a trailing tip stays on the other side.
    const float turnSide =
        std::copysign(1.0f, (pf::Quaternion::Euler(0, 10, 0) * pf::Vector3::Forward()).x);
    Chain still(3, {0, 0, 1});
    EXPECT_LT((chain.TipLocal().x - still.TipLocal().x) * turnSide, -0.1f);
}

TEST_F(SpringChainTest, DisablingPutsTheBonesBackAtRest) {
    Chain chain;
    chain.Slide(4, 0.3f);
    ASSERT_GT(chain.WorstAngleFromRest(), 2.0f);
    chain.spring->SetEnabled(false);
    EXPECT_LT(chain.WorstAngleFromRest(), 1e-3f);

    // Enabled again, it starts from rest where the root now stands.
    chain.spring->SetEnabled(true);
    chain.Wait(0.5f);
    EXPECT_LT(chain.WorstAngleFromRest(), 1e-3f);
}

TEST_F(SpringChainTest, SameMotionGivesTheSameSwayAtAnySteadyFrameRateAndRepeatsExactly) {
    auto tiltAfterSlide = [](float frame) {
        Chain chain;
        chain.Slide(4, 0.2f, frame);
        return chain.TipLocal();
    };
    const pf::Vector3 at60 = tiltAfterSlide(kFrame);
    const pf::Vector3 at120 = tiltAfterSlide(kFrame / 2);
    const pf::Vector3 at30 = tiltAfterSlide(kFrame * 2);
    EXPECT_NEAR(at120.x, at60.x, 0.15f * std::abs(at60.x));
    EXPECT_NEAR(at30.x, at60.x, 0.15f * std::abs(at60.x));
    EXPECT_EQ(tiltAfterSlide(kFrame), at60);
}

}  // namespace
