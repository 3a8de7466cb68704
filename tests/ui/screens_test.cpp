// The screens: every panel kind's reaction to every event, the start-up announcement and
// main menu for each control scheme, the tutorial hints going after the first tap, and the
// cursor image.
#include "ui/screens.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../support/fresh_state.h"
#include "core/game_manager.h"
#include "platform/base/input.h"
#include "platform/scene/scene.h"

namespace {

constexpr float kFrame = 1.0f / 60;

// Panels are built with Panel, events are raised directly or by the managers, and the tests read
// which objects are active. Pointer input comes from the tap and release flags, which the scene's
// input feed picks up on the next frame.
class ScreensTest : public ::testing::Test {
protected:
    void SetUp() override {
        FreshProcessState();
        // The feed clears both flags after use, so setting one gives a press or a release in a
        // single frame and a test must set it again for the next.
        scene.SetInputFeed([this](pf::Input& in, double) {
            if (tap) in.PointerPress({100, 100});
            if (release) in.PointerRelease();
            tap = release = false;
        });
    }

    // A panel script on a holder, its panel a child, set up before it is enabled.
    UIMainScript* Panel(UiType type, pf::SceneObject** panel) {
        // The script sits on the holder and not on the panel it controls, so it stays enabled and
        // keeps hearing events while the panel is hidden.
        pf::SceneObject* holder = scene.CreateObject("Holder");
        holder->SetActive(false);
        *panel = scene.CreateObject("Panel", holder);
        auto* script = holder->AddComponent<UIMainScript>();
        script->type = type;
        script->MainUI = *panel;
        // The hints are children of the panel, so their own flags can be read apart from the
        // panel's. Other kinds leave these fields unset.
        if (type == UiType::Tutorial) {
            for (pf::Ref<pf::SceneObject>* hint :
                 {&script->TutorialHints.JoystickTutorial, &script->TutorialHints.TextTutorial,
                  &script->TutorialHints.SwipeTutorial}) {
                *hint = scene.CreateObject("Hint", *panel);
            }
        }
        holder->SetActive(true);
        return script;
    }

    // The order is joystick, text, swipe, and the expected lists in the tests are written in that
    // order.
    std::vector<bool> Hints(const UIMainScript& s) {
        const InitialTutorial& h = s.TutorialHints;
        return {h.JoystickTutorial->ActiveSelf(), h.TextTutorial->ActiveSelf(),
                h.SwipeTutorial->ActiveSelf()};
    }

    void Run(float seconds) {
        for (int n = int(seconds / kFrame + 0.5f); n > 0; --n) scene.Frame(kFrame);
    }
    // Takes two frames, one for the press and one for the release, so about 0.03 s has already
    // passed when a test starts to measure a delay after it.
    void Tap() {
        tap = true;
        scene.Frame(kFrame);
        release = true;
        scene.Frame(kFrame);
    }

