// The small screen pieces around the end of a level: buttons with one fixed game action
// (collect the level money, go to the next level, restart the scene) beside their own
// callback list, the confetti that plays on a win, and a text box that widens to fit its
// text once the screen is built.
#pragma once

#include "platform/render/widgets.h"
#include "platform/scene/callbacks.h"
#include "platform/scene/component.h"
#include "platform/scene/describer.h"
#include "platform/scene/routine.h"
#include "platform/scene/scene_object.h"

enum class ButtonType { Collect = 0, NextLevel = 1, None = 2, AppRestart = 3 };
PF_ENUM(ButtonType, {"Collect", 0}, {"NextLevel", 1}, {"None", 2}, {"AppRestart", 3})

class IndependentButton : public pf::Component {
public:
    ButtonType type = ButtonType::Collect;
    pf::CallbackList OnClickAction;  // called after the action, whatever the type

    // Bound to the button's click in the scene. A restart reloads the scene after the
    // frame; the progress store's class-wide values stay.
    void OnClick();

    static void Describe(pf::Describer<IndependentButton>& d);
};

class WinLoseEffects : public pf::Component {
public:
    pf::Ref<pf::SceneObject> Confetti;  // its effect starts when the object is activated

    void Win();  // restarts the confetti
    void Lose();

    void OnEnable() override;
    void OnDisable() override;
    void OnFirstFrame() override;

    static void Describe(pf::Describer<WinLoseEffects>& d);
};

class DybanicTextScaler : public pf::Component {
public:
    pf::Ref<pf::TextLabel> _Text;  // the label on this object, taken on the first frame
    pf::Ref<pf::Widget> Rect;      // the rectangle of this object, taken on the first frame
    float InitWidth = 0;           // the rectangle's width at the start: the width per character
    float InitHeight = 0;

    // Sizes the rectangle to InitWidth per character of the text.
    void UpdateScale();

    void OnFirstFrame() override;

    static void Describe(pf::Describer<DybanicTextScaler>& d);

private:
    pf::Routine ScaleLater();
};
