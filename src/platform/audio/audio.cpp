// Audio service: clip store, source handles, a fixed pool of voices, and the OpenAL or
// silent backend underneath.
//
// Guarantees: a stale source handle is ignored; a clip replaced while playing stops its
// voices before its samples go; bad clip data or a bad WAV file changes nothing. The
// voice bookkeeping is shared by both backends: a voice is busy from PlayOneShot until the
// silent clock passes the clip's end (position advances by dt * pitch) or OpenAL reports
// the source stopped, so both backends agree on IsPlaying. Playback calls and Update
// allocate nothing.
//
// OpenAL reads its configuration, the driver list included, at the first ALC call of the
// process. The wave writer is therefore chosen through a temporary configuration file and
// environment variables set just before that call, and the process remembers what was
// chosen so that a later request for another driver is refused instead of quietly getting
// the first one. The wave file's header is completed when the device closes.
//
// Opening the default device without a sound card makes OpenAL and the sound library under
// it print a dozen lines of their own before the one line this service reports. Unless the
// user asked for OpenAL's log (ALSOFT_LOGLEVEL), the device opens with that log off and
// standard error shut.
#include "platform/audio/audio.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <utility>

namespace pf {

namespace {

namespace fs = std::filesystem;

// A voice's clock is considered at the clip's end within this margin, well under one
// sample at any rate a clip can have, so that frame times summing to the length in float
// arithmetic end the sound on that frame.
constexpr double kEndTolerance = 1e-6;

void SetError(std::string* error, std::string message) {
    if (error) *error = std::move(message);
}

// ---- Process-wide OpenAL state -------------------------------------------------------

struct OpenAlProcess {
    std::string driver;  // "" before the first ALC call, then "device" or "wave:<path>"
    bool inUse = false;  // an OpenAL service is alive
};

OpenAlProcess& Process() {
    static OpenAlProcess process;
    return process;
}

// The configuration parser cuts values at '#', and quotes, backslashes, control characters
// and trailing blanks would not survive it either; such a path is refused rather than
// written somewhere else.
std::optional<std::string> WavePathProblem(const std::string& path) {
    if (path.empty()) return "no wave file given";
    for (unsigned char c : path) {
        if (c < 0x20 || c == 0x7f) return "the wave file path contains a control character";
        if (c == '#' || c == '"' || c == '\\')
            return std::string("the wave file path contains '") + char(c) +
                   "', which OpenAL's configuration cannot hold";
    }
    if (path.back() == ' ') return "the wave file path ends in a blank";
    return std::nullopt;
}

// Writes the wave-writer configuration to a new temporary file; empty on failure.
std::string WriteWaveConfig(const std::string& wavePath) {
    std::string name = (fs::temp_directory_path() / "pf-alsoft-XXXXXX").string();
    int fd = mkstemp(name.data());
    if (fd < 0) return {};
    std::string text = "[general]\ndrivers = wave\n[wave]\nfile = " + wavePath + "\n";
    bool ok = write(fd, text.data(), text.size()) == ssize_t(text.size());
    close(fd);
    if (!ok) {
        std::remove(name.c_str());
        return {};
    }
    return name;
}

// Sets an environment variable until destroyed, then restores the previous value, so
// that the driver choice does not leak into programs this process starts.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const std::string& value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        setenv(name, value.c_str(), 1);
    }
    ~ScopedEnv() {
        if (old_)
            setenv(name_, old_->c_str(), 1);
        else
            unsetenv(name_);
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    const char* name_;
    std::optional<std::string> old_;
};

// While alive: OpenAL's log is off and standard error goes nowhere, unless the user set
// ALSOFT_LOGLEVEL.
class QuietLibraries {
public:
    QuietLibraries() {
        if (std::getenv("ALSOFT_LOGLEVEL")) return;
        logLevel_.emplace("ALSOFT_LOGLEVEL", "0");
        std::fflush(stderr);
        int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (null < 0) return;
        saved_ = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 0);
        if (saved_ >= 0) dup2(null, STDERR_FILENO);
        close(null);
    }
    ~QuietLibraries() {
        if (saved_ < 0) return;
        std::fflush(stderr);
        dup2(saved_, STDERR_FILENO);
        close(saved_);
    }
    QuietLibraries(const QuietLibraries&) = delete;
    QuietLibraries& operator=(const QuietLibraries&) = delete;

private:
    std::optional<ScopedEnv> logLevel_;
    int saved_ = -1;
};

