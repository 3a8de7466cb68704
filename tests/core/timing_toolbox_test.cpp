// The timing and motion toolbox: delayed activation and calls (values captured at the call,
// nothing before the next frame, nothing once the toolbox is disabled), smooth moves and
// turns that end on their goal, curve points, draws of distinct numbers, and the scene
// companion that starts them by name.
#include "core/timing_toolbox.h"
#include "../support/expect_near.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "../support/fresh_state.h"
#include "platform/render/render.h"
#include "platform/scene/scene.h"

namespace {

// Length of one simulated frame in seconds; the delays below are checked to within a few of these.
constexpr float kFrame = 1.0f / 60;

using pf::Quaternion;
using pf::Vector3;

// Fixture with a current scene that holds one toolbox and one plain box to act on. Tests start
// work through the toolbox and then advance the scene by hand, so time passes only inside Frame
// calls.
class TimingToolboxTest : public ::testing::Test {
protected:
    void SetUp() override {
        FreshProcessState();
        scene.MakeCurrent();
        toolbox = scene.CreateObject("Toolbox")->AddComponent<HCG>();
        box = scene.CreateObject("Box");
    }

    void Run(float seconds) {
        // Adding 0.5 rounds to the nearest frame, so a quotient just below a whole number does not
        // lose one: 0.45 s becomes 27 frames.
        for (int n = int(seconds / kFrame + 0.5f); n > 0; --n) scene.Frame(kFrame);
    }

    // Counts the running routines of the whole scene, so 0 shows that the work ended by itself and
    // not merely that its goal was reached.
    size_t Routines() { return scene.Routines().RunningCount(); }

