// Timed and asynchronous routines: when each wait resumes, nesting, stopping from every
// awkward place, and that stopped or torn-down frames are destroyed (counted destructors).
#include "platform/scene/routine.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Log = std::vector<std::string>;

// Counts its destructor runs; a local of a routine shows when the frame is destroyed.
struct Tracker {
    // Borrowed, and written when the frame dies, so the counter must outlive the routine that
    // holds this.
    int* destroyed;
    ~Tracker() { ++*destroyed; }
};

// Drives a scheduler through frames in the scene's order, at 1/60 s of unscaled time.
struct Frames {
    pf::RoutineScheduler scheduler;
    int frame = 0;
    // Scaled seconds per real second. Run derives scaled time from the total frame count, so
    // changing this midway would make scaled time jump.
    double scale = 1.0;

    // The frame number goes up before any pass runs, so what a routine logs during Start is marked
    // 0 and the first resumed step is marked 1.
    void Run(int count = 1) {
        for (int i = 0; i < count; ++i) {
            ++frame;
            scheduler.ResumePhysicsStep();
            // Scaled time comes first, real time second: at scale 0.5, frame 60 passes 0.5 and
            // 1.0.
            scheduler.ResumeFrame(frame / 60.0 * scale, frame / 60.0);
            scheduler.ResumeEndOfFrame();
        }
    }
};

// The name is taken by value because a coroutine keeps its parameters in its frame. A reference
// would dangle once the caller's temporary string is gone, before the first resume.
pf::Routine Steps(Log* log, std::string name, int steps, const int* frame) {
    for (int i = 0; i < steps; ++i) {
        log->push_back(name + std::to_string(*frame));
        co_await pf::NextFrame{};
    }
    log->push_back(name + "end" + std::to_string(*frame));
}

TEST(Routine, FirstStepRunsInsideStart) {
    Frames f;
    Log log;
    // Start runs the routine up to its first wait before returning, so "a0" is already logged on
    // the next line. The 7 is the owner key.
    pf::RoutineHandle h = f.scheduler.Start(Steps(&log, "a", 1, &f.frame), 7);
    EXPECT_EQ(log, Log{"a0"});
    EXPECT_TRUE(h.IsRunning());
    EXPECT_EQ(f.scheduler.RunningCount(), 1u);
    pf::RoutineHandle copy = h;
    EXPECT_EQ(copy, h);
    EXPECT_NE(h, pf::RoutineHandle{});

    f.Run();
    EXPECT_EQ(log, (Log{"a0", "aend1"}));
    EXPECT_FALSE(h.IsRunning());
    EXPECT_EQ(f.scheduler.RunningCount(), 0u);

    // With no steps there is nothing to wait for, so the routine ends inside Start and the handle
    // comes back already finished.
    pf::RoutineHandle done = f.scheduler.Start(Steps(&log, "b", 0, &f.frame), 7);
    EXPECT_FALSE(done.IsRunning());
    EXPECT_NE(done, h);  // the record is reused under a new generation
}

pf::Routine Starter(pf::RoutineScheduler* s, Log* log, const int* frame) {
    log->push_back("s" + std::to_string(*frame));
    co_await pf::NextFrame{};
    // Starting c in the middle of this step runs c's first step at once, so "c1" is logged before
    // "s-after-start1".
    s->Start(Steps(log, "c", 2, frame), 1);
    log->push_back("s-after-start" + std::to_string(*frame));
    co_await pf::NextFrame{};
    log->push_back("send" + std::to_string(*frame));
}

TEST(Routine, NextFrameResumesInWaitOrderOncePerPass) {
    Frames f;
    Log log;
    f.scheduler.Start(Steps(&log, "a", 2, &f.frame), 1);
    f.scheduler.Start(Starter(&f.scheduler, &log, &f.frame), 1);
    f.scheduler.Start(Steps(&log, "b", 2, &f.frame), 1);
    f.Run(3);
    // c starts inside s's step in frame 1; its first step runs there and its wait is not
    // resumed again in the pass that started it.
    EXPECT_EQ(log, (Log{"a0", "s0", "b0",                    //
                        "a1", "c1", "s-after-start1", "b1",  //
                        "aend2", "c2", "send2", "bend2", "cend3"}));
}

