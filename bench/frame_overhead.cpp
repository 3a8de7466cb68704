// The scene's own cost per frame: 10,000 active objects, each with one trivial component, so
// what is measured is the frame loop, the hook lists and the clock, not game work. Reports the
// time per object per frame and the heap allocations per warm frame (counted by replacing the
// global operator new), which must be zero.
#include <benchmark/benchmark.h>

#include "platform/base/log.h"
#include "platform/scene/scene.h"

#include "counting_new.h"

namespace {

constexpr int kObjects = 10'000;

// Each hook does the least that the compiler cannot drop.
class EveryFrame : public pf::Component {
public:
    int ticks = 0;
    void OnFrame() override { ++ticks; }
};

class EveryHook : public pf::Component {
public:
    int ticks = 0;
    void OnFrame() override { ++ticks; }
    void OnLateFrame() override { ++ticks; }
    void OnPhysicsStep() override { ++ticks; }
};

class NoHooks : public pf::Component {};

template <class T>
void FrameOverhead(benchmark::State& state, float frameTime) {
    pf::SetLogEcho(false);
    pf::Scene scene;
    for (int i = 0; i < kObjects; ++i) scene.CreateObject("Object")->AddComponent<T>();
    for (int i = 0; i < 3; ++i) scene.Frame(frameTime);  // first frames, lists at full size

    const uint64_t before = AllocationCount();
    for (auto _ : state) scene.Frame(frameTime);
    const uint64_t allocations = AllocationCount() - before;

    state.counters["per_object"] =
        benchmark::Counter(double(state.iterations()) * kObjects,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["allocs_per_frame"] = double(allocations) / double(state.iterations());
}

// 1/60 s frames with the default 0.02 s physics step: five steps in six frames.
void BM_FrameEveryFrameHook(benchmark::State& state) {
    FrameOverhead<EveryFrame>(state, 1.0f / 60);
}
void BM_FrameEveryHookKind(benchmark::State& state) { FrameOverhead<EveryHook>(state, 1.0f / 60); }
void BM_FrameNoHooks(benchmark::State& state) { FrameOverhead<NoHooks>(state, 1.0f / 60); }

BENCHMARK(BM_FrameEveryFrameHook);
BENCHMARK(BM_FrameEveryHookKind);
BENCHMARK(BM_FrameNoHooks);

}  // namespace

BENCHMARK_MAIN();
