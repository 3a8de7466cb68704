// Headless runs are deterministic: frames advance by exactly 1/fps of game time, input comes
// from the script or the autoplay driver, and the scene's random generator is seeded from
// the command line, so the same arguments give the same dump.
#include "app/headless.h"

#include <chrono>
#include <cmath>
#include <ostream>
#include <string>

#include "app/run_setup.h"
#include "platform/base/log.h"
#include "platform/scene/scene.h"
#include "platform/scene/state_dump.h"

namespace app {

int RunHeadless(const Options& options, std::ostream& out, std::ostream& err) {
    std::string error;
    RunSetup run;
    if (!run.Start(options, false, &error)) {
        err << pf::OneLine(error) << "\n";
        return 1;
    }
    pf::Scene& scene = run.Scene();
    const double seconds = options.seconds.value_or(kDefaultHeadlessSeconds);
    const long frames = std::lround(seconds * options.fps);
    const float dt = 1.0f / float(options.fps);
    const auto start = std::chrono::steady_clock::now();
    for (long i = 0; i < frames; ++i) {
        run.BeforeFrame();
        scene.Frame(dt);
    }
    const double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    PrintSummary(scene, wall, out);
    if (!options.dump.empty() && !pf::WriteStateDump(scene, options.dump, &error)) {
        err << pf::OneLine(error) << "\n";
        return 1;
    }
    return 0;
}

}  // namespace app
