// Animator: parameter values by name, layer weights, played states and how long a trigger
// stays set.
#include "platform/render/animator.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "platform/base/log.h"

namespace {

constexpr float kFrame = 1.0f / 60;

// Records, in every frame hook, whether the trigger reads as set.
class TriggerWatch : public pf::Component {
public:
    pf::Animator* animator = nullptr;
    int setOnFrame = -1;
    std::vector<int> seenSet;  // frames on which the hook saw it set
    void OnFrame() override {
        const int frame = pf::Time::FrameCount();
        if (frame == setOnFrame) animator->SetTrigger("Jump");
        if (animator->IsTriggerSet("Jump")) seenSet.push_back(frame);
    }
};

class AnimatorTest : public ::testing::Test {
protected:
    void SetUp() override {
        pf::SetLogEcho(false);
        pf::ClearLog();
        animator = scene.CreateObject("Worker")->AddComponent<pf::Animator>();
    }
    pf::Scene scene;
    pf::Animator* animator = nullptr;
};

TEST_F(AnimatorTest, TriggerStaysSetUntilTheEndOfTheNextFrame) {
    auto* watch = scene.CreateObject("Watch")->AddComponent<TriggerWatch>();
    watch->animator = animator;
    watch->setOnFrame = 3;
    for (int i = 0; i < 6; ++i) scene.Frame(kFrame);
    EXPECT_EQ(watch->seenSet, (std::vector<int>{3, 4}));
    EXPECT_FALSE(animator->IsTriggerSet("Jump"));

    // Set between frames: it shows through the whole next frame only.
    watch->seenSet.clear();
    animator->SetTrigger("Jump");
    for (int i = 0; i < 3; ++i) scene.Frame(kFrame);
    EXPECT_EQ(watch->seenSet, (std::vector<int>{7}));

    // Reset clears it at once.
    animator->SetTrigger("Jump");
    animator->ResetTrigger("Jump");
    EXPECT_FALSE(animator->IsTriggerSet("Jump"));
    scene.Frame(kFrame);
    EXPECT_TRUE(scene.Service<pf::RenderWorld>().pendingTriggers.empty());
}

TEST_F(AnimatorTest, ATriggerOnADestroyedAnimatorLeavesTheSweepQuietly) {
    animator->SetTrigger("Hit");
    scene.Destroy(&animator->Owner());
    scene.Frame(kFrame);
    scene.Frame(kFrame);
    EXPECT_TRUE(scene.Service<pf::RenderWorld>().pendingTriggers.empty());
}

TEST_F(AnimatorTest, ParametersReadBackByNameAndKind) {
    animator->SetFloat("Speed", 2.5f);
    animator->SetBool("Carrying", true);
    animator->SetInteger("Stack", 7);
    animator->SetFloat("Speed", 3);
    EXPECT_FLOAT_EQ(animator->GetFloat("Speed"), 3);
    EXPECT_TRUE(animator->GetBool("Carrying"));
    EXPECT_EQ(animator->GetInteger("Stack"), 7);
    EXPECT_EQ(animator->parameters.size(), 3u);  // a name keeps its slot
    EXPECT_FLOAT_EQ(animator->GetFloat("Missing"), 0);
    EXPECT_FALSE(animator->GetBool("Missing"));
    EXPECT_FALSE(animator->IsTriggerSet("Speed"));
    EXPECT_EQ(animator->FindParameter("Stack")->type, pf::AnimatorParameterType::Int);
}

TEST_F(AnimatorTest, LayerWeightsDefaultClampAndRejectBadLayers) {
    EXPECT_FLOAT_EQ(animator->GetLayerWeight(0), 1);
    EXPECT_FLOAT_EQ(animator->GetLayerWeight(2), 0);
    animator->SetLayerWeight(2, 1.5f);
    animator->SetLayerWeight(1, 0.25f);
    EXPECT_FLOAT_EQ(animator->GetLayerWeight(2), 1);
    EXPECT_FLOAT_EQ(animator->GetLayerWeight(1), 0.25f);
    EXPECT_FLOAT_EQ(animator->GetLayerWeight(0), 1);
    animator->SetLayerWeight(-1, 1);
    EXPECT_TRUE(pf::LogContains("Animator on Worker: no layer -1"));
}

// A one-frame trigger and a bool's flip both leave the moment they happened, which is what
// a drawn motion after them is timed from; setting a value it already has is no change.
TEST_F(AnimatorTest, SecondsSinceChangeCountFromTheLastChangeOrTriggerSet) {
    EXPECT_EQ(animator->SecondsSinceChange("Hit"), std::numeric_limits<float>::infinity());
    animator->SetTrigger("Hit");
    animator->SetBool("Dead", true);
    animator->SetBool("Calm", false);  // already false: never changed
    for (int i = 0; i < 30; ++i) scene.Frame(kFrame);
    EXPECT_FALSE(animator->IsTriggerSet("Hit"));
    EXPECT_NEAR(animator->SecondsSinceChange("Hit"), 0.5f, 1e-4f);
    EXPECT_NEAR(animator->SecondsSinceChange("Dead"), 0.5f, 1e-4f);
    EXPECT_EQ(animator->SecondsSinceChange("Calm"), std::numeric_limits<float>::infinity());

    animator->SetTrigger("Hit");  // a trigger counts from every set
    animator->SetBool("Dead", true);
    for (int i = 0; i < 15; ++i) scene.Frame(kFrame);
    EXPECT_NEAR(animator->SecondsSinceChange("Hit"), 0.25f, 1e-4f);
    EXPECT_NEAR(animator->SecondsSinceChange("Dead"), 0.75f, 1e-4f);
}

TEST_F(AnimatorTest, PlayRecordsTheStateAndWhenItStarted) {
    scene.Frame(kFrame);
    animator->Play("Run");
    for (int i = 0; i < 30; ++i) scene.Frame(kFrame);
    EXPECT_EQ(animator->CurrentState(), "Run");
    EXPECT_NEAR(animator->StateTime(), 0.5f, 1e-4f);
    animator->Play("Idle");
    EXPECT_EQ(animator->CurrentState(), "Idle");
    EXPECT_FLOAT_EQ(animator->StateTime(), 0);
}

}  // namespace
