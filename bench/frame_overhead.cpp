// The scene's own cost per frame: 10,000 active objects, each with one trivial component, so
// what is measured is the frame loop, the hook lists and the clock, not game work. Reports the
// time per object per frame and the heap allocations per warm frame (counted by replacing the
// global operator new), which must be zero.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <new>

#include "platform/log.h"
#include "platform/scene.h"

namespace {

size_t gAllocations = 0;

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

    const size_t before = gAllocations;
    for (auto _ : state) scene.Frame(frameTime);
    const size_t allocations = gAllocations - before;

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

// GCC takes the free() inside a replacement operator delete for a mismatched pair.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void* operator new(std::size_t size) {
    ++gAllocations;
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

BENCHMARK_MAIN();
