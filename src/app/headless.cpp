// Headless runs are deterministic: frames advance by exactly 1/fps of game time, input comes
// from the script or the autoplay driver, and the scene's random generator is seeded from
// the command line, so the same arguments give the same dump.
#include "app/headless.h"

#include <chrono>
#include <cmath>
#include <filesystem>
#include <iomanip>
#include <iostream>
#include <memory>

#include "core/progress.h"
#include "platform/audio/audio_source.h"
#include "platform/base/input_script.h"
#include "platform/base/log.h"
#include "platform/base/settings.h"
#include "platform/scene/scene.h"
#include "platform/scene/state_dump.h"
#include "player/player_manager.h"
#include "stacking/build_site.h"
#include "stacking/dynamic_collection.h"
#include "stacking/player_collecter.h"

namespace app {

static const char* const kDefaultScene = "scenes/defence.json";
static AutoplayFactory gAutoplay;
static std::unique_ptr<pf::InputScript> gScript;

// The default level is looked for in the working directory first (make run starts there),
// then in the source tree the program was built from, so it starts from anywhere.
std::string ScenePath(const Options& options) {
    if (!options.scene.empty()) return options.scene;
    if (std::filesystem::exists(kDefaultScene)) return kDefaultScene;
    const std::string built = std::string(IDLE_DEFENCE_SOURCE_DIR) + "/" + kDefaultScene;
    return std::filesystem::exists(built) ? built : kDefaultScene;
}

bool PrepareServices(const Options& options, bool window, std::string* error) {
    std::string path =
        options.settings.empty() ? pf::StoredSettings::DefaultPath() : options.settings;
    auto settings = pf::StoredSettings::Open(path, error);
    if (!settings) return false;
    pf::SetPrefs(std::move(settings));

    pf::AudioMode mode = !options.audioWave.empty() ? pf::AudioMode::WaveFile
                         : window                   ? pf::AudioMode::Device
                                                    : pf::AudioMode::Silent;
    std::string report;
    auto audio = pf::AudioService::Create(mode, options.audioWave, &report);
    if (mode != pf::AudioMode::Silent && !report.empty()) pf::Log(report);
    pf::SetAudio(std::move(audio));

    gScript.reset();
    if (!options.input.empty()) {
        gScript = pf::InputScript::Load(options.input, error);
        if (!gScript) return false;
    }
    return true;
}

void ShutdownServices() {
    gScript.reset();
    pf::SetAudio(nullptr);
    if (auto settings = pf::TakePrefs()) settings->Checkpoint();
}

bool LoadScene(pf::Scene& scene, const Options& options, std::string* error) {
    scene.Seed(options.seed);
    if (!scene.LoadFile(ScenePath(options), error)) return false;
    if (gScript) {
        pf::InputScript* script = gScript.get();
        scene.SetInputFeed([script](pf::Input& input, double t) { script->Feed(input, t); });
    }
    return true;
}

void SetAutoplayFactory(AutoplayFactory factory) { gAutoplay = std::move(factory); }

std::function<void(pf::Scene&)> MakeAutoplay(pf::Scene& scene) {
    return gAutoplay ? gAutoplay(scene) : nullptr;
}

// What a player would look at: money, what the player carries, how far each site is paid.
static void PrintGame(const pf::Scene& scene, std::ostream& out) {
    out << "money             " << Progress::Money << " (" << Progress::MoneyOverAll
        << " earned in all)\n";
    if (PlayerManager* player = PlayerManager::init.Get()) {
        PlayerCollecter* collector = player->collecter.Get();
        DynamicCollection* stack = collector && !collector->DynamicCollectHolder.empty()
                                       ? collector->DynamicCollectHolder[0].Get()
                                       : nullptr;
        if (stack) {
            out << "player stack      " << stack->Bricks.size() << " of "
                << stack->Settings.MaxStack << "\n";
        }
    }
    pf::ScenePaths paths(scene);
    for (BuildScript* site : scene.FindComponents<BuildScript>(true)) {
        out << "site              " << paths.Of(site->Owner()) << ": ";
        if (site->Upg()) {
            out << "upgrade level " << site->UpgradeVal << " of " << site->Upgrades.UpgradeMax
                << ", " << site->Payed << " paid";
        } else {
            out << site->Payed << " of " << site->Building.Cost << " paid";
        }
        out << (site->Building.Owned ? " (built)" : "") << "\n";
    }
}

static void PrintStatics(const nlohmann::json& statics, std::ostream& out) {
    for (const auto& [type, values] : statics.items()) {
        std::string line;
        for (const auto& [name, value] : values.items()) {
            if (value.is_object() || value.is_array()) continue;
            line +=
                " " + name + "=" + (value.is_string() ? value.get<std::string>() : value.dump());
        }
        if (!line.empty()) out << "  " << std::left << std::setw(18) << type << line << "\n";
    }
}

void PrintSummary(const pf::Scene& scene, double wallSeconds, std::ostream& out) {
    const pf::FrameClock& clock = scene.Clock();
    size_t active = 0;
    nlohmann::json dump = pf::DumpState(scene);
    for (const auto& o : dump["objects"]) active += o["active"].get<bool>() ? 1 : 0;
    out << std::fixed << std::setprecision(2);
    out << "scene             " << scene.SourceFile() << "\n";
    out << "simulated         " << clock.time << " s in " << clock.frameCount << " frames\n";
    double fps = wallSeconds > 0 ? clock.frameCount / wallSeconds : 0;
    out << "wall time         " << wallSeconds << " s (" << std::setprecision(0) << fps
        << " frames per second)\n"
        << std::setprecision(2);
    out << "objects           " << dump["objects"].size() << " (" << active << " active)\n";
    PrintGame(scene, out);
    PrintStatics(dump["static"], out);
    out << "stored settings   " << dump["settings"].size() << " keys\n";
}

int RunHeadless(const Options& options, std::ostream& out, std::ostream& err) {
    std::string error;
    if (!PrepareServices(options, false, &error)) {
        err << pf::OneLine(error) << "\n";
        return 1;
    }
    int status = 0;
    {
        pf::Scene scene;
        if (!LoadScene(scene, options, &error)) {
            err << pf::OneLine(error) << "\n";
            ShutdownServices();
            return 1;
        }
        auto autoplay = options.autoplay ? MakeAutoplay(scene) : nullptr;
        if (options.autoplay && !autoplay) pf::Log("autoplay: this build has no built-in player");
        const double seconds = options.seconds.value_or(kDefaultHeadlessSeconds);
        const long frames = std::lround(seconds * options.fps);
        const float dt = 1.0f / float(options.fps);
        auto start = std::chrono::steady_clock::now();
        for (long i = 0; i < frames; ++i) {
            if (autoplay) autoplay(scene);
            scene.Frame(dt);
        }
        double wall =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        PrintSummary(scene, wall, out);
        if (!options.dump.empty() && !pf::WriteStateDump(scene, options.dump, &error)) {
            err << pf::OneLine(error) << "\n";
            status = 1;
        }
    }
    ShutdownServices();
    return status;
}

}  // namespace app
