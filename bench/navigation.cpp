// Cost of the navigation world on a level of the game's size: a 60 x 60 ground with twelve
// box obstacles. BuildMesh times one mesh build (done once per scene load). CrowdFrame times
// one frame with N agents walking back and forth across the level, each sent back the way
// it came when it arrives (arrivals counts them); SceneFrame does the same with NavAgent
// components in a scene, timing whole frames (agents taking in field changes, the crowd,
// poses written to their objects). The allocs_per_ counters count every heap allocation of
// the timed part, through operator new and the Recast/Detour allocators.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "platform/navigation/nav_agent.h"
#include "platform/navigation/navigation.h"
#include "platform/physics/physics.h"

#include "counting_navigation.h"

namespace {

pf::NavBuildInput Level() {
    pf::NavBuildInput in;
    in.ground = {{{0, -0.5f, 0}, {60, 1, 60}, {}}};
    for (int i = 0; i < 12; ++i) {
        float x = -21 + (i % 4) * 14.0f, z = -16 + (i / 4) * 16.0f;
        pf::Vector3 size{2.0f + (i % 3) * 1.5f, 2, 1.5f + (i % 2) * 2.5f};
        in.obstacles.push_back({{x, 1, z}, size, pf::Quaternion::Euler(0, i * 27.0f, 0)});
    }
    return in;
}

void BuildMesh(benchmark::State& state) {
    pf::NavBuildInput in = Level();
    const uint64_t before = AllocationCount();
    for (auto _ : state) {
        pf::NavWorld world;
        std::string error;
        if (!world.Build(in, &error)) state.SkipWithError(error.c_str());
        benchmark::DoNotOptimize(world.HasMesh());
    }
    state.counters["allocs_per_build"] =
        static_cast<double>(AllocationCount() - before) / static_cast<double>(state.iterations());
}
BENCHMARK(BuildMesh)->Unit(benchmark::kMillisecond);

struct Walker {
    pf::NavAgentHandle handle;
    pf::Vector3 ends[2];
    int heading = 1;
};

constexpr float kDt = 1.0f / 60.0f;

// Half the walkers start in the west, half in the east, each in its own lane.
std::vector<Walker> Lanes(int count) {
    std::vector<Walker> walkers(count);
    for (int i = 0; i < count; ++i) {
        Walker& w = walkers[i];
        float lane = -27 + 54.0f * (i / 2) / std::max(1, count / 2 - 1);
        bool west = i % 2 == 0;
        w.ends[0] = {west ? -27.0f : 27.0f, 0, lane};
        w.ends[1] = {west ? 27.0f : -27.0f, 0, -lane * 0.5f};
    }
    return walkers;
}

// Runs 10 s of warm-up, then times frames; an arrived walker is sent back the way it came.
template <class Step, class Walking, class Send>
void TimeWalks(benchmark::State& state, std::vector<Walker>& walkers, Step step, Walking walking,
               Send send) {
    long arrivals = 0;
    auto frame = [&] {
        step();
        for (Walker& w : walkers) {
            if (walking(w)) continue;
            ++arrivals;
            w.heading ^= 1;
            send(w);
        }
    };
    for (int i = 0; i < 600; ++i) frame();

    const uint64_t before = AllocationCount();
    arrivals = 0;
    for (auto _ : state) frame();
    state.counters["allocs_per_frame"] =
        static_cast<double>(AllocationCount() - before) / static_cast<double>(state.iterations());
    int moving = 0;
    for (const Walker& w : walkers) moving += walking(w);
    state.counters["walking"] = moving;
    state.counters["arrivals"] = static_cast<double>(arrivals);
}

void CrowdFrame(benchmark::State& state) {
    pf::NavWorld world;
    std::string error;
    if (!world.Build(Level(), &error)) return state.SkipWithError(error.c_str());
    std::vector<Walker> walkers = Lanes(static_cast<int>(state.range(0)));
    for (Walker& w : walkers) {
        pf::NavAgentParams params;
        params.stoppingDistance = 0.5f;
        w.handle = world.AddAgent(w.ends[0], params, &error);
        if (!w.handle) return state.SkipWithError(error.c_str());
        world.SetDestination(w.handle, w.ends[1]);
    }
    auto step = [&] { world.Update(kDt); };
    auto walking = [&](const Walker& w) { return world.HasPath(w.handle); };
    auto send = [&](const Walker& w) { world.SetDestination(w.handle, w.ends[w.heading]); };
    TimeWalks(state, walkers, step, walking, send);
}
// A fixed 40 s of walking (over two crossings), so every run times the same frames.
BENCHMARK(CrowdFrame)->Arg(100)->Arg(256)->Iterations(2400)->Unit(benchmark::kMicrosecond);

void SceneFrame(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    pf::Scene scene;
    const pf::NavBuildInput level = Level();
    for (const auto* list : {&level.ground, &level.obstacles}) {
        for (const pf::NavBox& box : *list) {
            pf::SceneObject* o = scene.CreateObject("Box");
            o->SetPosition(box.center);
            o->SetRotation(box.rotation);
            o->AddComponent<pf::BoxCollider>()->size = box.size;
            if (list == &level.obstacles) o->AddComponent<pf::NavObstacle>();
        }
    }
    std::vector<Walker> walkers = Lanes(count);
    std::vector<pf::NavAgent*> agents;
    for (Walker& w : walkers) {
        pf::SceneObject* o = scene.CreateObject("Walker");
        o->SetPosition(w.ends[0]);
        agents.push_back(o->AddComponent<pf::NavAgent>());
        agents.back()->stoppingDistance = 0.5f;
        agents.back()->SetDestination(w.ends[1]);
    }
    auto step = [&] { scene.Frame(kDt); };
    auto walking = [&](const Walker& w) { return agents[&w - walkers.data()]->HasPath(); };
    auto send = [&](const Walker& w) {
        agents[&w - walkers.data()]->SetDestination(w.ends[w.heading]);
    };
    TimeWalks(state, walkers, step, walking, send);
}
BENCHMARK(SceneFrame)->Arg(100)->Iterations(2400)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    CountNavigationAllocations();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
