// Scene data paths: loading a scene file of 2,000 template copies (6,000 objects, one link
// inside each copy, one to the scene), dumping it as JSON, dumping a pool of 32,000 copies
// and 32,000 siblings of one name (each linking the one after it), parsing an input script
// of 500,000 events, and the two paths that can run every frame, the input script's feed
// and a callback list's invoke, with their heap allocations counted by replacing the global
// operator new (both must be zero).
#include <benchmark/benchmark.h>

#include <string>

#include "platform/base/input_script.h"
#include "platform/base/log.h"
#include "platform/scene/callbacks.h"
#include "platform/scene/field_codecs.h"
#include "platform/scene/scene.h"
#include "platform/scene/state_dump.h"

#include "counting_new.h"

namespace {

// The component that the JSON scenes here name by type. It carries a link that stays inside a copy
// (target), a link to an object elsewhere in the scene (goal), and an operation that does almost
// nothing, so the callback benchmark measures the call itself.
class BnGun : public pf::Component {
public:
    int ammo = 0;
    pf::Ref<pf::SceneObject> target;
    pf::Ref<pf::SceneObject> goal;
    int hits = 0;
    void Hit() { ++hits; }
    // The JSON built below uses these field names as keys, and the callback list finds Hit by the
    // string given here, so a rename must be made in both places.
    static void Describe(pf::Describer<BnGun>& d) {
        d.PF_FIELD(ammo).PF_FIELD(target).PF_FIELD(goal).Op("Hit", &BnGun::Hit);
    }
};
PF_REGISTER(BnGun);

// Each copy brings three objects, the enemy with its Head and Legs, so a count of 2,000 gives
// 6,000 beside Goal. Goal is written first, which lets every copy start with a comma; a count of 0
// still closes into valid JSON.
std::string ManyCopies(int count) {
    std::string json = R"({"format": 1, "templates": [{"name": "Enemy", "components": [
        {"type": "BnGun", "target": "@./Head", "goal": "@Goal"}],
        "children": [{"name": "Head"}, {"name": "Legs"}]}], "objects": [{"name": "Goal"})";
    for (int i = 0; i < count; ++i) {
        json += R"(, {"from": "$Enemy", "name": "E)";
        json += std::to_string(i);
        // A copy's entry sets only ammo; both links are written in the template alone.
        json += R"(", "position": [1, 0, 2], "components": [{"type": "BnGun", "ammo": 5}]})";
    }
    json += "]}";
    return json;
}

void BM_LoadScene(benchmark::State& state) {
    pf::SetLogEcho(false);
    const std::string json = ManyCopies(2000);
    pf::Scene scene;
    std::string error;
    // The text is built once outside the loop, but the scene is kept between passes, so a later
    // pass loads into a scene that has already been filled.
    for (auto _ : state) {
        if (!scene.LoadJson(json, "bench.json", &error)) state.SkipWithError(error.c_str());
    }
    state.counters["objects"] = double(scene.ObjectCount());
}

void BM_DumpState(benchmark::State& state) {
    pf::SetLogEcho(false);
    pf::Scene scene;
    std::string error;
    scene.LoadJson(ManyCopies(2000), "bench.json", &error);
    for (auto _ : state) benchmark::DoNotOptimize(pf::DumpState(scene));
}

// Builds two crowds of the same size: a pool of count coins, and count children of Pile that all
// share one name and are told apart by the number after #.
std::string PoolAndNamesakes(int count) {
    std::string json = R"({"format": 1, "templates": [{"name": "Coin"}], "objects": [
        {"name": "Pooler", "components": [{"type": "ObjectPooler", "Pools": [{"tag": "Coin",
        "Template": "$Coin", "size": )" + std::to_string(count) +
                       R"(, "StartT": "Awake"}]}]}, {"name": "Pile", "children": [)";
    for (int i = 0; i < count; ++i) {
        json += i ? ", " : "";
        json += R"({"name": "Coin", "components": [{"type": "BnGun", "goal": "@Pile/Coin#)";
        // The links form a ring: with a count of 3, the coins link to #1, #2 and #0. The remainder
        // keeps the last link on an existing sibling.
        json += std::to_string((i + 1) % count);
        json += R"("}]})";
    }
    json += "]}]}";
    return json;
}

