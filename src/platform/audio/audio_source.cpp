// AudioSource keeps one service source for its lifetime and re-applies volume and pitch on
// every play, so changes to the fields made by scene data or code always take effect.
#include "platform/audio/audio_source.h"

#include "platform/base/log.h"
#include "platform/scene/field_codecs.h"

namespace pf {

// Owned here and empty until SetAudio() or the first Audio() call; every AudioSource shares it.
static std::unique_ptr<AudioService> gAudio;

AudioService& Audio() {
    if (!gAudio) gAudio = AudioService::Create(AudioMode::Silent, "", nullptr);
    return *gAudio;
}

void SetAudio(std::unique_ptr<AudioService> service) { gAudio = std::move(service); }

void AudioSource::Apply() {
    AudioService& audio = Audio();
    // An id the current service does not report alive is replaced, so a source first gets one when
    // it plays, not when it is enabled.
    if (!audio.IsAlive(id_)) id_ = audio.CreateSource();
    audio.SetVolume(id_, volume);
    audio.SetPitch(id_, pitch);
}

bool AudioSource::PlayOneShot(const std::string& clipName) {
    ClipId clipId = Audio().FindClip(clipName);
    if (!clipId.IsValid()) {
        Log("No audio clip named " + Quoted(clipName));
        return false;
    }
    // The returned clock is not used here. Its AfterRoutines() is what hands the frame time to
    // Audio().Update().
    GetScene().Service<AudioClock>();
    Apply();
    return Audio().PlayOneShot(id_, clipId);
}

void AudioSource::Stop() {
    if (Audio().IsAlive(id_)) Audio().Stop(id_);
}

bool AudioSource::IsPlaying() const { return Audio().IsAlive(id_) && Audio().IsPlaying(id_); }

void AudioSource::SetVolume(float v) {
    // The field is stored even with no live source, and the next Apply() passes it on.
    volume = v;
    if (Audio().IsAlive(id_)) Audio().SetVolume(id_, v);
}

void AudioSource::SetPitch(float p) {
    pitch = p;
    if (Audio().IsAlive(id_)) Audio().SetPitch(id_, p);
}

void AudioSource::OnEnable() {
    if (playOnEnable && !clip.empty()) Play();
}

void AudioSource::OnDisable() { Stop(); }

void AudioSource::OnDestroy() {
    // Tests gAudio directly because Audio() would create a silent service merely to find that the
    // id is not alive in it.
    if (gAudio && gAudio->IsAlive(id_)) gAudio->DestroySource(id_);
}

void AudioSource::Describe(Describer<AudioSource>& d) {
    d.PF_FIELD(volume).PF_FIELD(pitch).PF_FIELD(clip).PF_FIELD(playOnEnable);
    d.Op("Play", &AudioSource::Play).Op("Stop", &AudioSource::Stop);
}

PF_REGISTER(AudioSource);

}  // namespace pf
