// The gift box: the opening and reveal sequence, the prize's height correction and scale,
// the answer by message name and the closing, a second presentation, and the gift-box
// template placed under the camera rig's camera.
#include "ui/gift_box.h"

#include <gtest/gtest.h>

#include <string>

#include "../support/fresh_state.h"
#include "camera/camera_rig.h"
#include "platform/motion/tween.h"
#include "platform/physics/physics.h"
#include "platform/scene/scene.h"

namespace {

// One frame step for all timed checks; Run turns seconds into a whole number of these.
constexpr float kFrame = 1.0f / 60;

using pf::Vector3;

// Tower's renderer is on a child at x 0.5 with its centre 1.5 up, so it lies (0.5, 1.5, 0) from
// the pivot. Plain has neither renderer nor body and takes the path without a correction.
const char* const kTemplates = R"([
  {"name": "Plain"},
  {"name": "Tower", "scale": [1, 1, 1], "components": [{"type": "RigidBody"}],
   "children": [{"name": "Top", "position": [0.5, 0, 0],
     "components": [{"type": "MeshRenderer", "center": [0, 1.5, 0]}]}]}])";

// Gift > Holder > {Box, Stand, Light, Confetti}; the canvas with the title stands apart.
const char* const kGift = R"(
  {"name": "Canvas", "active": false, "components": [{"type": "Canvas"}],
   "children": [{"name": "Title", "components": [{"type": "TextLabel"}]}]},
  {"name": "Gift", "position": [0, 2, 0], "components": [
     {"type": "GiftScript", "MainPrizeHolder": "@Gift/Holder", "ObjectHolder": "@Gift/Holder/Stand",
      "Prize_Light_Effect": "@Gift/Holder/Light", "BoxAnimator": "@Gift/Holder/Box:Animator",
      "Canv": "@Canvas", "Title": "@Canvas/Title:TextLabel",
      "Confitty": "@Gift/Holder/Confetti:ParticleEffect", "AutoClose": true,
      "MainAnimation": "@Gift/Holder:TweenAnimation"},
     {"type": "ShowGiftSystem", "prizeSystem": {"PrizeGo": "$Tower"}, "Title": "new tower",
      "AdjustScale": 2, "OnOpened": [{"target": "@Opened", "call": "SetActive", "arg": true}]}],
   "children": [{"name": "Holder", "components": [
       {"type": "TweenAnimation", "animationType": "Scale", "endValue": [0, 0, 0],
        "isFrom": true, "duration": 0.3, "autoKill": false}],
     "children": [{"name": "Box", "components": [{"type": "Animator"}]},
                  {"name": "Stand", "position": [0, 1, 0]},
                  {"name": "Light", "active": false},
                  {"name": "Confetti", "components": [{"type": "ParticleEffect",
                    "playOnEnable": false, "loop": false}]}]}]},
  {"name": "Opened", "active": false})";

// Load joins the templates and the gift into one scene file and picks up the GiftScript from its
// static init. Tests then start a presentation, step time with Run and look at the objects by
// path. The gift pointer belongs to the scene loaded last, so Load must be called again after a
// Teardown.
class GiftBoxTest : public ::testing::Test {
protected:
    void SetUp() override { FreshProcessState(); }

    void Load(const std::string& extra = "") {
        std::string error;
        ASSERT_TRUE(scene.LoadJson(std::string(R"({"format": 1, "templates": )") + kTemplates +
                                       R"(, "objects": [)" + kGift + extra + "]}",
                                   "gift.json", &error))
            << error;
        scene.MakeCurrent();
        gift = GiftScript::init.Get();
        ASSERT_TRUE(gift);
    }
    void Run(float seconds) {
        // Adding 0.5 rounds to the nearest frame. 1.9 s is 114 frames, and a quotient just below
        // 114 would otherwise be cut to 113.
        for (int n = int(seconds / kFrame + 0.5f); n > 0; --n) scene.Frame(kFrame);
    }
    pf::SceneObject* Find(const char* path) { return scene.Find(path); }
    // The newest prize is the stand's last child, since a replaced one can still be there until a
    // frame has run. An empty stand gives null, which the tests read as not revealed yet.
    pf::SceneObject* Prize() {
        pf::SceneObject* stand = Find("Gift/Holder/Stand");
        return stand->ChildCount() ? stand->Child(stand->ChildCount() - 1) : nullptr;
    }

    pf::Scene scene;
    GiftScript* gift = nullptr;
};

