// Audio service: clip store, source handles and the voice bookkeeping over the backend.
//
// Guarantees: a stale source handle is ignored; a clip replaced while playing stops its
// voices before its samples go; bad clip data or a bad WAV file changes nothing. A voice is
// busy from PlayOneShot until the backend reports it ended, so IsPlaying reads the same on
// both backends. Playback calls and Update allocate nothing.
#include "platform/audio/audio.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <optional>
#include <utility>

#include "platform/audio/wav.h"
#include "platform/base/json_text.h"

namespace pf {

namespace {

namespace fs = std::filesystem;

void SetError(std::string* error, std::string message) {
    if (error) *error = std::move(message);
}

// Scales by 32767 on both sides, so -1 becomes -32767 and 0.5 becomes 16384 (16383.5 rounded away
// from zero). NaN is handled first because clamp would pass it on and lround has no defined result
// for it.
int16_t ToPcm16(float v) {
    if (!(v == v)) return 0;  // NaN
    return int16_t(std::lround(std::clamp(v, -1.0f, 1.0f) * 32767.0f));
}

// Returns the first problem found, or nothing when the clip is usable. The order matters: channels
// is known to be 1 or 2 before it divides the sample count, so a count of 0 channels never reaches
// the modulo.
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

// A local static is built on first use, so loaders can be added from static initialisers in other
// source files whatever order those run in.
std::vector<std::function<void(AudioService&)>>& DefaultClipLoaders() {
    static std::vector<std::function<void(AudioService&)>> loaders;
    return loaders;
}

}  // namespace

void AddDefaultClips(std::function<void(AudioService&)> load) {
    DefaultClipLoaders().push_back(std::move(load));
}

// The pool takes its size from the backend, which may have obtained fewer voices than were asked
// for; voice numbers then index both sides alike. It reads backend_ rather than the parameter,
// which has already been moved from.
AudioService::AudioService(std::unique_ptr<AudioBackend> backend)
    : backend_(std::move(backend)), voices_(size_t(backend_->VoiceCount())) {}

AudioService::~AudioService() = default;

std::unique_ptr<AudioService> AudioService::Create(AudioMode mode, const std::string& waveFile,
                                                   std::string* report) {
    std::string message;
    std::unique_ptr<AudioService> service(
        new AudioService(OpenAudioBackend(mode, waveFile, kVoiceCount, &message)));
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
    // The backend's copy is made before any stored state changes, so a refusal leaves a clip of
    // the same name intact and playable.
    std::optional<uint32_t> buffer = backend_->CreateBuffer(samples, channels, sampleRate);
    if (!buffer) {
        SetError(error, "clip '" + name + "': OpenAL refused the samples");
        return {};
    }
    Clip clip{name, std::move(samples), channels, sampleRate, 0, *buffer};
    // The integer division gives frames: 88200 stereo samples at 44100 Hz are 44100 frames, or 1
    // second.
    clip.length = double(clip.samples.size() / channels) / sampleRate;

    auto found = clipByName_.find(name);
    if (found == clipByName_.end()) {
        // The id is the clip's position in clips_. Entries are replaced but never removed, so an
        // id stays valid for the life of the service.
        ClipId id{uint32_t(clips_.size())};
        clips_.push_back(std::move(clip));
        clipByName_.emplace(name, id.index);
        return id;
    }
    ClipId id{found->second};
    // Releasing a voice also detaches the buffer from its OpenAL source; a buffer still attached
    // could not be deleted below.
    for (int v = 0; v < int(voices_.size()); ++v)
        if (voices_[v].Busy() && voices_[v].clip == id) ReleaseVoice(v);
    backend_->DeleteBuffer(clips_[id.index].buffer);
    clips_[id.index] = std::move(clip);
    return id;
}

bool AudioService::LoadWav(const std::string& name, const std::string& path, std::string* error) {
    std::string bytes;
    if (!ReadTextFile(path, &bytes)) return SetError(error, path + ": cannot read the file"), false;
    WavData wav;
    if (auto problem = ParseWav(bytes, kMaxSampleRate, &wav))
        return SetError(error, path + ": " + *problem), false;
    std::string why;
    if (!StoreClip(name, std::move(wav.samples), wav.channels, wav.sampleRate, &why).IsValid())
        return SetError(error, path + ": " + why), false;
    return true;
}

// Works in two passes: collect the paths, then load them in sorted order, since a directory is
// listed in no particular order. A file that fails adds a line to the log and the rest still load.
// If listing stops part way, the files found so far are loaded.
int AudioService::LoadFolder(const std::string& folder, std::string* errors) {
    std::string log;
    std::vector<fs::path> files;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::string ext = it->path().extension().string();
        // The cast keeps bytes above 127 from reaching tolower as negative values, which it does
        // not accept.
        for (char& c : ext) c = char(std::tolower(static_cast<unsigned char>(c)));
        // Kept apart from ec, so a file whose type cannot be read is skipped without ending the
        // walk.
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

// Runs the loaders in the order they were added. A loader must not call AddDefaultClips itself, as
// growing the list would invalidate this loop.
void AudioService::LoadDefaultClips() {
    for (const auto& load : DefaultClipLoaders()) load(*this);
}

ClipId AudioService::FindClip(const std::string& name) const {
    auto found = clipByName_.find(name);
    return found == clipByName_.end() ? ClipId{} : ClipId{found->second};
}

// The reference points into clips_, so don't hold it across a load: adding a clip can move the
// entries.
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

// Reuses the slot freed last, if there is one. The generation is deliberately not reset with the
// other fields, since it is what tells the new handle from older ones to the same slot.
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
    // Must come before the slot is marked dead, because Stop looks the handle up and ignores a
    // dead one.
    Stop(id);
    source->alive = false;
    // Outdates the handles given out so far: after {0, 1} is destroyed, slot 0 is next handed out
    // as {0, 2} and Find rejects {0, 1}.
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
    // Zero, negative and NaN pitches all fail the comparison and become kMinPitch, so a silent
    // clock always moves forward.
    source->pitch = pitch > kMinPitch ? std::min(pitch, kMaxPitch) : kMinPitch;
    ApplyToVoices(id);
}

// Expects an id that Find has just accepted, as it indexes sources_ unchecked.
void AudioService::ApplyToVoices(SourceId id) {
    const Source& source = sources_[id.index];
    for (int v = 0; v < int(voices_.size()); ++v)
        if (voices_[v].owner == id) backend_->Adjust(v, source.volume, source.pitch);
}

// Returns the first free voice, otherwise frees the one with the lowest serial. With all voices
// busy and serials 40, 38, 41, voice 1 is taken, whichever source owns it.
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
    backend_->Stop(voice);
    // The default owner is what marks the voice as free.
    voices_[voice] = Voice{};
}

