// Sound playback for the engine: named clips, sources addressed by handle, and a fixed pool
// of voices played by one of two backends (audio_backend.h).
//
// Game code sees no difference between the backends apart from IsSilent(): on the silent
// one a clip played at pitch p stays playing for length / p seconds of the game time given
// to Update(), as it would sound in the window.
//
// A source is a handle (index + generation) that reads as gone once destroyed; every call on
// a stale handle does nothing. Sources play one-shots: each PlayOneShot takes a voice of its
// own from the pool, so a second call on a source that is still playing layers the sounds
// instead of restarting. When every voice is busy the one started longest ago is taken
// over. A source's volume and pitch apply to the voices it is playing at once.
//
// The clips a program wants in every service (the game's synthesised sounds) are added once
// with AddDefaultClips; each service loads them when it is created.
//
// The service is used from one thread (the main loop).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/audio/audio_backend.h"

namespace pf {

struct ClipId {
    static constexpr uint32_t kNone = UINT32_MAX;
    uint32_t index = kNone;

    constexpr bool IsValid() const { return index != kNone; }
    constexpr bool operator==(const ClipId&) const = default;
};

struct SourceId {
    uint32_t index = UINT32_MAX;
    uint32_t generation = 0;  // 0 never names a live source

    constexpr bool operator==(const SourceId&) const = default;
};

class AudioService;

// Adds a loader of clips that every audio service runs when it is created, after the
// loaders added before it. Call it from a static initialiser.
void AddDefaultClips(std::function<void(AudioService&)> load);

class AudioService {
public:
    static constexpr int kVoiceCount = 32;  // sounds that can play at once
    static constexpr float kMinPitch = 0.01f;
    static constexpr float kMaxPitch = 10.0f;
    static constexpr int kMaxSampleRate = 384000;  // Hz

    // Builds the service on the backend `mode` asks for (see OpenAudioBackend for
    // `waveFile` and `report`) and loads the default clips.
    static std::unique_ptr<AudioService> Create(AudioMode mode, const std::string& waveFile,
                                                std::string* report);
    ~AudioService();
    AudioService(const AudioService&) = delete;
    AudioService& operator=(const AudioService&) = delete;

    bool IsSilent() const { return backend_->IsSilent(); }

    // Clips. Loading a name that exists replaces its samples under the same ClipId (voices
    // playing it stop). On bad input nothing changes and `error` says what was wrong.
    // Samples are interleaved floats in [-1, 1]; `channels` is 1 or 2.
    ClipId LoadClip(const std::string& name, std::span<const float> samples, int sampleRate,
                    int channels = 1, std::string* error = nullptr);
    // A 16-bit PCM mono or stereo WAV file.
    bool LoadWav(const std::string& name, const std::string& path, std::string* error = nullptr);
    // Every *.wav file of a folder, named by its file name without extension, in name
    // order. Returns how many loaded; `errors` gets one line per file that did not.
    int LoadFolder(const std::string& folder, std::string* errors = nullptr);
    // Runs every loader given to AddDefaultClips. Create() calls it; calling it again
    // restores those clips after files replaced some.
    void LoadDefaultClips();
    ClipId FindClip(const std::string& name) const;           // invalid when unknown
    const std::string& ClipName(ClipId clip) const;           // empty when invalid
    float ClipLength(ClipId clip) const;                      // seconds at pitch 1; 0 when invalid
    std::span<const int16_t> ClipSamples(ClipId clip) const;  // interleaved; empty if invalid
    int ClipChannels(ClipId clip) const;                      // 0 when invalid

    // Sources.
    SourceId CreateSource();
    void DestroySource(SourceId id);  // stops what it plays
    bool IsAlive(SourceId id) const;
    void SetVolume(SourceId id, float volume);  // = 1; clamped to [0, 1]
    void SetPitch(SourceId id, float pitch);    // = 1; clamped to [kMinPitch, kMaxPitch]
    // False (and nothing plays) when the source is gone or the clip is invalid.
    bool PlayOneShot(SourceId id, ClipId clip);
    bool IsPlaying(SourceId id) const;
    void Stop(SourceId id);

    // Once a frame with the scaled frame time, in seconds: advances the silent backend's
    // clocks, or collects the OpenAL voices that finished.
    void Update(float dt);

private:
    struct Clip {
        std::string name;
        std::vector<int16_t> samples;  // interleaved
        int channels = 1;
        int sampleRate = 44100;  // Hz
        double length = 0;       // seconds
        uint32_t buffer = 0;     // the backend's copy
    };
    struct Source {
        uint32_t generation = 1;
        bool alive = false;
        float volume = 1;
        float pitch = 1;
    };
    struct Voice {
        SourceId owner;  // index UINT32_MAX when free
        ClipId clip;
        uint64_t serial = 0;  // start order, for taking over the oldest
        bool Busy() const { return owner.index != UINT32_MAX; }
    };

    explicit AudioService(std::unique_ptr<AudioBackend> backend);
    ClipId StoreClip(const std::string& name, std::vector<int16_t> samples, int channels,
                     int sampleRate, std::string* error);
    Source* Find(SourceId id);
    const Source* Find(SourceId id) const;
    int TakeVoice();
    void ReleaseVoice(int voice);
    void ApplyToVoices(SourceId id);

    std::unique_ptr<AudioBackend> backend_;
    std::vector<Clip> clips_;
    std::unordered_map<std::string, uint32_t> clipByName_;
    std::vector<Source> sources_;
    std::vector<uint32_t> freeSources_;
    std::vector<Voice> voices_;
    uint64_t nextSerial_ = 1;
};

}  // namespace pf
