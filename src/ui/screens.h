// The screens: panels on the screen-space canvas that show and hide themselves as the game
// state changes (main menu, game play, pause, lose, win, joystick, first-play tutorial,
// cursor), and the manager that holds the interface settings, opens the main menu on its
// first frame, announces whether the joystick is used and moves the cursor image.
//
// A panel's UIMainScript shows and hides MainUI, which must not be the script's own object:
// a hidden script would miss the events that show it again.
#pragma once

#include "platform/base/event.h"
#include "platform/scene/component.h"
#include "platform/scene/describer.h"
#include "platform/scene/routine.h"
#include "platform/scene/scene_object.h"

enum class UiType {
    MainMenu = 0,
    GamePlay = 1,
    Pause = 2,
    Lose = 3,
    Win = 4,
    Joystic = 5,
    Tutorial = 6,
    Curser = 7,
};
PF_ENUM(UiType, {"MainMenu", 0}, {"GamePlay", 1}, {"Pause", 2}, {"Lose", 3}, {"Win", 4},
        {"Joystic", 5}, {"Tutorial", 6}, {"Curser", 7})

enum class UiInteractivity { Developing = 0, MainMenu_Show = 1 };
PF_ENUM(UiInteractivity, {"Developing", 0}, {"MainMenu_Show", 1})

enum class ControlType { UseJoystick = 0, Text = 1, Swipe = 2, none = 3 };
PF_ENUM(ControlType, {"UseJoystick", 0}, {"Text", 1}, {"Swipe", 2}, {"none", 3})

enum class UiCorsur { none = 0, OnHold = 1, Continue = 2 };
PF_ENUM(UiCorsur, {"none", 0}, {"OnHold", 1}, {"Continue", 2})

struct GameUI {
    // MainMenu_Show opens the main menu on the first frame; Developing leaves the screen as
    // it is laid out.
    UiInteractivity uiInteractivity = UiInteractivity::Developing;
    ::ControlType ControlType = ControlType::UseJoystick;
    UiCorsur Corsur = UiCorsur::none;
    pf::Ref<pf::SceneObject> CorsurImage;  // on the screen canvas

    static void Describe(pf::Describer<GameUI>& d);
};

class UIManager : public pf::Component {
public:
    static inline pf::Ref<UIManager> ui;
    static inline pf::Event OnshowJoystic, OnhideJoystic;

    GameUI UI;

    void OnCreate() override { ui = this; }
    void OnFirstFrame() override;
    void OnFrame() override;

    static void Describe(pf::Describer<UIManager>& d);

private:
    void MoveCursor();
};

struct InitialTutorial {
    pf::Ref<pf::SceneObject> JoystickTutorial, TextTutorial, SwipeTutorial;

    static void Describe(pf::Describer<InitialTutorial>& d);
};

// What each panel does on each event it follows.
enum class PanelEvent {
    MainMenu,
    StartGame,
    Win,
    Lose,
    ShowWin,
    ShowLose,
    Resume,
    ShowJoystick,
    HideJoystick,
    Count
};

class UIMainScript : public pf::Component {
public:
    UiType type = UiType::MainMenu;
    pf::Ref<pf::SceneObject> MainUI;  // the panel shown and hidden
    InitialTutorial TutorialHints;    // the hints of a Tutorial panel
    float TutorialDelayAfterTap = 1;  // seconds from the first tap to the hints going
    bool TutorialRemoved = false;     // the hints are going, since the last main menu

    void MainMenu();
    void StartGame() { React(PanelEvent::StartGame); }
    void Win() { React(PanelEvent::Win); }
    void Lose() { React(PanelEvent::Lose); }
    void ShowWin() { React(PanelEvent::ShowWin); }
    void ShowLose() { React(PanelEvent::ShowLose); }
    void Resum() { React(PanelEvent::Resume); }
    void ShowJoystic() { React(PanelEvent::ShowJoystick); }
    void HideJoystic() { React(PanelEvent::HideJoystick); }

    // Shows, hides or leaves MainUI as the panel table says for this kind of panel.
    void React(PanelEvent event);

    void OnEnable() override;
    void OnDisable() override;
    void OnFrame() override;

    static void Describe(pf::Describer<UIMainScript>& d);

private:
    void ShowHint();
    pf::Routine RemoveHints();
};
