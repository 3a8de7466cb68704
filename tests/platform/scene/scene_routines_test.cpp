// Timed routines tied to scene objects and asynchronous routines that are not: when they
// start, how scaled and real time drive them, what stops them, and that every stopped or
// torn-down frame is destroyed (locals record their destructors).
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/base/log.h"
#include "platform/scene/scene.h"

namespace {

using Calls = std::vector<std::string>;

// A routine local that records its destruction.
struct Tracker {
    // The list must still exist when the frame holding this local is destroyed, since the
    // destructor writes through the pointer.
    Calls* calls;
    std::string name;
    ~Tracker() { calls->push_back("~" + name); }
};

class Runner : public pf::Component {
public:
    // Counts before it waits, so the first tick comes at the start and each later resume adds one.
    // The loop has no exit, so "~ticker" can only mean that the suspended frame was destroyed from
    // outside.
    pf::Routine Ticker(Calls* calls, int* ticks) {
        Tracker t{calls, "ticker"};
        for (;;) {
            ++*ticks;
            co_await pf::NextFrame{};
        }
    }
    pf::Routine Wait(bool real, float seconds, bool* done) {
        if (real) {
            co_await pf::WaitRealSeconds{seconds};
        } else {
            co_await pf::WaitSeconds{seconds};
        }
        *done = true;
    }
    // Holds a local across the await on Inner, so a stop during the inner wait has two suspended
    // frames to unwind. The ".after" entries would show that a body had resumed past its wait.
    pf::Routine Outer(Calls* calls) {
        Tracker t{calls, "outer"};
        calls->push_back("outer.begin");
        pf::Routine inner = Inner(calls);
        co_await std::move(inner);
        calls->push_back("outer.after");
    }
    pf::Routine Inner(Calls* calls) {
        Tracker t{calls, "inner"};
        calls->push_back("inner.begin");
        // Far longer than the four frames the stop test runs, so Inner is still suspended here
        // when the stop arrives.
        co_await pf::WaitSeconds{10};
        calls->push_back("inner.after");
    }
};

// An asynchronous routine outlives its starter's activity, so it holds a Ref, never `this`,
// and checks it after every wait.
pf::Async Pulse(pf::Ref<pf::SceneObject> starter, Calls* calls, std::string name, int* ticks) {
    Tracker t{calls, name};
    for (;;) {
        // Waits before counting, unlike Ticker, so the count is still 0 after the call and reaches
        // 2 after two frames.
        co_await pf::Yield{};
        if (!starter) co_return;
        ++*ticks;
    }
}

constexpr float kFrame = 1.0f / 60;

class RoutineOnObjectTest : public ::testing::Test {
protected:
    void SetUp() override {
        pf::SetLogEcho(false);
        // Empties the log so that a LogContains check can't match a line left by an earlier test.
        pf::ClearLog();
        parent = scene.CreateObject("Parent");
        object = scene.CreateObject("Turret", parent);
        runner = object->AddComponent<Runner>();
    }

    pf::Scene scene;
    pf::SceneObject* parent = nullptr;
    pf::SceneObject* object = nullptr;
    Runner* runner = nullptr;
    Calls calls;
};

TEST_F(RoutineOnObjectTest, DeactivationStopsForGoodAndDisablingDoesNot) {
    int ticks = 0;
    pf::RoutineHandle h = runner->StartRoutine(runner->Ticker(&calls, &ticks));
    EXPECT_EQ(ticks, 1);  // the first step ran inside StartRoutine
    scene.Frame(kFrame);
    EXPECT_EQ(ticks, 2);

    // Disabling the component leaves its routine running: the next frame still takes ticks from 2
    // to 3.
    runner->SetEnabled(false);
    scene.Frame(kFrame);
    EXPECT_EQ(ticks, 3);
    EXPECT_TRUE(h.IsRunning());
    runner->SetEnabled(true);

    parent->SetActive(false);  // the object goes inactive through its parent
    EXPECT_FALSE(h.IsRunning());
    // Checked before the next frame, so the routine's frame must be destroyed within SetActive
    // itself.
    EXPECT_EQ(calls, Calls{"~ticker"});
    scene.Frame(kFrame);
    // Reactivation must not revive the routine: ticks stays at 3 over two more frames.
    parent->SetActive(true);
    scene.Frame(kFrame);
    scene.Frame(kFrame);
    EXPECT_EQ(ticks, 3);
    EXPECT_EQ(scene.Routines().RunningCount(), 0u);
}

TEST_F(RoutineOnObjectTest, StartOnAnInactiveObjectIsRefusedWithALogLine) {
    int ticks = 0;
    object->SetActive(false);
    pf::RoutineHandle h = runner->StartRoutine(runner->Ticker(&calls, &ticks));
    EXPECT_FALSE(h.IsRunning());
    EXPECT_TRUE(pf::LogContains("Routine not started: Turret is inactive"));
    object->SetActive(true);
    scene.Frame(kFrame);
    EXPECT_EQ(ticks, 0);
    // No "~ticker" either: the body never reached its Tracker, so discarding the frame records
    // nothing.
    EXPECT_EQ(calls, Calls{});  // the body never ran
    EXPECT_EQ(scene.Routines().RunningCount(), 0u);
}

struct WaitCase {
    bool real;
    float timeScale;
    // Scaled waits take 0.5 * 60 / timeScale frames: 30 at scale 1, 60 at 0.5 and 15 at 2. Real
    // waits take 30 at either scale.
    int frames;  // of 1/60 s until a 0.5 s wait ends
};

TEST_F(RoutineOnObjectTest, WaitsCountScaledOrRealTime) {
    const WaitCase cases[] = {
        {false, 1, 30}, {false, 0.5f, 60}, {false, 2, 15}, {true, 0.5f, 30}, {true, 2, 30},
    };
    for (const WaitCase& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.real ? "real" : "scaled") << " at " << c.timeScale);
        scene.Clock().timeScale = c.timeScale;
        bool done = false;
        runner->StartRoutine(runner->Wait(c.real, 0.5f, &done));
        int frames = 0;
        // The cap makes a wait that never ends fail the frame count instead of hanging the test.
        while (!done && frames < 1000) {
            scene.Frame(kFrame);
            ++frames;
        }
        EXPECT_EQ(frames, c.frames);
    }
}

