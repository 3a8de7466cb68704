// Build and upgrade sites in a small scene: a shop that costs 5 and builds a machine, and a
// turret that upgrades at 10, then 15, to its last level 2. Payments come as the collector
// makes them (one unit, display after the delay) and as elements from the pool that fly in.
#include "stacking/build_site.h"

#include <gtest/gtest.h>

#include <unistd.h>
#include <algorithm>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "core/object_pooler.h"
#include "core/progress.h"
#include "platform/base/log.h"
#include "platform/base/settings.h"
#include "platform/physics/physics.h"
#include "platform/render/widgets.h"
#include "platform/scene/scene.h"
#include "stacking/player_collecter.h"

namespace {

constexpr float kFrame = 1.0f / 60;

class BuildSiteTest : public ::testing::Test {
protected:
    void SetUp() override {
        pf::SetLogEcho(false);
        pf::ClearLog();
        pf::SetPrefs(pf::StoredSettings::InMemory());
        Load();
    }

    void TearDown() override {
        scene.reset();
        pf::TakePrefs();
    }

    // A fresh scene from the file, as on a restart, up to the end of its first frame.
    void Load() {
        scene.reset();
        pf::ResetStatics();
        scene = std::make_unique<pf::Scene>();
        std::string error;
        ASSERT_TRUE(scene->LoadFile(FIXTURES_DIR "/build_site_scene.json", &error)) << error;
        shop = scene->Find("Shop")->GetComponent<BuildScript>();
        turret = scene->Find("Turret")->GetComponent<BuildScript>();
        builds = 0;
        preBuildTimes.clear();
        buildTimes.clear();
        shop->PreBuildEvent.Add([this] { preBuildTimes.push_back(pf::Time::TimeSinceStart()); });
        shop->BuildEvent.Add([this] {
            ++builds;
            buildTimes.push_back(pf::Time::TimeSinceStart());
        });
        turret->BuildEvent.Add([this] { ++turretBuilds; });
        turretBuilds = 0;
        scene->Frame(kFrame);
    }

    void Run(float seconds) {
        for (int n = int(seconds / kFrame + 0.5f); n > 0; --n) scene->Frame(kFrame);
    }

    // Runs the seconds and returns every label text it saw change, with the time it appeared.
    struct Shown {
        std::string text;
        double time;
    };
    std::vector<Shown> Watch(const BuildScript& site, float seconds) {
        std::vector<Shown> seen;
        std::string last = Label(site);
        for (int n = int(seconds / kFrame + 0.5f); n > 0; --n) {
            scene->Frame(kFrame);
            if (Label(site) == last) continue;
            last = Label(site);
            seen.push_back({last, pf::Time::TimeSinceStart()});
        }
        return seen;
    }

    static const std::string& Label(const BuildScript& site) {
        return site.Visual.BuildingCost->text;
    }
    static float Bar(const BuildScript& site) { return site.Visual.PayingValue->fillAmount; }

    // A pooled element placed at `at`, sent flying into the site.
    pf::SceneObject* FlyIn(BuildScript& site, pf::Vector3 at) {
        pf::SceneObject* brick = ObjectPooler::Instance->Instantiat("Brick", at);
        EXPECT_NE(brick, nullptr);
        site.Pay(brick);
        return brick;
    }

    static int Stored(const std::string& key) { return pf::Prefs().GetInt(key, -1); }