pf::Routine Timed(Log* log, int framesFirst, float seconds, bool real, const int* frame) {
    // These frames pass first so that the timed wait begins at a time other than zero, which shows
    // whether it counts from its own beginning.
    for (int i = 0; i < framesFirst; ++i) co_await pf::NextFrame{};
    if (real) {
        co_await pf::WaitRealSeconds{seconds};
    } else {
        co_await pf::WaitSeconds{seconds};
    }
    log->push_back(std::to_string(*frame));
}

TEST(Routine, SecondsCountFromTheWaitAgainstScaledOrRealTime) {
    struct Case {
        double scale;
        bool real;
        int framesFirst;
        float seconds;
        int resumeFrame;
    };
    // With scale 0.5 and 15 frames first, the wait begins at scaled time 0.125 and is due at
    // 0.625, which is frame 75. Zero or negative seconds still wait for the next frame, so a wait
    // begun in frame 3 resumes in frame 4. The times used are exact in binary, so rounding cannot
    // shift a frame.
    const Case cases[] = {
        {1.0, false, 0, 0.5f, 30},  {0.5, false, 0, 0.5f, 60}, {0.5, true, 0, 0.5f, 30},
        {2.0, true, 0, 0.5f, 30},   {2.0, false, 0, 0.5f, 15}, {1.0, false, 15, 0.5f, 45},
        {0.5, false, 15, 0.5f, 75}, {1.0, false, 0, 0.0f, 1},  {1.0, false, 3, 0.0f, 4},
        {1.0, true, 3, -1.0f, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "scale " << c.scale << " real " << c.real << " after "
                                        << c.framesFirst << " frames");
        Frames f;
        f.scale = c.scale;
        Log log;
        f.scheduler.Start(Timed(&log, c.framesFirst, c.seconds, c.real, &f.frame), 1);
        // Runs past the latest due frame, 75, so a wait that resumes somewhat late still logs its
        // wrong frame number.
        f.Run(100);
        EXPECT_EQ(log, Log{std::to_string(c.resumeFrame)});
    }
}

pf::Routine PhysicsThenEnd(Log* log) {
    co_await pf::NextPhysicsStep{};
    log->push_back("physics");
    co_await pf::EndOfFrame{};
    log->push_back("end");
    co_await pf::EndOfFrame{};
    log->push_back("end again");
}

TEST(Routine, PhysicsStepAndEndOfFrameWaits) {
    pf::RoutineScheduler s;
    Log log;
    s.Start(PhysicsThenEnd(&log), 1);
    // The routine is waiting for a physics step, so neither of the other two passes may wake it.
    s.ResumeFrame(1, 1);
    s.ResumeEndOfFrame();
    EXPECT_TRUE(log.empty());
    s.ResumePhysicsStep();
    EXPECT_EQ(log, Log{"physics"});
    // The wait is now for the end of the frame, so another physics step and a frame pass must
    // leave it alone.
    s.ResumePhysicsStep();
    s.ResumeFrame(2, 2);
    EXPECT_EQ(log, Log{"physics"});
    s.ResumeEndOfFrame();  // the second EndOfFrame wait began in this call: next frame's end
    EXPECT_EQ(log, (Log{"physics", "end"}));
    s.ResumeEndOfFrame();
    EXPECT_EQ(log, (Log{"physics", "end", "end again"}));
}

pf::Routine Until(Log* log, const bool* flag, int* checks, const int* frame) {
    // A condition that already holds does not suspend the routine, so the next line runs inside
    // Start, in frame 0.
    co_await pf::WaitUntil{[] { return true; }};
    log->push_back("at once" + std::to_string(*frame));
    co_await pf::WaitUntil{[flag, checks] {
        ++*checks;
        return *flag;
    }};
    log->push_back("held" + std::to_string(*frame));
}