    pf::Scene scene;
    HCG* toolbox;
    pf::SceneObject* box;
};

TEST_F(TimingToolboxTest, RegistersItselfAndActivatesOnTheNextFrameAtTheEarliest) {
    EXPECT_EQ(HCG::hCG.Get(), toolbox);
    box->SetActive(false);
    toolbox->ActiveAfterTime(box, 0);
    // Even with a delay of 0 the call itself must not activate the box; that waits for the next
    // frame.
    EXPECT_FALSE(box->ActiveSelf());
    scene.Frame(kFrame);
    EXPECT_TRUE(box->ActiveSelf());

    toolbox->UnctiveAfterTime(box, 0.5f);
    // 27 frames stop short of the 0.5 s delay, and the 6 frames after them pass it at 0.55 s.
    Run(0.45f);
    EXPECT_TRUE(box->ActiveSelf());
    Run(0.1f);
    EXPECT_FALSE(box->ActiveSelf());
}

TEST_F(TimingToolboxTest, DelayedCallsRunWithTheValuesOfTheCall) {
    std::vector<std::string> calls;
    std::string word = "first";
    int number = 3;
    // The delays are 0.2, 0.1 and 0.3 s in order of calling, so the expected list, with Box first,
    // shows that calls run by delay and not by the order they were made.
    toolbox->CallFunctionAfterTime(std::function<void(std::string, int)>([&](std::string s, int n) {
                                       calls.push_back(s + " " + std::to_string(n));
                                   }),
                                   word, number, 0.2f);
    toolbox->CallFunctionAfterTime(std::function<void(pf::SceneObject*)>([&](pf::SceneObject* o) {
                                       calls.push_back(o ? o->Name() : "gone");
                                   }),
                                   box, 0.1f);
    toolbox->CallFunctionAfterTime(
        std::function<void(Vector3)>([&](Vector3 v) { calls.push_back(std::to_string(int(v.y))); }),
        Vector3{0, 7, 0}, 0.3f);
    toolbox->CallFunctionAfterTime(std::function<void()>(), 0.1f);  // nothing set: waits only
    // Changed while the call is still pending: the result must read "first 3", so the arguments
    // are copied when the call is made.
    word = "changed";
    number = 9;
    Run(0.05f);
    EXPECT_TRUE(calls.empty());
    Run(0.3f);
    EXPECT_EQ(calls, (std::vector<std::string>{"Box", "first 3", "7"}));
    // Includes the call with an empty function, whose routine must also finish without trying to
    // invoke it.
    EXPECT_EQ(Routines(), 0u);
}

TEST_F(TimingToolboxTest, DisablingTheToolboxStopsItsWork) {
    bool called = false;
    toolbox->CallFunctionAfterTime([&] { called = true; }, 0.1f);
    toolbox->SmoothMoveTo(box, {5, 0, 0}, 1, 0, false);
    toolbox->SetEnabled(false);
    // Longer than both the 0.1 s delay and the 1 s move, so neither can be merely late.
    Run(1.5f);
    EXPECT_FALSE(called);
    ExpectNear(box->Position(), Vector3::Zero());
}

// time 2 over a distance of 4: after the delay (the next frame), 2 units per second in
// physics steps, ending on the step that arrives; a zero time arrives in the first step.
TEST_F(TimingToolboxTest, SmoothMoveRunsAtConstantSpeedAndEndsOnItsGoal) {
    // Frames of 0.02 s make the distances exact: at 2 units per second a step covers 0.04 units.
    auto steps = [&](int n) {
        for (; n > 0; --n) scene.Frame(0.02f);
    };
    toolbox->SmoothMoveTo(box, {4, 0, 0}, 2, 0, false);
    // The first frame is used up by the delay, even at 0, so the box has not moved yet.
    steps(1);
    ExpectNear(box->Position(), Vector3::Zero());
    steps(50);
    ExpectNear(box->Position(), {2, 0, 0});
    // 99 moving steps reach 3.96, so the routine must still be running; the hundredth arrives at 4
    // and ends it.
    steps(49);
    EXPECT_EQ(Routines(), 1u);
    steps(1);
    ExpectNear(box->Position(), {4, 0, 0});
    EXPECT_EQ(Routines(), 0u);

    toolbox->SmoothMoveTo(box, {4, 0, 9}, 0, 0, false);
    // One frame for the delay and one for the step that arrives, as a zero time must not divide
    // the distance into nothing or never end.
    steps(2);
    ExpectNear(box->Position(), {4, 0, 9});
    EXPECT_EQ(Routines(), 0u);
}

// With Local the goal is a local position, and the move ends there even when the parent
// makes the world position differ.
TEST_F(TimingToolboxTest, LocalMovesAndTurnsEndInTheirOwnSpace) {
    pf::SceneObject* parent = scene.CreateObject("Parent");
    // The offset and quarter turn keep local and world values apart, so a move or turn that mixed
    // the two spaces would miss its goal.
    parent->SetPosition({10, 0, 0});
    parent->SetEulerAngles({0, 90, 0});
    box->SetParent(parent, false);
    toolbox->SmoothMoveTo(box, {0, 0, 2}, 0.5f, 0.1f, true);
    // Runs alongside the move on the same box, so neither routine may disturb the other.
    toolbox->SmoothRotTo(box, Quaternion::Euler(0, 45, 0), 0.5f, 0, true);
    Run(2);
    ExpectNear(box->LocalPosition(), {0, 0, 2});
    EXPECT_LT(pf::Angle(box->LocalRotation(), Quaternion::Euler(0, 45, 0)), 0.2f);
    EXPECT_EQ(Routines(), 0u);
}

TEST_F(TimingToolboxTest, SmoothTurnEndsAlsoOnTheNegatedGoal) {
    const Quaternion goal = Quaternion::Euler(0, 170, 0);
    // A quaternion and its negation describe the same rotation, so the box may settle on the
    // opposite sign from the goal passed in. The turn must still notice that it has arrived, or
    // its routine would run on.
    toolbox->SmoothRotTo(box, {-goal.x, -goal.y, -goal.z, -goal.w}, 3, 0, false);
    Run(10);
    EXPECT_LT(pf::Angle(box->Rotation(), goal), 0.2f);
    EXPECT_EQ(Routines(), 0u);
}

TEST_F(TimingToolboxTest, SmoothLookAtTurnsFromTheToolboxByElapsedTime) {
    box->SetPosition({0, 0, -5});
    // At time 0 no turn has been made: the toolbox's own rotation comes back.
    EXPECT_TRUE(
        pf::ApproxEqual(toolbox->SmoothLookAt(box, {5, 3, -5}, 10, true), Quaternion::Identity()));
    Run(10);
    // The offset from the box to the point is {5, 3, 0}. With true as the last argument the height
    // is dropped, which leaves the direction {1, 0, 0}; after 10 s the turn is complete.
    const Quaternion full = toolbox->SmoothLookAt(box, {5, 3, -5}, 10, true);
    EXPECT_TRUE(pf::ApproxEqual(full, Quaternion::LookRotation({1, 0, 0})));
}

TEST(TimingToolboxCurves, LineAndQuadraticPoints) {
    // The line uses only p0 and p1, so at t = 1 it ends on p1 while the quadratic curve ends on
    // p2. At t = 2 the quadratic weights are 1, -4 and 4, giving {8, -16, 32}.
    const Vector3 p0{0, 0, 0}, p1{2, 4, 0}, p2{4, 0, 8};
    struct Case {
        float t;
        Vector3 quadratic, line;
    } cases[] = {
        {0, p0, p0},
        {1, p2, p1},
        {0.5f, p0 * 0.25f + p1 * 0.5f + p2 * 0.25f, {1, 2, 0}},
        {2, {8, -16, 32}, {4, 8, 0}},  // t is not clamped
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.t);
        ExpectNear(HCG::CalculateCurve_3Points(c.t, p0, p1, p2), c.quadratic);
        ExpectNear(HCG::CalculateCurve_2Points(c.t, p0, p1), c.line);
    }
}

