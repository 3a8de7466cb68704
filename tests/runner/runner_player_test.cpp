// The runner player: the first tap, drag steering and its limits, the body trailing the
// sideways history, growth, multiplication (and its limit), removal and reuse, the finish.
#include "runner/runner_player.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "../support/fresh_state.h"
#include "camera/camera_rig.h"
#include "core/game_manager.h"
#include "core/progress.h"
#include "platform/base/input.h"
#include "platform/render/camera.h"
#include "platform/render/widgets.h"
#include "platform/scene/scene.h"
#include "reactions/reactions.h"

namespace {

// Drives the runner player with scripted pointer input in a scene built in code. Tests queue
// pointer steps, the input feed plays one per frame, and Run advances frames until the queue is
// empty. A tap has to come first wherever the runner should move. The body is built on the first
// frame, so a test sets its player fields before that and then reads the parts in Raw and the
// removed ones in Trash.
constexpr float kFrame = 1.0f / 60;

class PlayerScriptTest : public ::testing::Test {
protected:
    void SetUp() override {
        FreshProcessState();
        game = scene.CreateObject("Managers")->AddComponent<GameManager>();
        rig = scene.CreateObject("Rig")->AddComponent<CameraManager>();
        pf::SceneObject* labels = scene.CreateObject("Comments");
        comments = labels->AddComponent<CommentSystem>();
        // Three labels, because the multiplier text goes to the label at index 2.
        for (int i = 0; i < 3; ++i) {
            comments->CommentText.emplace_back(
                scene.CreateObject("Label", labels)->AddComponent<pf::TextLabel>());
        }
        pf::SceneObject* part = scene.CreateObject("Part");
        part->SetActive(false);
        runner = scene.CreateObject("Player");
        player = runner->AddComponent<PlayerScript>();
        player->bodyPart = part;
        player->MaxXPos = 2;
        // About 16.7 units per frame, more than the 4 units between the sideways limits, so parts
        // reach their places in the history without lagging behind.
        player->XBodySpeed = 1000;
        scene.SetInputFeed([this](pf::Input& in, double) {
            if (!feed.empty()) {
                // One step per frame keeps a press and its release in separate frames. The step
                // runs before it is erased, since erasing destroys the function.
                feed.front()(in);
                feed.erase(feed.begin());
            }
        });
    }

    // Frames until the queued pointer steps are used, then `extra` more.
    void Run(int extra = 0) {
        while (!feed.empty()) scene.Frame(kFrame);
        for (int i = 0; i < extra; ++i) scene.Frame(kFrame);
    }
    // Positions are fractions of the screen width, so the tests don't depend on the resolution. A
    // tap takes two frames.
    void Tap(float fraction) {
        const float x = fraction * float(pf::Screen::Width());
        feed.push_back([x](pf::Input& in) { in.PointerPress({x, 100}); });
        feed.push_back([](pf::Input& in) { in.PointerRelease(); });
    }
    // Takes steps + 2 frames: the press, the moves and the release. Move i is at from + (to -
    // from) * i / steps, so the last one lands exactly on `to`; Drag(0, 1, 10) moves to 0.1, 0.2
    // and so on up to 1.
    void Drag(float from, float to, int steps) {
        const float w = float(pf::Screen::Width());
        feed.push_back([=](pf::Input& in) { in.PointerPress({from * w, 100}); });
        for (int i = 1; i <= steps; ++i) {
            const float x = (from + (to - from) * float(i) / float(steps)) * w;
            feed.push_back([x](pf::Input& in) { in.PointerMove({x, 100}); });
        }
        feed.push_back([](pf::Input& in) { in.PointerRelease(); });
    }
    pf::SceneObject* Part(size_t i) { return player->Raw[i].Get(); }