TEST(Routine, WaitUntilChecksOncePerPass) {
    Frames f;
    Log log;
    bool flag = false;
    int checks = 0;
    f.scheduler.Start(Until(&log, &flag, &checks, &f.frame), 1);
    EXPECT_EQ(log, Log{"at once0"});
    EXPECT_EQ(checks, 1);
    f.Run(3);
    // One check when the wait began inside Start and one in each of three frames.
    EXPECT_EQ(checks, 4);
    flag = true;
    f.Run(2);
    EXPECT_EQ(log, (Log{"at once0", "held4"}));
    // The fifth check, in frame 4, finds the flag set. The routine has ended by frame 5, so its
    // condition is not checked again.
    EXPECT_EQ(checks, 5);
}

pf::Routine UntilStopped(pf::RoutineScheduler* s, const pf::RoutineHandle* self, int* destroyed) {
    Tracker t{destroyed};
    // Stopping from inside the condition, in a later pass, must not destroy the condition
    // while it runs. The string capture puts the callable on the heap, where a use after
    // free shows.
    auto stopSelf = [s, self, destroyed, checks = 0, big = std::string(64, 'x')]() mutable {
        // The first check runs inside Start, before the test has assigned the handle, so stopping
        // waits for the third check, in frame 2.
        if (++checks == 3) s->Stop(*self);
        // Reads the captures after Stop, which is the access that would touch freed memory. The
        // result is false because the string is not empty, so the routine does not go on by
        // itself.
        return big.empty() && *destroyed < 0;
    };
    co_await pf::WaitUntil{stopSelf};
}

TEST(Routine, ConditionStoppingItsOwnRoutine) {
    Frames f;
    int destroyed = 0;
    pf::RoutineHandle self;
    self = f.scheduler.Start(UntilStopped(&f.scheduler, &self, &destroyed), 1);
    f.Run(3);
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(f.scheduler.RunningCount(), 0u);
}

pf::Routine Child(Log* log, int* destroyed, int waits) {
    Tracker t{destroyed};
    log->push_back("c1");
    for (int i = 0; i < waits; ++i) co_await pf::NextFrame{};
    log->push_back("c2");
}

pf::Routine Parent(Log* log, int* destroyed, int childWaits) {
    Tracker t{destroyed};
    log->push_back("p1");
    // Child shares the counter, so a count of 1 means that the child's frame is gone and 2 that
    // both are.
    co_await Child(log, destroyed, childWaits);
    log->push_back("p2");
    co_await pf::NextFrame{};
    log->push_back("p3");
}

TEST(Routine, NestedRoutineRunsToItsEndThenTheParentGoesOn) {
    Log log;
    int destroyed = 0;
    {
        pf::RoutineScheduler s;
        s.Start(Parent(&log, &destroyed, 0), 1);
        // Without waits the child starts and ends inside Start, and the parent carries on to its
        // own wait in the same call.
        EXPECT_EQ(log, (Log{"p1", "c1", "c2", "p2"}));
        // The finished child is destroyed at once, while the parent's frame lives on in its wait.
        EXPECT_EQ(destroyed, 1);
    }
    EXPECT_EQ(destroyed, 2);  // the scheduler's end stops the parent

    log.clear();
    destroyed = 0;
    pf::RoutineScheduler s;
    s.Start(Parent(&log, &destroyed, 2), 1);
    // Ends the first of the child's two waits and begins the second, so nothing new is logged.
    s.ResumeFrame(1, 1);
    EXPECT_EQ(log, (Log{"p1", "c1"}));
    s.ResumeFrame(2, 2);  // the child ends and the parent continues in the same pass
    EXPECT_EQ(log, (Log{"p1", "c1", "c2", "p2"}));
    EXPECT_EQ(destroyed, 1);
    s.ResumeFrame(3, 3);
    EXPECT_EQ(log, (Log{"p1", "c1", "c2", "p2", "p3"}));
    EXPECT_EQ(destroyed, 2);
    EXPECT_EQ(s.RunningCount(), 0u);
}

