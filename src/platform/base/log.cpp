// The log keeps its state in one process-wide record; everything runs on the main thread,
// so there is no lock. The capture is a vector that, once it holds kLogKeptLines +
// kLogDropBlock lines, drops its oldest kLogDropBlock lines in one move, which keeps the
// cost per line constant on average and the newest kLogKeptLines lines always present.
#include "platform/base/log.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace pf {
namespace {

constexpr size_t kLogDropBlock = 10'000;

struct LogState {
    std::vector<LogLine> lines;
    bool echo = EchoFromEnvironment();
    bool verbose = false;
    const double* clock = nullptr;

    static bool EchoFromEnvironment() {
        const char* value = std::getenv("PF_LOG_ECHO");
        return value == nullptr || std::strcmp(value, "0") != 0;
    }
};

LogState& State() {
    static LogState state;
    return state;
}

void Write(LogLevel level, std::string_view message) {
    LogState& s = State();
    if (s.lines.size() >= kLogKeptLines + kLogDropBlock) {
        s.lines.erase(s.lines.begin(), s.lines.begin() + kLogDropBlock);
    }
    s.lines.push_back({level, std::string(message)});
    if (s.echo && (level == LogLevel::Info || s.verbose)) {
        double seconds = s.clock != nullptr ? *s.clock : 0.0;
        std::fprintf(stderr, "[%.3f] %.*s\n", seconds, static_cast<int>(message.size()),
                     message.data());
    }
}

}  // namespace

void Log(std::string_view message) { Write(LogLevel::Info, message); }
void LogDebug(std::string_view message) { Write(LogLevel::Debug, message); }

const std::vector<LogLine>& CapturedLog() { return State().lines; }
void ClearLog() { State().lines.clear(); }

int LogCount(std::string_view exact) {
    const auto& lines = State().lines;
    return static_cast<int>(std::count_if(lines.begin(), lines.end(),
                                          [&](const LogLine& l) { return l.text == exact; }));
}
bool LogContains(std::string_view exact) {
    const auto& lines = State().lines;
    return std::any_of(lines.begin(), lines.end(),
                       [&](const LogLine& l) { return l.text == exact; });
}

void SetLogEcho(bool echo) { State().echo = echo; }
void SetLogVerbose(bool verbose) { State().verbose = verbose; }
void SetLogClock(const double* seconds) { State().clock = seconds; }

}  // namespace pf
