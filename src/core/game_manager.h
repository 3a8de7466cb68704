// The game state manager (playing, won, lost) with its class-wide events, and the small
// component that sets up the publisher services.
#pragma once

#include <string>

#include "platform/audio/audio.h"
#include "platform/base/event.h"
#include "platform/scene/component.h"
#include "platform/scene/describer.h"
#include "platform/scene/routine.h"

class GameManager : public pf::Component {
public:
    static inline pf::Ref<GameManager> inst;

    bool isPlaying = false;  // set by StartGame, cleared by Win and Lose
    bool isLost = false;
    bool isWin = false;   // at most one of isLost and isWin; MainMenu clears both
    float GameTimer = 0;  // seconds of play since the last StartGame

    static inline pf::Event onMainMenu, onStartTheGame, onWin, onLose, onshowWin, onshowLose,
        onNextLevel, onResume;

    void MainMenu();
    void StartGame();
    void BeginPlaying() {}
    void Win();   // ignored once the game is won or lost, until MainMenu
    void Lose();  // ignored once the game is won or lost, until MainMenu
    void Resume();
    void NextLevel();
    void Back() { MainMenu(); }

    // Relays to the audio system's operation of the same signature.
    void PlaySound(int SoundIndex, float Volume, float Pitch);
    void PlaySound(pf::ClipId Clip, float Volume, float Pitch);
    void PlaySound(const std::string& Clip, float Volume, float Pitch);
    void PlaySound(const std::string& Clip);
    // Plays a haptic preset (0 selection, 4 light, 7 rigid, 8 soft impact), not forced.
    void Vibrate(int Type);

    void OnCreate() override { inst = this; }
    void OnFrame() override;

    static void Describe(pf::Describer<GameManager>& d);

private:
    pf::Routine ShowWin();
    pf::Routine ShowLose();
};

class ServicesManager : public pf::Component {
public:
    static inline pf::Ref<ServicesManager> init;

    // A scene runs alone here, so surviving other scenes' loads is only recorded.
    bool SurvivesSceneLoads() const { return survivesSceneLoads_; }

    void OnCreate() override;

    static void Describe(pf::Describer<ServicesManager>& d);

private:
    bool survivesSceneLoads_ = false;
};