TEST(Routine, StopInsideNestedRoutineDestroysEveryFrame) {
    pf::RoutineScheduler s;
    Log log;
    int destroyed = 0;
    // With 1000 waits the child is still suspended when Stop is called, so stopping the outer
    // handle has to reach the inner frame too.
    pf::RoutineHandle h = s.Start(Parent(&log, &destroyed, 1000), 1);
    s.ResumeFrame(1, 1);
    s.Stop(h);
    EXPECT_EQ(destroyed, 2);
    EXPECT_FALSE(h.IsRunning());
    EXPECT_EQ(s.RunningCount(), 0u);
    // Runs more passes than the child had waits, so a wait left behind by the stopped routine
    // would show up in the log.
    for (int i = 2; i < 2000; ++i) s.ResumeFrame(i, i);
    EXPECT_EQ(log, (Log{"p1", "c1"}));
    s.Stop(h);  // a stale handle is harmless
}

pf::Routine Forever(Log* log, std::string name, int* destroyed) {
    // The loop has no end, so this counts only when the routine is stopped or its scheduler goes
    // away.
    Tracker t{destroyed};
    for (;;) {
        log->push_back(name);
        co_await pf::NextFrame{};
    }
}

pf::Routine StopsOwner(pf::RoutineScheduler* s, uint64_t owner, Log* log) {
    co_await pf::NextFrame{};
    s->StopOwner(owner);
    log->push_back("stopped " + std::to_string(owner));
    co_await pf::NextFrame{};
}

TEST(Routine, StopOwnerStopsOnlyThatOwnerEvenDuringAPass) {
    Frames f;
    Log log;
    int destroyed = 0;
    // Started first under owner 2, so in the next pass it is resumed before the routines of owner
    // 1 that it stops.
    f.scheduler.Start(StopsOwner(&f.scheduler, 1, &log), 2);
    f.scheduler.Start(Forever(&log, "one", &destroyed), 1);
    f.scheduler.Start(Forever(&log, "two", &destroyed), 2);
    f.scheduler.Start(Forever(&log, "one", &destroyed), 1);
    // Drops the lines logged inside Start, leaving just what the passes add.
    log.clear();
    f.Run(2);  // owner 1 is stopped before its routines' turn in the first pass
    EXPECT_EQ(log, (Log{"stopped 1", "two", "two"}));
    EXPECT_EQ(destroyed, 2);
    // The stopping routine has ended by the second frame, so "two" is the one left.
    EXPECT_EQ(f.scheduler.RunningCount(), 1u);

    f.scheduler.StopOwner(2);
    EXPECT_EQ(destroyed, 3);
    EXPECT_EQ(f.scheduler.RunningCount(), 0u);
    f.scheduler.StopOwner(3);  // an owner with no routines
}

// Many owners whose keys crowd the owner table, stopped in a scattered order: each stop
// reaches exactly its owner's routines however the table's entries moved.
TEST(Routine, StopOwnerAmongManyOwnersStopsOnlyThatOne) {
    Frames f;
    Log log;
    int destroyed = 0;
    constexpr uint64_t kOwners = 500;
    // The low half, 3i + 1, makes the keys distinct, and the high half takes just seven values.
    // For i = 8 the key is 1 << 32 | 25.
    auto key = [](uint64_t i) { return (i % 7 << 32) | (i * 3 + 1); };
    for (uint64_t i = 0; i < kOwners; ++i) {
        for (int n = 0; n < 2; ++n) f.scheduler.Start(Forever(&log, "x", &destroyed), key(i));
    }
    int stopped = 0;
    // The step depends on i and visits 0, 1, 3, 4, 6, 7 and so on, skipping i with remainder 2.
    // That stops 334 owners and leaves 332 routines running.
    for (uint64_t i = 0; i < kOwners; i += 1 + i % 3) {
        f.scheduler.StopOwner(key(i));
        stopped += 2;
        // Checked after each stop, so a routine of the wrong owner that is stopped, or one that is
        // missed, fails at the key that caused it.
        ASSERT_EQ(destroyed, stopped);
    }
    EXPECT_EQ(f.scheduler.RunningCount(), size_t(2 * kOwners - stopped));
    // Also repeats the owners stopped above, which must destroy nothing a second time, so the
    // total comes to exactly 1000.
    for (uint64_t i = 0; i < kOwners; ++i) f.scheduler.StopOwner(key(i));
    EXPECT_EQ(destroyed, int(2 * kOwners));
    EXPECT_EQ(f.scheduler.RunningCount(), 0u);
}

