// The built-in player on the default game (it starts, builds, earns, buys upgrades, wins the
// first level and goes on, the same way every time it is given the same seed and a fresh
// settings file, and a later run resumes where it stopped) and on the running level (it
// steers through the better gates and wins the run).
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/headless.h"
#include "platform/base/log.h"
#include "platform/scene/type_info.h"

namespace {

namespace fs = std::filesystem;

class Autoplay : public ::testing::Test {
protected:
    void SetUp() override {
        pf::SetLogEcho(false);
        dir_ = fs::temp_directory_path() / ("autoplay-test-" + std::to_string(::getpid()));
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    // Seconds of a level on the named settings file, fresh at first; returns the summary.
    std::string Play(const std::string& name, const char* scene = SOURCE_DIR "/scenes/defence.json",
                     double seconds = 120, bool autoplay = true) {
        pf::ResetStatics();  // a fresh process: level money is class-wide and not stored
        app::Options o;
        o.headless = true;
        o.autoplay = autoplay;
        o.scene = scene;
        o.seconds = seconds;
        o.seed = 5;
        o.settings = (dir_ / (name + ".db")).string();
        o.dump = (dir_ / (name + ".json")).string();
        std::ostringstream out, err;
        EXPECT_EQ(app::RunHeadless(o, out, err), 0) << err.str();
        return out.str();
    }
    std::string Dump(const std::string& name) {
        std::ifstream in(dir_ / (name + ".json"));
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    fs::path dir_;
};

TEST_F(Autoplay, BuildsASiteAndEarnsMoneyTheSameWayEveryRun) {
    // Long enough for this seed's play, whose player falls once in the first level.
    const std::string summary = Play("a", SOURCE_DIR "/scenes/defence.json", 170);
    EXPECT_NE(summary.find("(built)"), std::string::npos) << summary;
    EXPECT_EQ(summary.find("money             0 "), std::string::npos) << summary;
    // Upgrades come after the sites, and the level bought is stored under the line's key.
    EXPECT_EQ(summary.find("upgrade           Shop Speed: level 1,"), std::string::npos) << summary;
    const std::string dump = Dump("a");
    EXPECT_NE(dump.find("\"SpeedShop0\": "), std::string::npos);
    EXPECT_EQ(dump.find("\"SpeedShop0\": 1,"), std::string::npos);
    // Past the first level, with the level and task counters stored.
    EXPECT_EQ(summary.find("level             1 "), std::string::npos) << summary;
    EXPECT_NE(dump.find("\"Level\": "), std::string::npos);
    EXPECT_NE(dump.find("\"Task\": "), std::string::npos);
    Play("b", SOURCE_DIR "/scenes/defence.json", 170);
    // Wall-clock figures are only in the summary; the dump holds the game state.
    EXPECT_EQ(Dump("a"), Dump("b"));
}

TEST_F(Autoplay, ALaterRunResumesAtTheStoredLevelAndTask) {
    const auto line = [](const std::string& summary, const char* label) {
        const size_t at = summary.find(std::string("\n") + label);
        return at == std::string::npos
                   ? std::string()
                   : summary.substr(at + 1, summary.find('\n', at + 1) - at - 1);
    };
    const char* level = SOURCE_DIR "/scenes/defence.json";
    const std::string first = Play("r", level, 90);
    const std::string again = Play("r", level, 0.5, false);
    EXPECT_NE(line(first, "level             2 "), "") << first;
    EXPECT_EQ(line(again, "level "), line(first, "level "));
    EXPECT_EQ(line(again, "task "), line(first, "task "));
    EXPECT_EQ(line(again, "money "), line(first, "money "));
}

TEST_F(Autoplay, WinsTheRunThroughTheBetterGatesTheSameWayEveryRun) {
    const char* level = SOURCE_DIR "/scenes/runner.json";
    const std::string summary = Play("a", level);
    // The better side of every pair and every pick-up on the way; the finish pays for 200.
    EXPECT_NE(summary.find("body of 218 parts, 2000 level money paid, won"), std::string::npos)
        << summary;
    Play("b", level);
    EXPECT_EQ(Dump("a"), Dump("b"));
}

}  // namespace