// ---- WAV files -----------------------------------------------------------------------

struct WavData {
    std::vector<int16_t> samples;
    int channels = 0;
    int sampleRate = 0;
};

uint32_t ReadU32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24; }
uint16_t ReadU16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }

std::optional<std::string> ParseWav(const std::vector<uint8_t>& bytes, WavData* out) {
    if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0 ||
        std::memcmp(bytes.data() + 8, "WAVE", 4) != 0)
        return "not a RIFF/WAVE file";
    const uint8_t* fmt = nullptr;
    const uint8_t* data = nullptr;
    size_t dataSize = 0;
    for (size_t at = 12; at + 8 <= bytes.size();) {
        const uint8_t* chunk = bytes.data() + at;
        size_t size = ReadU32(chunk + 4);
        if (size > bytes.size() - at - 8)
            return "chunk '" + std::string(reinterpret_cast<const char*>(chunk), 4) +
                   "' runs past the end of the file";
        if (std::memcmp(chunk, "fmt ", 4) == 0) {
            if (size < 16) return "format chunk too short";
            fmt = chunk + 8;
            if (ReadU16(fmt) == 0xFFFE && size < 40) return "extensible format chunk too short";
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            data = chunk + 8;
            dataSize = size;
        }
        at += 8 + size + (size & 1);
    }
    if (!fmt) return "no format chunk";
    if (!data) return "no data chunk";
    uint16_t tag = ReadU16(fmt);
    if (tag == 0xFFFE) tag = ReadU16(fmt + 24);  // the sub-format's leading code
    int channels = ReadU16(fmt + 2);
    uint32_t rate = ReadU32(fmt + 4);
    int bits = ReadU16(fmt + 14);
    if (tag != 1) return "sample format " + std::to_string(tag) + ", expected PCM (1)";
    if (bits != 16) return std::to_string(bits) + "-bit samples, expected 16-bit";
    if (channels != 1 && channels != 2)
        return std::to_string(channels) + " channels, expected mono or stereo";
    if (rate == 0 || rate > uint32_t(AudioService::kMaxSampleRate))
        return "sample rate " + std::to_string(rate) + " Hz out of range";
    size_t frames = dataSize / (2 * channels);
    if (frames == 0) return "no samples";
    out->channels = channels;
    out->sampleRate = int(rate);
    out->samples.resize(frames * channels);
    for (size_t i = 0; i < out->samples.size(); ++i)
        out->samples[i] = int16_t(ReadU16(data + 2 * i));
    return std::nullopt;
}

std::optional<std::vector<uint8_t>> ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
    if (in.bad()) return std::nullopt;
    return bytes;
}

// ---- Synthesis -----------------------------------------------------------------------

enum class Wave { Sine, Triangle, Square, Noise };

// One sound in a clip. Tones glide from freq0 to freq1 (Hz); for noise the two are the
// cut-off of a low-pass filter. The envelope rises over `attack` and decays with time
// constant `decay` (0: held), both in seconds.
struct Layer {
    float start, duration;
    float freq0, freq1;
    float amplitude;
    float attack, decay;
    Wave wave;
};

struct Recipe {
    const char* name;
    float peak;  // of the finished clip, 0..1
    std::vector<Layer> layers;
};

constexpr int kSynthRate = 44100;
constexpr float kTwoPi = 6.28318530718f;

// Equal-tempered notes used by the recipes.
constexpr float kC5 = 523.25f, kE5 = 659.26f, kG5 = 783.99f, kB5 = 987.77f, kC6 = 1046.5f,
                kE6 = 1318.5f, kG6 = 1568.0f, kB6 = 1975.5f, kC7 = 2093.0f, kE7 = 2637.0f;