pf::Routine StopsItself(pf::RoutineScheduler* s, const pf::RoutineHandle* self, bool byOwner,
                        Log* log, int* destroyed) {
    Tracker t{destroyed};
    // Waiting first gives the test time to store the handle that self points to.
    co_await pf::NextFrame{};
    // Creating the child runs none of it. Its first step comes at the co_await, which is why
    // "stopped" is logged before "c1".
    pf::Routine child = Child(log, destroyed, 1);
    if (byOwner) {
        // Must match the owner key that the test passes to Start.
        s->StopOwner(5);
    } else {
        s->Stop(*self);
    }
    // The handle reads as stopped straight away, although this step is still executing.
    log->push_back(self->IsRunning() ? "running" : "stopped");
    co_await std::move(child);  // the child's first step still runs up to its wait
    log->push_back("resumed");
}

TEST(Routine, RoutineStoppingItselfRunsToItsNextWaitAndIsDestroyed) {
    for (bool byOwner : {false, true}) {
        SCOPED_TRACE(byOwner ? "by owner" : "by handle");
        Frames f;
        Log log;
        int destroyed = 0;
        pf::RoutineHandle self;
        self = f.scheduler.Start(StopsItself(&f.scheduler, &self, byOwner, &log, &destroyed), 5);
        // The stop falls in frame 1, and the two further frames show that neither the child nor
        // the parent is resumed afterwards.
        f.Run(3);
        EXPECT_EQ(log, (Log{"stopped", "c1"}));
        EXPECT_EQ(destroyed, 2);
        EXPECT_EQ(f.scheduler.RunningCount(), 0u);
    }
}

pf::Routine Leaf(long* count) {
    ++*count;
    co_return;
}

pf::Routine ManyChildren(long* count, long children) {
    // Each child ends without waiting, so the parent continues at once. If every return added a
    // stack frame, a large number of children would overflow the stack.
    for (long i = 0; i < children; ++i) co_await Leaf(count);
}

pf::Routine Chain(long* count, int depth) {
    if (depth == 0) {
        co_await pf::NextFrame{};
    } else {
        // Each level waits for the one below and counts itself after that one ends, so depth 500
        // makes 501 routines and a final count of 501.
        co_await Chain(count, depth - 1);
    }
    ++*count;
}

TEST(Routine, NestedRoutinesEndingTogetherDoNotDeepenTheStack) {
    pf::RoutineScheduler s;
    long count = 0;
    // No Leaf waits, so the million children run one after another inside this call.
    s.Start(ManyChildren(&count, 1'000'000), 1);
    EXPECT_EQ(count, 1'000'000);

    count = 0;
    s.Start(Chain(&count, 500), 1);
    // Start has gone down to the innermost routine, which waits for a frame, so no level has
    // counted yet.
    EXPECT_EQ(count, 0);
    s.ResumeFrame(1, 1);  // the innermost ends and all 500 parents finish in this pass
    EXPECT_EQ(count, 501);
    EXPECT_EQ(s.RunningCount(), 0u);
}

TEST(Routine, StoppedSecondsWaitsLeaveTheOthersOnTime) {
    Frames f;
    Log log;
    std::vector<pf::RoutineHandle> handles;
    for (int i = 0; i < 300; ++i) {  // due on frame 60 + 15 i
        handles.push_back(f.scheduler.Start(Timed(&log, 0, 1.0f + i * 0.25f, false, &f.frame), 1));
    }
    for (int i = 0; i < 300; ++i) {
        // Keeps i = 0, 100 and 200, due on frames 60, 1560 and 3060. The others are removed from
        // among them before any frame runs.
        if (i % 100 != 0) f.scheduler.Stop(handles[i]);
    }
    f.Run(3100);
    EXPECT_EQ(log, (Log{"60", "1560", "3060"}));
}