void BM_DumpPool32000(benchmark::State& state) {
    pf::SetLogEcho(false);
    pf::Scene scene;
    std::string error;
    if (!scene.LoadJson(PoolAndNamesakes(32000), "bench.json", &error)) {
        state.SkipWithError(error.c_str());
    }
    for (auto _ : state) benchmark::DoNotOptimize(pf::DumpState(scene));
    state.counters["objects"] = double(scene.ObjectCount());
}

void BM_ParseScript500k(benchmark::State& state) {
    std::string json = "[";
    for (int i = 0; i < 500000; ++i) {
        json += i ? ", {\"t\": " : "{\"t\": ";
        // Times rise by 0.002 s, from 0 to 999.998, and the six decimals of to_string keep them
        // distinct.
        json += std::to_string(i * 0.002);
        json += i % 2 ? R"(, "pointer": "down", "at": [360, 640]})" : R"(, "joystick": [0, 1]})";
    }
    json += "]";
    std::string error;
    for (auto _ : state) {
        // The script is local to the pass, so destroying it is timed along with parsing it.
        auto script = pf::InputScript::Parse(json, "bench.json", &error);
        if (!script) state.SkipWithError(error.c_str());
        benchmark::DoNotOptimize(script);
    }
    state.counters["MB"] = double(json.size()) / 1e6;
}

void BM_ScriptFeed(benchmark::State& state) {
    std::string json = "[";
    for (int i = 0; i < 1000; ++i) {
        json += i ? ", {\"t\": " : "{\"t\": ";
        // Events lie 0.05 s apart, one for every three frames of 1/60 s. The last is at 49.95 s,
        // so a pass through the script takes about 3,000 frames.
        json += std::to_string(i * 0.05);
        json += i % 2 ? R"(, "key": "S"})" : R"(, "joystick": [0, 1]})";
    }
    json += "]";
    std::string error;
    auto script = pf::InputScript::Parse(json, "bench.json", &error);
    pf::Input input;
    double t = 0;
    const uint64_t before = AllocationCount();
    for (auto _ : state) {
        input.BeginFrame();
        script->Feed(input, t += 1.0 / 60);
        if (script->Finished()) {
            // The clock must return to 0 together with the script; otherwise the rewound script
            // would be fed a time past all its events.
            script->Rewind();
            t = 0;
        }
    }
    state.counters["allocs_per_frame"] =
        double(AllocationCount() - before) / double(state.iterations());
}

void BM_CallbackInvoke(benchmark::State& state) {
    pf::Scene scene;
    BnGun* gun = scene.CreateObject("Gun")->AddComponent<BnGun>();
    pf::CallbackList list;
    // Eight entries with the same object and operation, so one invoke is eight calls. They are
    // added before the allocation count is read, which keeps the list's growth out of the result.
    for (int i = 0; i < 8; ++i) list.Add(gun, "Hit");
    const uint64_t before = AllocationCount();
    for (auto _ : state) list.Invoke();
    state.counters["allocs_per_invoke"] =
        double(AllocationCount() - before) / double(state.iterations());
    benchmark::DoNotOptimize(gun->hits);
}

BENCHMARK(BM_LoadScene)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DumpState)->Unit(benchmark::kMillisecond);
// With the iteration count fixed at one, the library does not repeat the pass to fill its minimum
// time, and the figure is that of a single dump.
BENCHMARK(BM_DumpPool32000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ParseScript500k)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ScriptFeed);
BENCHMARK(BM_CallbackInvoke);

}  // namespace

BENCHMARK_MAIN();
