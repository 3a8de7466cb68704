// Cost of the tween pass: 5,000 running move tweens on root objects with one ease or with
// every ease in turn, and on children of a moved parent (world moves go through the parent's
// transform); and a churn where tweens end and new ones start from their completion
// callbacks every frame. Heap allocations of warm frames are counted by a global operator
// new and reported per frame.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

#include "platform/motion/tween.h"

#include "counting_new.h"

namespace {

constexpr float kFrame = 1.0f / 60.0f;

// Runs warm frames of the tween pass alone and reports allocations per frame.
void RunPass(benchmark::State& state, pf::Tweens& tweens) {
    for (int i = 0; i < 120; ++i) tweens.AfterRoutines(kFrame);
    const uint64_t before = AllocationCount();
    for (auto _ : state) tweens.AfterRoutines(kFrame);
    state.counters["allocs_per_frame"] =
        double(AllocationCount() - before) / double(std::max<int64_t>(1, state.iterations()));
    state.counters["tweens"] = double(tweens.ActiveCount());
}

void BM_MoveTweens(benchmark::State& state) {
    pf::Scene scene;
    pf::Tweens& tweens = scene.Service<pf::Tweens>();
    pf::SceneObject* parent = state.range(1) ? scene.CreateObject("Parent") : nullptr;
    if (parent) parent->SetPosition({3, 0, 1});
    for (int64_t i = 0; i < state.range(0); ++i) {
        pf::SceneObject* o = scene.CreateObject("Box", parent);
        const float x = float(i % 100), z = float(i / 100);
        o->SetPosition({x, 0, z});
        pf::DoMove(*o, {x, 2, z}, 0.5f + float(i % 7) * 0.1f)
            .SetEase(state.range(2) ? pf::Ease(i % pf::kEaseCount) : pf::Ease::OutQuad)
            .SetLoops(-1, pf::LoopType::Yoyo);
    }
    RunPass(state, tweens);
}
BENCHMARK(BM_MoveTweens)
    ->ArgNames({"tweens", "under_parent", "all_eases"})
    ->Args({5'000, 0, 0})
    ->Args({5'000, 0, 1})
    ->Args({5'000, 1, 1})
    ->Unit(benchmark::kMicrosecond);

// Each tween lasts one to ten frames and starts its successor from its completion callback,
// so every frame releases and reuses records.
struct Chain {
    pf::SceneObject* box;
    int frames;
    int count = 0;
    void Next() {
        ++count;
        const float y = float(count % 2);
        pf::DoMove(*box, {0, y, 0}, float(frames) * kFrame).OnComplete([this] { Next(); });
    }
};

void BM_TweenChurn(benchmark::State& state) {
    pf::Scene scene;
    pf::Tweens& tweens = scene.Service<pf::Tweens>();
    std::vector<Chain> chains;
    chains.reserve(size_t(state.range(0)));
    for (int64_t i = 0; i < state.range(0); ++i) {
        chains.push_back({scene.CreateObject("Box"), int(1 + i % 10)});
    }
    for (Chain& c : chains) c.Next();
    RunPass(state, tweens);
    long completions = 0;
    for (const Chain& c : chains) completions += c.count;
    state.counters["completions"] = double(completions);
}
BENCHMARK(BM_TweenChurn)->Arg(5'000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