// ---- Async ---------------------------------------------------------------------------------

struct AsyncFixture : testing::Test {
    pf::AsyncScheduler async;
    // A call such as Pulse(...) names no scheduler, so the current one must be set before a test
    // body starts an Async.
    AsyncFixture() { pf::AsyncScheduler::SetCurrent(&async); }
};

pf::Async Pulse(Log* log, int* destroyed, const double* now) {
    // Lives in the Async's own frame, so the count shows when that frame is destroyed and not when
    // the starter ends.
    Tracker t{destroyed};
    log->push_back("start" + std::to_string(int(*now)));
    co_await pf::Yield{};
    log->push_back("yield" + std::to_string(int(*now)));
    // Counts from the time at which this wait begins: after the Yield resumes at 10, the delay
    // ends at 110.
    co_await pf::Delay{100};
    log->push_back("delay" + std::to_string(int(*now)));
    // Long enough that the Async is still suspended here when the test tears the scheduler down.
    co_await pf::Delay{1'000'000};
    log->push_back("never");
}

pf::Routine StartsAsync(Log* log, int* destroyed, const double* now) {
    // Called without co_await, so it runs up to its first wait and then goes on under the async
    // scheduler, independent of this routine.
    Pulse(log, destroyed, now);
    co_await pf::NextFrame{};
}

TEST_F(AsyncFixture, OutlivesItsStarterAndEndsAtTeardown) {
    pf::RoutineScheduler routines;
    Log log;
    int destroyed = 0;
    double now = 0;
    routines.Start(StartsAsync(&log, &destroyed, &now), 9);
    // Stops the starter while it waits for its next frame. The Async does not belong to owner 9
    // and stays counted.
    routines.StopOwner(9);
    EXPECT_EQ(async.Count(), 1u);
    // The loop variable is the clock that Pulse reads through its pointer, so it is already up to
    // date when Resume runs a step.
    for (now = 10; now <= 300; now += 10) async.Resume(now);
    EXPECT_EQ(log, (Log{"start0", "yield10", "delay110"}));
    EXPECT_EQ(destroyed, 0);

    async.Teardown();
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(async.Count(), 0u);
    // Later than the last delay's due time of 1,000,110, so anything left after Teardown would run
    // now and log "never".
    async.Resume(2'000'000);
    EXPECT_EQ(log.size(), 3u);
}

pf::Async Brief(int* ended) {
    co_await pf::Yield{};
    ++*ended;
}

pf::Async TearsDown(pf::AsyncScheduler* s, Log* log, int* destroyed, int* ended) {
    Tracker t{destroyed};
    // A zero delay still suspends until the next Resume, which is why the test counts two waiting
    // Asyncs after starting them.
    co_await pf::Delay{0};
    // This second Brief is waiting at its Yield when the teardown comes, so it is dropped before
    // it can raise the count.
    Brief(ended);
    // Tears down the scheduler that is running this step. The step goes on to its next wait, and
    // the frame is destroyed there and not under the running code.
    s->Teardown();
    log->push_back("after teardown");
    co_await pf::Yield{};
    log->push_back("never");
}

TEST_F(AsyncFixture, EndsByItselfOrWhenTornDownFromItsOwnStep) {
    Log log;
    int destroyed = 0, ended = 0;
    Brief(&ended);
    TearsDown(&async, &log, &destroyed, &ended);
    EXPECT_EQ(async.Count(), 2u);
    async.Resume(16);  // Brief ends; TearsDown starts another Brief and tears everything down
    // The one that ended is the Brief started by the test, not the one started inside TearsDown.
    EXPECT_EQ(ended, 1);
    EXPECT_EQ(log, Log{"after teardown"});
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(async.Count(), 0u);
    // A further pass shows that neither the inner Brief nor the rest of TearsDown survived the
    // teardown.
    async.Resume(32);
    EXPECT_EQ(ended, 1);
    EXPECT_EQ(log, Log{"after teardown"});
}

}  // namespace
