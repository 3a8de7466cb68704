/*
 * Changes a level file under a running game and checks what the reload makes of it. The fixture
 * keeps a parsed copy of the shipped level and writes edited versions of it to a temporary file
 * that the run has loaded. The test then goes through no change, a broken edit and a good one in
 * that order, running frames in between, and uses the money earned at the start to tell whether
 * stored state came through.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "app/run_setup.h"
#include "platform/base/input.h"
#include "platform/base/log.h"
#include "platform/scene/scene.h"
#include "platform/scene/scene_object.h"

namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;
using Reload = app::RunSetup::Reload;

class SceneReload : public ::testing::Test {
protected:
    void SetUp() override {
        pf::SetLogEcho(false);
        dir_ = fs::temp_directory_path() / ("reload-test-" + std::to_string(::getpid()));
        fs::create_directories(dir_);
        std::ifstream in(SOURCE_DIR "/scenes/defence.json");
        // Every edit starts from this untouched copy, so the mended file does not carry the broken
        // one's mistake along.
        level_ = Json::parse(in);
        Save(level_.dump(1));
    }
    void TearDown() override { fs::remove_all(dir_); }
    void Save(const std::string& text) { std::ofstream(dir_ / "level.json") << text; }
    std::string Summary(const app::RunSetup& run) {
        std::ostringstream out;
        app::PrintSummary(run.Scene(), 1, out);
        return out.str();
    }
    fs::path dir_;
    Json level_;
};

bool HasRoot(const pf::Scene& scene, const std::string& name) {
    for (const pf::SceneObject* r : scene.Roots()) {
        if (r->Name() == name) return true;
    }
    return false;
}

// The money earned before the edits stays through them: a broken file is refused with its
// file and JSON path and the game runs on; the mended one reloads with what was stored.
TEST_F(SceneReload, ReloadKeepsTheStoredSettingsAndRefusesABrokenFile) {
    app::Options o;
    o.scene = (dir_ / "level.json").string();
    o.settings = (dir_ / "settings.db").string();
    app::RunSetup run;
    std::string error;
    ASSERT_TRUE(run.Start(o, false, &error)) << error;
    int frame = 0;
    run.Scene().SetInputFeed([&](pf::Input& in, double) {
        // The one key press, worth 10 money, falls in the first ten frames.
        if (frame == 5) in.PressKey(pf::KeyCode::S);
    });
    auto frames = [&](int n) {
        // `frame` counts on from call to call and is not reset by a reload, so frame 5 comes only
        // once and the money cannot be earned again later.
        for (int end = frame + n; frame < end; ++frame) run.Scene().Frame(1.0f / 60);
    };
    frames(10);
    ASSERT_NE(Summary(run).find("money             10 "), std::string::npos) << Summary(run);
    EXPECT_EQ(run.ReloadOnChange(&error), Reload::None);

    Json broken = level_;
    // A misspelt field name is still valid JSON, so the refusal has to come from the loader's own
    // checks, which name objects[1] and the field.
    broken["objects"][1]["activ"] = true;
    Save(broken.dump(1));
    // Counted before the refusal, to show that the running scene was not partly replaced.
    const size_t objects = run.Scene().ObjectCount();
    EXPECT_EQ(run.ReloadOnChange(&error), Reload::Refused);
    EXPECT_EQ(error.rfind(o.scene + ": objects[1]", 0), 0u) << error;
    EXPECT_NE(error.find("\"activ\""), std::string::npos) << error;
    frames(2);
    EXPECT_EQ(run.Scene().ObjectCount(), objects);
    EXPECT_EQ(run.ReloadOnChange(&error), Reload::None);  // refused once, not every frame

    Json mended = level_;
    mended["objects"].push_back({{"name", "Added"}});
    Save(mended.dump(1));
    EXPECT_EQ(run.ReloadOnChange(&error), Reload::Reloading);
    // Accepting the file does not swap the scene at once: the new root is still absent here and
    // appears once frames have run.
    EXPECT_FALSE(HasRoot(run.Scene(), "Added"));
    frames(2);
    EXPECT_TRUE(HasRoot(run.Scene(), "Added"));
    EXPECT_NE(Summary(run).find("money             10 "), std::string::npos) << Summary(run);
    // The feed holds a reference to `frame`, which is destroyed before `run`.
    run.Scene().SetInputFeed(nullptr);
}

}  // namespace
