// The carried stack's body: 50 landed elements chasing a swaying chain of followers, in grid
// mode (2 × 2 per level, tilting with the follower) and in column mode. Reports the time of
// one body pass and the heap allocations per warm pass (counted by replacing the global
// operator new), which must be zero. The chain's root turns a little before every pass, so
// every element has somewhere to go.
#include <benchmark/benchmark.h>

#include "platform/base/log.h"
#include "platform/scene/scene.h"
#include "stacking/dynamic_collection.h"

#include "counting_new.h"

namespace {

constexpr int kElements = 50;
constexpr float kFrame = 1.0f / 60;

// A character whose stack has one follower per element (the stack's capacity) in a chain
// under its root, and 50 elements that have flown onto it and landed.
struct StackScene {
    pf::Scene scene;
    DynamicCollection* stack = nullptr;
    pf::SceneObject* root = nullptr;

    explicit StackScene(pf::Vector2 ranging) {
        pf::SetLogEcho(false);
        pf::SceneObject* player = scene.CreateObject("Player");
        pf::SceneObject* holder = scene.CreateObject("Stack", player);
        holder->SetLocalPosition({0, 1, -0.5f});
        root = scene.CreateObject("Root", holder);
        stack = holder->AddComponent<DynamicCollection>();
        stack->Tags = {"Box"};
        stack->Settings.MaxStack = kElements;
        stack->Settings.Ranging = ranging;
        stack->Settings.RangingGap = {0.5f, 0.5f};
        stack->Settings.DynamicRotation = 1;
        pf::SceneObject* link = root;
        for (int i = 0; i < kElements; ++i) {
            link = scene.CreateObject("F", link);
            if (i > 0) link->SetLocalPosition({0, 1, 0});
            stack->DynamicFollowers.push_back(link);
        }
        scene.Frame(kFrame);  // the stack's first frame
        for (int i = 0; i < kElements; ++i) {
            pf::SceneObject* box = scene.CreateObject("Box");
            box->SetTag("Box");
            box->SetPosition({float(i % 7), 0, 3});
            stack->AddBricks(box);
        }
        for (int i = 0; i < 600 && stack->Bricks.size() < size_t(kElements); ++i) {
            scene.Frame(kFrame);
        }
        if (stack->Bricks.size() != size_t(kElements)) std::abort();
    }
};

void BodyPass(benchmark::State& state, pf::Vector2 ranging) {
    StackScene s(ranging);
    s.scene.MakeCurrent();
    float sway = 0;
    for (int i = 0; i < 3; ++i) s.stack->OnFrame();  // warm
    const uint64_t before = AllocationCount();
    for (auto _ : state) {
        sway = sway > 20 ? -20 : sway + 0.5f;
        s.root->SetLocalEulerAngles({sway, sway * 2, sway * 0.5f});
        s.stack->OnFrame();
        benchmark::ClobberMemory();
    }
    state.counters["allocs_per_pass"] =
        double(AllocationCount() - before) / double(state.iterations());
    state.counters["per_element"] =
        benchmark::Counter(double(state.iterations()) * kElements,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_GridBody50(benchmark::State& state) { BodyPass(state, {2, 2}); }
void BM_ColumnBody50(benchmark::State& state) { BodyPass(state, {0, 0}); }

BENCHMARK(BM_GridBody50);
BENCHMARK(BM_ColumnBody50);

}  // namespace

BENCHMARK_MAIN();
