// The program's command line: every option of the usage text, parsed strictly.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace app {

struct Options {
    std::string scene;  // empty: the default level
    bool headless = false;
    std::optional<double> seconds;  // game seconds to run; headless default below
    int fps = 60;                   // headless frames per second of game time
    uint64_t seed = 1;
    std::string input;   // input script
    std::string record;  // input script written at the end from what the run received
    bool autoplay = false;
    std::string settings;    // stored-settings file; empty: the default file
    std::string dump;        // JSON state dump written at the end
    std::string screenshot;  // PNG of the last frame (window)
    std::string audioWave;   // record the mix to this WAV file
    bool help = false;
};

constexpr double kDefaultHeadlessSeconds = 10.0;
constexpr const char* kProgramName = "idle-defence";  // in the usage, messages, window title

// Null and a message when the arguments are bad (the caller prints it with the usage).
std::optional<Options> ParseCommandLine(const std::vector<std::string>& args, std::string* error);
std::string UsageText();

}  // namespace app
