// Strict parsing: unknown options, missing values and values out of range are errors, so a
// typo never silently runs something else.
#include "app/command_line.h"

#include <charconv>
#include <cmath>

#include "platform/base/log.h"

namespace app {

// Turns the program's arguments into an Options value and supplies the help text that goes with
// it. ParseCommandLine walks the list once from left to right; options with a value take the next
// argument through a local helper, and numbers then go through ParseNumber. The first bad argument
// ends the walk with a message and no Options, so a half-filled result never reaches the caller.
// The list must not include the program's own name, which would be refused as unknown.
std::string UsageText() {
    return std::string("usage: ") + kProgramName +
           " [--scene FILE] [--headless] [--seconds S] [--fps N] [--seed N]\n"
           "       [--input FILE] [--record FILE] [--autoplay] [--settings FILE]\n"
           "       [--dump FILE] [--screenshot FILE] [--audio-wave FILE]\n"
           "\n"
           "  --scene FILE       scene file to load (default: scenes/defence.json)\n"
           "  --headless         run without a window, as a fixed-step simulation\n"
           "  --seconds S        game seconds to run (headless default 10; ends a window run too)\n"
           "  --fps N            headless frames per game second (default 60)\n"
           "  --seed N           seed of the scene's random generator (default 1)\n"
           "  --input FILE       input script: a JSON list of timed key, joystick, pointer events\n"
           "  --record FILE      write the run's input and frame times as an input script\n"
           "  --autoplay         a built-in player drives the joystick\n"
           "  --settings FILE    stored-settings database (default: under the user's data folder)\n"
           "  --dump FILE        write the scene's state at the end as JSON\n"
           "  --screenshot FILE  write the last frame as a PNG (window mode)\n"
           "  --audio-wave FILE  record the sound mix to a WAV file\n"
           "  --help             show this text\n";
}

// Succeeds only if from_chars consumes the whole text: "60" passes, while "60fps", " 60", "+60"
// and an empty text fail, as does a number too large for T.
template <class T>
static bool ParseNumber(const std::string& text, T* out) {
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, *out);
    return ec == std::errc() && ptr == end;
}

// Writes `error` only on failure, and without a null check, so callers must pass a real string. A
// repeated option keeps its last value, and --help does not stop the walk: a bad argument after it
// still fails.
std::optional<Options> ParseCommandLine(const std::vector<std::string>& args, std::string* error) {
    Options o;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Captures `i` by reference, so taking a value also moves the loop past it. A next
        // argument starting with "--" counts as a missing value: "--dump --headless" fails instead
        // of writing to a file called "--headless". A single dash passes, so "--seconds -5"
        // reaches the range check.
        auto value = [&](std::string* out) {
            if (i + 1 >= args.size() || args[i + 1].rfind("--", 0) == 0) {
                *error = a + " needs a value";
                return false;
            }
            *out = args[++i];
            // An empty argument is refused too, since an empty string in Options means the option
            // was not given.
            return !out->empty() || (*error = a + " needs a value", false);
        };
        std::string v;
        if (a == "--headless") {
            o.headless = true;
        } else if (a == "--autoplay") {
            o.autoplay = true;
        } else if (a == "--help" || a == "-h") {
            o.help = true;
        } else if (a == "--scene") {
            if (!value(&o.scene)) return std::nullopt;
        } else if (a == "--input") {
            if (!value(&o.input)) return std::nullopt;
        } else if (a == "--record") {
            if (!value(&o.record)) return std::nullopt;
        } else if (a == "--settings") {
            if (!value(&o.settings)) return std::nullopt;
        } else if (a == "--dump") {
            if (!value(&o.dump)) return std::nullopt;
        } else if (a == "--screenshot") {
            if (!value(&o.screenshot)) return std::nullopt;
        } else if (a == "--audio-wave") {
            if (!value(&o.audioWave)) return std::nullopt;
        } else if (a == "--seconds") {
            double s = 0;
            if (!value(&v)) return std::nullopt;
            // from_chars accepts "inf" and "nan", and nan would slip past `s < 0`, hence isfinite.
            if (!ParseNumber(v, &s) || !std::isfinite(s) || s < 0) {
                *error = "--seconds takes a number of seconds ≥ 0, got " + pf::Quoted(v);
                return std::nullopt;
            }
            o.seconds = s;
        } else if (a == "--fps") {
            if (!value(&v)) return std::nullopt;
            if (!ParseNumber(v, &o.fps) || o.fps < 1 || o.fps > 10000) {
                *error = "--fps takes a whole number from 1 to 10000, got " + pf::Quoted(v);
                return std::nullopt;
            }
        } else if (a == "--seed") {
            if (!value(&v)) return std::nullopt;
            // The seed is unsigned, so from_chars takes no minus sign and "-1" fails here instead
            // of wrapping round.
            if (!ParseNumber(v, &o.seed)) {
                *error = "--seed takes a whole number ≥ 0, got " + pf::Quoted(v);
                return std::nullopt;
            }
        } else {
            *error = "unknown argument " + pf::Quoted(a);
            return std::nullopt;
        }
    }
    return o;
}

}  // namespace app