struct StopCase {
    const char* how;
    // A plain function pointer is enough because the lambdas capture nothing; each gets all three
    // arguments and uses the one it needs.
    void (*stop)(pf::SceneObject& object, Runner& runner, const pf::RoutineHandle& h);
};

TEST_F(RoutineOnObjectTest, StoppedInsideANestedRoutineDestroysBothFrames) {
    const StopCase cases[] = {
        {"handle",
         [](pf::SceneObject&, Runner& r, const pf::RoutineHandle& h) { r.StopRoutine(h); }},
        {"all of the component",
         [](pf::SceneObject&, Runner& r, const pf::RoutineHandle&) { r.StopAllRoutines(); }},
        {"deactivation",
         [](pf::SceneObject& o, Runner&, const pf::RoutineHandle&) { o.SetActive(false); }},
        {"destruction at the end of the frame",
         [](pf::SceneObject& o, Runner&, const pf::RoutineHandle&) { o.Destroy(); }},
    };
    for (const StopCase& c : cases) {
        SCOPED_TRACE(c.how);
        // Each case needs its own scene, as some of them leave the object inactive or destroyed.
        pf::Scene s;
        Calls log;
        pf::SceneObject* o = s.CreateObject("Turret");
        auto* r = o->AddComponent<Runner>();
        pf::RoutineHandle h = r->StartRoutine(r->Outer(&log));
        s.Frame(kFrame);
        EXPECT_EQ(log, (Calls{"outer.begin", "inner.begin"}));

        c.stop(*o, *r, h);
        // Destroy takes effect only at the end of a frame, so the log is checked after frames have
        // run. The extra ones would also expose a routine that resumed after its stop.
        for (int i = 0; i < 3; ++i) s.Frame(kFrame);
        // The inner frame goes first, then the outer that was awaiting it, and neither body runs
        // on.
        EXPECT_EQ(log, (Calls{"outer.begin", "inner.begin", "~inner", "~outer"}));
        EXPECT_FALSE(h.IsRunning());
        EXPECT_EQ(s.Routines().RunningCount(), 0u);
    }
}

TEST(AsyncRoutine, OutlivesItsStartersActivityAndEndsWithTheScene) {
    pf::SetLogEcho(false);
    // Held by pointer so that the test can tear the scene down while calls and the counters still
    // exist for the routines to write to.
    auto scene = std::make_unique<pf::Scene>();
    pf::SceneObject* a = scene->CreateObject("A");
    pf::SceneObject* b = scene->CreateObject("B");
    Calls calls;
    int ticksA = 0, ticksB = 0;
    Pulse(a, &calls, "a", &ticksA);
    Pulse(b, &calls, "b", &ticksB);
    scene->Frame(kFrame);
    scene->Frame(kFrame);
    EXPECT_EQ(ticksA, 2);

    a->SetActive(false);
    b->SetActive(false);
    scene->Frame(kFrame);
    EXPECT_EQ(ticksA, 3);
    EXPECT_EQ(ticksB, 3);

    // A's async resumes before the end-of-frame destruction, then finds its Ref empty.
    a->Destroy();
    scene->Frame(kFrame);
    EXPECT_EQ(ticksA, 4);
    // Still empty because A's routine counted its fourth tick and suspended again before its
    // starter was destroyed.
    EXPECT_EQ(calls, Calls{});
    // Now A's routine sees the empty Ref and returns before counting, which records "~a" with
    // ticksA still 4. B is only inactive, so its routine goes on to 5.
    scene->Frame(kFrame);
    EXPECT_EQ(ticksA, 4);
    EXPECT_EQ(ticksB, 5);
    EXPECT_EQ(calls, Calls{"~a"});
    EXPECT_EQ(scene->Asyncs().Count(), 1u);

    // Teardown destroys B's suspended frame without resuming it: "~b" is recorded and ticksB stays
    // at 5.
    scene.reset();
    EXPECT_EQ(calls, (Calls{"~a", "~b"}));
    EXPECT_EQ(ticksB, 5);
}

}  // namespace
