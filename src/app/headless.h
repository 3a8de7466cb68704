// The headless run: a scene advanced by a fixed frame time for a number of game seconds,
// then a one-screen summary and, when asked, the JSON state dump.
#pragma once

#include <iosfwd>

#include "app/command_line.h"

namespace app {

// Exit status: 0 success, 1 a file that cannot be used (scene, input, settings, dump).
int RunHeadless(const Options& options, std::ostream& out, std::ostream& err);

}  // namespace app
