// The progress store: clamping, what is stored and announced by each change, collecting,
// the money level, loading, and values that survive a restart of the settings file.
#include "core/progress.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <filesystem>
#include <string>
#include <vector>

#include "../support/fresh_state.h"
#include "core/game_manager.h"
#include "feedback/audio_system.h"
#include "platform/audio/audio_source.h"
#include "platform/base/log.h"
#include "platform/base/settings.h"
#include "platform/scene/scene.h"

namespace {

// Checks the static counters of the progress store, what each change writes to the settings and
// which events it raises. The fixture starts from fresh process state and subscribes to all seven
// events, so `events` holds their names in the order raised and tests compare it whole. Many tests
// call the static operations with no store in the scene; MakeStore adds one where loading,
// collecting or the money level matters. Settings have to be written before the store is made,
// because it may read them while being activated.
class ProgressTest : public ::testing::Test {
protected:
    void SetUp() override {
        FreshProcessState();
        Count("onScore", Progress::onScore);
        Count("onMoney", Progress::onMoney);
        Count("onDiamond", Progress::onDiamond);
        Count("onKey", Progress::onKey);
        Count("onKeyAdded", Progress::onKeyAdded);
        Count("onLevelMoney", Progress::onLevelMoney);
        Count("onLoadData", Progress::onLoadData);
    }

    void Count(std::string name, pf::Event& event) {
        // The name is captured by value because the handler outlives this call.
        event.Subscribe(this, [this, name] { events.push_back(name); });
    }

    // A store component whose fields are set before its creation, as a scene file does.
    Progress* MakeStore(LoadAt loadAt, bool moneyProgress = false) {
        pf::SceneObject* o = scene.CreateObject("Progress");
        o->SetActive(false);
        auto* store = o->AddComponent<Progress>();
        store->loadAt = loadAt;
        store->enableMoneyProgress = moneyProgress;
        // With LoadAt::Awak the stored values are read inside this call and overwrite the statics,
        // so a test that sets a counter by hand does so afterwards. With LoadAt::Start they are
        // read on the first frame.
        o->SetActive(true);
        return store;
    }

