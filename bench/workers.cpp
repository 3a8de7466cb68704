// Eight workers, each carrying a stack of 25 boxes, walking their task list for good: collect
// at A (nothing there to take, so the worker searches the scene every frame until its
// give-up clock runs out after a second) and drop at B (an area that takes nothing, so the
// collector stands in its trigger refusing for a second), A and B ten units apart. A frame
// is the whole scene frame: physics step with the collectors' trigger stays, the motors'
// steering and checks, the stacks' bodies, navigation. Reports the time of one frame and the
// heap allocations per warm frame (operator new and the Recast/Detour allocators), which
// must be zero.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "core/object_pooler.h"
#include "platform/base/log.h"
#include "platform/scene/scene.h"
#include "stacking/dynamic_collection.h"
#include "workers/ai_motor.h"

#include "counting_navigation.h"

namespace {

constexpr int kWorkers = 8;
constexpr int kCarried = 25;
constexpr int kFollowers = 30;  // room for the collect task to ask for more
constexpr float kFrame = 1.0f / 60;

std::string Followers() {
    std::string chain, links;
    std::string path = "@./Stack/Root";
    for (int i = 0; i < kFollowers; ++i) {
        path += "/F" + std::to_string(i);
        links += (i ? ", \"" : "\"") + path + "\"";
        chain += "{ \"name\": \"F" + std::to_string(i) + "\"" +
                 (i ? ", \"position\": [0, 0.3, 0]" : "") +
                 (i + 1 < kFollowers ? ", \"children\": [" : "");
    }
    for (int i = 0; i < kFollowers; ++i) chain += i + 1 < kFollowers ? "} ]" : "}";
    return "\"DynamicFollowers\": [" + links + "] } ], \"children\": [ { \"name\": \"Root\", " +
           "\"children\": [" + chain + "] } ]";
}

std::string SceneText() {
    return R"({ "format": 1,
  "templates": [
    { "name": "Worker",
      "components": [
        { "type": "RigidBody", "isKinematic": true, "useGravity": false },
        { "type": "CapsuleCollider", "radius": 0.4, "height": 1.8, "center": [0, 0.9, 0] },
        { "type": "NavAgent", "radius": 0.4 },
        { "type": "Animator" },
        { "type": "PlayerCollecter", "DynamicCollectHolder": ["@./Stack:DynamicCollection"],
          "DropSettings": { "DroppingDelay": 0.1,
            "Drops": [ { "Element": "Box", "DropTo": "Shelf", "Type": "Unstack" } ] } },
        { "type": "AiMotor", "Anim": "@.:Animator", "MaxSearchDistance": 8 } ],
      "children": [ { "name": "Stack", "position": [0, 1, -0.5],
        "components": [ { "type": "DynamicCollection", "Tags": ["Box"], "Settings": { "MaxStack": 30 },
          )" +
           Followers() + R"( } ] },
    { "name": "Box", "tag": "Box",
      "components": [ { "type": "BoxCollider", "size": [0.6, 0.3, 0.6], "isTrigger": true },
                      { "type": "ElementScript", "ObjectCollider": "@.:BoxCollider" } ] } ],
  "objects": [
    { "name": "Pooler", "components": [ { "type": "ObjectPooler", "Pools": [
      { "tag": "People", "Template": "$Worker", "size": 8, "StartT": "Awake" },
      { "tag": "Box", "Template": "$Box", "size": 200, "StartT": "Awake" } ] } ] },
    { "name": "Ground", "position": [0, -0.5, 0],
      "components": [ { "type": "BoxCollider", "size": [40, 1, 40] } ] },
    { "name": "A", "position": [-5, 0, 0] },
    { "name": "B", "tag": "Shelf", "position": [5, 0, 0],
      "components": [ { "type": "BoxCollider", "size": [3, 2, 3], "center": [0, 1, 0], "isTrigger": true },
                      { "type": "DropArea", "DropAreaSettings": { "Condition": "NoDrop" } } ] } ] })";
}

struct Yard {
    pf::Scene scene;

    Yard() {
        pf::SetLogEcho(false);
        std::string error;
        if (!scene.LoadJson(SceneText(), "workers.json", &error)) {
            std::fprintf(stderr, "%s\n", error.c_str());
            std::abort();
        }
        scene.Frame(kFrame);
        ObjectPooler* pool = ObjectPooler::Instance.Get();
        AiTasks collect, drop;
        collect.Type = TasksTypes::Collcet;
        drop.Type = TasksTypes::Drop;
        collect.Value = drop.Value = 5;
        collect.CantWait = drop.CantWait = true;
        collect.MaxWaitingTime = drop.MaxWaitingTime = 1;
        collect.PosTr = scene.Find("A");
        collect.Pos = scene.Find("A")->Position();
        drop.PosTr = scene.Find("B");
        for (int i = 0; i < kWorkers; ++i) {
            pf::SceneObject* o = pool->Instantiat("People", {-8.0f + 2 * i, 0, 6.0f - i});
            AiMotor* ai = o->GetComponent<AiMotor>();
            for (int b = 0; b < kCarried; ++b) {
                ai->Collect->AddBricks(pool->Instantiat("Box", o->Position()));
            }
            ai->SetAi({collect, drop}, 0, nullptr, Taskrepeat::Loop);
        }
    }
};

void BM_WorkersFrame(benchmark::State& state) {
    CountNavigationAllocations();
    Yard yard;
    // Warm: every stack has landed, every worker has walked its list a few times and the
    // log's capture (the collect check's debug line) holds as many lines as it ever keeps.
    for (int i = 0; i < 60 * 30; ++i) yard.scene.Frame(kFrame);
    for (size_t i = pf::CapturedLog().size(); i < pf::kLogKeptLines + 10'000; ++i) {
        pf::LogDebug("SkipTask False");
    }
    pf::ClearLog();
    const uint64_t before = AllocationCount();
    for (auto _ : state) yard.scene.Frame(kFrame);
    state.counters["allocs_per_frame"] =
        double(AllocationCount() - before) / double(state.iterations());
    // What the frames did: ten more seconds watched, outside the timing.
    std::vector<AiMotor*> workers = yard.scene.FindComponents<AiMotor>();
    std::vector<int> index(workers.size());
    int switches = 0, walking = 0, carried = 0;
    for (int f = 0; f < 600; ++f) {
        yard.scene.Frame(kFrame);
        for (size_t w = 0; w < workers.size(); ++w) {
            switches += workers[w]->TaskIndex != index[w];
            index[w] = workers[w]->TaskIndex;
            walking += workers[w]->Speed > 0;
        }
    }
    for (AiMotor* ai : workers) carried += ai->Carried();
    state.counters["tasks_per_s"] = switches / 10.0;
    state.counters["walking_share"] = walking / (600.0 * double(workers.size()));
    state.counters["carried"] = carried;
}
BENCHMARK(BM_WorkersFrame)->MinTime(3);

}  // namespace

BENCHMARK_MAIN();
