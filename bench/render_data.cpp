// The per-frame cost of the rendering data the window reads: particle effects at rest and
// playing, moving trails, the canvas walk a drawer does for each canvas, and animator
// parameter sets. Each reports the time per item and the heap allocations per warm frame
// (counted by replacing the global operator new), which must be zero.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "platform/base/log.h"
#include "platform/render/animator.h"
#include "platform/render/widgets.h"

#include "counting_new.h"

namespace {

constexpr float kFrame = 1.0f / 60;

void Report(benchmark::State& state, uint64_t allocations, int items) {
    state.counters["per_item"] =
        benchmark::Counter(double(state.iterations()) * items,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["allocs_per_frame"] = double(allocations) / double(state.iterations());
}

// Effects set up before they are enabled, as a scene file loads them.
void AddEffects(pf::Scene& scene, int count, bool playing) {
    for (int i = 0; i < count; ++i) {
        pf::SceneObject* o = scene.CreateObject("Fx");
        o->SetActive(false);
        auto* fx = o->AddComponent<pf::ParticleEffect>();
        fx->playOnEnable = playing;
        fx->emissionRate = 60;
        fx->lifetime = 1;
        o->SetPosition({float(i), 0, 0});
        o->SetActive(true);
    }
}

void BM_ParticleEffectsAtRest(benchmark::State& state) {
    const int count = int(state.range(0));
    pf::SetLogEcho(false);
    pf::Scene scene;
    AddEffects(scene, count, false);
    for (int i = 0; i < 3; ++i) scene.Frame(kFrame);
    const uint64_t before = AllocationCount();
    for (auto _ : state) scene.Frame(kFrame);
    Report(state, AllocationCount() - before, count);
}
BENCHMARK(BM_ParticleEffectsAtRest)->Arg(1000);

// About 60 live particles per effect once warm.
void BM_ParticleEffectsPlaying(benchmark::State& state) {
    const int count = int(state.range(0));
    pf::SetLogEcho(false);
    pf::Scene scene;
    AddEffects(scene, count, true);
    for (int i = 0; i < 120; ++i) scene.Frame(kFrame);
    const uint64_t before = AllocationCount();
    for (auto _ : state) scene.Frame(kFrame);
    Report(state, AllocationCount() - before, count);
}
BENCHMARK(BM_ParticleEffectsPlaying)->Arg(100);

// Trails on objects circling at speed: about 30 points each once warm.
void BM_MovingTrails(benchmark::State& state) {
    const int count = int(state.range(0));
    pf::SetLogEcho(false);
    pf::Scene scene;
    std::vector<pf::SceneObject*> objects;
    for (int i = 0; i < count; ++i) {
        objects.push_back(scene.CreateObject("Bullet"));
        objects.back()->AddComponent<pf::TrailRenderer>();
    }
    float t = 0;
    auto step = [&] {
        t += kFrame;
        for (size_t i = 0; i < objects.size(); ++i) {
            objects[i]->SetPosition({std::cos(t * 5 + float(i)) * 4, 0, std::sin(t * 5) * 4});
        }
        scene.Frame(kFrame);
    };
    for (int i = 0; i < 120; ++i) step();
    const uint64_t before = AllocationCount();
    for (auto _ : state) step();
    Report(state, AllocationCount() - before, count);
}
BENCHMARK(BM_MovingTrails)->Arg(500);

// What a drawer does each frame: canvases in order, then each canvas's widgets.
void BM_CanvasWalk(benchmark::State& state) {
    const int count = int(state.range(0));
    pf::SetLogEcho(false);
    pf::Scene scene;
    auto* hud = scene.CreateObject("HUD")->AddComponent<pf::Canvas>();
    for (int i = 0; i < count / 2; ++i) {
        pf::SceneObject* row = scene.CreateObject("Row", &hud->Owner());
        row->AddComponent<pf::Image>();
        scene.CreateObject("Label", row)->AddComponent<pf::TextLabel>();
    }
    pf::RenderWorld& world = scene.Service<pf::RenderWorld>();
    std::vector<pf::Canvas*> canvases;
    std::vector<pf::Widget*> widgets;
    world.SortedCanvases(canvases);
    world.CollectWidgets(*hud, widgets);
    const uint64_t before = AllocationCount();
    for (auto _ : state) {
        world.SortedCanvases(canvases);
        for (pf::Canvas* c : canvases) world.CollectWidgets(*c, widgets);
        benchmark::DoNotOptimize(widgets.data());
    }
    Report(state, AllocationCount() - before, count);
}
BENCHMARK(BM_CanvasWalk)->Arg(300);

// Every animator sets a speed and a bool and reads them back each frame, plus a trigger
// every tenth frame, with the frame's sweep included.
void BM_AnimatorParameters(benchmark::State& state) {
    const int count = int(state.range(0));
    pf::SetLogEcho(false);
    pf::Scene scene;
    std::vector<pf::Animator*> animators;
    const char* names[] = {"Speed", "Carrying", "Attack", "Stack", "Hit", "Idle", "Dead", "Run"};
    for (int i = 0; i < count; ++i) {
        auto* a = scene.CreateObject("Worker")->AddComponent<pf::Animator>();
        for (const char* n : names) a->SetFloat(n, 0);
        animators.push_back(a);
    }
    int frame = 0;
    auto step = [&] {
        for (pf::Animator* a : animators) {
            a->SetFloat("Run", float(frame % 7));
            a->SetBool("Carrying", frame % 2 == 0);
            benchmark::DoNotOptimize(a->GetFloat("Run") + float(a->GetBool("Carrying")));
            if (frame % 10 == 0) a->SetTrigger("Hit");
        }
        ++frame;
        scene.Frame(kFrame);
    };
    for (int i = 0; i < 20; ++i) step();
    const uint64_t before = AllocationCount();
    for (auto _ : state) step();
    Report(state, AllocationCount() - before, count);
}
BENCHMARK(BM_AnimatorParameters)->Arg(200);

}  // namespace

BENCHMARK_MAIN();
