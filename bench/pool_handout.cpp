// Pool hand-outs with 2,000 objects in the pool: the time of one hand-out and the heap
// allocations it makes (global operator new is counted; a pool that does not grow must make
// none). "HandOut" takes free objects, activating each; the objects are deactivated again,
// outside the timing, once every object of the pool has been handed out. "TakeOver" hands
// out from a pool whose objects are all still in use.
#include <benchmark/benchmark.h>

#include "core/object_pooler.h"
#include "platform/base/log.h"
#include "platform/scene/scene.h"

#include "counting_new.h"

namespace {

constexpr int kPoolSize = 2000;

struct PoolScene {
    pf::Scene scene;
    ObjectPooler* pooler = nullptr;

    PoolScene() {
        pf::SetLogEcho(false);
        pf::SceneObject* bullet = scene.CreateObject("Bullet");
        bullet->SetActive(false);
        pf::SceneObject* o = scene.CreateObject("Pooler");
        o->SetActive(false);
        pooler = o->AddComponent<ObjectPooler>();
        Pool pool;
        pool.tag = "Bullet";
        pool.Template = bullet;
        pool.size = kPoolSize;
        pool.StartT = StartingTime::Awake;
        pooler->Pools.push_back(pool);
        o->SetActive(true);
    }

    void FreeAll() {
        for (pf::SceneObject* c : pooler->Owner().Children()) c->SetActive(false);
    }
};

void Report(benchmark::State& state, uint64_t allocations) {
    state.counters["allocs_per_handout"] =
        benchmark::Counter(double(allocations), benchmark::Counter::kAvgIterations);
}

void BM_HandOut(benchmark::State& state) {
    PoolScene s;
    uint64_t allocations = 0;
    int handedOut = 0;
    float x = 0;
    for (auto _ : state) {
        if (handedOut == kPoolSize) {
            state.PauseTiming();
            s.FreeAll();
            handedOut = 0;
            state.ResumeTiming();
        }
        const uint64_t before = AllocationCount();
        pf::SceneObject* o = s.pooler->Instantiat("Bullet", {x, 0, 1});
        allocations += AllocationCount() - before;
        benchmark::DoNotOptimize(o);
        ++handedOut;
        x += 0.01f;
    }
    Report(state, allocations);
}
BENCHMARK(BM_HandOut);

void BM_TakeOver(benchmark::State& state) {
    PoolScene s;
    for (int i = 0; i < kPoolSize; ++i) s.pooler->Instantiat("Bullet", {});
    uint64_t allocations = 0;
    float x = 0;
    for (auto _ : state) {
        const uint64_t before = AllocationCount();
        pf::SceneObject* o = s.pooler->Instantiat("Bullet", {x, 0, 1});
        allocations += AllocationCount() - before;
        benchmark::DoNotOptimize(o);
        x += 0.01f;
    }
    Report(state, allocations);
}
BENCHMARK(BM_TakeOver);

}  // namespace

BENCHMARK_MAIN();
