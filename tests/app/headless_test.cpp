/*
 * Runs whole games without a window and judges them by what they leave behind: the exit status,
 * the printed summary, the error text and the dump file. The tests fill in options and pass them
 * to the fixture's helper, which adds a settings file in a temporary directory and captures both
 * output streams. Since settings outlast a run, two runs in one test share their stored state
 * unless the second is given a settings file of its own.
 */
#include "app/headless.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/base/log.h"

namespace {

namespace fs = std::filesystem;

class Headless : public ::testing::Test {
protected:
    void SetUp() override {
        pf::SetLogEcho(false);
        // The process id keeps test processes that run at the same time out of each other's
        // directories.
        dir_ = fs::temp_directory_path() / ("headless-test-" + std::to_string(::getpid()));
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    // Takes the options by value, so the settings path filled in here does not reach the caller's
    // copy. Calls that leave it empty still meet the same settings.db within a test, and so carry
    // on from what the run before stored.
    int Run(app::Options o, std::string* out = nullptr, std::string* err = nullptr) {
        o.headless = true;
        if (o.settings.empty()) o.settings = (dir_ / "settings.db").string();
        std::ostringstream sout, serr;
        int status = app::RunHeadless(o, sout, serr);
        if (out) *out = sout.str();
        if (err) *err = serr.str();
        return status;
    }
    std::string Read(const fs::path& p) {
        std::ifstream in(p);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    fs::path dir_;
};

TEST_F(Headless, RunsAFixtureAndPrintsTheSummary) {
    app::Options o;
    o.scene = FIXTURES_DIR "/smoke.json";
    // One second at the default rate of 60 frames a second gives the 60 frames expected below.
    o.seconds = 1;
    std::string out, err;
    ASSERT_EQ(Run(o, &out, &err), 0) << err;
    EXPECT_NE(out.find("simulated         1.00 s in 60 frames"), std::string::npos) << out;
}

// The lines the subsystems add sit between the objects and the class-wide values, in their
// fixed order whatever order the linker put their files in.
TEST_F(Headless, SummaryShowsTheGameLinesInTheirOrder) {
    app::Options o;
    o.scene = SOURCE_DIR "/scenes/defence.json";
    // A tenth of a second with no input leaves the game waiting to start, so the lines show the
    // level's opening values.
    o.seconds = 0.1;
    std::string out, err;
    ASSERT_EQ(Run(o, &out, &err), 0) << err;
    // The searched text is one unbroken piece, from the end of the objects line to the first
    // class-wide value. A line that is missing, moved or added in between therefore makes the
    // search fail.
    EXPECT_NE(out.find(" active)\n"
                       "game              waiting to start (0.00 s played)\n"
                       "level             1 (Level1 of 3 templates in the scene)\n"
                       "task              no current task (0 of 4 done)\n"
                       "money             0 (0 earned in all)\n"
                       "player stack      0 of 8\n"
                       "site              Level1/WatchtowerSite: 0 of 8 paid\n"
                       "site              Level1/TurretSite: 0 of 15 paid\n"
                       "site              Level1/WorkerSite: 0 of 10 paid\n"
                       "converter         Level1/Converter: starting, 0 elements out\n"
                       "waves             next is wave 1 (index 0), 0 enemies alive (inactive)\n"
                       "gun               Level1/Gun1: standing, unplugged, 0 rounds, health 15 "
                       "of 15\n"
                       "gun               Level1/Gun2: standing, unplugged, 0 rounds, health 15 "
                       "of 15\n"
                       "player health     0 of 0 (inactive)\n"
                       "upgrade           Shop Speed: level 1, next 17 money\n"
                       "upgrade           Gun1 GunRate: level 1, next 17 money\n"
                       "upgrade           Gun1 GunRange: level 1, next 17 money\n"
                       "upgrade           Gun1 GunHealth: level 1, next 17 money\n"
                       "upgrade           Gun2 GunRate: level 1, next 17 money\n"
                       "upgrade           Gun2 GunRange: level 1, next 17 money\n"
                       "upgrade           Gun2 GunHealth: level 1, next 17 money\n"
                       "workers           Level1/WorkerHouse: 0 of 2 at work, 0 spawned, 0 "
                       "elements unloaded (inactive)\n"
                       "customers         Level1/Customers: 0 served\n"
                       "  AudioSystem        init=@Managers:AudioSystem\n"),
              std::string::npos)
        << out;
}

// The default level's upgrade menu through taps: open it, buy a run-speed level with the
// money of two debug keys; the menu closes and the level is kept for the next run.
TEST_F(Headless, TheUpgradeMenuSellsARunSpeedLevelByTaps) {
    // The two S keys come first, because the money has to be there before the purchase. The tap at
    // 1.0 opens the menu and the one at 2.0 buys; each is a press followed by its release a tenth
    // of a second later.
    std::ofstream(dir_ / "taps.json") << R"([
        {"t": 0.2, "key": "S"}, {"t": 0.3, "key": "S"},
        {"t": 1.0, "pointer": "down", "at": [110, 1220]}, {"t": 1.1, "pointer": "up"},
        {"t": 2.0, "pointer": "down", "at": [510, 780]}, {"t": 2.1, "pointer": "up"}])";
    app::Options o;
    o.scene = SOURCE_DIR "/scenes/defence.json";
    o.seconds = 3;
    o.input = (dir_ / "taps.json").string();
    o.dump = (dir_ / "taps-dump.json").string();
    std::string out, err;
    ASSERT_EQ(Run(o, &out, &err), 0) << err;
    // Each key press earns 10, so 20 in all; the first level costs 17, which leaves 3. The total
    // earned does not fall with the purchase.
    EXPECT_NE(out.find("money             3 (20 earned in all)\n"), std::string::npos) << out;
    EXPECT_NE(out.find("upgrade           Shop Speed: level 2, next 24 money\n"),
              std::string::npos);
    const std::string dump = Read(dir_ / "taps-dump.json");
    EXPECT_NE(dump.find("\"MovementSpeed\": 5.6"), std::string::npos);

