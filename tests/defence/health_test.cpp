// The health bar: which callback lists a change invokes and what they see, death only when
// the bar's animation reaches the value, overlapping animations that each move the slider,
// a new maximum that keeps the health, a bar switched off, the visuals hiding, and the
// summary's line of the player's body.
#include "defence/health.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "defence_scene.h"

namespace {

class HealthTest : public DefenceScene {
protected:
    // A bar at full health `max`, its first frame run and its first animation ended; Dead
    // counts into `deaths`. A hide delay above 0 switches AutoHide on.
    HealthScript* Bar(int max, float hideDelay = 0) {
        pf::SceneObject* o = Make("Bar");
        HealthScript* bar = AddHealthBar(o);
        bar->InitHealth = max;
        bar->AutoHide = hideDelay > 0;
        if (hideDelay > 0) bar->ShowDelay = hideDelay;
        bar->Dead.Add([this] { ++deaths; });
        Activate(o);
        Seconds(1.5f);  // the first frame's animation has ended
        return bar;
    }
    float SliderValue(const HealthScript* bar) const { return bar->HealthBar->value; }

    int deaths = 0;
};

TEST_F(HealthTest, ChangesInvokeTheirListsBeforeTheClamp) {
    struct Case {
        int change;
        std::vector<std::string> calls;  // list name and the health it saw
        float after;
    };
    const Case cases[] = {
        {-15, {"changed -5", "decreased -5"}, 0},
        {0, {"changed 10", "added 10"}, 10},
        {4, {"changed 14", "added 14"}, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.change);
        HealthScript* bar = Bar(10);
        std::vector<std::string> calls;
        auto record = [&](const char* name) {
            return [&calls, bar, name] {
                calls.push_back(std::string(name) + " " + std::to_string(int(bar->Health)));
            };
        };
        bar->HealthChanged.Add(record("changed"));
        bar->HealthAdded.Add(record("added"));
        bar->HealthDicreased.Add(record("decreased"));
        bar->AddHealth(c.change);
        EXPECT_EQ(calls, c.calls);
        EXPECT_EQ(bar->Health, c.after);
    }
}

TEST_F(HealthTest, DeathWaitsForTheBarToReachZero) {
    HealthScript* bar = Bar(10);
    bar->AddHealth(-15);
    // 0.2 s of delay, then a full bar per second: ten units take one second.
    Seconds(0.5f);
    EXPECT_NEAR(SliderValue(bar), 7, 0.5f);
    Seconds(0.65f);
    EXPECT_EQ(deaths, 0);
    EXPECT_GT(SliderValue(bar), 0);
    Seconds(0.1f);
    EXPECT_EQ(deaths, 1);
    EXPECT_EQ(SliderValue(bar), 0);
}

TEST_F(HealthTest, OverlappingAnimationsEachMoveTheBarAndEachReportDeath) {
    HealthScript* bar = Bar(10);
    bar->AddHealth(-5);
    Seconds(0.1f);
    bar->AddHealth(-5);
    // Alone from 0.2 s, both from 0.3 s: the bar is empty at about 0.75 s, not 1.2 s.
    Seconds(0.6f);
    EXPECT_EQ(deaths, 0);
    Seconds(0.1f);
    EXPECT_EQ(SliderValue(bar), 0);
    EXPECT_EQ(deaths, 2);
}

TEST_F(HealthTest, AnOwnerThatSwitchesTheBarOffOnDeathHearsItOnce) {
    HealthScript* bar = Bar(10);
    bar->Dead.Add([bar] { bar->Owner().SetActive(false); });
    bar->AddHealth(-6);
    Seconds(0.1f);
    bar->AddHealth(-6);
    Seconds(1.5f);
    EXPECT_EQ(deaths, 1);
}

TEST_F(HealthTest, ABarSwitchedOffChangesItsNumbersOnly) {
    HealthScript* bar = Bar(10);
    bar->Owner().SetActive(false);
    bar->AddHealth(-10);
    Seconds(2);
    EXPECT_EQ(bar->Health, 0);
    EXPECT_EQ(SliderValue(bar), 10);
    EXPECT_EQ(deaths, 0);
    EXPECT_EQ(scene.Routines().RunningCount(), 0u);
}

TEST_F(HealthTest, ANewMaximumStartsFullAndSlidesToTheHealthItKeeps) {
    HealthScript* bar = Bar(10);
    bar->AddHealth(-2);
    Seconds(1);
    bar->SetHealth(20, true);
    EXPECT_EQ(bar->MaxHealth, 20);
    EXPECT_EQ(SliderValue(bar), 20);
    EXPECT_EQ(bar->HealthBar->maxValue, 20);
    Seconds(0.2f + 12.0f / 20 + 0.05f);
    EXPECT_EQ(SliderValue(bar), 8);
    EXPECT_EQ(bar->Health, 8);
}

// A maximum below the health lowers the health to it, so the slider (which cannot pass its
// maximum) reaches the value and the animation ends.
TEST_F(HealthTest, AMaximumBelowTheHealthLowersIt) {
    HealthScript* bar = Bar(10);
    bar->SetHealth(4, true);
    EXPECT_EQ(bar->Health, 4);
    Seconds(0.5f);
    EXPECT_EQ(SliderValue(bar), 4);
    EXPECT_EQ(scene.Routines().RunningCount(), 0u);
}

TEST_F(HealthTest, VisualsHideShowDelayAfterTheLastAnimationStarted) {
    HealthScript* bar = Bar(10, /*hideDelay=*/1);
    pf::SceneObject* visuals = bar->VisualHolder.Get();
    ASSERT_NE(visuals, nullptr);
    EXPECT_FALSE(visuals->ActiveSelf());
    bar->AddHealth(-1);
    EXPECT_TRUE(visuals->ActiveSelf());
    Seconds(0.5f);
    bar->AddHealth(-9);  // this animation runs 1.1 s, past the delay
    Seconds(0.95f);
    EXPECT_TRUE(visuals->ActiveSelf());
    Seconds(0.1f);
    EXPECT_FALSE(visuals->ActiveSelf());
    EXPECT_GT(SliderValue(bar), 0);
}

// Only the bar tagged "PlayerHealth" has a line; the game hides the body while no game runs.
TEST_F(HealthTest, TheSummaryTellsThePlayersHealthOnly) {
    HealthScript* enemy = Bar(10);
    EXPECT_EQ(SummaryLines("player health"), "");
    HealthScript* body = Bar(20);
    body->Owner().SetTag("PlayerHealth");
    body->AddHealth(-3);
    enemy->AddHealth(-1);
    EXPECT_EQ(SummaryLines("player health"), "player health     17 of 20\n");
    body->Health = 12.5f;  // as a scene file may set it
    body->Owner().SetActive(false);
    EXPECT_EQ(SummaryLines("player health"), "player health     12.50 of 20 (inactive)\n");
}

}  // namespace