std::vector<Recipe> DefaultRecipes() {
    using enum Wave;
    std::vector<Recipe> recipes = {
        {"Tap",
         0.45f,
         {{0, 0.035f, 2200, 1800, 1, 0.001f, 0.008f, Sine},
          {0, 0.02f, 6000, 3000, 0.3f, 0, 0.004f, Noise}}},
        {"Key",
         0.6f,
         {{0, 0.45f, kE6, kE6, 1, 0.002f, 0.15f, Sine},
          {0, 0.45f, 2 * kE6, 2 * kE6, 0.5f, 0.002f, 0.08f, Sine},
          {0.06f, 0.4f, kB6, kB6, 0.7f, 0.002f, 0.12f, Sine}}},
        {"Collect",
         0.55f,
         {{0, 0.07f, kB5, kB5, 1, 0.002f, 0.05f, Square},
          {0.07f, 0.3f, kE6, kE6, 1, 0.002f, 0.1f, Square}}},
        {"Shoot",
         0.8f,
         {{0, 0.16f, 8000, 1500, 1, 0.001f, 0.03f, Noise},
          {0, 0.12f, 160, 60, 0.8f, 0.001f, 0.03f, Sine}}},
        {"Pop", 0.5f, {{0, 0.07f, 350, 1100, 1, 0.002f, 0.02f, Sine}}},
        {"Drop",
         0.6f,
         {{0, 0.22f, 150, 55, 1, 0.003f, 0.06f, Sine},
          {0, 0.08f, 900, 300, 0.25f, 0.002f, 0.02f, Noise}}},
        {"Money",
         0.6f,
         {{0, 0.04f, 9000, 5000, 0.5f, 0.001f, 0.01f, Noise},
          {0.03f, 0.55f, kC7, kC7, 1, 0.002f, 0.18f, Sine},
          {0.03f, 0.55f, kE7, kE7, 0.8f, 0.002f, 0.16f, Sine},
          {0.03f, 0.3f, 2.76f * kC7, 2.76f * kC7, 0.25f, 0.002f, 0.05f, Sine}}},
        {"Build",
         0.7f,
         {{0, 0.2f, 110, 70, 1, 0.002f, 0.05f, Square},
          {0, 0.07f, 2500, 600, 0.5f, 0.001f, 0.02f, Noise},
          {0.11f, 0.15f, 95, 60, 0.6f, 0.002f, 0.04f, Square},
          {0.11f, 0.05f, 2000, 500, 0.3f, 0.001f, 0.015f, Noise}}},
        {"Upgrade",
         0.6f,
         {{0, 0.12f, kC5, kC5, 1, 0.003f, 0.08f, Triangle},
          {0.07f, 0.12f, kE5, kE5, 1, 0.003f, 0.08f, Triangle},
          {0.14f, 0.12f, kG5, kG5, 1, 0.003f, 0.08f, Triangle},
          {0.21f, 0.35f, kC6, kC6, 1, 0.003f, 0.15f, Triangle}}},
        {"Hit",
         0.7f,
         {{0, 0.12f, 3000, 400, 1, 0.001f, 0.025f, Noise},
          {0, 0.1f, 220, 90, 0.9f, 0.001f, 0.03f, Sine}}},
        {"Explosion",
         0.85f,
         {{0, 1.0f, 2500, 150, 1, 0.003f, 0.25f, Noise},
          {0, 0.8f, 60, 35, 0.7f, 0.005f, 0.3f, Sine}}},
        {"Win",
         0.6f,
         {{0, 0.13f, kC5, kC5, 1, 0.004f, 0.2f, Square},
          {0.12f, 0.13f, kE5, kE5, 1, 0.004f, 0.2f, Square},
          {0.24f, 0.13f, kG5, kG5, 1, 0.004f, 0.2f, Square},
          {0.36f, 0.55f, kC6, kC6, 1, 0.004f, 0.35f, Square},
          {0.36f, 0.55f, kE6, kE6, 0.6f, 0.004f, 0.35f, Square},
          {0.36f, 0.55f, kG6, kG6, 0.5f, 0.004f, 0.35f, Square}}},
        {"Lose",
         0.55f,
         {{0, 0.8f, 440, 110, 1, 0.005f, 0.5f, Triangle},
          {0, 0.8f, 220, 55, 0.4f, 0.005f, 0.5f, Sine}}},
    };
    return recipes;
}