    std::unique_ptr<pf::Scene> scene;
    BuildScript* shop = nullptr;
    BuildScript* turret = nullptr;
    int builds = 0, turretBuilds = 0;
    std::vector<double> preBuildTimes, buildTimes;
};

TEST_F(BuildSiteTest, CollectorPaymentsCountDownAndBuildAfterTheDelay) {
    EXPECT_EQ(Label(*shop), "5$");
    std::vector<std::string> texts;
    double zeroShownAt = 0;
    for (int unit = 0; unit < 5; ++unit) {
        EXPECT_FALSE(shop->CheckForBuild());
        shop->Pay(1, true);
        for (const auto& s : Watch(*shop, 0.25f)) {
            texts.push_back(s.text);
            if (s.text == "0$") zeroShownAt = s.time;
        }
    }
    // The fifth payment owns the site at once, so a collector stops before the display.
    EXPECT_TRUE(shop->CheckForBuild());
    EXPECT_EQ(texts, (std::vector<std::string>{"4$", "3$", "2$", "1$", "0$"}));
    EXPECT_EQ(builds, 0);

    Run(0.4f);
    ASSERT_EQ(buildTimes.size(), 1u);
    EXPECT_NEAR(buildTimes[0] - zeroShownAt, shop->Building._BuildDelay, kFrame + 1e-4);
    EXPECT_EQ(preBuildTimes, buildTimes);
    EXPECT_TRUE(scene->Find("Machine")->ActiveSelf());
    EXPECT_FALSE(scene->Find("Shop/Cost")->ActiveSelf());
    EXPECT_FALSE(scene->Find("Shop/Area")->ActiveSelf());
    EXPECT_EQ(shop->Owner().Tag(), "Untagged");
    EXPECT_EQ(Stored("Shop7"), 1);
    EXPECT_EQ(Stored("Shop7Pay"), 5);
    Run(1);
    EXPECT_NEAR(Bar(*shop), 1, 0.0101f);
}

// Collector display updates still pending, elements still flying and one landing after the
// completion all find the site paid; it completes on the first of them only.
TEST_F(BuildSiteTest, CompletesOnceWhenSeveralUpdatesFindItPaid) {
    for (int unit = 0; unit < 3; ++unit) shop->Pay(1, true);
    pf::SceneObject* near = FlyIn(*shop, {6, 0, -2});
    pf::SceneObject* last = FlyIn(*shop, {6, 0, -4});   // pays the fifth unit
    pf::SceneObject* late = FlyIn(*shop, {6, 0, -30});  // ignored, lands after the build
    shop->Pay(1, true);                                 // ignored, display still pending
    EXPECT_EQ(shop->Payed, 5);
    EXPECT_EQ(Stored("Shop7Pay"), 5);

    Run(1);
    EXPECT_EQ(builds, 1);
    EXPECT_EQ(preBuildTimes.size(), 1u);
    EXPECT_FALSE(near->ActiveSelf());
    EXPECT_FALSE(last->ActiveSelf());
    EXPECT_TRUE(late->ActiveSelf());

    pf::Prefs().DeleteKey("Shop7");  // a second completion would store the flag again
    Run(3);
    EXPECT_FALSE(late->ActiveSelf());
    EXPECT_EQ(Label(*shop), "0$");
    EXPECT_EQ(builds, 1);
    EXPECT_EQ(preBuildTimes.size(), 1u);
    EXPECT_EQ(Stored("Shop7"), -1);
}

TEST_F(BuildSiteTest, AnElementPaysAtOnceAndShowsWhenItLandsAfterPassingAboveTheSite) {
    pf::SceneObject* brick = FlyIn(*shop, {6, 0, -6});
    EXPECT_EQ(shop->Payed, 1);
    EXPECT_EQ(Label(*shop), "5$");
    float highest = 0;
    while (brick->ActiveSelf() && pf::Time::TimeSinceStart() < 3) {
        highest = std::max(highest, brick->Position().y);
        EXPECT_EQ(Label(*shop), "5$");
        scene->Frame(kFrame);
    }
    EXPECT_FALSE(brick->ActiveSelf());
    EXPECT_EQ(Label(*shop), "4$");
    EXPECT_NEAR(highest, 1.5f, 0.05f);
    EXPECT_LT(pf::Distance(brick->Position(), shop->Owner().Position()), 0.35f);
}

TEST_F(BuildSiteTest, UpgradeRaisesThePriceEachLevelAndEndsAtMax) {
    EXPECT_EQ(Label(*turret), "10$");
    for (int unit = 0; unit < 10; ++unit) turret->Pay(1, false);
    EXPECT_EQ(turret->UpgradeVal, 1);
    EXPECT_EQ(turret->Payed, 0);
    EXPECT_EQ(Label(*turret), "0$");
    EXPECT_EQ(Stored("Turret1Upgrade"), 1);
    EXPECT_EQ(Stored("Turret1Pay"), 0);

    Run(0.45f);
    EXPECT_EQ(turretBuilds, 1);
    EXPECT_TRUE(turret->CheckForBuild());  // paying pauses until the next price opens
    Run(1.1f);
    EXPECT_FALSE(turret->CheckForBuild());
    EXPECT_EQ(Label(*turret), "15$");
    EXPECT_LT(Bar(*turret), 0.01f);

    for (int unit = 0; unit < 13; ++unit) turret->Pay(1, false);
    EXPECT_EQ(Label(*turret), "2$");
    pf::SceneObject* late = FlyIn(*turret, {-6, 0, -40});  // the 14th unit, lands after Max
    turret->Pay(1, false);
    EXPECT_EQ(turret->UpgradeVal, 2);
    Run(1.6f);
    EXPECT_EQ(Label(*turret), "Max");
    EXPECT_TRUE(turret->CheckForBuild());
    EXPECT_TRUE(late->ActiveSelf());

    Run(4);
    EXPECT_FALSE(late->ActiveSelf());
    EXPECT_EQ(Label(*turret), "Max");
    EXPECT_TRUE(turret->CheckForBuild());
    EXPECT_EQ(turret->UpgradeVal, 2);
    EXPECT_EQ(Stored("Turret1Upgrade"), 2);
}

// Each display update aims the bar at the share paid so far. With payments that come faster
// than the bar moves it must still end on the share, here the full bar.
TEST_F(BuildSiteTest, FillBarEndsOnThePaidShare) {
    shop->Building.Cost = 3;
    shop->_OnBuildEvents.HideCostOnBuild = false;
    for (int unit = 0; unit < 3; ++unit) {
        shop->Pay(1, true);
        Run(0.22f);
    }
    Run(3);
    EXPECT_NEAR(Bar(*shop), 1, 0.0101f);
}

TEST_F(BuildSiteTest, LabelWritesTheRemainingCostWithItsSign) {
    struct Case {
        bool dynamicNumbers;
        const char* sign;
        int price, paid;
        const char* text;
    };
    const Case cases[] = {
        {true, "$", 2500, 0, "2K$"},   {false, "$", 2500, 0, "2500$"},
        {true, "$", 3499, 500, "2K$"}, {true, " gold", 999, 0, "999 gold"},
        {false, "", 40, 0, "40"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        shop->Visual.DynamicNumbers = c.dynamicNumbers;
        shop->Visual.CostSign = c.sign;
        shop->Building.Cost = c.price;
        shop->Payed = 0;
        shop->Pay(c.paid, false);
        EXPECT_EQ(Label(*shop), c.text);
    }
}

// The holder takes the camera's rotation, so its label lies parallel to the screen and is
// read from its -z side.
TEST_F(BuildSiteTest, CostHolderTurnsWithTheCameraSoItsLabelReads) {
    const pf::SceneObject& holder = *shop->Visual.CostHolder;
    const pf::SceneObject& camera = *scene->Find("Camera");
    EXPECT_GT(pf::Dot(holder.Forward(), camera.Forward()), 0.999f);
    EXPECT_GT(pf::Dot(holder.Up(), camera.Up()), 0.999f);
}

// Stored amounts outside what a site can hold (a file edited by hand, or a price lowered in
// the scene since) are read as the nearest amount it can, with one log line each: a payment
// beyond the price is the full price, which completes the site as a full payment does.
TEST_F(BuildSiteTest, StoredAmountsOutOfRangeAreClampedOnLoad) {
    struct Case {
        const char* key;
        int stored;
        const char* range;
        int want;
        const char* shopLabel;
        const char* turretLabel;
    };
    const Case cases[] = {
        {"Shop7Pay", 1000, "0..5", 5, "0$", "10$"},
        {"Shop7Pay", -4, "0..5", 0, "5$", "10$"},
        {"Turret1Upgrade", -2, "0..2", 0, "5$", "10$"},
        {"Turret1Upgrade", 7, "0..2", 2, "5$", "Max"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " " + std::to_string(c.stored));
        pf::SetPrefs(pf::StoredSettings::InMemory());
        pf::Prefs().SetInt(c.key, c.stored);
        pf::ClearLog();
        Load();
        EXPECT_EQ(Label(*shop), c.shopLabel);
        EXPECT_EQ(Label(*turret), c.turretLabel);
        EXPECT_EQ(std::string(c.key) == "Shop7Pay" ? shop->Payed : turret->UpgradeVal, c.want);
        EXPECT_EQ(pf::LogCount("Stored settings :memory:: key \"" + std::string(c.key) +
                               "\" holds " + std::to_string(c.stored) + ", outside " + c.range +
                               "; read as " + std::to_string(c.want)),
                  1);
        EXPECT_EQ(pf::CapturedLog().size(), 1u);
    }
    Run(1);
    EXPECT_EQ(builds, 0);  // the last case left the shop unpaid
}

// The stored state outlives the scene: a built shop comes back built at once (its building
// callbacks run again, without a second completion), a turret in the middle of paying its
// level 1 comes back at that level with what was paid.
class BuildSiteRestartTest : public BuildSiteTest {
protected:
    void SetUp() override {
        // One file per test and process: ctest runs the tests of this file side by side.
        const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
        path = testing::TempDir() + "build_site_restart_" + test->name() + "_" +
               std::to_string(getpid()) + ".db";
        RemoveFiles();
        pf::SetLogEcho(false);
        pf::SetPrefs(Open());
        Load();
    }

    void TearDown() override {
        BuildSiteTest::TearDown();
        RemoveFiles();
    }

    std::unique_ptr<pf::StoredSettings> Open() {
        std::string error;
        auto settings = pf::StoredSettings::Open(path, &error);
        EXPECT_TRUE(settings) << error;
        return settings;
    }

    // The program ends and starts again on the same settings file.
    void Restart() {
        scene.reset();
        pf::TakePrefs().reset();
        pf::SetPrefs(Open());
        Load();
    }

    void RemoveFiles() {
        for (const char* suffix : {"", "-wal", "-shm"}) std::remove((path + suffix).c_str());
    }

    std::string path;
};

TEST_F(BuildSiteRestartTest, PaymentsAndLevelsComeBackFromTheSettingsFile) {
    for (int unit = 0; unit < 5; ++unit) shop->Pay(1, false);
    for (int unit = 0; unit < 10; ++unit) turret->Pay(1, false);
    Run(2);
    for (int unit = 0; unit < 7; ++unit) turret->Pay(1, true);
    Run(1);
    ASSERT_EQ(builds, 1);

    Restart();
    EXPECT_EQ(builds, 1);  // restored on the first frame
    EXPECT_TRUE(preBuildTimes.empty());
    EXPECT_TRUE(scene->Find("Machine")->ActiveSelf());
    EXPECT_EQ(shop->Owner().Tag(), "Untagged");
    EXPECT_EQ(Label(*shop), "0$");
    EXPECT_EQ(Label(*turret), "8$");
    EXPECT_EQ(turret->UpgradeVal, 1);
    EXPECT_EQ(turret->Payed, 7);
    EXPECT_FALSE(turret->CheckForBuild());
    Run(2);
    EXPECT_EQ(builds, 1);
    EXPECT_EQ(Stored("Shop7Pay"), 5);
    EXPECT_NEAR(Bar(*turret), 7.0f / 15, 0.011f);
    EXPECT_NEAR(Bar(*shop), 1, 0.0101f);
}

// The program ended between the last payment and its display update: the payment is
// stored in full but the site was never built. It completes on the first frame.
TEST_F(BuildSiteRestartTest, AFullPaymentNotYetShownCompletesOnTheNextStart) {
    for (int unit = 0; unit < 5; ++unit) shop->Pay(1, true);
    Restart();
    EXPECT_EQ(builds, 0);
    EXPECT_EQ(Stored("Shop7"), 1);
    Run(0.5f);
    EXPECT_EQ(builds, 1);
    EXPECT_EQ(preBuildTimes.size(), 1u);
    Run(1);
    EXPECT_EQ(builds, 1);
}

// The player's collector pays from the money counter, one coin per step, while it stands in
// the site; a site retagged on completion no longer matches its table.
TEST(BuildSiteCollector, PaysCoinByCoinAndStopsMatchingOnceRetagged) {
    pf::ResetStatics();
    pf::SetLogEcho(false);
    pf::SetPrefs(pf::StoredSettings::InMemory());
    pf::Prefs().SetInt("Money", 3);
    pf::Scene scene;
    std::string error;
    ASSERT_TRUE(scene.LoadFile(FIXTURES_DIR "/build_site_collector.json", &error)) << error;
    auto run = [&](float seconds) {
        for (int n = int(seconds / kFrame + 0.5f); n > 0; --n) scene.Frame(kFrame);
    };
    auto* site = scene.Find("Shop")->GetComponent<BuildScript>();
    auto* collector = scene.Find("Player")->GetComponent<PlayerCollecter>();
    auto* body = scene.Find("Player")->GetComponent<pf::RigidBody>();

    run(2);
    EXPECT_EQ(site->Payed, 3);
    EXPECT_EQ(Progress::Money, 0);
    EXPECT_EQ(pf::Prefs().GetInt("Money"), 0);
    EXPECT_EQ(site->Visual.BuildingCost->text, "2$");

    Progress::AddMoney(10);
    run(2);
    EXPECT_EQ(site->Payed, 5);
    EXPECT_EQ(Progress::Money, 8);
    EXPECT_TRUE(site->CheckForBuild());
    EXPECT_EQ(site->Owner().Tag(), "Untagged");

    body->MovePosition({10, 0.5f, 0});
    run(0.5f);
    body->MovePosition({0, 0.5f, 0});
    run(1);
    EXPECT_FALSE(collector->isPaying);
    EXPECT_EQ(Progress::Money, 8);
    pf::TakePrefs();
}

}  // namespace