bool AudioService::PlayOneShot(SourceId id, ClipId clip) {
    const Source* source = Find(id);
    // Both checks come before TakeVoice, so a call that fails never cuts off another sound.
    if (!source || clip.index >= clips_.size()) return false;
    int v = TakeVoice();
    voices_[v] = Voice{id, clip, nextSerial_++};
    const Clip& played = clips_[clip.index];
    backend_->Play(v, played.buffer, played.length, source->volume, source->pitch);
    return true;
}

bool AudioService::IsPlaying(SourceId id) const {
    // Needed beyond stale handles: a default SourceId equals the owner of a free voice and would
    // otherwise read as playing.
    if (!Find(id)) return false;
    return std::any_of(voices_.begin(), voices_.end(),
                       [&](const Voice& voice) { return voice.owner == id; });
}

void AudioService::Stop(SourceId id) {
    if (!Find(id)) return;
    for (int v = 0; v < int(voices_.size()); ++v)
        if (voices_[v].owner == id) ReleaseVoice(v);
}

// Call it once a frame only: on the silent backend, Ended itself advances the clock. A 1 second
// clip at pitch 2 with dt 0.25 reaches 0.5, then 1.0, and is released on the second call. Free
// voices are not asked.
void AudioService::Update(float dt) {
    for (int v = 0; v < int(voices_.size()); ++v)
        if (voices_[v].Busy() && backend_->Ended(v, dt)) ReleaseVoice(v);
}

}  // namespace pf
