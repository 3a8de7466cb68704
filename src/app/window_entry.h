// The door to the window front-end, which only the executable links: builds without it (or
// machines without a display) report why and run headless instead.
#pragma once

#include <iosfwd>
#include <string>

#include "app/command_line.h"

namespace app {

bool WindowAvailable(std::string* why);
int RunWindow(const Options& options, std::ostream& out, std::ostream& err);

}  // namespace app
