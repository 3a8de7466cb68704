// Costs of the routine schedulers on their hot paths: a frame with many routines waiting on
// seconds and none due, resuming routines that wait one frame, and the heap allocations of
// a warm frame that exercises every kind of wait (counted by a global operator new).
#include <benchmark/benchmark.h>

#include <vector>

#include "platform/scene/routine.h"

#include "counting_new.h"

namespace {

constexpr double kFrame = 1.0 / 60.0;

pf::Routine WaitLong() { co_await pf::WaitSeconds{1e6f}; }

void BM_ResumeFrameSecondsNoneDue(benchmark::State& state) {
    pf::RoutineScheduler s;
    for (int64_t i = 0; i < state.range(0); ++i) s.Start(WaitLong(), uint64_t(i));
    double t = 0;
    for (auto _ : state) {
        t += kFrame;
        s.ResumeFrame(t, t);
    }
    benchmark::DoNotOptimize(s.RunningCount());
}
BENCHMARK(BM_ResumeFrameSecondsNoneDue)->Arg(10'000);

pf::Routine EveryFrame(long* steps) {
    for (;;) {
        ++*steps;
        co_await pf::NextFrame{};
    }
}

// Time per resume: the counter is the inverse rate of resumed routines.
void BM_ResumeNextFrame(benchmark::State& state) {
    pf::RoutineScheduler s;
    long steps = 0;
    for (int64_t i = 0; i < state.range(0); ++i) s.Start(EveryFrame(&steps), uint64_t(i));
    double t = 0;
    for (auto _ : state) {
        t += kFrame;
        s.ResumeFrame(t, t);
    }
    benchmark::DoNotOptimize(steps);
    state.counters["per_resume"] =
        benchmark::Counter(double(state.iterations() * state.range(0)),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ResumeNextFrame)->Arg(1)->Arg(1'000);

pf::Routine Seconds(float seconds, bool real) {
    for (;;) {
        if (real) {
            co_await pf::WaitRealSeconds{seconds};
        } else {
            co_await pf::WaitSeconds{seconds};
        }
    }
}

pf::Routine Conditions(const long* frame, long every) {
    for (;;) {
        long due = *frame + every;
        co_await pf::WaitUntil{[frame, due] { return *frame >= due; }};
    }
}

pf::Routine PhysicsAndEnd() {
    for (;;) {
        co_await pf::NextPhysicsStep{};
        co_await pf::EndOfFrame{};
    }
}

pf::Routine NestedForever(long* steps) { co_await EveryFrame(steps); }

pf::Async AsyncLoop(int milliseconds) {
    for (;;) {
        co_await pf::Yield{};
        co_await pf::Delay{milliseconds};
    }
}

// Every kind of wait resuming in every frame; reports the allocations of warm frames.
void BM_WarmFrameAllocations(benchmark::State& state) {
    pf::RoutineScheduler s;
    pf::AsyncScheduler async;
    pf::AsyncScheduler::SetCurrent(&async);
    long frame = 0, steps = 0;
    for (int i = 0; i < 200; ++i) {
        s.Start(EveryFrame(&steps), 1);
        s.Start(Seconds(0.05f + 0.01f * (i % 7), i % 2 == 0), 2);
        s.Start(Conditions(&frame, 1 + i % 3), 3);
        s.Start(PhysicsAndEnd(), 4);
        s.Start(NestedForever(&steps), 5);
        AsyncLoop(10 + i % 40);
    }
    auto runFrame = [&] {
        ++frame;
        double t = frame * kFrame;
        s.ResumePhysicsStep();
        s.ResumeFrame(t * 0.5, t);
        async.Resume(t * 1000);
        s.ResumeEndOfFrame();
    };
    for (int i = 0; i < 600; ++i) runFrame();
    const uint64_t before = AllocationCount();
    for (auto _ : state) runFrame();
    state.counters["allocs_per_frame"] =
        double(AllocationCount() - before) / double(state.iterations());
    state.counters["setup_allocs"] = double(before);  // shows the counting is live
    state.counters["routines"] = double(s.RunningCount() + async.Count());
    async.Teardown();
    pf::AsyncScheduler::SetCurrent(nullptr);
}
BENCHMARK(BM_WarmFrameAllocations);

}  // namespace

BENCHMARK_MAIN();
