// The game state manager: which events fire, in which order and when, which calls are
// ignored, the playing timer, the debug keys, the relays, and the services set-up.
#include "core/game_manager.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "../support/fresh_state.h"
#include "core/progress.h"
#include "feedback/audio_system.h"
#include "platform/audio/audio.h"
#include "platform/audio/audio_source.h"
#include "platform/base/device_services.h"
#include "platform/base/log.h"
#include "platform/base/settings.h"
#include "platform/scene/scene.h"

namespace {

// These tests call the manager directly or through keys and compare the names of the raised
// events, in order, with an expected list. The fixture subscribes one recorder per event before
// any frame runs, and tests clear the list when only later events matter. Delayed effects and the
// timer are reached by stepping whole frames, while most state flags are read right after a call.
constexpr float kFrame = 1.0f / 60;

class GameManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        FreshProcessState();
        pf::ResetDeviceServices();
        gm = scene.CreateObject("GM")->AddComponent<GameManager>();
        // The events belong to the class, not to this object, so they are subscribed to only after
        // the process state is fresh.
        Record("onMainMenu", GameManager::onMainMenu);
        Record("onStartTheGame", GameManager::onStartTheGame);
        Record("onWin", GameManager::onWin);
        Record("onLose", GameManager::onLose);
        Record("onshowWin", GameManager::onshowWin);
        Record("onshowLose", GameManager::onshowLose);
        Record("onNextLevel", GameManager::onNextLevel);
        Record("onResume", GameManager::onResume);
        // Keys queued by Press go down at the next frame's input, and the queue is emptied so that
        // they are not pressed again in later frames.
        scene.SetInputFeed([this](pf::Input& input, double) {
            for (pf::KeyCode k : pressed) input.PressKey(k);
            pressed.clear();
        });
    }

    void Record(std::string name, pf::Event& event) {
        event.Subscribe(this, [this, name] { events.push_back(name); });
    }

    // Frames until `seconds` of game time have passed.
    void Run(float seconds) {
        // Adding one half rounds to the nearest frame, so a quotient just under a whole number
        // loses none: 0.95 s gives 57 frames.
        for (int n = int(seconds / kFrame + 0.5f); n > 0; --n) scene.Frame(kFrame);
    }

    // The release after the frame lets the same key count as newly pressed the next time.
    void Press(pf::KeyCode key) {
        pressed.push_back(key);
        scene.Frame(kFrame);
        pf::Inputs().ReleaseKey(key);
    }

    using Events = std::vector<std::string>;
    pf::Scene scene;
    GameManager* gm = nullptr;
    Events events;
    std::vector<pf::KeyCode> pressed;
};

TEST_F(GameManagerTest, WinAnnouncesTheShowFirstThenEndsTheGameOnce) {
    // Starts true, so the later check for false also proves that the handler ran, and ran before
    // isWin was set.
    bool winFlagDuringShow = true;
    GameManager::onshowWin.Subscribe(&winFlagDuringShow, [&] { winFlagDuringShow = gm->isWin; });
    gm->StartGame();
    pf::Time::SetTimeScale(0.25f);
    events.clear();
    gm->Win();
    EXPECT_EQ(events, (Events{"onshowWin", "onWin"}));
    EXPECT_FALSE(winFlagDuringShow);
    EXPECT_EQ(pf::Time::TimeScale(), 1);
    EXPECT_TRUE(gm->isWin);
    EXPECT_FALSE(gm->isLost);
    EXPECT_FALSE(gm->isPlaying);

    Run(1.0f);
    gm->Win();
    gm->Lose();
    // Two more seconds outlast the 1.5 s delay of onshowLose, so an ignored loss that still
    // scheduled it would show up here.
    Run(2.0f);
    EXPECT_EQ(events, (Events{"onshowWin", "onWin"}));
    EXPECT_TRUE(gm->isWin);
    EXPECT_FALSE(gm->isLost);
}