TEST_F(GiftBoxTest, OpensTheBoxThenRevealsThePrizeWithLightConfettiAndButtons) {
    Load();
    EXPECT_FALSE(Find("Gift/Holder")->ActiveSelf());  // AutoClose
    // The message goes by name to the Gift object, where ShowGiftSystem sits beside GiftScript.
    // The checks up to the title need no frame: the holder, the trigger and the text are all set
    // within this call.
    Find("Gift")->SendMessage("ShowPrize");
    EXPECT_TRUE(Find("Gift/Holder")->ActiveSelf());
    EXPECT_TRUE(Find("Gift/Holder/Box")->ActiveSelf());
    EXPECT_TRUE(Find("Gift/Holder/Box")->GetComponent<pf::Animator>()->IsTriggerSet("Play"));
    EXPECT_EQ(Find("Canvas/Title")->GetComponent<pf::TextLabel>()->text, "NEW TOWER");
    // 1.9 s and then 2.1 s bracket the reveal. Before it there is neither prize nor canvas; after
    // it the prize, light, confetti and canvas are all there.
    Run(1.9f);
    EXPECT_FALSE(Prize());
    EXPECT_FALSE(Find("Canvas")->ActiveSelf());
    Run(0.2f);
    ASSERT_TRUE(Prize());
    EXPECT_TRUE(Find("Gift/Holder/Light")->ActiveSelf());
    EXPECT_TRUE(Find("Gift/Holder/Confetti")->GetComponent<pf::ParticleEffect>()->IsPlaying());
    EXPECT_TRUE(Find("Canvas")->ActiveSelf());
    EXPECT_TRUE(Find("Gift/Holder/Box")->ActiveSelf());
    // The box outlasts the reveal a little: it is still active at 2.1 s and gone at 2.4 s.
    Run(0.3f);
    EXPECT_FALSE(Find("Gift/Holder/Box")->ActiveSelf());
}

// The prize's renderer sits 1.5 above its pivot and 0.5 aside: the copy goes down by 1.5, at
// the stand's x and z; a prize without a renderer stays on the stand's origin. The scale is
// the caller's unless UseFixScale asks for ScaleAdjustment.
TEST_F(GiftBoxTest, PrizeIsCentredOnTheStandFrozenAndScaled) {
    struct Case {
        const char* prize;
        bool fixScale;
        float scale;
        Vector3 local;
        const char* log;
    } cases[] = {
        {"Tower", false, 2, {0, -1.5f, 0}, "dist si (-0.50, -1.50, 0.00)"},
        {"Tower", true, 3, {0, -1.5f, 0}, "dist si (-0.50, -1.50, 0.00)"},
        {"Plain", false, 2, {0, 0, 0}, nullptr},
    };
    Load();
    // Differs from the 2 passed to ShowGift, so the resulting scale tells which of the two was
    // used.
    gift->ScaleAdjustment = 3;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.prize) + (c.fixScale ? " fixed" : ""));
        pf::ClearLog();
        gift->UseFixScale = c.fixScale;
        gift->ShowGift(scene.FindTemplate(c.prize), "Nobody", "", 2);
        Run(2.1f);
        pf::SceneObject* prize = Prize();
        ASSERT_TRUE(prize);
        // Only the height is corrected. The logged distance is (-0.5, -1.5, 0), yet the prize
        // stands at (0, -1.5, 0). The drop is 1.5 at scale 2 and at scale 3 alike, so it does not
        // grow with the scale.
        EXPECT_TRUE(pf::ApproxEqual(prize->LocalPosition(), c.local, 1e-4f));
        EXPECT_TRUE(pf::ApproxEqual(prize->LocalScale(), Vector3::One() * c.scale, 1e-4f));
        // The log is emptied at the start of each case, so Tower must write exactly one line and
        // Plain none.
        EXPECT_EQ(pf::CapturedLog().size(), c.log ? 1u : 0u);
        if (c.log) {
            EXPECT_TRUE(pf::LogContains(c.log)) << pf::CapturedLog()[0].text;
        }
        // Plain has no body and skips this. Tower's must be held still, or physics would move the
        // prize off the stand.
        if (auto* body = prize->GetComponent<pf::RigidBody>()) {
            EXPECT_TRUE(body->isKinematic);
            EXPECT_FALSE(body->useGravity);
        }
    }
    // The replaced prize leaves the stand by the end of a frame, so one more is run before
    // counting. Three were shown and one remains.
    scene.Frame(kFrame);
    EXPECT_EQ(Find("Gift/Holder/Stand")->ChildCount(), 1);  // each prize replaced the last
}

