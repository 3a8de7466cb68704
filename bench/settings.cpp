// Cost of a stored-settings change on a real file: each SetInt is one committed transaction
// in WAL mode with synchronous=NORMAL and automatic checkpoints off. Every call is timed on
// its own, so the counters show the median and the slowest single commit (a stall, such as
// a checkpoint running inside a commit, shows in the maximum, not in the mean). Commits do
// not sync; the first one after a checkpoint syncs the restarted log's header (0.4-0.7 ms
// measured here), so that cost is part of the maximum of every burst. The store's background
// checkpoint waits for a pause between commits, which these loops never leave, so it stays
// out of the timings.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/base/settings.h"

namespace {

using Clock = std::chrono::steady_clock;

struct TempStore {
    std::string path;
    std::unique_ptr<pf::StoredSettings> settings;

    TempStore() {
        path = "/tmp/bench_settings_" + std::to_string(getpid()) + ".db";
        Remove();
        std::string error;
        settings = pf::StoredSettings::Open(path, &error);
        if (!settings) throw std::runtime_error(error);
    }
    ~TempStore() {
        settings.reset();
        Remove();
    }
    void Remove() {
        for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(path + suffix);
    }
};

double Micros(Clock::duration d) { return std::chrono::duration<double, std::micro>(d).count(); }

void ReportCommits(benchmark::State& state, std::vector<double>& micros) {
    std::sort(micros.begin(), micros.end());
    state.counters["median_us"] = micros[micros.size() / 2];
    state.counters["p99_us"] = micros[micros.size() * 99 / 100];
    state.counters["max_us"] = micros.back();
}

// One change committed alone, as the game writes money after each coin. A checkpoint, as at
// a pause, runs untimed every 10,000 commits.
void BM_SetIntCommittedAlone(benchmark::State& state) {
    TempStore store;
    std::vector<double> micros(1 << 20);
    size_t count = 0;
    const std::string key = "Money";
    for (auto _ : state) {
        auto start = Clock::now();
        store.settings->SetInt(key, static_cast<int>(count));
        micros[count % micros.size()] = Micros(Clock::now() - start);
        if (++count % 10'000 == 0) {
            state.PauseTiming();
            store.settings->Checkpoint();
            state.ResumeTiming();
        }
    }
    micros.resize(std::min(count, micros.size()));
    ReportCommits(state, micros);
}
BENCHMARK(BM_SetIntCommittedAlone);

// A burst of 10,000 changes over 100 keys with no checkpoint in between; the log grows by
// every commit. The checkpoint a pause would run comes after the burst, outside the timing.
void BM_SetIntBurst(benchmark::State& state) {
    constexpr int kBurst = 10'000;
    TempStore store;
    std::vector<std::string> keys;
    for (int i = 0; i < 100; ++i) keys.push_back("SliderLevel" + std::to_string(i));
    std::vector<double> burst(kBurst), all;
    for (auto _ : state) {
        for (int i = 0; i < kBurst; ++i) {
            auto start = Clock::now();
            store.settings->SetInt(keys[i % keys.size()], i);
            burst[i] = Micros(Clock::now() - start);
        }
        state.PauseTiming();
        store.settings->Checkpoint();
        all.insert(all.end(), burst.begin(), burst.end());
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kBurst);
    ReportCommits(state, all);
}
BENCHMARK(BM_SetIntBurst)->Unit(benchmark::kMillisecond);

// The checkpoint itself after a burst, the pause the game takes at load, pause and quit.
void BM_CheckpointAfterBurst(benchmark::State& state) {
    TempStore store;
    for (auto _ : state) {
        state.PauseTiming();
        for (int i = 0; i < 10'000; ++i) store.settings->SetInt("Money", i);
        state.ResumeTiming();
        store.settings->Checkpoint();
    }
}
BENCHMARK(BM_CheckpointAfterBurst)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
