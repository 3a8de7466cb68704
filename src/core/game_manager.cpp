// The game state manager. Win and Lose end a game once: after either, both are ignored
// until MainMenu re-arms them. The show-win routine announces before the flags change (its
// first step runs inside Win), the show-lose routine 1.5 s after the loss, whatever happened
// since, as long as the manager's object stays active.
//
// The debug keys S (10 money) and W (win) are read every frame in every state.
#include "core/game_manager.h"

#include "core/progress.h"
#include "feedback/audio_system.h"
#include "platform/base/device_services.h"
#include "platform/base/input.h"
#include "platform/base/log.h"
#include "platform/scene/field_codecs.h"
#include "platform/scene/scene.h"

namespace {

// The relays need the scene's audio system; without one the request is logged and dropped.
AudioSystem* Audio() {
    // Looked up afresh on each request, so no relay holds on to an audio system between calls.
    // Callers must test the result for null.
    AudioSystem* audio = AudioSystem::init.Get();
    if (!audio) pf::Log("No AudioSystem: sound not played");
    return audio;
}

}  // namespace

// The flags and LevelMoney are reset before the event goes out, so onMainMenu handlers read the
// cleared state and may start or end a game at once. isPlaying is not touched here; Win and Lose
// clear it.
void GameManager::MainMenu() {
    pf::Time::SetTimeScale(1);
    isLost = false;
    isWin = false;
    Progress::LevelMoney = 0;
    onMainMenu.Raise();
}

// Handlers of onStartTheGame run before the timer is zeroed, so they still read the previous
// game's GameTimer and isPlaying. isLost and isWin are left alone: after a finished game, MainMenu
// has to come first or Win and Lose stay ignored.
void GameManager::StartGame() {
    pf::Time::SetTimeScale(1);
    onStartTheGame.Raise();
    GameTimer = 0;
    isPlaying = true;
}

void GameManager::Win() {
    if (isLost || isWin) return;
    pf::Time::SetTimeScale(1);
    StartRoutine(ShowWin());
    isPlaying = false;
    isLost = false;
    // Set before onWin is raised, so a handler that calls Win or Lose returns at the guard and the
    // level count grows by one per win.
    isWin = true;
    onWin.Raise();
}

void GameManager::Lose() {
    if (isLost || isWin) return;
    pf::Time::SetTimeScale(1);
    StartRoutine(ShowLose());
    isPlaying = false;
    isLost = true;
    isWin = false;
    onLose.Raise();
}

// The co_await makes this function a coroutine; nothing follows the wait, so onshowWin is its
// whole effect.
pf::Routine GameManager::ShowWin() {
    onshowWin.Raise();
    co_await pf::WaitSeconds{0.5f};
}

// Waiting first lets Lose set its flags and raise onLose before onshowLose goes out.
pf::Routine GameManager::ShowLose() {
    co_await pf::WaitSeconds{1.5f};
    onshowLose.Raise();
}

void GameManager::Resume() {
    pf::Time::SetTimeScale(1);
    onResume.Raise();
}

// onNextLevel comes before the reset, so its handlers can still read isWin and the level's money.
// With LevelMoney at 30, they see 30, while onMainMenu handlers see 0.
void GameManager::NextLevel() {
    onNextLevel.Raise();
    MainMenu();
    pf::Log("NextLevel");
}

void GameManager::OnFrame() {
    // Win and Lose clear isPlaying, which freezes GameTimer at the game's length until the next
    // StartGame.
    if (isPlaying) GameTimer += pf::Time::DeltaTime();
    if (pf::Inputs().GetKeyDown(pf::KeyCode::S)) Progress::AddMoney(10);
    if (pf::Inputs().GetKeyDown(pf::KeyCode::W)) Win();
}

void GameManager::PlaySound(int SoundIndex, float Volume, float Pitch) {
    if (AudioSystem* audio = Audio()) audio->PlaySound(SoundIndex, Volume, Pitch);
}

void GameManager::PlaySound(pf::ClipId Clip, float Volume, float Pitch) {
    if (AudioSystem* audio = Audio()) audio->PlaySound(Clip, Volume, Pitch);
}

void GameManager::PlaySound(const std::string& Clip, float Volume, float Pitch) {
    if (AudioSystem* audio = Audio()) audio->PlaySound(Clip, Volume, Pitch);
}

void GameManager::PlaySound(const std::string& Clip) {
    if (AudioSystem* audio = Audio()) audio->PlaySound(Clip);
}

void GameManager::Vibrate(int Type) { pf::HapticsService().Play(Type, false); }

void GameManager::Describe(pf::Describer<GameManager>& d) {
    using ByIndex = void (GameManager::*)(int, float, float);
    using ByName = void (GameManager::*)(const std::string&, float, float);
    using StringRelay = void (GameManager::*)(const std::string&);
    // PlaySound is overloaded, so each registration needs a cast to pick one signature. The ClipId
    // overload is not registered.
    d.PF_FIELD(isPlaying)
        .PF_FIELD(isLost)
        .PF_FIELD(isWin)
        .PF_FIELD(GameTimer)
        .Op("MainMenu", &GameManager::MainMenu)
        .Op("StartGame", &GameManager::StartGame)
        .Op("BeginPlaying", &GameManager::BeginPlaying)
        .Op("Win", &GameManager::Win)
        .Op("Lose", &GameManager::Lose)
        .Op("Resume", &GameManager::Resume)
        .Op("NextLevel", &GameManager::NextLevel)
        .Op("Back", &GameManager::Back)
        .Op("PlaySound", static_cast<ByIndex>(&GameManager::PlaySound))
        .Op("PlaySound", static_cast<ByName>(&GameManager::PlaySound))
        .Op("PlaySound", static_cast<StringRelay>(&GameManager::PlaySound))
        .Op("Vibrate", &GameManager::Vibrate)
        .Static("inst", &GameManager::inst)
        .StaticEvent("onMainMenu", &GameManager::onMainMenu)
        .StaticEvent("onStartTheGame", &GameManager::onStartTheGame)
        .StaticEvent("onWin", &GameManager::onWin)
        .StaticEvent("onLose", &GameManager::onLose)
        .StaticEvent("onshowWin", &GameManager::onshowWin)
        .StaticEvent("onshowLose", &GameManager::onshowLose)
        .StaticEvent("onNextLevel", &GameManager::onNextLevel)
        .StaticEvent("onResume", &GameManager::onResume);
}

PF_REGISTER(GameManager);

// The services are initialized before init is set, so code that finds init set can rely on that
// call having returned.
void ServicesManager::OnCreate() {
    pf::Services().Initialize();
    init = this;
    survivesSceneLoads_ = true;
}

void ServicesManager::Describe(pf::Describer<ServicesManager>& d) {
    d.Static("init", &ServicesManager::init);
}

PF_REGISTER(ServicesManager);
