// Headless runs of the small scene of each scene utility: the positions and activations the
// README's "Scene toolbox" section describes, in the dump, and the lines in the log.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "app/headless.h"
#include "platform/base/log.h"

namespace {

namespace fs = std::filesystem;

// The flag is compared for each listed object, inactive ones included, since the dump lists those
// too. The position is compared as well when it has entries.
struct Expect {
    const char* path;
    bool active;
    std::vector<float> position;  // world; empty: not checked
};

// One row is one complete headless run. The objects are looked up in the dump written by that run,
// while the log lines are looked up in the log captured during it.
struct RunCase {
    const char* scene;  // path without ".json"
    const char* input;  // input script, or null
    double seconds;
    std::vector<Expect> objects;
    std::vector<const char*> logs;
    std::vector<const char*> absent;  // paths that must not be in the dump
};

// Scans the list in order and returns the first match, or null when no path is equal. The pointer
// leads into the dump passed in, so it is valid only while that dump lives.
const nlohmann::json* FindObject(const nlohmann::json& dump, const std::string& path) {
    for (const nlohmann::json& o : dump["objects"]) {
        if (o["path"] == path) return &o;
    }
    return nullptr;
}

TEST(SceneToolbox, HeadlessRunsOfEachUtilityGiveTheDocumentedState) {
    // The directory macros are joined to the names by literal concatenation, so they must expand
    // to string literals. Footprint/M2 and M3 show that a position can be expected of an inactive
    // object too.
    const RunCase cases[] = {
        {FIXTURES_DIR "/toolbox_footprint",
         nullptr,
         0.1,
         {{"Footprint/M0", true, {-0.8751f, 0, -7.6165f}},
          {"Footprint/M1", true, {0.8751f, 0, -7.6165f}},
          {"Footprint/M2", false, {0, 0, 0}},
          {"Footprint/M3", false, {0, 0, 0}}},
         {},
         {}},
        {FIXTURES_DIR "/toolbox_movers",
         nullptr,
         1,
         {{"Flyer", true, {3, 0, 0}},
          {"Chaser", true, {0, 0, 2}},
          {"Stepper", true, {1.1f, 1, 0}},
          {"Sloth", true, {0, 2, 0}}},
         {"MoveTo on Sloth: MoveSpeed is not above 0, so it stays where it is"},
         {}},
        {FIXTURES_DIR "/toolbox_detectors",
         nullptr,
         2,
         {{"Lights/Seen", true, {}},
          {"Lights/Glimpsed", false, {}},
          {"Lights/Missed", true, {}},
          {"Lights/Entered", true, {}},
          {"Lights/Left", false, {}}},
         {"raycastDetect on ShortEye: Distance is not above 0, so the ray never hits"},
         {}},
        {FIXTURES_DIR "/toolbox_deactivator",
         nullptr,
         3.5,
         {{"Spark", false, {}}, {"Coin", false, {0, 0.245f, 0}}, {"Ghost", true, {}}},
         {"Unactive on Ghost: no RigidBody to come to rest, so it never ends the object"},
         {"Dust"}},
        {FIXTURES_DIR "/toolbox_timing",
         FIXTURES_DIR "/toolbox_timing.input.json",
         3,
         {{"Crate", true, {0, 0, 4}},
          {"Door", true, {}},
          {"Spots/A", false, {}},  // two distinct spots of four, drawn with seed 1
          {"Spots/B", true, {}},
          {"Spots/C", true, {}},
          {"Spots/D", false, {}}},
         {"ToolboxCall on Nowhere: ActivateRandom with no Objects"},
         {}},
        {FIXTURES_DIR "/toolbox_gift",
         FIXTURES_DIR "/toolbox_gift.input.json",
         4,
         {{"CameraRig/Camera/GiftBox", true, {}},
          {"CameraRig/Camera/GiftBox/Presentation", false, {}},
          {"CameraRig/Camera/GiftBox/Presentation/Stand/TurretPrize", true, {}},
          {"GiftCanvas", false, {}},
          {"Rewards/Turret", true, {}}},
         {"dist si (0.00, -0.35, -0.35)", "The Prize been  Opened =True"},
         {}},
        // The default level: F3 presents the gift, its second button dismisses it, F1 shows
        // the view footprint.
        {SOURCE_DIR "/scenes/defence",
         FIXTURES_DIR "/defence_gift.input.json",
         4,
         {{"CameraRig/Holder/Distance/Shake/Camera/GiftBox/Presentation", false, {}},
          {"GiftCanvas", false, {}},
          {"ViewFootprint", true, {}},
          {"ViewFootprint/Corner0", true, {}}},
         {"The Prize been  Opened =False"},
         {}},
    };
    pf::SetLogEcho(false);
    // The process id keeps two runs of this test at the same time from writing into each other's
    // directory.
    const fs::path dir = fs::temp_directory_path() / ("toolbox-test-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    for (const RunCase& c : cases) {
        SCOPED_TRACE(c.scene);
        // Clearing per row matters because the log is shared by the process: a line from an
        // earlier row would otherwise satisfy the check of a later one.
        pf::ClearLog();
        app::Options o;
        o.headless = true;
        o.scene = std::string(c.scene) + ".json";
        // With a null script the option keeps its default, so the scene runs without scripted
        // input.
        if (c.input) o.input = c.input;
        o.seconds = c.seconds;
        // The last path part, such as toolbox_gift, names the settings and dump files. The names
        // differ between rows, so no run starts from settings that another one wrote or reads
        // another one's dump.
        const std::string name = fs::path(c.scene).filename().string();
        o.settings = (dir / (name + ".db")).string();
        o.dump = (dir / (name + ".dump.json")).string();
        std::ostringstream out, err;
        // A nonzero result leaves the whole test, not only this row, because there is no dump
        // worth reading. The text collected in err then becomes the failure message.
        ASSERT_EQ(app::RunHeadless(o, out, err), 0) << err.str();
        std::ifstream in(o.dump);
        const nlohmann::json dump = nlohmann::json::parse(in);
        for (const Expect& e : c.objects) {
            SCOPED_TRACE(e.path);
            const nlohmann::json* object = FindObject(dump, e.path);
            // Has to be an ASSERT, since the lines below dereference the pointer.
            ASSERT_TRUE(object);
            EXPECT_EQ((*object)["active"], e.active);
            // An empty expectation makes no pass through this loop. The tolerance is absolute: the
            // Coin's 0.245 accepts heights from about 0.244 to 0.246.
            for (size_t i = 0; i < e.position.size(); ++i) {
                EXPECT_NEAR((*object)["position"][i].get<float>(), e.position[i], 1e-3f);
            }
        }
        for (const char* line : c.logs) EXPECT_TRUE(pf::LogContains(line)) << line;
        // Absent is stricter than inactive: Dust must have left the dump altogether, while Spark
        // in the same run is still listed with its flag off.
        for (const char* path : c.absent) EXPECT_FALSE(FindObject(dump, path)) << path;
    }
    fs::remove_all(dir);
}

}  // namespace