// Triangle and square are their first three odd harmonics, which keeps them from aliasing
// at the pitches the recipes use.
float Oscillator(Wave wave, float phase) {  // phase in turns, [0, 1)
    float x = kTwoPi * phase;
    switch (wave) {
        case Wave::Triangle:
            return std::sin(x) - std::sin(3 * x) / 9 + std::sin(5 * x) / 25;
        case Wave::Square:
            return std::sin(x) + std::sin(3 * x) / 3 + std::sin(5 * x) / 5;
        default:
            return std::sin(x);
    }
}

void Render(const Layer& layer, uint32_t seed, std::vector<float>& out) {
    int first = int(layer.start * kSynthRate);
    int count = int(layer.duration * kSynthRate);
    int fade = std::max(1, std::min(count / 4, kSynthRate / 200));  // 5 ms, against clicks
    // The glide and the decay are exponential, so each is one factor per sample.
    double freq = layer.freq0;
    double glide = std::pow(double(layer.freq1) / layer.freq0, 1.0 / count);
    double decay = 1, decayStep = layer.decay > 0 ? std::exp(-1.0 / (layer.decay * kSynthRate)) : 1;
    float phase = 0, lowPass = 0;
    uint32_t noise = seed;
    for (int i = 0; i < count; ++i, freq *= glide, decay *= decayStep) {
        float value;
        if (layer.wave == Wave::Noise) {
            noise ^= noise << 13, noise ^= noise >> 17, noise ^= noise << 5;
            float white = float(noise) / float(UINT32_MAX) * 2 - 1;
            lowPass += float(1 - std::exp(-kTwoPi * freq / kSynthRate)) * (white - lowPass);
            value = lowPass;
        } else {
            value = Oscillator(layer.wave, phase);
            phase += float(freq / kSynthRate);
            phase -= std::floor(phase);
        }
        float attack =
            layer.attack > 0 ? std::min(1.0f, float(i) / (layer.attack * kSynthRate)) : 1;
        float release = std::min(1.0f, float(count - i) / fade);
        out[first + i] += layer.amplitude * attack * float(decay) * release * value;
    }
}

std::vector<float> Synthesise(const Recipe& recipe, uint32_t seed) {
    float end = 0;
    for (const Layer& layer : recipe.layers) end = std::max(end, layer.start + layer.duration);
    std::vector<float> out(size_t(std::ceil(end * kSynthRate)) + 1, 0.0f);
    for (const Layer& layer : recipe.layers) Render(layer, seed += 0x9E3779B9u, out);
    float peak = 0;
    for (float v : out) peak = std::max(peak, std::abs(v));
    if (peak > 0)
        for (float& v : out) v *= recipe.peak / peak;
    return out;
}

int16_t ToPcm16(float v) {
    if (!(v == v)) return 0;  // NaN
    return int16_t(std::lround(std::clamp(v, -1.0f, 1.0f) * 32767.0f));
}

std::optional<std::string> ClipProblem(const std::string& name, size_t samples, int channels,
                                       int sampleRate) {
    if (name.empty()) return "a clip needs a name";
    std::string where = "clip '" + name + "': ";
    if (channels != 1 && channels != 2) return where + "channels must be 1 or 2";
    if (sampleRate <= 0 || sampleRate > AudioService::kMaxSampleRate)
        return where + "sample rate " + std::to_string(sampleRate) + " Hz out of range";
    if (samples == 0 || samples % channels != 0)
        return where + "needs a whole, non-zero number of frames";
    return std::nullopt;
}

ALenum AlFormat(int channels) { return channels == 2 ? AL_FORMAT_STEREO16 : AL_FORMAT_MONO16; }

}  // namespace

// ---- OpenAL backend ------------------------------------------------------------------

struct AudioService::OpenAl {
    ALCdevice* device = nullptr;
    ALCcontext* context = nullptr;
    std::vector<ALuint> buffers;  // by clip index
    std::vector<ALuint> sources;  // by voice index

    static std::unique_ptr<OpenAl> Open(AudioMode mode, const std::string& waveFile,
                                        std::string* report);
    ~OpenAl() {
        if (!sources.empty()) alDeleteSources(ALsizei(sources.size()), sources.data());
        if (!buffers.empty()) alDeleteBuffers(ALsizei(buffers.size()), buffers.data());
        if (context) {
            alcMakeContextCurrent(nullptr);
            alcDestroyContext(context);
        }
        if (device) alcCloseDevice(device);  // completes a wave file's header
        Process().inUse = false;
    }
};

