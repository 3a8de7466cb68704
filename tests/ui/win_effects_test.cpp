// The end-of-level pieces in a small scene: each button's action before its own list, the
// restart that reloads the scene and keeps the progress store's class-wide values, the
// confetti on every win, and the text box sized by characters.
#include "ui/win_effects.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../support/fresh_state.h"
#include "core/game_manager.h"
#include "core/progress.h"
#include "platform/base/log.h"
#include "platform/scene/scene.h"

namespace {

constexpr float kFrame = 1.0f / 60;

class WinEffectsTest : public ::testing::Test {
protected:
    void SetUp() override {
        FreshProcessState();
        std::string error;
        ASSERT_TRUE(scene.LoadFile(FIXTURES_DIR "/end_of_level.json", &error)) << error;
        scene.Frame(kFrame);
    }

    pf::Button* ButtonOf(const std::string& name) {
        return scene.Find("Screen/" + name)->GetComponent<pf::Button>();
    }
    IndependentButton* Independent(const std::string& name) {
        return scene.Find("Screen/" + name)->GetComponent<IndependentButton>();
    }
    // Adding 0.5 before the cut to int rounds to the nearest whole frame, so a quotient a hair
    // under 120 for two seconds still gives 120 frames.
    void Run(float seconds) {
        for (int n = int(seconds / kFrame + 0.5f); n > 0; --n) scene.Frame(kFrame);
    }

    pf::Scene scene;
    std::vector<std::string> calls;
};

TEST_F(WinEffectsTest, EachButtonRunsItsActionThenItsOwnList) {
    struct Case {
        const char* button;
        std::vector<std::string> calls;
        int money, levelMoney;
    };
    // The next level goes through the main menu, which drops the uncollected level money.
    const Case cases[] = {
        {"Collect", {"collected", "own list"}, 40, 0},
        {"Next", {"next level", "own list"}, 0, 0},
        {"Nothing", {"own list"}, 0, 40},
    };
    // These two subscriptions last through all the cases, so the "Nothing" case also shows that a
    // button without an action sets off neither of them. The own list is filled inside the loop,
    // since each case clicks a different button.
    Progress::init->collectEvent.Add([this] { calls.push_back("collected"); });
    GameManager::onNextLevel.Subscribe(this, [this] { calls.push_back("next level"); });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        calls.clear();
        // Both values are class-wide and carry over from the case before, so each case sets them
        // again.
        Progress::Money = 0;
        Progress::LevelMoney = 40;
        Independent(c.button)->OnClickAction.Add([this] { calls.push_back("own list"); });
        ButtonOf(c.button)->Click();
        EXPECT_EQ(calls, c.calls);
        EXPECT_EQ(Progress::Money, c.money);
        EXPECT_EQ(Progress::LevelMoney, c.levelMoney);
    }
}

TEST_F(WinEffectsTest, RestartReloadsTheSceneAndKeepsTheProgressValues) {
    Progress::AddMoney(25);
    Progress::AddScore(7);
    scene.CreateObject("MadeInPlay");
    Independent("Restart")->OnClickAction.Add([this] { calls.push_back("own list"); });
    ButtonOf("Restart")->Click();
    EXPECT_EQ(calls, std::vector<std::string>{"own list"});
    EXPECT_NE(scene.Find("MadeInPlay"), nullptr);  // the reload waits for the frame's end
    scene.Frame(kFrame);
    EXPECT_EQ(scene.Find("MadeInPlay"), nullptr);
    // Finding the button again shows that the reload brought the scene's own objects back and did
    // not just empty the scene.
    ASSERT_NE(scene.Find("Screen/Restart"), nullptr);
    EXPECT_EQ(Progress::Money, 25);
    EXPECT_EQ(Progress::Score, 7);
}

TEST_F(WinEffectsTest, EveryWinRestartsTheConfetti) {
    pf::SceneObject* confetti = scene.Find("Confetti");
    auto* effect = confetti->GetComponent<pf::ParticleEffect>();
    EXPECT_FALSE(confetti->ActiveSelf());
    // The second round shows that an effect which has already played to its end starts again on a
    // later win.
    for (int win = 0; win < 2; ++win) {
        SCOPED_TRACE(win);
        GameManager::inst->Win();
        EXPECT_TRUE(confetti->ActiveSelf());
        EXPECT_TRUE(effect->IsPlaying());
        Run(2);
        EXPECT_FALSE(effect->IsPlaying());
        GameManager::inst->MainMenu();
    }
    GameManager::inst->Lose();
    EXPECT_TRUE(pf::LogContains("Lose"));
}

// Five characters in seven bytes, 20 units each.
TEST_F(WinEffectsTest, ATextBoxWidensToItsCharactersOnce) {
    auto* label = scene.Find("Screen/Title")->GetComponent<pf::TextLabel>();
    Run(0.05f);
    // SetUp's frame and three more make about 0.07 seconds, and the box is still 20 wide. Six
    // frames later, at about 0.17 seconds, it has widened to 5 characters x 20 = 100. Counting
    // bytes would give 140.
    EXPECT_EQ(label->size, (pf::Vector2{20, 40}));
    Run(0.1f);
    EXPECT_EQ(label->size, (pf::Vector2{100, 40}));
    label->SetText("Hi");
    Run(0.2f);
    // Two characters would measure 40, so staying at 100 shows that the width is worked out once
    // and later texts leave it alone.
    EXPECT_EQ(label->size.x, 100);
}

}  // namespace