    // Without input nothing can be bought in this second run, so the level 2 it shows can only
    // come from the settings file that both runs use.
    o.input.clear();
    o.seconds = 0.1;
    ASSERT_EQ(Run(o, &out, &err), 0) << err;
    EXPECT_NE(out.find("Shop Speed: level 2,"), std::string::npos) << out;
}

TEST_F(Headless, SameSeedGivesTheSameDump) {
    app::Options o;
    o.scene = FIXTURES_DIR "/smoke.json";
    o.seconds = 2;
    o.seed = 42;
    o.dump = (dir_ / "a.json").string();
    ASSERT_EQ(Run(o), 0);
    o.dump = (dir_ / "b.json").string();
    // A settings file of its own makes the second run start as fresh as the first; with the shared
    // one it could pick up stored values, and the dumps might differ for a reason other than the
    // seed.
    o.settings = (dir_ / "other.db").string();
    ASSERT_EQ(Run(o), 0);
    EXPECT_EQ(Read(dir_ / "a.json"), Read(dir_ / "b.json"));
}

// Takes the scene, the settings and the dump in turn, with the other files usable each time, so
// that the error can only be about the one being tried. Each message has to name the file's path.
TEST_F(Headless, FilesThatCannotBeUsedExitWithOne) {
    std::ofstream(dir_ / "bad.json")
        << R"({"format": 1, "objects": [{"name": "A", "components": [{"type": "Nope"}]}]})";
    app::Options bad;
    bad.scene = (dir_ / "bad.json").string();
    std::string err;
    EXPECT_EQ(Run(bad, nullptr, &err), 1);
    // The whole text is compared here: the file, the place in its JSON, the reason and the closing
    // line break.
    EXPECT_EQ(err, bad.scene + ": objects[0].components[0]: unknown component type \"Nope\"\n");

    app::Options noSettings;
    noSettings.scene = FIXTURES_DIR "/smoke.json";
    // The directory "missing" is never created, so no file can be made inside it; the dump below
    // uses the same means.
    noSettings.settings = (dir_ / "missing" / "s.db").string();
    EXPECT_EQ(Run(noSettings, nullptr, &err), 1);
    EXPECT_NE(err.find(noSettings.settings), std::string::npos) << err;

    app::Options noDumpDir;
    noDumpDir.scene = FIXTURES_DIR "/smoke.json";
    noDumpDir.seconds = 0.1;
    noDumpDir.dump = (dir_ / "missing" / "d.json").string();
    EXPECT_EQ(Run(noDumpDir, nullptr, &err), 1);
    EXPECT_NE(err.find(noDumpDir.dump), std::string::npos) << err;
}

}  // namespace
