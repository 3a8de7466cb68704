// One physics step of a scene on the defence game's trigger workload, through the physics
// components: sphere triggers on kinematic rigid bodies, moved by a component's every-frame
// hook with MovePosition, walking among static box colliders on a ground box collider; the
// step's trigger events go to a counting component on each mover and each box.
//
// BM_SceneStep runs whole frames of exactly one physics step each: hooks, pose sync, the
// world step, the write-back to the objects and event delivery; BM_SceneStepUnheard has no
// listening component, so events reach no hook. BM_WorldStepOnly drives the
// same world directly (MovePosition on the handles, then the step), so the difference is
// the cost of the component layer. The ground grows with the mover count to keep the
// density of the reference scene (2,000 movers and 200 boxes on 60 x 60). A counting global
// operator new reports the allocations of the timed steps: the world's scratch lists still
// grow, rarely, when a step sets a new record of pairs in one cell, so the count is shown
// rather than failing the run; the component layer itself allocates nothing once warm.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "platform/base/log.h"
#include "platform/physics/physics.h"

#include "counting_new.h"

namespace {

constexpr float kStep = 0.02f;
constexpr int kReferenceMovers = 2000;
constexpr int kReferenceBoxes = 200;
constexpr float kReferenceSide = 60;

// Counts the trigger events its object hears.
class Listener : public pf::Component {
public:
    uint64_t heard = 0;
    void OnTriggerEnter(pf::Collider&) override { ++heard; }
    void OnTriggerStay(pf::Collider&) override { ++heard; }
    void OnTriggerExit(pf::Collider&) override { ++heard; }
};

// Walks its kinematic body in a straight line, turning back at the edge of the ground.
class Walker : public pf::Component {
public:
    pf::Ref<pf::RigidBody> body;
    pf::Vector3 velocity;
    float reach = 0;

    void OnFrame() override { body->MovePosition(Next(body->Position())); }
    pf::Vector3 Next(pf::Vector3 from) {
        const pf::Vector3 next = from + velocity * kStep;
        if (std::fabs(next.x) > reach) velocity.x = -velocity.x;
        if (std::fabs(next.z) > reach) velocity.z = -velocity.z;
        return next;
    }
};

struct Level {
    pf::Scene scene;
    std::vector<Walker*> walkers;
    std::vector<Listener*> listeners;
    bool listen;

    Level(int movers, bool onGround, bool listen) : listen(listen) {
        scene.Clock().fixedDeltaTime = kStep;
        const float scale = float(movers) / kReferenceMovers;
        const float half = kReferenceSide * std::sqrt(scale) / 2;
        const int boxes = int(std::lround(kReferenceBoxes * scale));
        uint32_t seed = 2024;
        auto random = [&](float lo, float hi) {
            seed = seed * 1664525u + 1013904223u;
            return lo + (hi - lo) * float(seed >> 8) / float(1 << 24);
        };
        Box("Ground", {0, -0.5f, 0}, 0, {2 * half, 1, 2 * half});
        for (int i = 0; i < boxes; ++i) {
            Box("Box", {random(-half + 2, half - 2), 1, random(-half + 2, half - 2)}, random(0, 90),
                {random(1, 3), 2, random(1, 3)});
        }
        const float reach = half - 1;
        for (int i = 0; i < movers; ++i) {
            pf::SceneObject* o = scene.CreateObject("Enemy");
            o->SetPosition({random(-reach, reach), onGround ? 0.45f : 1.0f, random(-reach, reach)});
            auto* body = o->AddComponent<pf::RigidBody>();
            body->isKinematic = true;
            o->AddComponent<pf::SphereCollider>()->isTrigger = true;
            auto* walker = o->AddComponent<Walker>();
            const float angle = random(0, 2 * pf::kPi), speed = random(1.5f, 3);
            walker->body = body;
            walker->velocity = {std::cos(angle) * speed, 0, std::sin(angle) * speed};
            walker->reach = reach;
            walkers.push_back(walker);
            if (listen) listeners.push_back(o->AddComponent<Listener>());
        }
    }
    void Box(const char* name, pf::Vector3 at, float turn, pf::Vector3 size) {
        pf::SceneObject* o = scene.CreateObject(name);
        o->SetPosition(at);
        o->SetRotation(pf::Quaternion::Euler(0, turn, 0));
        o->AddComponent<pf::BoxCollider>()->size = size;
        if (listen) listeners.push_back(o->AddComponent<Listener>());
    }
    uint64_t Heard() const {
        uint64_t total = 0;
        for (const Listener* l : listeners) total += l->heard;
        return total;
    }
};

template <class Advance>
void Measure(benchmark::State& state, Level& level, Advance advance) {
    for (int i = 0; i < 200; ++i) advance();  // warm: every list near its working size
    pf::PhysicsWorld& world = level.scene.Service<pf::PhysicsService>().World();
    uint64_t allocated = 0, events = 0;
    const uint64_t heardBefore = level.Heard();
    for (auto _ : state) {
        const uint64_t before = AllocationCount();
        advance();
        allocated += AllocationCount() - before;
        events += world.Events().size();
    }
    state.counters["allocs"] = double(allocated);
    state.counters["events_per_step"] =
        benchmark::Counter(double(events), benchmark::Counter::kAvgIterations);
    state.counters["calls_per_step"] =
        benchmark::Counter(double(level.Heard() - heardBefore), benchmark::Counter::kAvgIterations);
}

void BM_SceneStep(benchmark::State& state) {
    pf::SetLogEcho(false);
    Level level(int(state.range(0)), state.range(1) != 0, true);
    Measure(state, level, [&] { level.scene.Frame(kStep); });
}

// The same without any component that listens: the events find no receiver, which leaves
// the pose sync, the write-back and the walk over each event's components.
void BM_SceneStepUnheard(benchmark::State& state) {
    pf::SetLogEcho(false);
    Level level(int(state.range(0)), state.range(1) != 0, false);
    Measure(state, level, [&] { level.scene.Frame(kStep); });
}

void BM_WorldStepOnly(benchmark::State& state) {
    pf::SetLogEcho(false);
    Level level(int(state.range(0)), state.range(1) != 0, false);
    level.scene.Frame(kStep);  // the components join the world
    pf::PhysicsWorld& world = level.scene.Service<pf::PhysicsService>().World();
    Measure(state, level, [&] {
        for (Walker* w : level.walkers) {
            const pf::BodyId id = w->body->Id();
            world.MovePosition(id, w->Next(world.Position(id)));
        }
        world.Step(kStep);
    });
}

BENCHMARK(BM_SceneStep)
    ->ArgNames({"movers", "onGround"})
    ->ArgsProduct({{500, 2000, 8000}, {0, 1}})
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SceneStepUnheard)
    ->ArgNames({"movers", "onGround"})
    ->ArgsProduct({{500, 2000, 8000}, {0, 1}})
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WorldStepOnly)
    ->ArgNames({"movers", "onGround"})
    ->ArgsProduct({{500, 2000, 8000}, {0, 1}})
    ->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
