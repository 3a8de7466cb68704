// The screens. Each panel kind reacts to the game's events by one row of a table: show, hide
// or leave its panel. The game state manager raises the show-win moment before the win
// itself, so a win first shows the win panel and then hides the others; the lose panel
// comes 1.5 seconds after a loss.
//
// A tutorial panel also shows the hint of the control scheme on every main menu and removes
// the hints a while after the first tap that follows. Without a UI manager in the scene it
// takes the settings' default scheme.
#include "ui/screens.h"

#include <iterator>

#include "core/game_manager.h"
#include "platform/base/input.h"
#include "platform/base/log.h"
#include "platform/scene/field_codecs.h"

namespace {

// Per panel kind (rows, in the order of UiType) and event (columns, in the order of
// PanelEvent): S shows the panel, H hides it, . leaves it as it is.
constexpr const char* kPanelTable[] = {
    "SHHH.H...",  // MainMenu
    "HSHHHH...",  // GamePlay
    "HH.......",  // Pause
    "H.H.HSH..",  // Lose
    "H..HS....",  // Win
    "SSHH...SH",  // Joystic
    "SHHH.....",  // Tutorial
    ".........",  // Curser
};
static_assert(std::size(kPanelTable) == size_t(UiType::Curser) + 1);

const GameUI kDefaultSettings;

const GameUI& Settings() {
    const UIManager* manager = UIManager::ui.Get();
    return manager ? manager->UI : kDefaultSettings;
}

void SetActive(const pf::Ref<pf::SceneObject>& o, bool active) {
    if (o) o->SetActive(active);
}

}  // namespace

// ---- UIManager

void UIManager::OnFirstFrame() {
    if (UI.uiInteractivity != UiInteractivity::MainMenu_Show) return;
    if (UI.ControlType != ControlType::UseJoystick) {
        OnhideJoystic.Raise();
    } else {
        OnshowJoystic.Raise();
    }
    if (GameManager* game = GameManager::inst.Get()) {
        game->MainMenu();
    } else {
        pf::Log("No GameManager: the main menu is not opened");
    }
}

void UIManager::OnFrame() {
    if (UI.CorsurImage) MoveCursor();
}

void UIManager::MoveCursor() {
    pf::SceneObject& image = *UI.CorsurImage;
    const pf::Input& in = pf::Inputs();
    const pf::Vector2 p = in.PointerPosition();
    switch (UI.Corsur) {
        case UiCorsur::none:
            image.SetActive(false);
            break;
        case UiCorsur::OnHold:
            if (in.PointerDown()) image.SetActive(true);
            if (in.PointerHeld()) image.SetPosition({p.x, p.y, 0});
            if (in.PointerUp()) image.SetActive(false);
            break;
        case UiCorsur::Continue:
            if (!image.ActiveSelf()) image.SetActive(true);
            image.SetPosition({p.x, p.y, 0});
            if (in.PointerDown()) image.SetLocalScale({1.2f, 0.8f, 1.2f});
            if (in.PointerUp()) image.SetLocalScale(pf::Vector3::One());
            break;
    }
}

void GameUI::Describe(pf::Describer<GameUI>& d) {
    d.PF_FIELD(uiInteractivity).PF_FIELD(ControlType).PF_FIELD(Corsur).PF_FIELD(CorsurImage);
}

void UIManager::Describe(pf::Describer<UIManager>& d) {
    d.PF_FIELD(UI)
        .Static("ui", &UIManager::ui)
        .StaticEvent("OnshowJoystic", &UIManager::OnshowJoystic)
        .StaticEvent("OnhideJoystic", &UIManager::OnhideJoystic);
}

PF_REGISTER(UIManager);

// ---- UIMainScript

void UIMainScript::React(PanelEvent event) {
    const char action = kPanelTable[int(type)][int(event)];
    if (action != '.') SetActive(MainUI, action == 'S');
}

void UIMainScript::MainMenu() {
    React(PanelEvent::MainMenu);
    if (type != UiType::Tutorial) return;
    ShowHint();
    TutorialRemoved = false;
}

void UIMainScript::ShowHint() {
    const ControlType scheme = Settings().ControlType;
    SetActive(TutorialHints.JoystickTutorial, scheme == ControlType::UseJoystick);
    SetActive(TutorialHints.TextTutorial, scheme == ControlType::Text);
    SetActive(TutorialHints.SwipeTutorial, scheme == ControlType::Swipe);
}

void UIMainScript::OnFrame() {
    if (TutorialRemoved || type != UiType::Tutorial || !pf::Inputs().PointerDown()) return;
    StartRoutine(RemoveHints());
    TutorialRemoved = true;
}

pf::Routine UIMainScript::RemoveHints() {
    co_await pf::WaitSeconds{TutorialDelayAfterTap};
    SetActive(TutorialHints.JoystickTutorial, false);
    SetActive(TutorialHints.TextTutorial, false);
    SetActive(TutorialHints.SwipeTutorial, false);
}

void UIMainScript::OnEnable() {
    GameManager::onMainMenu.Subscribe(this, [this] { MainMenu(); });
    GameManager::onStartTheGame.Subscribe(this, [this] { StartGame(); });
    GameManager::onWin.Subscribe(this, [this] { Win(); });
    GameManager::onLose.Subscribe(this, [this] { Lose(); });
    GameManager::onshowWin.Subscribe(this, [this] { ShowWin(); });
    GameManager::onshowLose.Subscribe(this, [this] { ShowLose(); });
    GameManager::onResume.Subscribe(this, [this] { Resum(); });
    UIManager::OnshowJoystic.Subscribe(this, [this] { ShowJoystic(); });
    UIManager::OnhideJoystic.Subscribe(this, [this] { HideJoystic(); });
}

void UIMainScript::OnDisable() {
    for (pf::Event* e :
         {&GameManager::onMainMenu, &GameManager::onStartTheGame, &GameManager::onWin,
          &GameManager::onLose, &GameManager::onshowWin, &GameManager::onshowLose,
          &GameManager::onResume, &UIManager::OnshowJoystic, &UIManager::OnhideJoystic}) {
        e->Unsubscribe(this);
    }
}

void InitialTutorial::Describe(pf::Describer<InitialTutorial>& d) {
    d.PF_FIELD(JoystickTutorial).PF_FIELD(TextTutorial).PF_FIELD(SwipeTutorial);
}

void UIMainScript::Describe(pf::Describer<UIMainScript>& d) {
    d.PF_FIELD(type)
        .PF_FIELD(MainUI)
        .PF_FIELD(TutorialHints)
        .PF_FIELD(TutorialDelayAfterTap)
        .PF_FIELD(TutorialRemoved)
        .Op("MainMenu", &UIMainScript::MainMenu)
        .Op("StartGame", &UIMainScript::StartGame)
        .Op("Win", &UIMainScript::Win)
        .Op("Lose", &UIMainScript::Lose)
        .Op("ShowWin", &UIMainScript::ShowWin)
        .Op("ShowLose", &UIMainScript::ShowLose)
        .Op("Resum", &UIMainScript::Resum)
        .Op("ShowJoystic", &UIMainScript::ShowJoystic)
        .Op("HideJoystic", &UIMainScript::HideJoystic);
}

PF_REGISTER(UIMainScript);
