// The engine's log: plain messages stamped with the frame clock.
//
// Every line goes to standard error as "[12.345] message" (seconds of the clock installed
// with SetLogClock, three decimals) and to an in-memory capture that holds the message text
// as given, so tests can compare whole lines. A message is always one line: control
// characters in it are written as JSON escapes (OneLine). Debug lines are captured always and
// echoed only in verbose mode. Echo to standard error is on unless turned off with
// SetLogEcho(false) or the environment variable PF_LOG_ECHO=0.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace pf {

enum class LogLevel { Info, Debug };

struct LogLine {
    LogLevel level = LogLevel::Info;
    std::string text;  // the message exactly as logged, without the time stamp
};

void Log(std::string_view message);
void LogDebug(std::string_view message);

// Outside text (scene data, scripts, the command line) quoted into a log or error line:
// "text" with JSON escapes for the quote, the backslash and every control character.
std::string Quoted(std::string_view text);
// The text with every control character as a JSON escape, so that it shows as one line and
// sends nothing to a terminal but printable text: C0 controls (\n, \t, \u001b...), DEL, C1
// controls and the line and paragraph separators; bytes that are not UTF-8 read as \ufffd.
// Applying it twice changes nothing more.
std::string OneLine(std::string_view text);

// The capture keeps the most recent lines only (at least kLogKeptLines of them; the oldest
// are dropped in blocks), so a long run does not grow without end.
inline constexpr size_t kLogKeptLines = 100'000;
const std::vector<LogLine>& CapturedLog();
void ClearLog();
bool LogContains(std::string_view exact);  // some captured line is exactly `exact`
int LogCount(std::string_view exact);      // how many captured lines are exactly `exact`

void SetLogEcho(bool echo);
void SetLogVerbose(bool verbose);
// The clock read for the time stamp, usually the scene's time since start; null reads as 0.
// The pointer must stay valid until it is replaced.
void SetLogClock(const double* seconds);

}  // namespace pf
