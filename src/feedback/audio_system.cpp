// The sound player. On creation it builds a fixed pool of audio sources under a holder
// child; it never grows. Every request first scans the pool from first to last and keeps
// the last source that is idle, so overlapping sounds spread over the pool from its end;
// when every source is busy the source used last takes the sound as well (the audio
// service layers one-shots on one source). Without any source the request is logged as
// "NO AUDIO SOURCE" and dropped; an unknown sound is logged as "NO CLIP", except by name
// with volume and pitch, which stays silent. An entry with a MinInterval drops requests that
// come sooner than that after its last play (real time, so a paused or slowed game keeps the
// same spacing).
#include "feedback/audio_system.h"

#include <cctype>

#include "platform/base/log.h"
#include "platform/scene/field_codecs.h"
#include "platform/scene/scene.h"

namespace {

bool SameIgnoringCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    }
    return true;
}

}  // namespace

void audio::Describe(pf::Describer<audio>& d) {
    d.PF_FIELD(Name).PF_FIELD(Clip).PF_FIELD(Volume).PF_FIELD(Pitch).PF_FIELD(MinInterval);
}

void AudioSystem::OnCreate() {
    init = this;
    AS = GetComponent<pf::AudioSource>();
    pf::SceneObject* holder = GetScene().CreateObject("Audio Source Holder", &Owner());
    SrsHoulder = holder;
    AudioSrs.clear();
    for (int i = 0; i < SrsCount; ++i) AudioSrs.push_back(holder->AddComponent<pf::AudioSource>());
}

pf::AudioSource* AudioSystem::PickSource() {
    for (const pf::Ref<pf::AudioSource>& source : AudioSrs) {
        if (source && !source->IsPlaying()) AS = source;
    }
    if (!AS) AS = GetComponent<pf::AudioSource>();
    if (!AS) pf::Log("NO AUDIO SOURCE");
    return AS.Get();
}

audio* AudioSystem::FindEntry(const std::string& name) {
    audio* found = nullptr;
    for (audio& entry : Audios) {
        if (SameIgnoringCase(entry.Name, name)) found = &entry;
    }
    return found;
}

bool AudioSystem::Due(audio& entry) {
    const double now = pf::Time::UnscaledTimeSinceStart();
    if (entry.MinInterval > 0 && now - entry.LastPlayed < entry.MinInterval) return false;
    entry.LastPlayed = now;
    return true;
}

void AudioSystem::PlayOn(pf::AudioSource& source, const std::string& clip, float volume,
                         float pitch) {
    source.SetVolume(volume);
    source.SetPitch(pitch);
    source.PlayOneShot(clip);
}

void AudioSystem::PlaySound(int SoundIndex, float Volume, float Pitch) {
    pf::AudioSource* source = PickSource();
    if (!source) return;
    if (SoundIndex < 0 || SoundIndex >= int(Audios.size())) {
        pf::Log("NO CLIP");
        return;
    }
    audio& entry = Audios[size_t(SoundIndex)];
    if (Due(entry)) PlayOn(*source, entry.Clip, Volume, Pitch);
}

void AudioSystem::PlaySound(pf::ClipId Clip, float Volume, float Pitch) {
    pf::AudioSource* source = PickSource();
    if (!source) return;
    // Sources play clips by name; a clip of the audio service plays whether or not an entry
    // of Audios holds it.
    const std::string& name = pf::Audio().ClipName(Clip);
    if (name.empty()) {
        pf::Log("NO CLIP");
        return;
    }
    PlayOn(*source, name, Volume, Pitch);
}

void AudioSystem::PlaySound(const std::string& Clip, float Volume, float Pitch) {
    pf::AudioSource* source = PickSource();
    if (!source) return;
    audio* entry = FindEntry(Clip);
    if (entry && Due(*entry)) PlayOn(*source, entry->Clip, Volume, Pitch);
}

void AudioSystem::PlaySound(const std::string& Clip) {
    pf::AudioSource* source = PickSource();
    if (!source) return;
    audio* entry = FindEntry(Clip);
    if (!entry) {
        pf::Log("NO CLIP");
        return;
    }
    if (Due(*entry)) PlayOn(*source, entry->Clip, entry->Volume, entry->Pitch);
}

void AudioSystem::Describe(pf::Describer<AudioSystem>& d) {
    using ByIndex = void (AudioSystem::*)(int, float, float);
    using ByName = void (AudioSystem::*)(const std::string&, float, float);
    using NameOnly = void (AudioSystem::*)(const std::string&);
    d.PF_FIELD(Audios)
        .PF_FIELD(AS)
        .PF_FIELD(SrsHoulder)
        .PF_FIELD(SrsCount)
        .PF_FIELD(AudioSrs)
        .Op("PlaySound", static_cast<ByIndex>(&AudioSystem::PlaySound))
        .Op("PlaySound", static_cast<ByName>(&AudioSystem::PlaySound))
        .Op("PlaySound", static_cast<NameOnly>(&AudioSystem::PlaySound))
        .Static("init", &AudioSystem::init);
}

PF_REGISTER(AudioSystem);
