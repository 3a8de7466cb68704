// The executable: parses the command line, then runs the window front-end, or the headless
// simulation when asked (--headless) or when there is no display to open a window on.
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/headless.h"
#include "app/window_entry.h"

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    std::string error;
    auto options = app::ParseCommandLine(args, &error);
    if (!options) {
        std::cerr << app::kProgramName << ": " << error << "\n\n" << app::UsageText();
        return 2;
    }
    if (options->help) {
        std::cout << app::UsageText();
        return 0;
    }
    if (!options->headless) {
        std::string why;
        if (app::WindowAvailable(&why)) return app::RunWindow(*options, std::cout, std::cerr);
        std::cerr << app::kProgramName << ": " << why << "; running headless with --autoplay\n";
        options->headless = true;
        options->autoplay = true;
    }
    return app::RunHeadless(*options, std::cout, std::cerr);
}
