// The running level's panels on the shipped scene: the hint goes with the first tap, the won
// run shows its money, and the next run collects it and starts the level afresh.
#include "runner/run_panels.h"

#include <gtest/gtest.h>

#include <string>

#include "../support/fresh_state.h"
#include "core/progress.h"
#include "platform/base/input.h"
#include "platform/render/widgets.h"
#include "platform/scene/scene.h"
#include "runner/runner_player.h"

namespace {

constexpr float kFrame = 1.0f / 60;

TEST(RunPanels, WonRunShowsItsMoneyAndTheNextRunCollectsIt) {
    FreshProcessState();
    pf::Inputs().Reset();
    pf::Scene scene;
    std::string error;
    ASSERT_TRUE(scene.LoadFile(SOURCE_DIR "/scenes/runner.json", &error)) << error;
    int frame = 0;
    scene.SetInputFeed([&frame](pf::Input& in, double) {
        if (++frame == 3) in.PointerPress({360, 400});
        if (frame == 4) in.PointerRelease();
    });
    for (int i = 0; i < 10; ++i) scene.Frame(kFrame);
    EXPECT_FALSE(scene.Find("HUD/Hint")->ActiveSelf());
    PlayerScript::init->FinishScenario();
    for (int i = 0; i < 90; ++i) scene.Frame(kFrame);
    pf::SceneObject* panel = scene.Find("WinCanvas");
    ASSERT_TRUE(panel->ActiveSelf());
    EXPECT_EQ(scene.Find("WinCanvas/Money")->GetComponent<pf::TextLabel>()->text, "+30");

    scene.Find("Managers")->GetComponent<RunPanels>()->NextRun();
    scene.Frame(kFrame);
    EXPECT_EQ(Progress::Money, 30);
    EXPECT_EQ(Progress::LevelMoney, 0);
    EXPECT_FALSE(scene.Find("WinCanvas")->ActiveSelf());
    EXPECT_TRUE(scene.Find("HUD/Hint")->ActiveSelf());
    EXPECT_FALSE(PlayerScript::init->Started());
    EXPECT_EQ(PlayerScript::init->Owner().Position().z, 0);
}

}  // namespace
