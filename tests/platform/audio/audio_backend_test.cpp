// Audio backends: the OpenAL driver choice and its fall-back to the silent backend, and a
// recording through OpenAL's wave writer analysed sample by sample.
#include "platform/audio/audio_backend.h"

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

#include "audio_helpers.h"
#include "platform/base/math.h"

// POSIX leaves this declaration to the program; the parent test copies the list to build the
// child's environment.
extern char** environ;

namespace pf {
namespace {

namespace fs = std::filesystem;

// Links the two halves of the recording test: the parent sets it to the output path, and the
// recorder skips itself when it is absent.
constexpr const char* kWaveOutVar = "PF_AUDIO_WAVE_OUT";

// A refused path still yields a usable service, a silent one. The report has to name the offending
// character, and no file may appear in the folder.
TEST(AudioOpenAl, WavePathTheConfigurationCannotHoldIsRefused) {
    fs::path dir = TempDir("hash");
    std::string report;
    auto audio = AudioService::Create(AudioMode::WaveFile, (dir / "a#b.wav").string(), &report);
    EXPECT_TRUE(audio->IsSilent());
    EXPECT_NE(report.find("'#'"), std::string::npos) << report;
    EXPECT_TRUE(fs::is_empty(dir));
    fs::remove_all(dir);
}

TEST(AudioOpenAl, DeviceFallsBackToSilentAndDriverChoiceHoldsForTheProcess) {
    std::string report;
    auto device = AudioService::Create(AudioMode::Device, "", &report);
    // A machine without a sound device passes too, provided the report explains the silence.
    if (device->IsSilent()) {
        EXPECT_NE(report.find("silent backend"), std::string::npos) << report;
    }
    SourceId source = device->CreateSource();
    EXPECT_TRUE(device->PlayOneShot(source, LoadTestClip(*device, "Pop", 0.5f)));
    EXPECT_TRUE(device->IsPlaying(source));
    // The device service is gone before the wave service is requested, so the refusal below comes
    // from the choice kept by the process, not from a service still open.
    device.reset();

    fs::path dir = TempDir("switch");
    auto wave = AudioService::Create(AudioMode::WaveFile, (dir / "out.wav").string(), &report);
    EXPECT_TRUE(wave->IsSilent());
    EXPECT_NE(report.find("cannot switch drivers"), std::string::npos) << report;
    // Destroyed before the folder is checked, so a file written on closing would be noticed as
    // well.
    wave.reset();
    EXPECT_TRUE(fs::is_empty(dir));
    fs::remove_all(dir);
}

// ---- Recording through the wave writer ----

struct Recording {
    std::vector<float> left;  // first channel, full scale 1
    // Stays 0 until a format chunk is read, which lets the caller recognise an unreadable file.
    int rate = 0;
};

// Reads 16-bit integer or 32-bit float PCM, plain or extensible; empty on anything else,
// including a header the writer did not complete.
Recording ReadRecording(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    // The empty braces are the end-of-stream iterator. A missing file gives an empty string, which
    // the size check below turns into an empty recording.
    std::string b{std::istreambuf_iterator<char>(in), {}};
    // Little-endian: bytes 44 AC give 0xAC44, or 44100. The casts to uint8_t stop bytes from 0x80
    // up being sign-extended where char is signed.
    auto u16 = [&](size_t at) { return unsigned(uint8_t(b[at]) | uint8_t(b[at + 1]) << 8); };
    auto u32 = [&](size_t at) { return u16(at) | u16(at + 2) << 16; };
    Recording rec;
    if (b.size() < 12 || b.compare(0, 4, "RIFF") != 0) return rec;
    unsigned tag = 0, channels = 0, bits = 0;
    // Steps from chunk to chunk: 8 bytes of id and size, then the body, so unknown chunks are
    // passed over. The format chunk has to come before the data, whose decoding uses its channels
    // and bits.
    for (size_t at = 12; at + 8 <= b.size(); at += 8 + u32(at + 4)) {
        size_t size = u32(at + 4), body = at + 8;
        if (b.compare(at, 4, "fmt ") == 0) {
            tag = u16(body), channels = u16(body + 2), rec.rate = int(u32(body + 4));
            bits = u16(body + 14);
            // The extensible format keeps the real tag in the first two bytes of its sub-format
            // field, 24 bytes into the body.
            if (tag == 0xFFFE) tag = u16(body + 24);
        } else if (b.compare(at, 4, "data") == 0) {
            // A size of zero or one running past the file marks a header that was not completed.
            // Returning a fresh value also drops the rate already read.
            if (size == 0 || body + size > b.size() || channels == 0) return {};
            // One sample for each channel: stereo at 16 bits makes 4 bytes. Reading only at the
            // start of each frame selects the first channel.
            size_t frame = channels * bits / 8;
            for (size_t f = body; f + frame <= body + size; f += frame) {
                if (tag == 1 && bits == 16) rec.left.push_back(int16_t(u16(f)) / 32768.0f);
                if (tag == 3 && bits == 32) {
                    uint32_t raw = u32(f);
                    float v;
                    std::memcpy(&v, &raw, 4);
                    rec.left.push_back(v);
                }
            }
        }
    }
    return rec;
}

struct Segment {
    // Indices of the first and last loud sample; end is included in the segment, not one past it.
    size_t begin = 0, end = 0;
    float peak = 0;
    double hz = 0;  // from the upward zero crossings
    double seconds = 0;
};

// Stretches of sound separated by at least 10 ms of silence.
std::vector<Segment> FindSegments(const Recording& rec) {
    float loudest = 0;
    for (float v : rec.left) loudest = std::max(loudest, std::abs(v));
    size_t gap = size_t(rec.rate / 100);
    std::vector<Segment> segments;
    for (size_t i = 0; i < rec.left.size(); ++i) {
        // Samples near a tone's own zero crossings fall below this 5% threshold too, but such dips
        // are far shorter than the gap and do not split a segment.
        if (std::abs(rec.left[i]) < 0.05f * loudest) continue;
        if (segments.empty() || i - segments.back().end > gap) segments.push_back({i, i});
        segments.back().end = i;
    }
    for (Segment& s : segments) {
        size_t first = 0, last = 0;  // upward zero crossings
        // Starts at -1 because the first crossing only opens the count: n crossings enclose n - 1
        // whole cycles.
        int cycles = -1;
        for (size_t i = s.begin; i < s.end; ++i) {
            s.peak = std::max(s.peak, std::abs(rec.left[i]));
            // Continues unless the signal rises from below zero to zero or above. Stopping before
            // s.end keeps i + 1 inside the recording.
            if (rec.left[i] >= 0 || rec.left[i + 1] < 0) continue;
            if (cycles++ < 0) first = i;
            last = i;
        }
        s.seconds = double(s.end - s.begin) / rec.rate;
        // For example, 100 cycles over 10023 samples at 44100 Hz give 440 Hz. Fewer than two
        // crossings give 0 and avoid dividing by zero.
        s.hz = cycles > 0 ? cycles * double(rec.rate) / double(last - first) : 0;
    }
    return segments;
}

constexpr float kToneSeconds = 0.25f;

// The recording step, run in a process of its own by the test below: OpenAL takes its
// driver from the first call of the process, which another test may already have made.
TEST(AudioWaveRecorder, PlaysToneAtTwoGainsAndAHigherPitch) {
    const char* out = std::getenv(kWaveOutVar);
    if (!out) GTEST_SKIP() << "runs inside AudioWaveFile.RecordingShowsGainAndPitch";
    std::string report;
    auto audio = AudioService::Create(AudioMode::WaveFile, out, &report);
    // Stopping here makes the child exit with a failure status, which the parent checks before it
    // opens the file.
    ASSERT_FALSE(audio->IsSilent()) << report;
    std::vector<float> tone(size_t(44100 * kToneSeconds));
    for (size_t i = 0; i < tone.size(); ++i)
        tone[i] = 0.8f * std::sin(2 * kPi * 440 * i / 44100.0f);
    ClipId clip = audio->LoadClip("Tone", tone, 44100);
    SourceId source = audio->CreateSource();
    // Volume and pitch are set before the sound starts. The loop then sleeps in real time and
    // advances the service by the same 5 ms until the source falls quiet.
    auto playAndWait = [&](float volume, float pitch) {
        audio->SetVolume(source, volume);
        audio->SetPitch(source, pitch);
        audio->PlayOneShot(source, clip);
        while (audio->IsPlaying(source)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            audio->Update(0.005f);
        }
        // Well over the 10 ms that FindSegments needs to tell one tone from the next.
        std::this_thread::sleep_for(std::chrono::milliseconds(80));
    };
    playAndWait(1.0f, 1.0f);
    playAndWait(0.5f, 1.0f);
    // Pitch 1.5 raises 440 Hz to 660 Hz and shortens the tone from 0.25 s to about 0.167 s.
    playAndWait(1.0f, 1.5f);
}

TEST(AudioWaveFile, RecordingShowsGainAndPitch) {
    if (std::system("command -v sox >/dev/null 2>&1") != 0) GTEST_SKIP() << "sox is not installed";
    fs::path dir = TempDir("wave");
    fs::path file = dir / "mix.wav";

    std::string self = fs::read_symlink("/proc/self/exe").string();
    // Matches the recorder only, not this test, so the child does not spawn another child.
    std::string filter = "--gtest_filter=AudioWaveRecorder.*";
    std::string outVar = std::string(kWaveOutVar) + "=" + file.string();
    std::vector<char*> env;
    for (char** e = environ; *e; ++e)  // the child must not overwrite this run's report
        if (std::strncmp(*e, "GTEST_OUTPUT=", 13) != 0) env.push_back(*e);
    // The vector stores bare pointers, so outVar has to outlive the spawn; the null after it ends
    // the list.
    env.push_back(outVar.data());
    env.push_back(nullptr);
    char* argv[] = {self.data(), filter.data(), nullptr};
    pid_t pid;
    ASSERT_EQ(posix_spawn(&pid, self.c_str(), nullptr, nullptr, argv, env.data()), 0);
    int status = 0;
    // Waiting for the child to exit ensures it has finished writing before the file is read.
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the recording step failed";

    Recording rec = ReadRecording(file);
    ASSERT_GT(rec.rate, 0);
    ASSERT_FALSE(rec.left.empty()) << "unreadable or unfinished wave file";
    std::vector<Segment> s = FindSegments(rec);
    ASSERT_EQ(s.size(), 3u);
    // A ratio cancels any gain common to the whole mix, so only the halved volume is measured.
    EXPECT_NEAR(s[1].peak / s[0].peak, 0.5, 0.02);
    EXPECT_NEAR(s[0].hz, 440, 440 * 0.01);
    EXPECT_NEAR(s[1].hz, 440, 440 * 0.01);
    EXPECT_NEAR(s[2].hz, 660, 660 * 0.01);
    EXPECT_NEAR(s[0].seconds, kToneSeconds, 0.01);
    EXPECT_NEAR(s[2].seconds, kToneSeconds / 1.5, 0.01);

    // Other tools read the file too, and agree on the loudest sample.
    std::string command = "sox '" + file.string() + "' -n stat 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    char line[256];
    // No peak is negative, so if sox prints no matching line the comparison below fails.
    float soxPeak = -1;
    while (fgets(line, sizeof line, pipe)) std::sscanf(line, "Maximum amplitude: %f", &soxPeak);
    pclose(pipe);
    EXPECT_NEAR(soxPeak, s[0].peak, 0.01);
    fs::remove_all(dir);
}

}  // namespace
}  // namespace pf