TEST_F(TimingToolboxTest, RandomDrawsAreDistinctAndSayWhenTheRangeIsShort) {
    // The draw yields one number more than count, and to is exclusive: count 2 gives 3 numbers,
    // and 9 over -5 to 5 uses up the whole range. A short range gives what it holds and logs,
    // while count -1 asks for none and logs nothing.
    struct Case {
        int count, from, to;
        size_t size;
        const char* log;  // or null
    } cases[] = {
        {2, 0, 10, 3, nullptr},
        {9, -5, 5, 10, nullptr},
        {5, 0, 3, 3, "GetRandomNumber: 6 distinct numbers asked from 0 up to 3, which holds 3"},
        {0, 5, 2, 0, "GetRandomNumber: 1 distinct numbers asked from 5 up to 2, which holds 0"},
        {-1, 0, 10, 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        pf::ClearLog();
        // Repeated because the numbers are random; a short range must log once per draw, hence the
        // 20 expected below.
        for (int draw = 0; draw < 20; ++draw) {
            std::vector<int> got = HCG::GetRandomNumber(c.count, c.from, c.to);
            ASSERT_EQ(got.size(), c.size);
            EXPECT_EQ(std::set<int>(got.begin(), got.end()).size(), got.size());
            for (int n : got) {
                EXPECT_GE(n, c.from);
                EXPECT_LT(n, c.to);
            }
        }
        EXPECT_EQ(pf::CapturedLog().size(), c.log ? 20u : 0u);
        if (c.log) {
            EXPECT_EQ(pf::LogCount(c.log), 20);
        }
    }
}

TEST_F(TimingToolboxTest, MaterialSwitchesBetweenTransparentAndOpaque) {
    auto* shape = box->AddComponent<pf::MeshRenderer>();
    HCG::MaterialToTransparent(shape, true);
    EXPECT_EQ(shape->material.renderType, "Transparent");
    // Run on the same material as the call before, so it has to undo the transparent setting.
    HCG::MaterialToTransparent(shape, false);
    EXPECT_EQ(shape->material.renderType, "Opaque");
}

// ---- ToolboxCall: the calls by name, as callback lists make them ----------------------

class ToolboxCallTest : public ::testing::Test {
protected:
    // The fresh state matters here because a toolbox registers itself in the static HCG::hCG, and
    // a later test relies on there being none.
    void SetUp() override { FreshProcessState(); }

    void Load(const std::string& objects) {
        std::string error;
        // A failed ASSERT leaves only this helper, not the calling test, which would go on with
        // whatever was loaded.
        ASSERT_TRUE(
            scene.LoadJson(R"({"format": 1, "objects": [)" + objects + "]}", "tc.json", &error))
            << error;
        scene.MakeCurrent();
    }
    void Run(float seconds) {
        for (int n = int(seconds / kFrame + 0.5f); n > 0; --n) scene.Frame(kFrame);
    }
    pf::SceneObject* Find(const char* path) { return scene.Find(path); }

    pf::Scene scene;
};

TEST_F(ToolboxCallTest, MessagesStartTheToolboxWithTheStoredArguments) {
    Load(R"(
      {"name": "Managers", "components": [{"type": "HCG"}]},
      {"name": "Door", "active": false},
      {"name": "Crate", "components": [{"type": "ToolboxCall", "Position": [0, 0, 3], "Time": 1,
        "Delay": 0.5, "Target": null,
        "Action": [{"target": "@Door", "call": "SetActive", "arg": true}]}]},
      {"name": "Spots", "children": [{"name": "A", "active": false}, {"name": "B", "active": false},
        {"name": "C", "active": false}],
       "components": [{"type": "ToolboxCall", "Objects": ["@Spots/A", "@Spots/B", "@Spots/C"],
        "CurvePoints": [[0, 0, 0], [2, 2, 0], [4, 0, 0]]}]})");
    pf::SceneObject* crate = Find("Crate");
    crate->SendMessage("SmoothMoveTo");
    crate->SendMessage("CallFunctionAfterTime");
    // The move and the call share the 0.5 s delay, so at 0.4 s neither may show. The next run
    // reaches 1.7 s, past the delay plus the 1 s move.
    Run(0.4f);
    ExpectNear(crate->Position(), Vector3::Zero());
    EXPECT_FALSE(Find("Door")->ActiveSelf());
    Run(1.3f);
    ExpectNear(crate->Position(), {0, 0, 3});
    EXPECT_TRUE(Find("Door")->ActiveSelf());

    pf::SceneObject* spots = Find("Spots");
    // The argument follows the same rule as GetRandomNumber, one more than asked, so 1 activates
    // two of the three spots.
    spots->SendMessage("ActivateRandom", 1);
    int shown = 0;
    for (pf::SceneObject* spot : spots->Children()) shown += spot->ActiveSelf();
    EXPECT_EQ(shown, 2);
    // Halfway, the weights 0.25, 0.5 and 0.25 on the three points give {2, 1, 0}.
    spots->SendMessage("PlaceOnCurve", 0.5f);
    ExpectNear(spots->Position(), {2, 1, 0});
}

TEST_F(ToolboxCallTest, CallsWithNothingToWorkOnSaySo) {
    // No HCG, no Objects and a single curve point: each message lacks what it needs and must log
    // that under the object's name.
    Load(R"(
      {"name": "Lonely", "components": [{"type": "ToolboxCall", "CurvePoints": [[1, 1, 1]]}]})");
    pf::SceneObject* lonely = Find("Lonely");
    lonely->SendMessage("SmoothMoveTo");
    lonely->SendMessage("ActivateRandom", 0);
    lonely->SendMessage("PlaceOnCurve", 0.5f);
    EXPECT_TRUE(pf::LogContains("ToolboxCall on Lonely: no HCG for SmoothMoveTo"));
    EXPECT_TRUE(pf::LogContains("ToolboxCall on Lonely: ActivateRandom with no Objects"));
    EXPECT_TRUE(
        pf::LogContains("ToolboxCall on Lonely: PlaceOnCurve needs 2 or 3 CurvePoints, has 1"));
}

}  // namespace
