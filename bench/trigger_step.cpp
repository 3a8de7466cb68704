// One collision-world step on the defence game's trigger workload: sphere triggers on
// kinematic bodies walking among static boxes on a large ground box, moved with
// MovePosition each step, events included. A counting global operator new reports the
// allocations of each timed step, which must be zero once warm.
//
// BM_TriggerStep keeps the density of the reference scene (2,000 movers and 200 boxes on a
// 60 x 60 ground) and grows the ground with the mover count; BM_TriggerStepFixedGround
// crowds every count onto the 60 x 60 ground. The second argument puts the movers' spheres
// on the ground (one more pair per mover) or just above it.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "platform/physics/physics_world.h"

#include "counting_new.h"

namespace {

constexpr float kStep = 0.02f;
constexpr int kReferenceMovers = 2000;
constexpr int kReferenceBoxes = 200;
constexpr float kReferenceSide = 60;
constexpr int kWarmSteps = 300;

struct Scene {
    pf::PhysicsWorld world;
    std::vector<pf::BodyId> bodies;
    std::vector<pf::Vector3> velocities;
    float reach = 0;  // movers turn back at this distance from the centre
};

std::unique_ptr<Scene> Build(int movers, int boxes, float side, bool onGround) {
    auto scene = std::make_unique<Scene>();
    pf::PhysicsWorld& world = scene->world;
    uint32_t seed = 2024;
    auto random = [&](float lo, float hi) {
        seed = seed * 1664525u + 1013904223u;
        return lo + (hi - lo) * float(seed >> 8) / float(1 << 24);
    };
    const float half = side / 2;
    world.AddBox({.centre = {0, -0.5f, 0}}, {half, 0.5f, half});
    for (int i = 0; i < boxes; ++i) {
        world.AddBox({.centre = {random(-half + 2, half - 2), 1, random(-half + 2, half - 2)},
                      .rotation = pf::Quaternion::Euler(0, random(0, 90), 0)},
                     {random(0.5f, 1.5f), 1, random(0.5f, 1.5f)});
    }
    const float height = onGround ? 0.45f : 1.0f;
    scene->reach = half - 1;
    for (int i = 0; i < movers; ++i) {
        pf::Vector3 at{random(-scene->reach, scene->reach), height,
                       random(-scene->reach, scene->reach)};
        pf::BodyId body = world.AddBody({.kind = pf::BodyKind::Kinematic, .position = at});
        world.AddSphere({.centre = at, .isTrigger = true, .body = body}, 0.5f);
        float angle = random(0, 2 * pf::kPi), speed = random(1.5f, 3);
        scene->bodies.push_back(body);
        scene->velocities.push_back({std::cos(angle) * speed, 0, std::sin(angle) * speed});
    }
    return scene;
}

void Advance(Scene& scene) {
    for (size_t i = 0; i < scene.bodies.size(); ++i) {
        pf::Vector3& v = scene.velocities[i];
        pf::Vector3 next = scene.world.Position(scene.bodies[i]) + v * kStep;
        if (std::fabs(next.x) > scene.reach) v.x = -v.x;
        if (std::fabs(next.z) > scene.reach) v.z = -v.z;
        scene.world.MovePosition(scene.bodies[i], next);
    }
    scene.world.Step(kStep);
}

void Run(benchmark::State& state, float side, int boxes) {
    const int movers = int(state.range(0));
    auto scene = Build(movers, boxes, side, state.range(1) != 0);
    // Warm: every list reaches its working size, with the headroom the world keeps.
    for (int i = 0; i < kWarmSteps; ++i) Advance(*scene);
    uint64_t allocated = 0, events = 0;
    for (auto _ : state) {
        uint64_t before = AllocationCount();
        Advance(*scene);
        allocated += AllocationCount() - before;
        events += scene->world.Events().size();
        benchmark::DoNotOptimize(scene->world.Events().data());
    }
    state.counters["allocs_per_step"] =
        benchmark::Counter(double(allocated), benchmark::Counter::kAvgIterations);
    state.counters["events_per_step"] =
        benchmark::Counter(double(events), benchmark::Counter::kAvgIterations);
    if (allocated != 0) state.SkipWithError("a warm step allocated");
}

void BM_TriggerStep(benchmark::State& state) {
    float scale = float(state.range(0)) / kReferenceMovers;
    Run(state, kReferenceSide * std::sqrt(scale), int(std::lround(kReferenceBoxes * scale)));
}

void BM_TriggerStepFixedGround(benchmark::State& state) {
    Run(state, kReferenceSide, kReferenceBoxes);
}

BENCHMARK(BM_TriggerStep)
    ->ArgNames({"movers", "onGround"})
    ->ArgsProduct({{500, 2000, 8000}, {0, 1}})
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TriggerStepFixedGround)
    ->ArgNames({"movers", "onGround"})
    ->ArgsProduct({{500, 2000, 8000}, {0}})
    ->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