TEST_F(GiftBoxTest, TheAnswerGoesByNameAndClosesThePresentation) {
    struct Case {
        bool collected;
        const char* log;
        bool opened;  // OnOpened ran
    } cases[] = {{true, "The Prize been  Opened =True", true},
                 {false, "The Prize been  Opened =False", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.collected);
        // The first case leaves Opened active, which would spoil the check that a refusal does not
        // run OnOpened. A new scene is therefore loaded for each answer.
        FreshProcessState();
        scene.Teardown();
        Load();
        Find("Gift")->SendMessage("ShowPrize");
        Run(2.5f);
        Find("Gift")->SendMessage("Collect", c.collected);
        EXPECT_TRUE(pf::LogContains(c.log));
        EXPECT_EQ(Find("Opened")->ActiveSelf(), c.opened);
        // The canvas and the light go at once, but the holder stays for its closing: still active
        // after 0.4 s, off after 0.6 s.
        EXPECT_FALSE(Find("Canvas")->ActiveSelf());
        EXPECT_FALSE(Find("Gift/Holder/Light")->ActiveSelf());
        Run(0.4f);
        EXPECT_TRUE(Find("Gift/Holder")->ActiveSelf());
        Run(0.2f);
        EXPECT_FALSE(Find("Gift/Holder")->ActiveSelf());
    }
}

// An answer during the opening stops the reveal; a new presentation during the closing is
// not hidden by it.
TEST_F(GiftBoxTest, OnlyTheLatestSequenceRuns) {
    Load();
    gift->ShowGift(scene.FindTemplate("Plain"), "ShowedPrizeOpened", "", 1);
    Run(1);
    // One second in, the box is still opening, as the reveal comes at about 2 s. Running 2 s more
    // passes that moment, so a reveal that had not been stopped would leave a prize on the stand.
    gift->Collect(false);
    Run(2);
    EXPECT_FALSE(Prize());
    EXPECT_FALSE(Find("Canvas")->ActiveSelf());
    EXPECT_FALSE(Find("Gift/Holder")->ActiveSelf());

    gift->ShowGift(scene.FindTemplate("Plain"), "ShowedPrizeOpened", "", 1);
    Run(2.5f);
    gift->Collect(true);
    Run(0.2f);
    // Starts 0.2 s into the closing, before the holder would be switched off at about 0.5 s. The
    // second that follows runs past that point, so a closing still under way would hide the new
    // presentation.
    gift->ShowGift(scene.FindTemplate("Plain"), "ShowedPrizeOpened", "", 1);
    Run(1);
    EXPECT_TRUE(Find("Gift/Holder")->ActiveSelf());
}

TEST_F(GiftBoxTest, TheGiftBoxTemplateIsPlacedUnderTheRigCamera) {
    // Load is not used here because it requires a GiftScript in the scene, and this scene has one
    // only as a template.
    std::string error;
    ASSERT_TRUE(scene.LoadJson(std::string(R"({"format": 1, "templates": [
        {"name": "GiftBox", "position": [0, 0, 3], "components": [{"type": "GiftScript"}]}],
      "objects": [
        {"name": "Rig", "components": [{"type": "CameraManager",
          "camControl": {"MainCam": "@Rig/Camera:Camera"}}],
         "children": [{"name": "Camera", "components": [{"type": "Camera"}]}]},
        {"name": "Gifts", "components": [{"type": "ShowGiftSystem",
          "prizeSystem": {"UseGift": true, "GiftBox": "$GiftBox"}}]}]})"),
                               "gift.json", &error))
        << error;
    // Loading does not make the copy; the first frame does.
    EXPECT_FALSE(GiftScript::init);
    scene.Frame(kFrame);
    pf::SceneObject* camera = scene.Find("Rig/Camera");
    ASSERT_EQ(camera->ChildCount(), 1);
    EXPECT_EQ(GiftScript::init->Owner().Parent(), camera);
    // The template's own position becomes the local position under the camera, so it sets how far
    // in front the box appears.
    EXPECT_TRUE(pf::ApproxEqual(camera->Child(0)->LocalPosition(), {0, 0, 3}));
}

TEST_F(GiftBoxTest, ShowingWithoutAGiftSaysSo) {
    // Nothing is loaded, so no GiftScript exists. The call has to return after logging, and the
    // message names both the object and the method that failed.
    pf::SceneObject* gifts = scene.CreateObject("Gifts");
    gifts->AddComponent<ShowGiftSystem>()->ShowPrize();
    EXPECT_TRUE(pf::LogContains("ShowGiftSystem on Gifts: no GiftScript for ShowPrize"));
}

}  // namespace