    using Events = std::vector<std::string>;
    pf::Scene scene;
    Events events;
};

TEST_F(ProgressTest, MoneyStaysInRangeAndTheTotalCountsEveryGain) {
    struct Case {
        int money, overAll, value;
        int wantMoney, wantOverAll;
        bool totalStored;
    };
    const Case cases[] = {
        {3, 0, -5, 0, 0, false},                            // taking more than there is
        {999999998, 10, 5, 999999999, 15, true},            // the full amount counts
        {7, 4, 0, 7, 4, false},                             // nothing added still stores money
        {999999999, 0, INT_MAX, 999999999, INT_MAX, true},  // no wrap-round to zero
        {5, INT_MAX - 1, 10, 15, INT_MAX, true},            // the total stops at the int range
        {5, 0, INT_MIN, 0, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        // Starts each case with no keys, so HasKey tells whether this one call stored the total.
        pf::Prefs().DeleteAll();
        events.clear();
        Progress::Money = c.money;
        Progress::MoneyOverAll = c.overAll;
        Progress::AddMoney(c.value);
        EXPECT_EQ(Progress::Money, c.wantMoney);
        // AddedMoney keeps the amount asked for, not the amount that fitted: taking 5 from 3
        // leaves 0 but records -5.
        EXPECT_EQ(Progress::AddedMoney, c.value);
        EXPECT_EQ(Progress::MoneyOverAll, c.wantOverAll);
        EXPECT_EQ(pf::Prefs().GetInt("Money", -1), c.wantMoney);
        EXPECT_EQ(pf::Prefs().HasKey("MoneyOverAll"), c.totalStored);
        // A total that did not change is not written, so in the case that starts at 4 the stored
        // value still reads as 0.
        EXPECT_EQ(pf::Prefs().GetInt("MoneyOverAll"), c.totalStored ? c.wantOverAll : 0);
        EXPECT_EQ(events, (Events{"onMoney"}));
    }
}

TEST_F(ProgressTest, DiamondsClampLikeMoney) {
    Progress::Diamonds = 3;
    Progress::AddDiamonds(-5);
    EXPECT_EQ(Progress::Diamonds, 0);
    EXPECT_EQ(Progress::AddedDiamonds, -5);
    Progress::AddDiamonds(INT_MAX);
    EXPECT_EQ(Progress::Diamonds, 999999999);
    EXPECT_EQ(pf::Prefs().GetInt("Diamonds"), 999999999);
    EXPECT_EQ(events, (Events{"onDiamond", "onDiamond"}));
}

// The score goes 0, 4, 11 against a best of 10. The first step stores nothing, the second stores
// 11.
TEST_F(ProgressTest, OnlyAScoreAboveTheBestIsStored) {
    Progress::BestScore = 10;
    Progress::AddScore(4);
    EXPECT_EQ(Progress::Score, 4);
    // The key is spelled this way wherever it is used; a different spelling would leave best
    // scores already stored unread.
    EXPECT_FALSE(pf::Prefs().HasKey("BesctScore"));
    Progress::AddScore(7);
    EXPECT_EQ(Progress::BestScore, 11);
    EXPECT_EQ(pf::Prefs().GetInt("BesctScore"), 11);
    EXPECT_EQ(Progress::AddedScore, 7);
    EXPECT_EQ(events, (Events{"onScore", "onScore"}));
}

// A gain raises onKey and then onKeyAdded, a loss only onKey. Both play the sound, so the pitch
// climbs from 0.8 to 1.7 even though the second change takes a key away.
TEST_F(ProgressTest, KeysAnnounceAGainSeparatelyAndPlayAClimbingPitch) {
    pf::SceneObject* o = scene.CreateObject("Audio");
    o->SetActive(false);
    auto* sounds = o->AddComponent<AudioSystem>();
    sounds->Audios = {{"Key", "Key", 1, 1}};
    sounds->SrsCount = 1;
    o->SetActive(true);
    pf::AudioSource& source = *sounds->AudioSrs[0];

    Progress::Keys = 9;
    Progress::AddKey(1);
    EXPECT_FLOAT_EQ(source.pitch, 0.8f);
    EXPECT_FLOAT_EQ(source.volume, 0.5f);
    EXPECT_TRUE(source.IsPlaying());
    EXPECT_EQ(Progress::Keys, 10);
    EXPECT_EQ(pf::Prefs().GetInt("Keys"), 10);
    EXPECT_EQ(events, (Events{"onKey", "onKeyAdded"}));
    events.clear();
    Progress::AddKey(-1);
    EXPECT_FLOAT_EQ(source.pitch, 1.7f);
    EXPECT_EQ(Progress::addedKeys, -1);
    EXPECT_EQ(events, (Events{"onKey"}));
}

TEST_F(ProgressTest, CollectMovesLevelMoneyIntoMoney) {
    Progress* store = MakeStore(LoadAt::Awak);
    int collected = 0;
    store->collectEvent.Add([&] { ++collected; });
    // Set after the store is made, since its load would have replaced 5 with the stored 0.
    Progress::Money = 5;
    Progress::AddLevelMoney(30);
    EXPECT_EQ(events, (Events{"onLoadData", "onLevelMoney"}));
    events.clear();
    Progress::Collect();
    EXPECT_EQ(Progress::Money, 35);
    EXPECT_EQ(Progress::MoneyOverAll, 30);
    EXPECT_EQ(Progress::LevelMoney, 0);
    // Emptying LevelMoney raises no onLevelMoney; the collected 30 is announced once, as money.
    EXPECT_EQ(events, (Events{"onMoney"}));
    EXPECT_EQ(collected, 1);
}

TEST_F(ProgressTest, MoneyLevelIsAnnouncedOncePerLevel) {
    // The total starts one short of the next level: 99 is level 1, 100 is level 2, and 101 is
    // still level 2 and must not be announced again.
    pf::Prefs().SetInt("MoneyOverAll", 99);
    Progress* store = MakeStore(LoadAt::Awak, true);
    EXPECT_TRUE(pf::LogContains("Level 1 Started"));
    scene.Frame(1.0f / 60);  // the store follows money changes from its first frame on
    Progress::AddMoney(1);
    Progress::AddMoney(1);
    EXPECT_EQ(store->Level, 2);
    EXPECT_EQ(store->CurrentLevel, 2);
    EXPECT_EQ(pf::LogCount("Level 2 Started"), 1);

    // A step of zero must give level 0. The handler is called directly, so the result does not
    // depend on a money change.
    store->LevelEach_Money = 0;
    store->internalOnAddMoney();
    EXPECT_EQ(store->Level, 0);
}

TEST_F(ProgressTest, LoadAnnouncesFirstThenReadsTheStoredValues) {
    pf::Prefs().SetInt("Money", 70);
    pf::Prefs().SetInt("BesctScore", 12);
    // Starts at -1 so that a handler that never ran can be told from one that saw 0.
    int moneyWhenAnnounced = -1;
    Progress::onLoadData.Subscribe(&moneyWhenAnnounced,
                                   [&] { moneyWhenAnnounced = Progress::Money; });
    Progress::Score = 3;
    MakeStore(LoadAt::Awak);
    EXPECT_EQ(moneyWhenAnnounced, 0);
    EXPECT_EQ(Progress::Money, 70);
    EXPECT_EQ(Progress::BestScore, 12);
    EXPECT_EQ(Progress::Score, 3);
    EXPECT_EQ(events, (Events{"onLoadData"}));  // no change events on load
}

// A stored value outside the range the operations keep (a file edited by hand, or written
// by an older build) is read as the nearest end of it, with one log line per value.
TEST_F(ProgressTest, StoredValuesOutOfRangeAreClampedOnLoadWithOneLineEach) {
    struct Case {
        const char* key;
        int stored;
        int* loaded;
        int want;
        const char* range;  // empty when the value is in range
    };
    const Case cases[] = {
        {"Money", -100, &Progress::Money, 0, "0..999999999"},
        {"Diamonds", INT_MAX, &Progress::Diamonds, 999999999, "0..999999999"},
        {"BesctScore", -3, &Progress::BestScore, 0, "0..2147483647"},
        {"MoneyOverAll", INT_MIN, &Progress::MoneyOverAll, 0, "0..2147483647"},
        {"Keys", -7, &Progress::Keys, -7, ""},  // keys are never clamped
        {"Money", 999999999, &Progress::Money, 999999999, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " " + std::to_string(c.stored));
        pf::ResetStatics();
        pf::ClearLog();
        pf::Prefs().DeleteAll();
        pf::Prefs().SetInt(c.key, c.stored);
        // The load is finished when MakeStore returns. The owner is then switched off so that no
        // store from an earlier case stays active beside the next one.
        MakeStore(LoadAt::Awak)->Owner().SetActive(false);
        EXPECT_EQ(*c.loaded, c.want);
        if (*c.range == 0) {
            EXPECT_TRUE(pf::CapturedLog().empty());
            continue;
        }
        ASSERT_EQ(pf::CapturedLog().size(), 1u);
        EXPECT_EQ(pf::CapturedLog()[0].text, "Stored settings :memory:: key \"" +
                                                 std::string(c.key) + "\" holds " +
                                                 std::to_string(c.stored) + ", outside " + c.range +
                                                 "; read as " + std::to_string(c.want));
        EXPECT_EQ(pf::Prefs().GetInt(c.key), c.stored);  // reading changes nothing stored
    }
}

TEST_F(ProgressTest, LoadingAtStartWaitsForTheFirstFrame) {
    pf::Prefs().SetInt("Diamonds", 8);
    Progress* store = MakeStore(LoadAt::Start);
    // The store registers itself on activation, so it can be found through init before its values
    // are loaded.
    EXPECT_EQ(Progress::init.Get(), store);
    EXPECT_EQ(Progress::Diamonds, 0);
    EXPECT_TRUE(events.empty());
    scene.Frame(1.0f / 60);
    EXPECT_EQ(Progress::Diamonds, 8);
    EXPECT_EQ(events, (Events{"onLoadData"}));
}

TEST_F(ProgressTest, StoredValuesSurviveARestartAndAFreshInstallReadsZero) {
    namespace fs = std::filesystem;
    // The process id keeps test runs at the same time out of each other's directory.
    const fs::path dir = fs::temp_directory_path() / ("core_progress_" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    const std::string path = (dir / "settings.db").string();
    std::string error;
    pf::SetPrefs(pf::StoredSettings::Open(path, &error));
    ASSERT_TRUE(error.empty()) << error;

    MakeStore(LoadAt::Awak);
    EXPECT_EQ(Progress::Money + Progress::Diamonds + Progress::Keys + Progress::BestScore +
                  Progress::MoneyOverAll,
              0);
    Progress::AddMoney(25);
    Progress::AddMoney(-5);
    Progress::AddDiamonds(3);
    Progress::AddKey(2);
    Progress::AddScore(40);
    Progress::AddLevelMoney(9);
    // Closes the settings file, and the statics are reset next, so the values checked below can
    // only come from what was written to disk.
    pf::TakePrefs().reset();

    pf::ResetStatics();
    pf::SetPrefs(pf::StoredSettings::Open(path, &error));
    pf::Scene restarted;
    pf::SceneObject* o = restarted.CreateObject("Progress");
    // The object is active, so adding the component loads the values at once, without a frame.
    o->AddComponent<Progress>();
    EXPECT_EQ(Progress::Money, 20);
    // 25 was gained and 5 spent: the money is 20, but the total counts gains only and stays 25.
    EXPECT_EQ(Progress::MoneyOverAll, 25);
    EXPECT_EQ(Progress::Diamonds, 3);
    EXPECT_EQ(Progress::Keys, 2);
    EXPECT_EQ(Progress::BestScore, 40);
    EXPECT_EQ(Progress::Score, 0);       // this run only
    EXPECT_EQ(Progress::LevelMoney, 0);  // never stored
    // Lets go of the open settings before their directory is deleted.
    pf::SetPrefs(nullptr);
    fs::remove_all(dir);
}

TEST(ProgressScene, SceneFileSetsTheStoreAndBindsItsCollectList) {
    FreshProcessState();
    pf::Prefs().SetInt("Money", 4);
    pf::Scene scene;
    std::string error;
    ASSERT_TRUE(scene.LoadFile(FIXTURES_DIR "/core_managers.json", &error)) << error;
    ASSERT_NE(Progress::init.Get(), nullptr);
    ASSERT_NE(GameManager::inst.Get(), nullptr);
    EXPECT_NE(ServicesManager::init.Get(), nullptr);
    EXPECT_EQ(Progress::Money, 0);  // loaded on the first frame
    scene.Frame(1.0f / 60);
    EXPECT_EQ(Progress::Money, 4);

    Progress::AddLevelMoney(25);
    Progress::Collect();
    EXPECT_EQ(Progress::Money, 29);
    // The win comes from the collect list bound in the scene file: Collect runs it and it reaches
    // the game manager. The money level also rises at a total of 25, so the file sets a smaller
    // step than the default, which still gives level 1 at 99.
    EXPECT_TRUE(GameManager::inst->isWin);
    EXPECT_TRUE(pf::LogContains("Level 2 Started"));
}

}  // namespace
