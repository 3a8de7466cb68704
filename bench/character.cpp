// Characters on the move: 200 walkers steered by the joystick in circles over a ground with
// steps on it, and one player under its controller (walker, collector with a stack,
// animated model) walking in circles. Reports the time per character per frame and the heap
// allocations per warm frame (counted by replacing the global operator new), which must be
// zero.
#include <benchmark/benchmark.h>

#include <cmath>

#include "platform/base/log.h"
#include "platform/physics/character.h"
#include "platform/physics/physics.h"
#include "platform/render/animator.h"
#include "platform/render/widgets.h"
#include "platform/scene/scene.h"
#include "player/player_manager.h"
#include "stacking/dynamic_collection.h"
#include "stacking/player_collecter.h"

#include "counting_new.h"

namespace {

constexpr int kWalkers = 200;
constexpr float kFrame = 1.0f / 60;

// The joystick turns once every 2 pi seconds, so characters walk in circles and stay on
// the ground however long the benchmark runs.
void SteerInCircles(pf::Scene& scene) {
    scene.SetInputFeed([](pf::Input& input, double t) {
        input.SetJoystick({float(std::cos(t)), float(std::sin(t))});
    });
}

// A ground of 200 x 200 units with a low step every 10 units along x.
void AddGround(pf::Scene& scene) {
    pf::SceneObject* ground = scene.CreateObject("Ground");
    ground->SetPosition({0, -0.5f, 0});
    ground->AddComponent<pf::BoxCollider>()->size = {200, 1, 200};
    for (int i = -9; i <= 9; ++i) {
        pf::SceneObject* step = scene.CreateObject("Step");
        step->SetPosition({float(i) * 10, 0.1f, 0});
        step->AddComponent<pf::BoxCollider>()->size = {4, 0.2f, 200};
    }
    scene.CreateObject("Joystick")->AddComponent<pf::Joystick>();
}

pf::SceneObject* AddCharacter(pf::Scene& scene, pf::Vector3 at) {
    pf::SceneObject* o = scene.CreateObject("Character");
    o->SetPosition(at);
    o->AddComponent<pf::RigidBody>()->isKinematic = true;
    auto* capsule = o->AddComponent<pf::CapsuleCollider>();
    capsule->center = {0, 1, 0};
    capsule->radius = 0.4f;
    o->AddComponent<pf::CharacterInput>();
    o->AddComponent<pf::CharacterWalker>();
    return o;
}

void Measure(benchmark::State& state, pf::Scene& scene, int characters) {
    // One turn of the joystick: every scratch list has seen its largest size.
    for (int i = 0; i < 400; ++i) scene.Frame(kFrame);
    const uint64_t before = AllocationCount();
    for (auto _ : state) scene.Frame(kFrame);
    const uint64_t allocations = AllocationCount() - before;
    state.counters["per_character"] =
        benchmark::Counter(double(state.iterations()) * characters,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["allocs_per_frame"] = double(allocations) / double(state.iterations());
}

void BM_WalkersOverSteps(benchmark::State& state) {
    pf::SetLogEcho(false);
    pf::Scene scene;
    SteerInCircles(scene);
    AddGround(scene);
    for (int i = 0; i < kWalkers; ++i) {
        pf::SceneObject* o =
            AddCharacter(scene, {float(i % 20) * 8 - 80, 1, float(i / 20) * 8 - 40});
        o->GetComponent<pf::CharacterWalker>()->speed = 3;
    }
    Measure(state, scene, kWalkers);
}

void BM_PlayerUnderControl(benchmark::State& state) {
    pf::SetLogEcho(false);
    pf::Scene scene;
    SteerInCircles(scene);
    AddGround(scene);
    pf::SceneObject* player = AddCharacter(scene, {0, 0, 0});
    pf::SceneObject* model = scene.CreateObject("Model", player);
    model->AddComponent<pf::Animator>();
    pf::SceneObject* holder = scene.CreateObject("Stack", player);
    scene.CreateObject("Root", holder);
    auto* stack = holder->AddComponent<DynamicCollection>();
    auto* collecter = player->AddComponent<PlayerCollecter>();
    collecter->DynamicCollectHolder = {stack};
    auto* manager = player->AddComponent<PlayerManager>();
    manager->input = player->GetComponent<pf::CharacterInput>();
    manager->CharacterAnimatore = model->GetComponent<pf::Animator>();
    manager->collecter = collecter;
    manager->Model = model;
    Measure(state, scene, 1);
}

BENCHMARK(BM_WalkersOverSteps);
BENCHMARK(BM_PlayerUnderControl);

}  // namespace

BENCHMARK_MAIN();