    pf::Scene scene;
    bool tap = false, release = false;
};

// S shows the panel, H hides it, . leaves it, whether it was shown or hidden before.
TEST_F(ScreensTest, EveryPanelKindFollowsItsRowOfThePanelTable) {
    struct Event {
        const char* name;
        pf::Event* event;
    };
    // The order here gives the columns of the rows below: the character at position e belongs to
    // events[e]. An event added or moved needs the same change in every row.
    const Event events[] = {
        {"onMainMenu", &GameManager::onMainMenu},
        {"onStartTheGame", &GameManager::onStartTheGame},
        {"onWin", &GameManager::onWin},
        {"onLose", &GameManager::onLose},
        {"onshowWin", &GameManager::onshowWin},
        {"onshowLose", &GameManager::onshowLose},
        {"onResume", &GameManager::onResume},
        {"OnshowJoystic", &UIManager::OnshowJoystic},
        {"OnhideJoystic", &UIManager::OnhideJoystic},
    };
    // Read Lose, "H.H.HSH..", as an example: it hides on onMainMenu and onWin, ignores onLose, and
    // shows on onshowLose, the sixth column. Curser reacts to nothing in the list.
    const struct {
        UiType type;
        const char* row;
    } table[] = {
        {UiType::MainMenu, "SHHH.H..."}, {UiType::GamePlay, "HSHHHH..."},
        {UiType::Pause, "HH......."},    {UiType::Lose, "H.H.HSH.."},
        {UiType::Win, "H..HS...."},      {UiType::Joystic, "SSHH...SH"},
        {UiType::Tutorial, "SHHH....."}, {UiType::Curser, "........."},
    };
    for (const auto& kind : table) {
        pf::SceneObject* panel = nullptr;
        UIMainScript* script = Panel(kind.type, &panel);
        for (size_t e = 0; e < std::size(events); ++e) {
            // Both starting states are needed to tell the three marks apart. A panel that was
            // shown and stays shown could be S or a dot; starting hidden, S shows it and a dot
            // leaves it hidden.
            for (bool before : {false, true}) {
                SCOPED_TRACE(std::string("panel ") + std::to_string(int(kind.type)) + ", " +
                             events[e].name + (before ? ", shown before" : ", hidden before"));
                panel->SetActive(before);
                events[e].event->Raise();
                const char want = kind.row[e];
                EXPECT_EQ(panel->ActiveSelf(), want == '.' ? before : want == 'S');
            }
        }
        // The events are static and outlive the panel, so the script is destroyed and a frame run
        // before the next kind is built. Otherwise the old panels would go on reacting.
        script->Owner().Destroy();
        scene.Frame(kFrame);
    }
}

// With the main menu shown at start the joystick is announced first, then the main menu
// opens: the joystick panel ends shown even where the scheme hid it, and the tutorial shows
// the scheme's own hint.
TEST_F(ScreensTest, StartUpAnnouncesTheJoystickAndOpensTheMainMenu) {
    struct Case {
        ControlType scheme;
        std::vector<std::string> announced;
        std::vector<bool> hints;
    };
    const Case cases[] = {
        {ControlType::UseJoystick, {"show", "menu"}, {true, false, false}},
        {ControlType::Text, {"hide", "menu"}, {false, true, false}},
        {ControlType::Swipe, {"hide", "menu"}, {false, false, true}},
        {ControlType::none, {"hide", "menu"}, {false, false, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.scheme));
        // The listeners below hold a reference to this pass's announced, so the statics go back to
        // their defaults and the old scene is torn down before new ones are added.
        FreshProcessState();
        scene.Teardown();
        std::vector<std::string> announced;
        // Subscribed before the managers and panels exist, so that nothing announced during
        // start-up is missed.
        UIManager::OnshowJoystic.Subscribe(this, [&] { announced.push_back("show"); });
        UIManager::OnhideJoystic.Subscribe(this, [&] { announced.push_back("hide"); });
        GameManager::onMainMenu.Subscribe(this, [&] { announced.push_back("menu"); });
        scene.CreateObject("Game")->AddComponent<GameManager>();
        pf::SceneObject* panels[4];
        // The panels are enabled before the UIManager object, because a panel must already be
        // listening when the announcements are made.
        Panel(UiType::Joystic, &panels[0]);
        Panel(UiType::MainMenu, &panels[1]);
        Panel(UiType::GamePlay, &panels[2]);
        UIMainScript* tutorial = Panel(UiType::Tutorial, &panels[3]);
        pf::SceneObject* o = scene.CreateObject("UI");
        o->SetActive(false);
        auto* ui = o->AddComponent<UIManager>();
        ui->UI.uiInteractivity = UiInteractivity::MainMenu_Show;
        ui->UI.ControlType = c.scheme;
        o->SetActive(true);
        scene.Frame(kFrame);
        EXPECT_EQ(announced, c.announced);
        // This depends on the order of the events. For Swipe the joystick panel is hidden by
        // OnhideJoystic and then shown by onMainMenu; the other way round it would end hidden.
        EXPECT_TRUE(panels[0]->ActiveSelf());
        EXPECT_TRUE(panels[1]->ActiveSelf());
        // The main menu event hides the game panel, as its row in the table above says.
        EXPECT_FALSE(panels[2]->ActiveSelf());
        EXPECT_TRUE(panels[3]->ActiveSelf());
        EXPECT_EQ(Hints(*tutorial), c.hints);
    }
}

TEST_F(ScreensTest, TheHintsGoAWhileAfterTheFirstTapOnly) {
    pf::SceneObject* panel = nullptr;
    UIMainScript* tutorial = Panel(UiType::Tutorial, &panel);
    tutorial->TutorialDelayAfterTap = 1;
    // Raised by hand, as this scene has no GameManager. It has no UIManager to give a scheme
    // either, and the hint that shows is the joystick's.
    GameManager::onMainMenu.Raise();
    const std::vector<bool> joystickHint{true, false, false}, none{false, false, false};
    Tap();
    // The flag is set by the tap itself, while the hint is still on screen; it does not mean that
    // the hint has gone.
    EXPECT_TRUE(tutorial->TutorialRemoved);
    // 0.9 s and then 0.1 s more bracket the delay of 1 s. The two frames of the tap come on top,
    // so the second check falls just after the delay has run out.
    Run(0.9f);
    EXPECT_EQ(Hints(*tutorial), joystickHint);
    Run(0.1f);
    EXPECT_EQ(Hints(*tutorial), none);
    EXPECT_TRUE(panel->ActiveSelf());  // the panel stays until the game starts

    // The next main menu shows the hint again and re-arms the tap.
    GameManager::onMainMenu.Raise();
    EXPECT_FALSE(tutorial->TutorialRemoved);
    EXPECT_EQ(Hints(*tutorial), joystickHint);
    // The same tap and delay again, to show that the second main menu started the whole cycle
    // afresh and did not merely show the hint.
    Tap();
    Run(1.0f);
    EXPECT_EQ(Hints(*tutorial), none);
}

TEST_F(ScreensTest, TheCursorFollowsThePointerAndSquashesWhilePressed) {
    pf::SceneObject* image = scene.CreateObject("Cursor");
    pf::SceneObject* o = scene.CreateObject("UI");
    o->SetActive(false);
    auto* ui = o->AddComponent<UIManager>();
    ui->UI.Corsur = UiCorsur::Continue;
    ui->UI.CorsurImage = image;
    o->SetActive(true);
    tap = true;
    scene.Frame(kFrame);
    // The press and the check belong to the same frame, so the image must take the pointer's
    // position without lagging a frame behind. The pointer's x and y are used as they are, with z
    // at 0.
    EXPECT_EQ(image->Position(), (pf::Vector3{100, 100, 0}));
    EXPECT_EQ(image->LocalScale(), (pf::Vector3{1.2f, 0.8f, 1.2f}));
    release = true;
    scene.Frame(kFrame);
    // The scale returns to one in the frame of the release, with no easing to wait for.
    EXPECT_EQ(image->LocalScale(), pf::Vector3::One());

    // Changed while the component is running, so the mode must be read as frames go by and not
    // just at enabling.
    ui->UI.Corsur = UiCorsur::OnHold;
    scene.Frame(kFrame);
    EXPECT_TRUE(image->ActiveSelf());  // OnHold waits for the next press
    // A whole press and release is needed: after it the image is hidden, where in Continue mode it
    // stayed and merely regained its scale.
    tap = true;
    scene.Frame(kFrame);
    release = true;
    scene.Frame(kFrame);
    EXPECT_FALSE(image->ActiveSelf());
}

}  // namespace
