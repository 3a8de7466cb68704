// The headless run: a scene advanced by a fixed frame time for a number of game seconds,
// then a one-screen summary and, when asked, the JSON state dump.
#pragma once

#include <functional>
#include <iosfwd>
#include <string>

#include "app/command_line.h"

namespace pf {
class Scene;
}

namespace app {

// Everything a run needs that outlives one scene: stored settings, audio, the input feed.
// Returns false with a message when a file named on the command line cannot be used.
bool PrepareServices(const Options& options, bool window, std::string* error);
void ShutdownServices();

// Loads the scene named by the options (or the default level) into scene.
bool LoadScene(pf::Scene& scene, const Options& options, std::string* error);
std::string ScenePath(const Options& options);

// A driver that plays the game on its own (--autoplay), installed by the game code.
using AutoplayFactory = std::function<std::function<void(pf::Scene&)>(pf::Scene&)>;
void SetAutoplayFactory(AutoplayFactory factory);
// The per-frame driver for this scene, or null when the build has none.
std::function<void(pf::Scene&)> MakeAutoplay(pf::Scene& scene);

// Exit status: 0 success, 1 a file that cannot be used (scene, input, settings, dump).
int RunHeadless(const Options& options, std::ostream& out, std::ostream& err);

void PrintSummary(const pf::Scene& scene, double wallSeconds, std::ostream& out);

}  // namespace app