std::unique_ptr<AudioService::OpenAl> AudioService::OpenAl::Open(AudioMode mode,
                                                                 const std::string& waveFile,
                                                                 std::string* report) {
    const char* fallback = "; using the silent backend";
    std::string wavePath;
    if (mode == AudioMode::WaveFile) {
        std::error_code ec;
        wavePath = waveFile.empty() ? "" : fs::absolute(waveFile, ec).lexically_normal().string();
        if (auto problem = WavePathProblem(wavePath)) {
            *report = "audio: " + *problem + fallback;
            return nullptr;
        }
    }
    OpenAlProcess& process = Process();
    if (process.inUse) {
        *report = std::string("audio: another OpenAL audio service is open") + fallback;
        return nullptr;
    }
    std::string driver = mode == AudioMode::WaveFile ? "wave:" + wavePath : "device";
    if (!process.driver.empty() && process.driver != driver) {
        *report = "audio: OpenAL was set up for " + process.driver +
                  " earlier in this process and cannot switch drivers" + fallback;
        return nullptr;
    }

    auto al = std::make_unique<OpenAl>();
    process.inUse = true;  // from here on the destructor gives it back
    if (mode == AudioMode::WaveFile && process.driver.empty()) {
        std::string config = WriteWaveConfig(wavePath);
        if (config.empty()) {
            *report =
                std::string("audio: cannot write a temporary OpenAL configuration") + fallback;
            return nullptr;
        }
        ScopedEnv conf("ALSOFT_CONF", config);
        ScopedEnv drivers("ALSOFT_DRIVERS", "wave");  // the variable outranks the file
        process.driver = driver;
        QuietLibraries quiet;
        al->device = alcOpenDevice(nullptr);  // reads the configuration
        std::remove(config.c_str());
    } else {
        process.driver = driver;
        QuietLibraries quiet;
        al->device = alcOpenDevice(nullptr);
    }
    if (!al->device) {
        *report = mode == AudioMode::WaveFile
                      ? "audio: OpenAL's wave writer cannot open " + wavePath + fallback
                      : std::string("audio: no sound device opened") + fallback;
        return nullptr;
    }
    al->context = alcCreateContext(al->device, nullptr);
    if (!al->context || !alcMakeContextCurrent(al->context)) {
        *report = std::string("audio: cannot create an OpenAL context") + fallback;
        return nullptr;
    }
    for (int i = 0; i < kVoiceCount; ++i) {
        ALuint source = 0;
        alGenSources(1, &source);
        if (alGetError() != AL_NO_ERROR) break;
        alSourcei(source, AL_SOURCE_RELATIVE, AL_TRUE);  // at the listener: no panning
        alSourcef(source, AL_ROLLOFF_FACTOR, 0.0f);
        al->sources.push_back(source);
    }
    if (al->sources.empty()) {
        *report = std::string("audio: OpenAL gave no sources") + fallback;
        return nullptr;
    }
    *report = mode == AudioMode::WaveFile
                  ? "audio: recording the mix to " + wavePath + " (OpenAL wave writer)"
                  : "audio: OpenAL on '" +
                        std::string(alcGetString(al->device, ALC_DEVICE_SPECIFIER)) + "'";
    return al;
}

// ---- Service -------------------------------------------------------------------------

AudioService::AudioService() = default;
AudioService::~AudioService() = default;

std::unique_ptr<AudioService> AudioService::Create(AudioMode mode, const std::string& waveFile,
                                                   std::string* report) {
    std::unique_ptr<AudioService> service(new AudioService());
    std::string message = "audio: silent backend";
    if (mode != AudioMode::Silent) service->al_ = OpenAl::Open(mode, waveFile, &message);
    service->voices_.resize(service->al_ ? service->al_->sources.size() : kVoiceCount);
    service->LoadDefaultClips();
    if (report) *report = message;
    return service;
}

ClipId AudioService::LoadClip(const std::string& name, std::span<const float> samples,
                              int sampleRate, int channels, std::string* error) {
    std::vector<int16_t> pcm(samples.size());
    std::transform(samples.begin(), samples.end(), pcm.begin(), ToPcm16);
    return StoreClip(name, std::move(pcm), channels, sampleRate, error);
}

