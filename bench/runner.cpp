// The running mode: a body of 500 parts trailing a runner that is steered back and forth, and
// the road laid from a pool of 20 tiles over 10 km of running. Each reports the time of one
// whole frame, the heap allocations per warm frame (counted by replacing the global operator
// new), which must be zero, and the growth in live scene objects, which must be none.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>

#include "core/object_pooler.h"
#include "platform/base/input.h"
#include "platform/base/log.h"
#include "platform/render/camera.h"
#include "platform/scene/scene.h"
#include "runner/road_tiles.h"
#include "runner/runner_player.h"

#include "counting_new.h"

namespace {

constexpr float kFrame = 1.0f / 60;
constexpr int kBody = 500;
constexpr float kTile = 10;     // units
constexpr float kRun = 10000;   // units
constexpr float kStep = 0.5f;   // units the road's target moves per frame
constexpr int kWarm = 900;      // frames before counting: the history and the road list full
constexpr int kPressFrame = 3;  // after the runner's first frame

void Report(benchmark::State& state, uint64_t allocations, size_t before, size_t after) {
    state.counters["allocs_per_frame"] = double(allocations) / double(state.iterations());
    state.counters["object_growth"] = double(after) - double(before);
}

// A runner with 500 parts; the pointer holds and sways across the screen, so the goal and the
// history keep changing and every part has somewhere to go.
struct BodyScene {
    pf::Scene scene;
    PlayerScript* runner = nullptr;
    int frame = 0;

    BodyScene() {
        pf::SetLogEcho(false);
        pf::Inputs().Reset();  // process-wide: a pointer held by an earlier run of this scene
        pf::SceneObject* part = scene.CreateObject("Part");
        part->SetActive(false);
        runner = scene.CreateObject("Player")->AddComponent<PlayerScript>();
        runner->bodyPart = part;
        runner->InitialCount = kBody;
        runner->MaxBodyCount = kBody;
        runner->MaxPositionHistory = kBody * 2;
        runner->Gap = 2;
        runner->ForwardGap = -0.7f;
        runner->XBodySpeed = 12;
        runner->MaxXPos = 2.5f;
        runner->XmovementSensitivity = 6;
        runner->XmovementSpeed = 8;
        scene.SetInputFeed([this](pf::Input& in, double) {
            const float x = 0.5f + 0.4f * std::sin(float(frame++) * 0.05f);
            if (frame == kPressFrame) in.PointerPress({x * float(pf::Screen::Width()), 400});
            in.PointerMove({x * float(pf::Screen::Width()), 400});
        });
        for (int i = 0; i < kWarm; ++i) scene.Frame(kFrame);
        if (runner->Raw.size() != size_t(kBody) || !runner->Started()) std::abort();
    }
};

void BM_RunnerBody500(benchmark::State& state) {
    BodyScene s;
    const size_t objects = s.scene.ObjectCount();
    const uint64_t before = AllocationCount();
    for (auto _ : state) {
        s.scene.Frame(kFrame);
        benchmark::ClobberMemory();
    }
    Report(state, AllocationCount() - before, objects, s.scene.ObjectCount());
    state.counters["per_part"] =
        benchmark::Counter(double(state.iterations()) * kBody,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// The road ahead of a target moved forward every frame, tiles recycled by a fixed pool.
struct RoadScene {
    pf::Scene scene;
    pf::SceneObject* target = nullptr;
    RoadTilesSystem* road = nullptr;

    RoadScene() {
        pf::SetLogEcho(false);
        pf::SceneObject* tile = scene.CreateObject("Tile");
        tile->SetActive(false);
        auto* pooler = scene.CreateObject("Pooler")->AddComponent<ObjectPooler>();
        Pool pool;
        pool.tag = "Road";
        pool.Template = tile;
        pool.size = 20;
        pool.StartT = StartingTime::Awake;
        pooler->Pools.push_back(pool);
        pooler->AddElement(pooler->Pools[0]);
        target = scene.CreateObject("Runner");
        road = scene.CreateObject("Road")->AddComponent<RoadTilesSystem>();
        road->Road.Target = target;
        road->Road.RoadIndexInPooler = "Road";
        road->Road.RoadLength = kTile;
        road->Road.MaxRoadOnScreen = 8;
        road->Road.RoadOffset = kTile / 2;
        road->Road.LevelHolder = scene.CreateObject("Level");
        for (int i = 0; i < kWarm; ++i) Step();
    }
    void Step() {
        target->SetPosition(target->Position() + pf::Vector3{0, 0, kStep});
        scene.Frame(kFrame);
    }
};

void BM_Road10km(benchmark::State& state) {
    RoadScene s;
    const size_t objects = s.scene.ObjectCount();
    const int laid = s.road->LaidCount();
    const uint64_t before = AllocationCount();
    for (auto _ : state) {
        s.Step();
        benchmark::ClobberMemory();
    }
    Report(state, AllocationCount() - before, objects, s.scene.ObjectCount());
    state.counters["tiles_laid"] = double(s.road->LaidCount() - laid);
    state.counters["tiles_listed"] = double(s.road->Road.ActiveRoads.size());
}

BENCHMARK(BM_RunnerBody500);
BENCHMARK(BM_Road10km)->Iterations(int64_t(kRun / kStep));

}  // namespace

BENCHMARK_MAIN();