TEST_F(GameManagerTest, MainMenuReArmsWinAndLose) {
    gm->Win();
    gm->MainMenu();
    EXPECT_FALSE(gm->isWin);
    events.clear();
    gm->Lose();
    EXPECT_EQ(events, (Events{"onLose"}));
    EXPECT_TRUE(gm->isLost);
    gm->Win();
    EXPECT_EQ(events, (Events{"onLose"}));
}

TEST_F(GameManagerTest, ShowLoseComesOneAndAHalfSecondsAfterTheLossEvenAfterTheMainMenu) {
    gm->StartGame();
    events.clear();
    gm->Lose();
    Run(0.5f);
    gm->MainMenu();
    // 30 and 57 frames make 1.45 s since the loss, just short of 1.5 s. The next 6 frames pass it,
    // which shows that the main menu neither cancels nor restarts the wait.
    Run(0.95f);
    EXPECT_EQ(events, (Events{"onLose", "onMainMenu"}));
    Run(0.1f);
    EXPECT_EQ(events, (Events{"onLose", "onMainMenu", "onshowLose"}));
    Run(2.0f);
    EXPECT_EQ(events.size(), 3u);
}

TEST_F(GameManagerTest, NextLevelAnnouncesBeforeTheMainMenuAndClearsLevelMoney) {
    Progress::AddLevelMoney(40);
    int moneyEvents = 0;
    // Subscribed after the money was added, so the count covers only what follows: NextLevel
    // zeroes the level money without raising this event.
    Progress::onLevelMoney.Subscribe(&moneyEvents, [&] { ++moneyEvents; });
    gm->Win();
    events.clear();
    gm->NextLevel();
    EXPECT_EQ(events, (Events{"onNextLevel", "onMainMenu"}));
    EXPECT_EQ(Progress::LevelMoney, 0);
    EXPECT_EQ(moneyEvents, 0);
    EXPECT_TRUE(pf::LogContains("NextLevel"));
    EXPECT_FALSE(gm->isWin);
}

TEST_F(GameManagerTest, StartResumeAndBackRaiseTheirEvents) {
    gm->BeginPlaying();
    gm->StartGame();
    gm->Resume();
    gm->Back();
    // Four calls give three events, because BeginPlaying raises none of the recorded ones.
    EXPECT_EQ(events, (Events{"onStartTheGame", "onResume", "onMainMenu"}));
    EXPECT_TRUE(gm->isPlaying);  // the main menu leaves it as it was
}

TEST_F(GameManagerTest, EveryStateChangeButTheIgnoredOnesRestoresTheTimeScale) {
    struct Call {
        const char* name;
        void (GameManager::*call)();
    };
    // Lose stands last on purpose: it leaves the game lost, which the ignored Win after the loop
    // depends on.
    const Call calls[] = {
        {"MainMenu", &GameManager::MainMenu}, {"StartGame", &GameManager::StartGame},
        {"Resume", &GameManager::Resume},     {"NextLevel", &GameManager::NextLevel},
        {"Lose", &GameManager::Lose},
    };
    GameManager* manager = gm;
    for (const Call& c : calls) {
        SCOPED_TRACE(c.name);
        // Slowed again before each call, so that every one has to restore the scale by itself.
        pf::Time::SetTimeScale(0.25f);
        (manager->*c.call)();
        EXPECT_EQ(pf::Time::TimeScale(), 1);
    }
    pf::Time::SetTimeScale(0.25f);
    gm->Win();  // already lost: ignored, the slow motion stays
    EXPECT_EQ(pf::Time::TimeScale(), 0.25f);
}

TEST_F(GameManagerTest, TimerCountsPlayOnlyAndRestartsWithTheNextGame) {
    Run(0.5f);
    EXPECT_EQ(gm->GameTimer, 0);
    gm->StartGame();
    Run(1.0f);
    EXPECT_NEAR(gm->GameTimer, 1.0f, 1e-3f);
    gm->Lose();
    Run(1.0f);
    gm->MainMenu();
    Run(0.5f);
    // Neither the second after the loss nor the half second in the menu is added, and the last
    // game's time stays readable until StartGame zeroes it at once, without a frame.
    EXPECT_NEAR(gm->GameTimer, 1.0f, 1e-3f);
    gm->StartGame();
    EXPECT_EQ(gm->GameTimer, 0);
}