ClipId AudioService::StoreClip(const std::string& name, std::vector<int16_t> samples, int channels,
                               int sampleRate, std::string* error) {
    if (auto problem = ClipProblem(name, samples.size(), channels, sampleRate)) {
        SetError(error, *problem);
        return {};
    }
    ALuint buffer = 0;
    if (al_) {
        alGetError();
        alGenBuffers(1, &buffer);
        alBufferData(buffer, AlFormat(channels), samples.data(),
                     ALsizei(samples.size() * sizeof(int16_t)), sampleRate);
        if (alGetError() != AL_NO_ERROR) {
            alDeleteBuffers(1, &buffer);
            SetError(error, "clip '" + name + "': OpenAL refused the samples");
            return {};
        }
    }
    Clip clip{name, std::move(samples), channels, sampleRate, 0};
    clip.length = double(clip.samples.size() / channels) / sampleRate;

    auto found = clipByName_.find(name);
    if (found == clipByName_.end()) {
        ClipId id{uint32_t(clips_.size())};
        clips_.push_back(std::move(clip));
        clipByName_.emplace(name, id.index);
        if (al_) al_->buffers.push_back(buffer);
        return id;
    }
    ClipId id{found->second};
    for (int v = 0; v < int(voices_.size()); ++v)
        if (voices_[v].Busy() && voices_[v].clip == id) ReleaseVoice(v);
    clips_[id.index] = std::move(clip);
    if (al_) {
        alDeleteBuffers(1, &al_->buffers[id.index]);
        al_->buffers[id.index] = buffer;
    }
    return id;
}

bool AudioService::LoadWav(const std::string& name, const std::string& path, std::string* error) {
    auto bytes = ReadFile(path);
    if (!bytes) return SetError(error, path + ": cannot read the file"), false;
    WavData wav;
    if (auto problem = ParseWav(*bytes, &wav))
        return SetError(error, path + ": " + *problem), false;
    std::string why;
    if (!StoreClip(name, std::move(wav.samples), wav.channels, wav.sampleRate, &why).IsValid())
        return SetError(error, path + ": " + why), false;
    return true;
}

int AudioService::LoadFolder(const std::string& folder, std::string* errors) {
    std::string log;
    std::vector<fs::path> files;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::string ext = it->path().extension().string();
        for (char& c : ext) c = char(std::tolower(static_cast<unsigned char>(c)));
        std::error_code kind;
        if (ext == ".wav" && it->is_regular_file(kind)) files.push_back(it->path());
    }
    if (ec) log += folder + ": cannot list the folder (" + ec.message() + ")\n";
    std::sort(files.begin(), files.end());
    int loaded = 0;
    for (const fs::path& file : files) {
        std::string why;
        if (LoadWav(file.stem().string(), file.string(), &why))
            ++loaded;
        else
            log += why + "\n";
    }
    if (errors) *errors = log;
    return loaded;
}

void AudioService::LoadDefaultClips() {
    uint32_t seed = 0x2545F491u;
    for (const Recipe& recipe : DefaultRecipes())
        LoadClip(recipe.name, Synthesise(recipe, seed++), kSynthRate);
}

ClipId AudioService::FindClip(const std::string& name) const {
    auto found = clipByName_.find(name);
    return found == clipByName_.end() ? ClipId{} : ClipId{found->second};
}

const std::string& AudioService::ClipName(ClipId clip) const {
    static const std::string kNone;
    return clip.index < clips_.size() ? clips_[clip.index].name : kNone;
}

float AudioService::ClipLength(ClipId clip) const {
    return clip.index < clips_.size() ? float(clips_[clip.index].length) : 0.0f;
}

std::span<const int16_t> AudioService::ClipSamples(ClipId clip) const {
    if (clip.index >= clips_.size()) return {};
    return clips_[clip.index].samples;
}

int AudioService::ClipChannels(ClipId clip) const {
    return clip.index < clips_.size() ? clips_[clip.index].channels : 0;
}

