// The AudioSource component and the process-wide audio service it plays through.
//
// A source plays named clips once with its volume and pitch and reports whether it is
// playing. The service outlives scenes (the program creates it at start); the scene's
// AudioClock service advances the silent backend's clocks by the scaled frame time, so
// "is playing" follows game time in headless runs exactly as sound would in the window.
#pragma once

#include <memory>
#include <string>

#include "platform/audio/audio.h"
#include "platform/scene/scene.h"

namespace pf {

// The process-wide audio service; a silent one is created on first use when the program
// installed none (tests).
AudioService& Audio();
void SetAudio(std::unique_ptr<AudioService> service);

class AudioSource : public Component {
public:
    float volume = 1;  // 0..1
    float pitch = 1;   // playback speed factor
    std::string clip;  // the clip Play() plays
    bool playOnEnable = false;

    // Plays the named clip once; false (and a log line) when no clip has that name.
    bool PlayOneShot(const std::string& clipName);
    void Play() { PlayOneShot(clip); }
    void Stop();
    bool IsPlaying() const;
    void SetVolume(float v);
    void SetPitch(float p);

    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;
    static void Describe(Describer<AudioSource>& d);

private:
    void Apply();
    SourceId id_;
};

// Advances the audio clocks once per frame after the routines, by the scaled frame time.
class AudioClock : public SceneService {
public:
    explicit AudioClock(Scene&) {}
    void AfterRoutines(float dt) override { Audio().Update(dt); }
};

}  // namespace pf
