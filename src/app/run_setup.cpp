// A run's set-up. The services are process-wide (the engine reaches them through pf::Prefs()
// and pf::Audio()), so one run at a time holds them; the scene is seeded before it loads, so
// creation hooks that draw random numbers draw the same ones every run.
#include "app/run_setup.h"

#include <filesystem>
#include <fstream>
#include <iomanip>
#include <ostream>

#include "app/autoplay.h"
#include "app/file_watch.h"
#include "app/input_recorder.h"
#include "platform/audio/audio_source.h"
#include "platform/base/input.h"
#include "platform/base/input_script.h"
#include "platform/base/log.h"
#include "platform/base/settings.h"
#include "platform/scene/scene.h"
#include "platform/scene/state_dump.h"
#include "platform/scene/summary.h"

namespace app {
namespace {

const char* const kDefaultScene = "scenes/defence.json";

// The default level is looked for in the working directory first (make run starts there),
// then in the source tree the program was built from, so it starts from anywhere.
std::string ScenePath(const Options& options) {
    // A scene named on the command line is returned without an existence check, so a wrong path
    // fails in LoadFile with a message instead of falling back to the default level.
    if (!options.scene.empty()) return options.scene;
    if (std::filesystem::exists(kDefaultScene)) return kDefaultScene;
    const std::string built = std::string(IDLE_DEFENCE_SOURCE_DIR) + "/" + kDefaultScene;
    // With neither copy present the relative path is returned, so the load error speaks of the
    // default scene rather than of a build directory.
    return std::filesystem::exists(built) ? built : kDefaultScene;
}

// On failure nothing is installed and Services::open stays false, so the teardown has nothing to
// undo.
bool OpenSettings(const Options& options, std::string* error) {
    const std::string path =
        options.settings.empty() ? pf::StoredSettings::DefaultPath() : options.settings;
    auto settings = pf::StoredSettings::Open(path, error);
    if (!settings) return false;
    pf::SetPrefs(std::move(settings));
    return true;
}

void OpenAudio(const Options& options, bool window) {
    // A wave file takes precedence over the window: a window run with one writes to the file and
    // leaves the device alone.
    const pf::AudioMode mode = !options.audioWave.empty() ? pf::AudioMode::WaveFile
                               : window                   ? pf::AudioMode::Device
                                                          : pf::AudioMode::Silent;
    std::string report;
    auto audio = pf::AudioService::Create(mode, options.audioWave, &report);
    // The report is only logged and never fails the run; in silent mode it is dropped.
    if (mode != pf::AudioMode::Silent && !report.empty()) pf::Log(report);
    pf::SetAudio(std::move(audio));
}

void PrintStatics(const nlohmann::json& statics, std::ostream& out) {
    for (const auto& [type, values] : statics.items()) {
        std::string line;
        for (const auto& [name, value] : values.items()) {
            // Nested values are skipped to keep one line per type, and a type with nothing else
            // prints no line. The width applies to the type name alone: a name of 6 characters
            // gets 12 spaces, then " n=3".
            if (value.is_object() || value.is_array()) continue;
            line +=
                " " + name + "=" + (value.is_string() ? value.get<std::string>() : value.dump());
        }
        if (!line.empty()) out << "  " << std::left << std::setw(18) << type << line << "\n";
    }
}

// The record is written at the end; creating it now stops a run whose record would be lost.
bool CanCreate(const std::string& path, std::string* error) {
    // Truncation empties an existing record here, so its old content is gone even if the run stops
    // before WriteOutputs.
    if (std::ofstream(path, std::ios::trunc)) return true;
    *error = "cannot write the input record " + path;
    return false;
}

}  // namespace

// Constructor and destructor are defined here because the header only forward-declares the types
// its unique_ptr members own, and deleting them needs the complete types.
RunSetup::RunSetup() = default;
RunSetup::~RunSetup() = default;

RunSetup::Services::~Services() {
    // services_ is the first member and so is destroyed last, after the scene. Audio goes first,
    // then the settings are taken out of the process-wide slot and checkpointed.
    if (!open) return;
    pf::SetAudio(nullptr);
    if (auto settings = pf::TakePrefs()) settings->Checkpoint();
}

bool RunSetup::Start(const Options& options, bool window, std::string* error) {
    if (!OpenSettings(options, error)) return false;
    // Set as soon as the settings are installed, so each failing return below still gets the full
    // teardown.
    services_.open = true;
    OpenAudio(options, window);
    if (!options.input.empty() && !(script_ = pf::InputScript::Load(options.input, error))) {
        return false;
    }
    pf::Inputs().Reset();  // the input is process-wide: nothing held over from an earlier run
    scene_ = std::make_unique<pf::Scene>();
    scene_->Seed(options.seed);
    const std::string scenePath = ScenePath(options);
    sceneWatch_ = std::make_unique<FileWatch>(scenePath);
    if (!scene_->LoadFile(scenePath, error)) return false;
    if (!options.record.empty()) {
        if (!CanCreate(options.record, error)) return false;
        recorder_ = std::make_unique<InputRecorder>();
        recordPath_ = options.record;
    }
    // The recorder comes last so that it sees the script's and the player's input combined. The
    // lambda holds this, which stays valid because RunSetup cannot be copied or moved and the
    // scene is destroyed first.
    scene_->SetInputFeed([this](pf::Input& in, double t) {
        FeedScript(in, t);
        FeedAutoplay(in);
        Record(in);
    });
    autoplay_ = MakeAutoplayPlayer();
    // autoplayOn_ starts false, so one toggle switches the player on; autoplay_ has to be filled
    // before that, since its plan and feed are called whenever the flag is set.
    if (options.autoplay) ToggleAutoplay();
    return true;
}

void RunSetup::FeedScript(pf::Input& input, double t) {
    if (script_) script_->Feed(input, t);
}

void RunSetup::FeedAutoplay(pf::Input& input) {
    if (autoplayOn_) autoplay_.feed(input);
}

RunSetup::Reload RunSetup::ReloadOnChange(std::string* error) {
    if (!sceneWatch_->Changed()) return Reload::None;
    // The file is checked before a reload is requested, so a half-edited scene leaves the running
    // one untouched.
    if (!pf::Scene::CheckFile(scene_->SourceFile(), error)) return Reload::Refused;
    scene_->RequestReload();
    return Reload::Reloading;
}

void RunSetup::Record(const pf::Input& input) {
    const pf::FrameClock& clock = scene_->Clock();
    // Unscaled time keeps advancing while the time scale is 0, so input given during a pause keeps
    // distinct times in the record.
    if (recorder_) recorder_->Capture(input, clock.unscaledTime, clock.unscaledDeltaTime);
}

bool RunSetup::WriteOutputs(const std::string& dumpPath, std::ostream& err) {
    std::string error;
    bool ok = true;
    if (!dumpPath.empty() && !pf::WriteStateDump(*scene_, dumpPath, &error)) {
        err << pf::OneLine(error) << "\n";
        ok = false;
    }
    if (recorder_ && !recorder_->Write(recordPath_, &error)) {
        err << pf::OneLine(error) << "\n";
        ok = false;
    }
    return ok;
}

const std::vector<float>& RunSetup::ScriptFrameTimes() const {
    // A static empty list lets the function return a reference without a script; otherwise the
    // reference points into script_ and lives as long as this object.
    static const std::vector<float> kNone;
    return script_ ? script_->FrameTimes() : kNone;
}

void RunSetup::ToggleAutoplay() {
    autoplayOn_ = !autoplayOn_;
    // Whatever the player last steered must not keep walking the character.
    if (autoplayOn_) return;
    // With the flag off, FeedAutoplay no longer runs, so nothing later would undo the player's
    // last input.
    pf::Inputs().SetJoystick({0, 0});
    pf::Inputs().PointerRelease();
}

void RunSetup::BeforeFrame() {
    // Planning looks at the scene between frames; the resulting input is applied later, when the
    // frame calls the feed.
    if (autoplayOn_) autoplay_.plan(*scene_);
}

void PrintSummary(const pf::Scene& scene, double wallSeconds, std::ostream& out) {
    const pf::FrameClock& clock = scene.Clock();
    size_t active = 0;
    // All counts come from this one dump, so they describe the same moment.
    nlohmann::json dump = pf::DumpState(scene);
    for (const auto& o : dump["objects"]) active += o["active"].get<bool>() ? 1 : 0;
    out << std::fixed << std::setprecision(2);
    pf::SummaryLabel(out, "scene") << scene.SourceFile() << "\n";
    pf::SummaryLabel(out, "simulated") << clock.time << " s in " << clock.frameCount << " frames\n";
    // Guards against a zero wall time; 600 frames in 0.5 s give 1200.
    const double fps = wallSeconds > 0 ? clock.frameCount / wallSeconds : 0;
    pf::SummaryLabel(out, "wall time")
        << wallSeconds << " s (" << std::setprecision(0) << fps << " frames per second)\n"
        << std::setprecision(2);
    pf::SummaryLabel(out, "objects") << dump["objects"].size() << " (" << active << " active)\n";
    pf::WriteSummaryLines(scene, out);
    PrintStatics(dump["static"], out);
    pf::SummaryLabel(out, "stored settings") << dump["settings"].size() << " keys\n";
}

}  // namespace app
