// The log keeps its state in one process-wide record; everything runs on the main thread,
// so there is no lock. The capture is a vector that, once it holds kLogKeptLines +
// kLogDropBlock lines, drops its oldest kLogDropBlock lines in one move, which keeps the
// cost per line constant on average and the newest kLogKeptLines lines always present.
#include "platform/base/log.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace pf {
namespace {

constexpr size_t kLogDropBlock = 10'000;

void AppendCodePoint(std::string& out, uint32_t c) {
    switch (c) {
        case '\n':
            out += "\\n";
            return;
        case '\r':
            out += "\\r";
            return;
        case '\t':
            out += "\\t";
            return;
        default:
            char text[16];
            std::snprintf(text, sizeof text, "\\u%04x", unsigned(c));
            out += text;
    }
}

// The length of the UTF-8 sequence at text[i] and its code point; 0 when it is not one
// (a stray continuation byte, an overlong or surrogate form, a cut-off sequence).
size_t DecodeUtf8(std::string_view text, size_t i, uint32_t* c) {
    const auto byte = [&](size_t k) { return uint8_t(text[k]); };
    const uint8_t lead = byte(i);
    size_t n = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
    if (n == 0 || lead > 0xF4 || i + n > text.size()) return 0;
    uint32_t value = lead & (0x7F >> n);
    for (size_t k = 1; k < n; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80) return 0;
        value = value << 6 | (byte(i + k) & 0x3F);
    }
    static constexpr uint32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (value < kSmallest[n] || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
        return 0;
    }
    *c = value;
    return n;
}

bool IsControl(uint32_t c) {
    return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029;
}

void AppendEscaped(std::string& out, std::string_view text, bool quoting) {
    for (size_t i = 0; i < text.size();) {
        const uint8_t b = uint8_t(text[i]);
        uint32_t c = b;
        size_t n = b < 0x80 ? 1 : DecodeUtf8(text, i, &c);
        if (n == 0) {
            out += "\\ufffd";
            n = 1;
        } else if (quoting && (c == '"' || c == '\\')) {
            out += '\\';
            out += char(c);
        } else if (IsControl(c)) {
            AppendCodePoint(out, c);
        } else {
            out.append(text.substr(i, n));
        }
        i += n;
    }
}

bool NeedsEscapes(std::string_view text) {
    return std::any_of(text.begin(), text.end(), [](char ch) {
        const uint8_t b = uint8_t(ch);
        return b < 0x20 || b >= 0x7F;
    });
}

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

void Write(LogLevel level, std::string_view text) {
    // Most lines are plain text and are kept without a copy through the escaping.
    std::string escaped;
    if (NeedsEscapes(text)) escaped = OneLine(text);
    const std::string_view message = escaped.empty() ? text : escaped;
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

std::string Quoted(std::string_view text) {
    std::string out = "\"";
    AppendEscaped(out, text, true);
    out += '"';
    return out;
}

std::string OneLine(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    AppendEscaped(out, text, false);
    return out;
}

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
