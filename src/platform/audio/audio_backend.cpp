// OpenAL reads its configuration, the driver list included, at the first ALC call of the
// process. The wave writer is therefore chosen through a temporary configuration file and
// environment variables set just before that call, and the process remembers what was
// chosen so that a later request for another driver is refused instead of quietly getting
// the first one. The wave file's header is completed when the device closes.
//
// Opening the default device without a sound card makes OpenAL and the sound library under
// it print a dozen lines of their own before the one line the service reports. Unless the
// user asked for OpenAL's log (ALSOFT_LOGLEVEL), the device opens with that log off and
// standard error shut.
//
// OpenAL sources play at the listener (no panning, no distance roll-off): the game's sounds
// are interface sounds. A voice counts as ended once its source is neither playing nor
// paused.
#include "platform/audio/audio_backend.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <vector>

namespace pf {

namespace {

namespace fs = std::filesystem;

// A voice's clock is considered at the clip's end within this margin, well under one
// sample at any rate a clip can have, so that frame times summing to the length in float
// arithmetic end the sound on that frame.
constexpr double kEndTolerance = 1e-6;

constexpr const char* kFallback = "; using the silent backend";

// ---- Silent backend ------------------------------------------------------------------

class SilentBackend final : public AudioBackend {
public:
    explicit SilentBackend(int voices) : clocks_(size_t(voices)) {}

    bool IsSilent() const override { return true; }
    int VoiceCount() const override { return int(clocks_.size()); }
    std::optional<uint32_t> CreateBuffer(std::span<const int16_t>, int, int) override { return 0; }
    void DeleteBuffer(uint32_t) override {}
    void Play(int voice, uint32_t, double length, float, float pitch) override {
        clocks_[voice] = Clock{0.0, length, pitch};
    }
    void Adjust(int voice, float, float pitch) override { clocks_[voice].pitch = pitch; }
    void Stop(int voice) override { clocks_[voice] = Clock{}; }
    bool Ended(int voice, float dt) override {
        if (!(dt > 0)) return false;
        Clock& clock = clocks_[voice];
        clock.position += double(dt) * clock.pitch;
        return clock.position >= clock.length - kEndTolerance;
    }

private:
    struct Clock {
        double position = 0;  // seconds of the clip played
        double length = 0;    // seconds at pitch 1
        float pitch = 1;
    };
    std::vector<Clock> clocks_;
};

// ---- Process-wide OpenAL state -------------------------------------------------------

struct OpenAlProcess {
    std::string driver;  // "" before the first ALC call, then "device" or "wave:<path>"
    bool inUse = false;  // an OpenAL backend is alive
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

// ---- OpenAL backend ------------------------------------------------------------------

class OpenAlBackend final : public AudioBackend {
public:
    // Null, with the reason in `report`, when the device, its context or its sources
    // cannot be had.
    static std::unique_ptr<OpenAlBackend> Open(AudioMode mode, const std::string& waveFile,
                                               int voices, std::string* report);
    ~OpenAlBackend() override;

    bool IsSilent() const override { return false; }
    int VoiceCount() const override { return int(sources_.size()); }
    std::optional<uint32_t> CreateBuffer(std::span<const int16_t> samples, int channels,
                                         int sampleRate) override;
    void DeleteBuffer(uint32_t buffer) override;
    void Play(int voice, uint32_t buffer, double length, float volume, float pitch) override;
    void Adjust(int voice, float volume, float pitch) override;
    void Stop(int voice) override;
    bool Ended(int voice, float dt) override;

private:
    OpenAlBackend() { Process().inUse = true; }  // the destructor gives it back
    bool OpenDevice(AudioMode mode, const std::string& wavePath, const std::string& driver,
                    std::string* report);

