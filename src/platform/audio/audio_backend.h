// What the audio service plays its voices on: the OpenAL backend, which mixes them on a
// sound device or records the mix to a WAV file through OpenAL's wave writer, or the silent
// backend, which plays nothing but keeps each voice's clock in game time.
//
// A backend owns a fixed number of voices and the playable copies of clip samples
// (buffers). It knows nothing of sources or clip names; the service decides which voice
// plays what and asks Ended() once a frame for every voice it has started. On the silent
// backend a voice started at pitch p ends once the game time given to Ended() reaches
// length / p, so both backends answer "is it still playing" alike. Playback calls and
// Ended() allocate nothing.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

namespace pf {

enum class AudioMode {
    Silent,    // never touches OpenAL (headless default)
    Device,    // the default sound device; the silent backend when it does not open
    WaveFile,  // OpenAL's wave writer records the mix to a file, in real time
};

class AudioBackend {
public:
    virtual ~AudioBackend() = default;

    virtual bool IsSilent() const = 0;
    virtual int VoiceCount() const = 0;

    // A playable copy of interleaved samples (1 or 2 channels); nothing when refused.
    virtual std::optional<uint32_t> CreateBuffer(std::span<const int16_t> samples, int channels,
                                                 int sampleRate) = 0;
    virtual void DeleteBuffer(uint32_t buffer) = 0;  // one that no voice plays

    // Voices are numbered 0..VoiceCount()-1. Play starts a buffer from its beginning;
    // `length` is its clip's length at pitch 1, in seconds.
    virtual void Play(int voice, uint32_t buffer, double length, float volume, float pitch) = 0;
    virtual void Adjust(int voice, float volume, float pitch) = 0;
    virtual void Stop(int voice) = 0;  // and lets go of the buffer
    // Whether a started voice has come to its end, after `dt` more seconds of game time.
    virtual bool Ended(int voice, float dt) = 0;
};

// The backend `mode` asks for with `voices` voices (OpenAL may give fewer), or the silent
// one when that cannot be had. `waveFile` is used by WaveFile mode only (made absolute when
// relative). `report` receives one line saying which backend runs and, when a sound backend
// was asked for and not obtained, why. OpenAL reads its driver choice once per process, so
// after the first OpenAL backend of a process, a later one that needs another driver (or a
// second one alive at the same time) comes up silent and says so.
std::unique_ptr<AudioBackend> OpenAudioBackend(AudioMode mode, const std::string& waveFile,
                                               int voices, std::string* report);

}  // namespace pf