    pf::Scene scene;
    GameManager* game = nullptr;
    CameraManager* rig = nullptr;
    CommentSystem* comments = nullptr;
    pf::SceneObject* runner = nullptr;
    PlayerScript* player = nullptr;
    std::vector<std::function<void(pf::Input&)>> feed;
};

TEST_F(PlayerScriptTest, FirstTapStartsTheRunAndTheGame) {
    Run(10);
    EXPECT_FALSE(player->Started());
    EXPECT_EQ(runner->Position().z, 0);
    EXPECT_EQ(rig->camControl.CameraTarget.Get(), runner);
    Tap(0.5f);
    Run(60);
    EXPECT_TRUE(player->Started());
    EXPECT_TRUE(game->isPlaying);
    // The two tap frames count as well as the 60 after them: 62 frames at 5 units per second give
    // about 5.17.
    EXPECT_NEAR(runner->Position().z, 5 * 62 * kFrame, 1e-3f);  // ForwardSpeed 5 from the tap
    EXPECT_NEAR(player->Distance(), runner->Position().z, 1e-4f);
}

TEST_F(PlayerScriptTest, DragMovesTheGoalBySensitivityPerScreenWidthWithinTheLimit) {
    struct Case {
        float maxX, from, to, x;
    } cases[] = {
        {2, 0, 1, 0.1f},         // the whole width with the defaults
        {2, 1, 0, -0.1f},        // back the other way
        {0.05f, 0, 1, 0.05f},    // past the edge: held at the limit
        {-0.05f, 1, 0, -0.05f},  // a limit written negative is still a distance from 0
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.from - c.to);
        // Builds a new player at x 0 for each case and points the fixture at it; the scene object
        // itself is kept. The queue is empty here because Run has drained it.
        SetUp();
        player->MaxXPos = c.maxX;
        // Allows about 1.67 units per frame, so the result shows the goal and its limit, not the
        // sideways speed.
        player->XmovementSpeed = 100;
        Tap(0.5f);
        Drag(c.from, c.to, 10);
        Run(5);
        EXPECT_NEAR(runner->Position().x, c.x, 1e-5f);
    }
}

TEST_F(PlayerScriptTest, SidewaysSpeedLimitsEachFrameOfTheDrag) {
    // The whole width is now worth 10 units, so the first of three moves already asks for 3.33 and
    // is held at 2.
    player->XmovementSensitivity = 10;
    Tap(0.5f);
    Drag(0, 1, 3);  // goal at the limit 2 after the first move
    Run();
    EXPECT_NEAR(runner->Position().x, 2 * 3 * kFrame, 1e-5f);  // 2 units/s over 3 moves
}

TEST_F(PlayerScriptTest, BodyTakesPastSidewaysPositionsAtTheSetSpacing) {
    player->InitialCount = 3;
    player->Gap = 2;
    player->HistoryTimer = 0;
    player->XmovementSensitivity = 10;
    // At 0.05 per frame the runner gets only about 1 unit across in 20 moves, short of the limit
    // 2, so its x keeps changing throughout the drag.
    player->XmovementSpeed = 3;
    Run(1);
    ASSERT_EQ(player->Raw.size(), 3u);
    Tap(0.5f);
    Drag(0, 1, 20);
    Run();
    const std::vector<float>& h = player->PosHisto;
    // With a Gap of 2 the three parts read entries 0, 2 and 4, which must exist.
    ASSERT_GT(h.size(), 5u);
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(Part(i)->Position().x, h[i * 2], 1e-4f);
        EXPECT_NEAR(Part(i)->Position().z, runner->Position().z + 1.2f * float(i), 1e-4f);
    }
    // Without this, a history of equal values would satisfy the checks above whatever the spacing.
    EXPECT_NE(Part(0)->Position().x, Part(2)->Position().x);
}

TEST_F(PlayerScriptTest, HistoryKeepsItsLongestLength) {
    player->MaxPositionHistory = 5;
    player->HistoryTimer = 0;
    Tap(0.5f);
    Run(20);
    EXPECT_EQ(player->PosHisto.size(), 6u);  // one over, then trimmed before each sample
}

