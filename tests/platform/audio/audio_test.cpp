// Audio service: silent-backend clocks, source handles, clips and WAV loading, the OpenAL
// driver choice, and a recording through OpenAL's wave writer analysed sample by sample.
#include "platform/audio/audio.h"
#include "platform/base/math.h"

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

extern char** environ;

namespace pf {
namespace {

namespace fs = std::filesystem;

constexpr const char* kWaveOutVar = "PF_AUDIO_WAVE_OUT";

std::unique_ptr<AudioService> Silent() {
    return AudioService::Create(AudioMode::Silent, "", nullptr);
}

// A clip of `seconds` at 1 kHz sampling, so lengths are exact in frames.
ClipId LoadTestClip(AudioService& audio, const std::string& name, float seconds) {
    std::vector<float> samples(size_t(seconds * 1000), 0.25f);
    return audio.LoadClip(name, samples, 1000);
}

fs::path TempDir(const std::string& name) {
    fs::path dir =
        fs::temp_directory_path() / ("pf-audio-" + name + "-" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

TEST(AudioSilent, SourcePlaysForClipLengthOverPitch) {
    struct Case {
        float pitch;
        int framesPlaying;  // 50 ms frames that end before the clip does
    };
    for (Case c : {Case{1.0f, 10}, Case{2.0f, 5}, Case{0.5f, 20}}) {
        SCOPED_TRACE(c.pitch);
        auto audio = Silent();
        ASSERT_TRUE(audio->IsSilent());
        ClipId clip = LoadTestClip(*audio, "Half", 0.5f);
        SourceId source = audio->CreateSource();
        audio->SetPitch(source, c.pitch);
        ASSERT_TRUE(audio->PlayOneShot(source, clip));
        for (int frame = 1; frame < c.framesPlaying; ++frame) {
            audio->Update(0.05f);
            ASSERT_TRUE(audio->IsPlaying(source)) << "frame " << frame;
        }
        audio->Update(0.05f);
        EXPECT_FALSE(audio->IsPlaying(source));
    }
}

TEST(AudioSilent, OneShotsLayerOnOneSourceAndStopEndsThemAll) {
    auto audio = Silent();
    ClipId clip = LoadTestClip(*audio, "Half", 0.5f);
    SourceId source = audio->CreateSource();
    audio->PlayOneShot(source, clip);
    for (int i = 0; i < 6; ++i) audio->Update(0.05f);
    audio->PlayOneShot(source, clip);  // at 0.3 s: the first keeps going, the second ends at 0.8
    for (int i = 0; i < 9; ++i) audio->Update(0.05f);
    EXPECT_TRUE(audio->IsPlaying(source));
    audio->Update(0.05f);
    EXPECT_FALSE(audio->IsPlaying(source));

    audio->PlayOneShot(source, clip);
    audio->PlayOneShot(source, clip);
    audio->Stop(source);
    EXPECT_FALSE(audio->IsPlaying(source));
}

TEST(AudioSilent, StaleHandleTouchesNothing) {
    auto audio = Silent();
    ClipId clip = LoadTestClip(*audio, "Half", 0.5f);
    SourceId old = audio->CreateSource();
    audio->DestroySource(old);
    SourceId reused = audio->CreateSource();
    ASSERT_EQ(reused.index, old.index);
    EXPECT_FALSE(audio->IsAlive(old));
    EXPECT_FALSE(audio->IsAlive(SourceId{}));

    ASSERT_TRUE(audio->PlayOneShot(reused, clip));
    EXPECT_FALSE(audio->PlayOneShot(old, clip));
    audio->SetPitch(old, 10.0f);
    audio->Stop(old);
    audio->DestroySource(old);
    EXPECT_FALSE(audio->IsPlaying(old));
    EXPECT_TRUE(audio->IsAlive(reused));
    audio->Update(0.45f);
    EXPECT_TRUE(audio->IsPlaying(reused)) << "the stale handle's pitch or stop reached it";
    EXPECT_FALSE(audio->PlayOneShot(reused, ClipId{}));
}

TEST(AudioSilent, FullVoicePoolTakesOverTheOldestSound) {
    auto audio = Silent();
    ClipId clip = LoadTestClip(*audio, "Half", 0.5f);
    std::vector<SourceId> sources;
    for (int i = 0; i < AudioService::kVoiceCount; ++i) {
        sources.push_back(audio->CreateSource());
        audio->PlayOneShot(sources.back(), clip);
    }
    audio->Stop(sources[0]);  // the first voice is now free, then the newest
    SourceId late = audio->CreateSource(), later = audio->CreateSource();
    audio->PlayOneShot(late, clip);
    ASSERT_TRUE(audio->PlayOneShot(later, clip));
    EXPECT_FALSE(audio->IsPlaying(sources[1]));
    EXPECT_TRUE(audio->IsPlaying(late));
    EXPECT_TRUE(audio->IsPlaying(later));
    for (size_t i = 2; i < sources.size(); ++i) EXPECT_TRUE(audio->IsPlaying(sources[i])) << i;
}

TEST(AudioClips, DefaultClipsExistDistinctAudibleAndUnclipped) {
    auto audio = Silent();
    const char* names[] = {"Tap",   "Key",     "Collect", "Shoot",     "Pop", "Drop", "Money",
                           "Build", "Upgrade", "Hit",     "Explosion", "Win", "Lose"};
    std::vector<std::span<const int16_t>> seen;
    for (const char* name : names) {
        SCOPED_TRACE(name);
        ClipId clip = audio->FindClip(name);
        ASSERT_TRUE(clip.IsValid());
        EXPECT_GE(audio->ClipLength(clip), 0.02f);
        EXPECT_LE(audio->ClipLength(clip), 1.5f);
        std::span<const int16_t> samples = audio->ClipSamples(clip);
        int peak = 0;
        for (int16_t s : samples) peak = std::max(peak, std::abs(int(s)));
        EXPECT_GT(peak, 0.3 * 32767);
        EXPECT_LT(peak, 0.9 * 32767);
        EXPECT_LT(std::abs(samples.back()), 0.01 * 32767) << "ends with a click";
        for (auto other : seen)
            EXPECT_FALSE(std::equal(samples.begin(), samples.end(), other.begin(), other.end()));
        seen.push_back(samples);
    }
    EXPECT_FALSE(audio->FindClip("tap").IsValid());
}

TEST(AudioClips, BadClipDataIsRefusedAndKeepsTheClip) {
    auto audio = Silent();
    ClipId tap = audio->FindClip("Tap");
    float before = audio->ClipLength(tap);
    std::vector<float> one(100, 0.1f), odd(101, 0.1f);
    struct Case {
        const char* name;
        std::span<const float> samples;
        int rate, channels;
    };
    for (Case c : {Case{"", one, 1000, 1}, Case{"Tap", {}, 1000, 1}, Case{"Tap", one, 0, 1},
                   Case{"Tap", one, 1000, 3}, Case{"Tap", odd, 1000, 2},
                   Case{"Tap", one, AudioService::kMaxSampleRate + 1, 1}}) {
        std::string error;
        EXPECT_FALSE(audio->LoadClip(c.name, c.samples, c.rate, c.channels, &error).IsValid());
        EXPECT_FALSE(error.empty());
    }
    EXPECT_EQ(audio->ClipLength(tap), before);
}

// ---- WAV files ----

void Put16(std::string& s, int v) { s += char(v & 0xff), s += char((v >> 8) & 0xff); }
void Put32(std::string& s, uint32_t v) { Put16(s, int(v & 0xffff)), Put16(s, int(v >> 16)); }

struct WavSpec {
    int tag = 1, channels = 1, rate = 8000, bits = 16;
    std::vector<int16_t> samples = {1000, -1000, 2000, -2000};
    bool extensible = false;
};

std::string WavBytes(const WavSpec& w) {
    std::string fmt;
    Put16(fmt, w.extensible ? 0xFFFE : w.tag);
    Put16(fmt, w.channels);
    Put32(fmt, w.rate);
    Put32(fmt, w.rate * w.channels * w.bits / 8);
    Put16(fmt, w.channels * w.bits / 8);
    Put16(fmt, w.bits);
    if (w.extensible) {
        Put16(fmt, 22), Put16(fmt, w.bits), Put32(fmt, 0);
        Put16(fmt, w.tag),
            fmt += std::string("\x00\x00\x00\x00\x10\x00\x80\x00\x00\xAA\x00\x38\x9B\x71", 14);
    }
    std::string data;
    for (int16_t s : w.samples) Put16(data, s);
    std::string body = "WAVEfmt ";
    Put32(body, uint32_t(fmt.size()));
    body += fmt + "LIST";  // a chunk to skip, odd-sized with its pad byte
    Put32(body, 3);
    body += std::string("abc\0", 4) + "data";
    Put32(body, uint32_t(data.size()));
    body += data;
    std::string riff = "RIFF";
    Put32(riff, uint32_t(body.size()));
    return riff + body;
}

void WriteFile(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

TEST(AudioWav, FolderLoadsMonoStereoAndExtensibleAndReplacesByName) {
    auto audio = Silent();
    fs::path dir = TempDir("folder");
    WavSpec stereo;
    stereo.channels = 2;
    stereo.rate = 4;  // four samples, two frames: half a second
    WavSpec extensible;
    extensible.extensible = true;
    WriteFile(dir / "Tap.wav", WavBytes(WavSpec{}));
    WriteFile(dir / "Wide.WAV", WavBytes(stereo));
    WriteFile(dir / "Ext.wav", WavBytes(extensible));
    WriteFile(dir / "notes.txt", "not a sound");

    ClipId tap = audio->FindClip("Tap");
    SourceId source = audio->CreateSource();
    audio->PlayOneShot(source, tap);
    std::string errors;
    EXPECT_EQ(audio->LoadFolder(dir.string(), &errors), 3);
    EXPECT_EQ(errors, "");
    EXPECT_EQ(audio->FindClip("Tap"), tap);
    EXPECT_FALSE(audio->IsPlaying(source)) << "a voice kept playing replaced samples";
    EXPECT_FLOAT_EQ(audio->ClipLength(tap), 4 / 8000.0f);
    std::vector<int16_t> expected = WavSpec{}.samples;
    auto samples = audio->ClipSamples(tap);
    EXPECT_TRUE(std::equal(samples.begin(), samples.end(), expected.begin(), expected.end()));
    ClipId wide = audio->FindClip("Wide");
    EXPECT_EQ(audio->ClipChannels(wide), 2);
    EXPECT_FLOAT_EQ(audio->ClipLength(wide), 0.5f);
    EXPECT_FLOAT_EQ(audio->ClipLength(audio->FindClip("Ext")), 4 / 8000.0f);
    fs::remove_all(dir);
}

TEST(AudioWav, BadFilesAreReportedAndKeepTheClip) {
    auto audio = Silent();
    fs::path dir = TempDir("bad");
    WavSpec w8, w24, three, floats, zeroRate, empty;
    w8.bits = 8, w24.bits = 24, three.channels = 3, floats.tag = 3, floats.bits = 32;
    zeroRate.rate = 0, empty.samples = {};
    std::string good = WavBytes(WavSpec{});
    std::string truncated = good.substr(0, good.size() - 3);
    std::string noData = good.substr(0, good.find("data"));
    struct Case {
        const char* file;
        std::string bytes;
        const char* problem;
    };
    Case cases[] = {
        {"text.wav", "hello, not a sound at all", "not a RIFF/WAVE file"},
        {"8bit.wav", WavBytes(w8), "8-bit samples"},
        {"24bit.wav", WavBytes(w24), "24-bit samples"},
        {"three.wav", WavBytes(three), "3 channels"},
        {"float.wav", WavBytes(floats), "sample format 3"},
        {"rate.wav", WavBytes(zeroRate), "sample rate 0"},
        {"empty.wav", WavBytes(empty), "no samples"},
        {"cut.wav", truncated, "chunk 'data' runs past the end"},
        {"nodata.wav", noData, "no data chunk"},
    };
    float before = audio->ClipLength(audio->FindClip("Tap"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        fs::path path = dir / c.file;
        WriteFile(path, c.bytes);
        std::string error;
        EXPECT_FALSE(audio->LoadWav("Tap", path.string(), &error));
        EXPECT_NE(error.find(path.string()), std::string::npos) << error;
        EXPECT_NE(error.find(c.problem), std::string::npos) << error;
    }
    std::string error;
    EXPECT_FALSE(audio->LoadWav("Tap", (dir / "missing.wav").string(), &error));
    EXPECT_NE(error.find("cannot read"), std::string::npos) << error;
    EXPECT_EQ(audio->ClipLength(audio->FindClip("Tap")), before);

    std::string errors;
    EXPECT_EQ(audio->LoadFolder(dir.string(), &errors), 0);
    EXPECT_EQ(size_t(std::count(errors.begin(), errors.end(), '\n')), std::size(cases));
    EXPECT_EQ(audio->LoadFolder((dir / "nowhere").string(), &errors), 0);
    EXPECT_NE(errors.find("cannot list"), std::string::npos) << errors;
    fs::remove_all(dir);
}

// ---- OpenAL driver choice ----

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
    if (device->IsSilent()) {
        EXPECT_NE(report.find("silent backend"), std::string::npos) << report;
    }
    SourceId source = device->CreateSource();
    EXPECT_TRUE(device->PlayOneShot(source, device->FindClip("Pop")));
    EXPECT_TRUE(device->IsPlaying(source));
    device.reset();

    fs::path dir = TempDir("switch");
    auto wave = AudioService::Create(AudioMode::WaveFile, (dir / "out.wav").string(), &report);
    EXPECT_TRUE(wave->IsSilent());
    EXPECT_NE(report.find("cannot switch drivers"), std::string::npos) << report;
    wave.reset();
    EXPECT_TRUE(fs::is_empty(dir));
    fs::remove_all(dir);
}

// ---- Recording through the wave writer ----

struct Recording {
    std::vector<float> left;  // first channel, full scale 1
    int rate = 0;
};

// Reads 16-bit integer or 32-bit float PCM, plain or extensible; empty on anything else,
// including a header the writer did not complete.
Recording ReadRecording(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::string b{std::istreambuf_iterator<char>(in), {}};
    auto u16 = [&](size_t at) { return unsigned(uint8_t(b[at]) | uint8_t(b[at + 1]) << 8); };
    auto u32 = [&](size_t at) { return u16(at) | u16(at + 2) << 16; };
    Recording rec;
    if (b.size() < 12 || b.compare(0, 4, "RIFF") != 0) return rec;
    unsigned tag = 0, channels = 0, bits = 0;
    for (size_t at = 12; at + 8 <= b.size(); at += 8 + u32(at + 4)) {
        size_t size = u32(at + 4), body = at + 8;
        if (b.compare(at, 4, "fmt ") == 0) {
            tag = u16(body), channels = u16(body + 2), rec.rate = int(u32(body + 4));
            bits = u16(body + 14);
            if (tag == 0xFFFE) tag = u16(body + 24);
        } else if (b.compare(at, 4, "data") == 0) {
            if (size == 0 || body + size > b.size() || channels == 0) return {};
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
        if (std::abs(rec.left[i]) < 0.05f * loudest) continue;
        if (segments.empty() || i - segments.back().end > gap) segments.push_back({i, i});
        segments.back().end = i;
    }
    for (Segment& s : segments) {
        size_t first = 0, last = 0;  // upward zero crossings
        int cycles = -1;
        for (size_t i = s.begin; i < s.end; ++i) {
            s.peak = std::max(s.peak, std::abs(rec.left[i]));
            if (rec.left[i] >= 0 || rec.left[i + 1] < 0) continue;
            if (cycles++ < 0) first = i;
            last = i;
        }
        s.seconds = double(s.end - s.begin) / rec.rate;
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
    ASSERT_FALSE(audio->IsSilent()) << report;
    std::vector<float> tone(size_t(44100 * kToneSeconds));
    for (size_t i = 0; i < tone.size(); ++i)
        tone[i] = 0.8f * std::sin(2 * kPi * 440 * i / 44100.0f);
    ClipId clip = audio->LoadClip("Tone", tone, 44100);
    SourceId source = audio->CreateSource();
    auto playAndWait = [&](float volume, float pitch) {
        audio->SetVolume(source, volume);
        audio->SetPitch(source, pitch);
        audio->PlayOneShot(source, clip);
        while (audio->IsPlaying(source)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            audio->Update(0.005f);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(80));
    };
    playAndWait(1.0f, 1.0f);
    playAndWait(0.5f, 1.0f);
    playAndWait(1.0f, 1.5f);
}

TEST(AudioWaveFile, RecordingShowsGainAndPitch) {
    if (std::system("command -v sox >/dev/null 2>&1") != 0) GTEST_SKIP() << "sox is not installed";
    fs::path dir = TempDir("wave");
    fs::path file = dir / "mix.wav";

    std::string self = fs::read_symlink("/proc/self/exe").string();
    std::string filter = "--gtest_filter=AudioWaveRecorder.*";
    std::string outVar = std::string(kWaveOutVar) + "=" + file.string();
    std::vector<char*> env;
    for (char** e = environ; *e; ++e)  // the child must not overwrite this run's report
        if (std::strncmp(*e, "GTEST_OUTPUT=", 13) != 0) env.push_back(*e);
    env.push_back(outVar.data());
    env.push_back(nullptr);
    char* argv[] = {self.data(), filter.data(), nullptr};
    pid_t pid;
    ASSERT_EQ(posix_spawn(&pid, self.c_str(), nullptr, nullptr, argv, env.data()), 0);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the recording step failed";

    Recording rec = ReadRecording(file);
    ASSERT_GT(rec.rate, 0);
    ASSERT_FALSE(rec.left.empty()) << "unreadable or unfinished wave file";
    std::vector<Segment> s = FindSegments(rec);
    ASSERT_EQ(s.size(), 3u);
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
    float soxPeak = -1;
    while (fgets(line, sizeof line, pipe)) std::sscanf(line, "Maximum amplitude: %f", &soxPeak);
    pclose(pipe);
    EXPECT_NEAR(soxPeak, s[0].peak, 0.01);
    fs::remove_all(dir);
}

}  // namespace
}  // namespace pf
