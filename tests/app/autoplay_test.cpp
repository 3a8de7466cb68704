// The built-in player on the default game (it starts, builds, earns, buys upgrades, wins the
// first level and goes on, the same way every time it is given the same seed and a fresh
// settings file, and a later run resumes where it stopped), among enemies (it keeps out of
// their reach, and once its health is low leaves what lies near them) and on the running level
// (it steers through the better gates and wins the run).
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>

#include "../support/fresh_state.h"
#include "app/autoplay.h"
#include "app/headless.h"
#include "defence/health.h"
#include "platform/base/log.h"
#include "platform/scene/scene.h"
#include "platform/scene/type_info.h"
#include "stacking/dynamic_collection.h"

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
    // Mid-way through the second level, before its win clears the summary's sites.
    const char* level = SOURCE_DIR "/scenes/defence.json";
    const std::string summary = Play("a", level, 100);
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
    Play("b", level, 100);
    // Wall-clock figures are only in the summary; the dump holds the game state.
    EXPECT_EQ(Dump("a"), Dump("b"));
}

// What only shows stays out of the game: the built-in player kills, pays and builds alike
// whether or not the fallen enemies leave bodies that topple.
TEST_F(Autoplay, FallenBodiesLeaveTheGameAsItWas) {
    nlohmann::json plain = nlohmann::json::parse(std::ifstream(SOURCE_DIR "/scenes/defence.json"));
    const std::function<void(nlohmann::json&)> strip = [&](nlohmann::json& j) {
        if (j.is_array()) {
            std::erase_if(*j.get_ptr<nlohmann::json::array_t*>(), [](const nlohmann::json& e) {
                return e.is_object() && (e.value("call", "") == "InstantiatLike" ||
                                         e.value("tag", "") == "EnemyBody");
            });
        }
        for (nlohmann::json& child : j) {
            if (child.is_structured()) strip(child);
        }
    };
    strip(plain);
    const std::string scene = (dir_ / "plain-scene.json").string();
    std::ofstream(scene) << plain.dump();

    // The summary without the file, the wall time and the object count.
    const auto game = [](const std::string& summary) {
        std::string lines;
        std::istringstream in(summary);
        for (std::string line; std::getline(in, line);) {
            const std::string label = line.substr(0, line.find(' '));
            if (label != "scene" && label != "wall" && label != "objects") lines += line + "\n";
        }
        return lines;
    };
    const std::string shipped = game(Play("shipped", SOURCE_DIR "/scenes/defence.json", 200));
    EXPECT_EQ(shipped, game(Play("plain", scene.c_str(), 200)));
    const nlohmann::json a = nlohmann::json::parse(Dump("shipped"));
    const nlohmann::json b = nlohmann::json::parse(Dump("plain"));
    EXPECT_EQ(a["static"], b["static"]);
    EXPECT_EQ(a["settings"], b["settings"]);
    int fallen = 0;  // bodies whose animator has been told which way to fall
    for (const nlohmann::json& o : a["objects"]) {
        if (o["path"].get<std::string>().rfind("Managers/EnemyBody", 0) != 0) continue;
        fallen += o.dump().find("\"Fall Side\"") != std::string::npos;
    }
    EXPECT_GT(fallen, 1);
}

TEST_F(Autoplay, ALaterRunResumesAtTheStoredLevelAndTask) {
    const auto line = [](const std::string& summary, const char* label) {
        const size_t at = summary.find(std::string("\n") + label);
        return at == std::string::npos
                   ? std::string()
                   : summary.substr(at + 1, summary.find('\n', at + 1) - at - 1);
    };
    const char* level = SOURCE_DIR "/scenes/defence.json";
    const std::string first = Play("r", level, 60);
    const std::string again = Play("r", level, 0.5, false);
    EXPECT_NE(line(first, "level             2 "), "") << first;
    EXPECT_EQ(line(again, "level "), line(first, "level "));
    EXPECT_EQ(line(again, "task "), line(first, "task "));
    EXPECT_EQ(line(again, "money "), line(first, "money "));
}

// A small yard: the player at the origin with its health bar, a box ahead with an enemy
// standing beside it, and an enemy that walks at the player once it is switched on.
class AutoplayAmongEnemies : public ::testing::Test {
protected:
    // A fresh yard and player, with `lost` health taken from the player before it looks.
    void Start(int lost) {
        FreshProcessState();
        scene_ = std::make_unique<pf::Scene>();
        driver_ = app::MakeAutoplayPlayer();
        std::string error;
        ASSERT_TRUE(scene_->LoadFile(SOURCE_DIR "/tests/fixtures/autoplay_enemies.json", &error))
            << error;
        scene_->SetInputFeed([this](pf::Input& in, double) { driver_.feed(in); });
        scene_->Frame(kFrame);
        health_ = scene_->Find("Player/Body")->GetComponent<HealthScript>();
        ASSERT_FLOAT_EQ(health_->Health, 20);
        health_->AddHealth(-lost);
    }
    // Seconds of play; the nearest the chaser came to the player, on the ground.
    float Run(float seconds) {
        float nearest = 1e30f;
        const pf::SceneObject* chaser = scene_->Find("Chaser");
        const pf::SceneObject* player = scene_->Find("Player");
        for (float t = 0; t < seconds; t += kFrame) {
            driver_.plan(*scene_);
            scene_->Frame(kFrame);
            if (!chaser->ActiveInHierarchy()) continue;
            const pf::Vector3 d = chaser->Position() - player->Position();
            nearest = std::min(nearest, std::sqrt(d.x * d.x + d.z * d.z));
        }
        return nearest;
    }
    int Carried() const {
        return scene_->Find("Player/Stack")->GetComponent<DynamicCollection>()->CollectCount;
    }

    static constexpr float kFrame = 1.0f / 60;
    std::unique_ptr<pf::Scene> scene_;
    app::AutoplayDriver driver_;
    HealthScript* health_ = nullptr;
};

TEST_F(AutoplayAmongEnemies, OnlyAHealthyPlayerFetchesWhatLiesNearAnEnemy) {
    struct Case {
        int lost;  // health lost before the look
        int carried;
    };
    for (const Case c : {Case{0, 1}, Case{12, 0}}) {
        SCOPED_TRACE(c.lost);
        Start(c.lost);
        Run(6);
        EXPECT_EQ(Carried(), c.carried);
        EXPECT_FLOAT_EQ(health_->Health, 20 - c.lost);
    }
}

TEST_F(AutoplayAmongEnemies, StaysOutOfAChasersReachAndFurtherWhenWary) {
    struct Case {
        int lost;
        float berth;  // units the chaser never came within
    };
    for (const Case c : {Case{0, 1.2f}, Case{12, 4.0f}}) {
        SCOPED_TRACE(c.lost);
        Start(c.lost);
        scene_->Find("Box")->SetActive(false);
        scene_->Find("Chaser")->SetActive(true);
        EXPECT_GT(Run(20), c.berth);
        EXPECT_FLOAT_EQ(health_->Health, 20 - c.lost);
    }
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