TEST_F(PlayerScriptTest, GrowingDrawsTheCameraBackAndReusesRemovedParts) {
    player->InitialCount = 5;
    Run(1);
    EXPECT_FLOAT_EQ(rig->camControl.CameraDistance, -0.5f);
    // The sixth part moves the camera distance by a further 0.3.
    player->Grow(false);
    EXPECT_FLOAT_EQ(rig->camControl.CameraDistance, -0.8f);
    pf::SceneObject* hidden = Part(1);
    // Both pointers are taken before any removal, because removing index 1 shifts the later parts
    // down by one.
    pf::SceneObject* kept = Part(2);
    player->RemoveBody(1, 0.2f, true);
    player->RemoveBody(kept, 0);
    // Removed with false, this part does not go to Trash, so only two of the three can be reused.
    player->RemoveBody(0, 0, false);
    // Raw shrinks at once, 6 - 3 = 3, even for the part that stays visible until its delay ends.
    // The camera does not come back in.
    EXPECT_EQ(player->Raw.size(), 3u);
    EXPECT_FLOAT_EQ(rig->camControl.CameraDistance, -0.8f);
    Run(1);
    EXPECT_TRUE(hidden->ActiveSelf());  // until its delay has passed
    // A delay of 0.2 s is 12 frames; with the one above, 13 have passed.
    Run(12);
    EXPECT_FALSE(hidden->ActiveSelf());
    ASSERT_EQ(player->Trash.size(), 2u);
    const size_t objects = scene.ObjectCount();
    // Both parts come out of Trash, so no object is created. The next growth after these finds it
    // empty and has to add one.
    player->Grow(false);
    player->Grow(false);
    EXPECT_EQ(scene.ObjectCount(), objects);
    EXPECT_TRUE(player->Trash.empty());
    EXPECT_EQ(player->Raw.back().Get(), hidden);
    player->Grow(false);
    EXPECT_EQ(scene.ObjectCount(), objects + 1);
}

TEST_F(PlayerScriptTest, MultiplyingGrowsTheColumnCountTimesOverATenthOfASecondEach) {
    player->InitialCount = 4;
    Run(1);
    // Multiplying by 1 adds no part and shows no text.
    player->MultipleBy(1);
    Run(1);
    EXPECT_EQ(player->Raw.size(), 4u);
    EXPECT_EQ(comments->CommentText[2]->text, "");
    player->MultipleBy(3);
    EXPECT_EQ(comments->CommentText[2]->text, "X3");
    EXPECT_EQ(player->Raw.size(), 5u);  // the first part at once
    // About 7 frames, past the first tenth of a second but short of the second, so exactly one
    // more part is due.
    Run(int(0.1f / kFrame) + 1);
    EXPECT_EQ(player->Raw.size(), 6u);
    // The target is 4 * 3 = 12. The six parts still missing need 0.6 s, or 36 frames, and 60 leave
    // room to show that growth stops there.
    Run(60);
    EXPECT_EQ(player->Raw.size(), 12u);
}

TEST_F(PlayerScriptTest, MultiplyingStopsAtTheLongestBody) {
    player->InitialCount = 4;
    player->MaxBodyCount = 6;
    Run(1);
    player->MultipleBy(3);
    // Two seconds, longer than all eight parts of an unlimited X3 would take.
    Run(120);
    EXPECT_EQ(player->Raw.size(), 6u);
    EXPECT_TRUE(pf::LogContains(
        "PlayerScript on Player: X3 of 4 parts would pass MaxBodyCount 6, so the body grows up "
        "to it"));
    // Six parts times the largest int is beyond the range of int, and the body is already full, so
    // the size has to stay at 6.
    player->MultipleBy(std::numeric_limits<int>::max());  // returns at once, grows nothing
    EXPECT_EQ(player->Raw.size(), 6u);
}

TEST_F(PlayerScriptTest, FinishPaysTenPerPartOnceAndWinsAfterADelay) {
    player->InitialCount = 3;
    Tap(0.5f);
    Run(1);
    player->FinishScenario();
    // Neither growing nor finishing again after the finish may change the pay of 3 * 10 = 30.
    player->Grow(false);
    player->FinishScenario();
    EXPECT_EQ(Progress::LevelMoney, 30);
    EXPECT_EQ(player->PaidMoney(), 30);
    // About 0.7 s after the finish the game is not yet won; ten frames later, at about 0.87 s, it
    // is.
    Run(int(0.7f / kFrame));
    EXPECT_FALSE(game->isWin);
    Run(10);
    EXPECT_TRUE(game->isWin);
}

TEST_F(PlayerScriptTest, AfterTheFinishItRunsOutToTheFinalPosition) {
    player->FinalZPos = 3;
    Tap(0.5f);
    Run(1);
    player->FinishScenario();
    Run(60);
    EXPECT_GE(runner->Position().z, 3);
    // The stop may overshoot by less than one frame's travel at 20 units per second, about 0.33.
    EXPECT_LT(runner->Position().z, 3 + 20 * kFrame);
    const float stopped = runner->Position().z;
    Run(10);
    EXPECT_EQ(runner->Position().z, stopped);
}

}  // namespace