    ALCdevice* device_ = nullptr;
    ALCcontext* context_ = nullptr;
    std::vector<ALuint> buffers_;  // alive
    std::vector<ALuint> sources_;  // by voice
};

OpenAlBackend::~OpenAlBackend() {
    if (!sources_.empty()) alDeleteSources(ALsizei(sources_.size()), sources_.data());
    if (!buffers_.empty()) alDeleteBuffers(ALsizei(buffers_.size()), buffers_.data());
    if (context_) {
        alcMakeContextCurrent(nullptr);
        alcDestroyContext(context_);
    }
    if (device_) alcCloseDevice(device_);  // completes a wave file's header
    Process().inUse = false;
}

// Records the driver for the process before the first ALC call reads it.
bool OpenAlBackend::OpenDevice(AudioMode mode, const std::string& wavePath,
                               const std::string& driver, std::string* report) {
    OpenAlProcess& process = Process();
    if (mode == AudioMode::WaveFile && process.driver.empty()) {
        std::string config = WriteWaveConfig(wavePath);
        if (config.empty()) {
            *report =
                std::string("audio: cannot write a temporary OpenAL configuration") + kFallback;
            return false;
        }
        ScopedEnv conf("ALSOFT_CONF", config);
        ScopedEnv drivers("ALSOFT_DRIVERS", "wave");  // the variable outranks the file
        process.driver = driver;
        QuietLibraries quiet;
        device_ = alcOpenDevice(nullptr);  // reads the configuration
        std::remove(config.c_str());
    } else {
        process.driver = driver;
        QuietLibraries quiet;
        device_ = alcOpenDevice(nullptr);
    }
    if (!device_) {
        *report = mode == AudioMode::WaveFile
                      ? "audio: OpenAL's wave writer cannot open " + wavePath + kFallback
                      : std::string("audio: no sound device opened") + kFallback;
        return false;
    }
    return true;
}

std::unique_ptr<OpenAlBackend> OpenAlBackend::Open(AudioMode mode, const std::string& waveFile,
                                                   int voices, std::string* report) {
    std::string wavePath;
    if (mode == AudioMode::WaveFile) {
        std::error_code ec;
        wavePath = waveFile.empty() ? "" : fs::absolute(waveFile, ec).lexically_normal().string();
        if (auto problem = WavePathProblem(wavePath)) {
            *report = "audio: " + *problem + kFallback;
            return nullptr;
        }
    }
    OpenAlProcess& process = Process();
    if (process.inUse) {
        *report = std::string("audio: another OpenAL audio service is open") + kFallback;
        return nullptr;
    }
    std::string driver = mode == AudioMode::WaveFile ? "wave:" + wavePath : "device";
    if (!process.driver.empty() && process.driver != driver) {
        *report = "audio: OpenAL was set up for " + process.driver +
                  " earlier in this process and cannot switch drivers" + kFallback;
        return nullptr;
    }

    std::unique_ptr<OpenAlBackend> al(new OpenAlBackend());
    if (!al->OpenDevice(mode, wavePath, driver, report)) return nullptr;
    al->context_ = alcCreateContext(al->device_, nullptr);
    if (!al->context_ || !alcMakeContextCurrent(al->context_)) {
        *report = std::string("audio: cannot create an OpenAL context") + kFallback;
        return nullptr;
    }
    for (int i = 0; i < voices; ++i) {
        ALuint source = 0;
        alGenSources(1, &source);
        if (alGetError() != AL_NO_ERROR) break;
        alSourcei(source, AL_SOURCE_RELATIVE, AL_TRUE);  // at the listener: no panning
        alSourcef(source, AL_ROLLOFF_FACTOR, 0.0f);
        al->sources_.push_back(source);
    }
    if (al->sources_.empty()) {
        *report = std::string("audio: OpenAL gave no sources") + kFallback;
        return nullptr;
    }
    *report = mode == AudioMode::WaveFile
                  ? "audio: recording the mix to " + wavePath + " (OpenAL wave writer)"
                  : "audio: OpenAL on '" +
                        std::string(alcGetString(al->device_, ALC_DEVICE_SPECIFIER)) + "'";
    return al;
}

std::optional<uint32_t> OpenAlBackend::CreateBuffer(std::span<const int16_t> samples, int channels,
                                                    int sampleRate) {
    ALuint buffer = 0;
    alGetError();
    alGenBuffers(1, &buffer);
    alBufferData(buffer, channels == 2 ? AL_FORMAT_STEREO16 : AL_FORMAT_MONO16, samples.data(),
                 ALsizei(samples.size() * sizeof(int16_t)), sampleRate);
    if (alGetError() != AL_NO_ERROR) {
        alDeleteBuffers(1, &buffer);
        return std::nullopt;
    }
    buffers_.push_back(buffer);
    return buffer;
}

void OpenAlBackend::DeleteBuffer(uint32_t buffer) {
    alDeleteBuffers(1, &buffer);
    auto alive = std::find(buffers_.begin(), buffers_.end(), buffer);
    if (alive != buffers_.end()) buffers_.erase(alive);
}

void OpenAlBackend::Play(int voice, uint32_t buffer, double, float volume, float pitch) {
    ALuint source = sources_[voice];
    alSourcei(source, AL_BUFFER, ALint(buffer));
    Adjust(voice, volume, pitch);
    alSourcePlay(source);
}

void OpenAlBackend::Adjust(int voice, float volume, float pitch) {
    alSourcef(sources_[voice], AL_GAIN, volume);
    alSourcef(sources_[voice], AL_PITCH, pitch);
}

void OpenAlBackend::Stop(int voice) {
    alSourceStop(sources_[voice]);
    alSourcei(sources_[voice], AL_BUFFER, 0);  // a buffer in use cannot be deleted
}

bool OpenAlBackend::Ended(int voice, float) {
    ALint state = AL_STOPPED;
    alGetSourcei(sources_[voice], AL_SOURCE_STATE, &state);
    return state != AL_PLAYING && state != AL_PAUSED;
}

}  // namespace

std::unique_ptr<AudioBackend> OpenAudioBackend(AudioMode mode, const std::string& waveFile,
                                               int voices, std::string* report) {
    *report = "audio: silent backend";
    if (mode != AudioMode::Silent) {
        if (auto al = OpenAlBackend::Open(mode, waveFile, voices, report)) return al;
    }
    return std::make_unique<SilentBackend>(voices);
}

}  // namespace pf
