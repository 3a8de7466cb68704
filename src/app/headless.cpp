// Headless runs are deterministic: frames advance by exactly 1/fps of game time (or by the
// frame times of a recorded input script, so a window run replays step for step), input comes
// from the script or the autoplay driver, and the scene's random generator is seeded from
// the command line, so the same arguments give the same dump.
#include "app/headless.h"

#include <chrono>
#include <cmath>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "app/run_setup.h"
#include "platform/base/log.h"
#include "platform/scene/scene.h"

namespace app {
namespace {

void Step(RunSetup& run, float dt) {
    run.BeforeFrame();
    run.Scene().Frame(dt);
}

// A recorded run's frames, as long as they last; --seconds, when given, ends it earlier.
void StepRecorded(RunSetup& run, const std::vector<float>& frames, std::optional<double> seconds) {
    for (float dt : frames) {
        if (seconds && run.Scene().Clock().unscaledTime >= *seconds) break;
        Step(run, dt);
    }
}

}  // namespace

int RunHeadless(const Options& options, std::ostream& out, std::ostream& err) {
    std::string error;
    RunSetup run;
    if (!run.Start(options, false, &error)) {
        err << pf::OneLine(error) << "\n";
        return 1;
    }
    pf::Scene& scene = run.Scene();
    const auto start = std::chrono::steady_clock::now();
    const std::vector<float>& recorded = run.ScriptFrameTimes();
    if (recorded.empty()) {
        const double seconds = options.seconds.value_or(kDefaultHeadlessSeconds);
        const long frames = std::lround(seconds * options.fps);
        const float dt = 1.0f / float(options.fps);
        for (long i = 0; i < frames; ++i) Step(run, dt);
    } else {
        StepRecorded(run, recorded, options.seconds);
    }
    const double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    PrintSummary(scene, wall, out);
    return run.WriteOutputs(options.dump, err) ? 0 : 1;
}

}  // namespace app