TEST_F(GameManagerTest, DebugKeysWorkInEveryState) {
    gm->MainMenu();
    Press(pf::KeyCode::S);
    EXPECT_EQ(Progress::Money, 10);
    EXPECT_EQ(pf::Prefs().GetInt("Money"), 10);

    gm->Lose();
    events.clear();
    // W goes through the same rule as a direct Win, so after a loss it does nothing, while S still
    // pays its 10.
    Press(pf::KeyCode::W);
    EXPECT_TRUE(events.empty());
    EXPECT_TRUE(gm->isLost);
    Press(pf::KeyCode::S);
    EXPECT_EQ(Progress::Money, 20);

    gm->MainMenu();
    events.clear();
    Press(pf::KeyCode::W);
    EXPECT_EQ(events, (Events{"onshowWin", "onWin"}));
}

TEST_F(GameManagerTest, VibratePlaysThePresetWithoutForcingIt) {
    gm->Vibrate(4);
    pf::HapticsService().enabled = false;
    gm->Vibrate(8);
    const auto& requests = pf::HapticsService().Requests();
    // A request made while haptics are disabled is still recorded, but as skipped.
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].preset, 4);
    EXPECT_FALSE(requests[0].forced);
    EXPECT_EQ(requests[0].outcome, pf::HapticOutcome::Played);
    EXPECT_EQ(requests[1].outcome, pf::HapticOutcome::Skipped);
}

TEST_F(GameManagerTest, SoundRelaysReachTheAudioSystem) {
    pf::SceneObject* o = scene.CreateObject("Audio");
    // Kept inactive until the sound list and the source count are filled in, so that activation
    // finds them ready.
    o->SetActive(false);
    auto* sounds = o->AddComponent<AudioSystem>();
    sounds->Audios = {{"Tap", "Tap", 0.3f, 1.2f}, {"Key", "Key", 1, 1}};
    // With a single source every call must land on it, so its volume and pitch tell which values
    // were used.
    sounds->SrsCount = 1;
    o->SetActive(true);
    pf::AudioSource& source = *sounds->AudioSrs[0];
    struct Case {
        std::function<void()> call;
        float volume, pitch;
    };
    // A name alone takes volume and pitch from its entry, 0.3 and 1.2 for Tap. The other forms, by
    // name, index or clip, use the values passed in.
    const Case cases[] = {
        {[&] { gm->PlaySound("Tap"); }, 0.3f, 1.2f},
        {[&] { gm->PlaySound("Key", 0.6f, 0.9f); }, 0.6f, 0.9f},
        {[&] { gm->PlaySound(1, 0.7f, 1.1f); }, 0.7f, 1.1f},
        {[&] { gm->PlaySound(pf::Audio().FindClip("Tap"), 0.4f, 1.3f); }, 0.4f, 1.3f},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        // Stopped first, so that IsPlaying can only be true because of this case's call.
        source.Stop();
        cases[i].call();
        EXPECT_TRUE(source.IsPlaying());
        EXPECT_FLOAT_EQ(source.volume, cases[i].volume);
        EXPECT_FLOAT_EQ(source.pitch, cases[i].pitch);
    }
}

TEST_F(GameManagerTest, SoundRelayWithoutAnAudioSystemIsLoggedNotFatal) {
    gm->PlaySound("Tap");
    gm->PlaySound(2, 1, 1);
    EXPECT_EQ(pf::LogCount("No AudioSystem: sound not played"), 2);
}

TEST(ServicesManager, SetsUpTheServicesOnCreation) {
    pf::ResetStatics();
    pf::ResetDeviceServices();
    pf::SetLogEcho(false);
    pf::Scene scene;
    // No frame is run, so everything checked below must be done by the time AddComponent returns.
    auto* services = scene.CreateObject("Services")->AddComponent<ServicesManager>();
    EXPECT_TRUE(pf::Services().IsInitialized());
    EXPECT_EQ(ServicesManager::init.Get(), services);
    EXPECT_TRUE(services->SurvivesSceneLoads());
}

}  // namespace
