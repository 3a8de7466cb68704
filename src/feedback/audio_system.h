// The game's sound player, with its named sounds and pool of audio sources, and the static
// vibration interface.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "platform/audio/audio.h"
#include "platform/audio/audio_source.h"
#include "platform/scene/component.h"
#include "platform/scene/describer.h"

// One named sound of the player's list.
struct audio {
    std::string Name;  // compared ignoring letter case
    std::string Clip;  // a clip of the audio service
    float Volume = 1;  // used when the sound is asked for by name alone
    float Pitch = 1;   // used when the sound is asked for by name alone
    // Seconds of real time: a request sooner than this after the entry last played is
    // dropped, so a burst of the same event (hits, coins) sounds once instead of piling up.
    float MinInterval = 0;
    double LastPlayed = -1e9;  // real seconds since start; not scene data

    static void Describe(pf::Describer<audio>& d);
};

class AudioSystem : public pf::Component {
public:
    static inline pf::Ref<AudioSystem> init;

    std::vector<audio> Audios;
    pf::Ref<pf::AudioSource> AS;                     // the source the next sound plays on
    pf::Ref<pf::SceneObject> SrsHoulder;             // made on creation
    int SrsCount = 5;                                // pooled sources made on creation
    std::vector<pf::Ref<pf::AudioSource>> AudioSrs;  // the pool, in creation order

    // Each picks the last idle pooled source (or keeps the one used last when all are
    // busy) and plays the sound once on it, layered over what it already plays.
    void PlaySound(int SoundIndex, float Volume, float Pitch);
    void PlaySound(pf::ClipId Clip, float Volume, float Pitch);
    void PlaySound(const std::string& Clip, float Volume, float Pitch);  // silent when unknown
    void PlaySound(const std::string& Clip);  // the entry's own volume and pitch

    void OnCreate() override;

    static void Describe(pf::Describer<AudioSystem>& d);

private:
    pf::AudioSource* PickSource();
    audio* FindEntry(const std::string& name);
    // Whether the entry may play now (its MinInterval has passed); stamps it when it may.
    static bool Due(audio& entry);
    void PlayOn(pf::AudioSource& source, const std::string& clip, float volume, float pitch);
};

// Vibration requests of the game. As shipped every request does nothing and both queries
// answer false.
class Vibrator {
public:
    static void Vibrate() {}
    static void Vibrate(long /*milliseconds*/) {}
    static void Vibrate(std::span<const long> /*pattern*/, int /*repeat*/) {}
    static bool HasVibrator() { return false; }
    static void Cancel() {}
    static bool isAndroid() { return false; }
};