SourceId AudioService::CreateSource() {
    uint32_t index;
    if (freeSources_.empty()) {
        index = uint32_t(sources_.size());
        sources_.emplace_back();
    } else {
        index = freeSources_.back();
        freeSources_.pop_back();
    }
    Source& source = sources_[index];
    source.alive = true;
    source.volume = 1;
    source.pitch = 1;
    return {index, source.generation};
}

void AudioService::DestroySource(SourceId id) {
    Source* source = Find(id);
    if (!source) return;
    Stop(id);
    source->alive = false;
    ++source->generation;
    freeSources_.push_back(id.index);
}

bool AudioService::IsAlive(SourceId id) const { return Find(id) != nullptr; }

AudioService::Source* AudioService::Find(SourceId id) {
    return const_cast<Source*>(std::as_const(*this).Find(id));
}

const AudioService::Source* AudioService::Find(SourceId id) const {
    if (id.index >= sources_.size()) return nullptr;
    const Source& source = sources_[id.index];
    return source.alive && source.generation == id.generation ? &source : nullptr;
}

void AudioService::SetVolume(SourceId id, float volume) {
    Source* source = Find(id);
    if (!source) return;
    source->volume = volume > 0 ? std::min(volume, 1.0f) : 0.0f;  // NaN reads as 0
    ApplyToVoices(id);
}

void AudioService::SetPitch(SourceId id, float pitch) {
    Source* source = Find(id);
    if (!source) return;
    source->pitch = pitch > kMinPitch ? std::min(pitch, kMaxPitch) : kMinPitch;
    ApplyToVoices(id);
}

void AudioService::ApplyToVoices(SourceId id) {
    if (!al_) return;  // the silent clock reads the pitch each Update
    const Source& source = sources_[id.index];
    for (size_t v = 0; v < voices_.size(); ++v) {
        if (voices_[v].owner != id) continue;
        alSourcef(al_->sources[v], AL_GAIN, source.volume);
        alSourcef(al_->sources[v], AL_PITCH, source.pitch);
    }
}

int AudioService::TakeVoice() {
    int oldest = 0;
    for (int v = 0; v < int(voices_.size()); ++v) {
        if (!voices_[v].Busy()) return v;
        if (voices_[v].serial < voices_[oldest].serial) oldest = v;
    }
    ReleaseVoice(oldest);
    return oldest;
}

void AudioService::ReleaseVoice(int voice) {
    if (al_) {
        alSourceStop(al_->sources[voice]);
        alSourcei(al_->sources[voice], AL_BUFFER, 0);  // a buffer in use cannot be deleted
    }
    voices_[voice] = Voice{};
}

bool AudioService::PlayOneShot(SourceId id, ClipId clip) {
    const Source* source = Find(id);
    if (!source || clip.index >= clips_.size()) return false;
    int v = TakeVoice();
    voices_[v] = Voice{id, clip, 0.0, nextSerial_++};
    if (al_) {
        ALuint al = al_->sources[v];
        alSourcei(al, AL_BUFFER, ALint(al_->buffers[clip.index]));
        alSourcef(al, AL_GAIN, source->volume);
        alSourcef(al, AL_PITCH, source->pitch);
        alSourcePlay(al);
    }
    return true;
}

bool AudioService::IsPlaying(SourceId id) const {
    if (!Find(id)) return false;
    return std::any_of(voices_.begin(), voices_.end(),
                       [&](const Voice& voice) { return voice.owner == id; });
}

void AudioService::Stop(SourceId id) {
    if (!Find(id)) return;
    for (int v = 0; v < int(voices_.size()); ++v)
        if (voices_[v].owner == id) ReleaseVoice(v);
}

void AudioService::Update(float dt) {
    for (int v = 0; v < int(voices_.size()); ++v) {
        Voice& voice = voices_[v];
        if (!voice.Busy()) continue;
        if (al_) {
            ALint state = AL_STOPPED;
            alGetSourcei(al_->sources[v], AL_SOURCE_STATE, &state);
            if (state != AL_PLAYING && state != AL_PAUSED) ReleaseVoice(v);
        } else if (dt > 0) {
            voice.position += double(dt) * sources_[voice.owner.index].pitch;
            if (voice.position >= clips_[voice.clip.index].length - kEndTolerance) ReleaseVoice(v);
        }
    }
}

}  // namespace pf
