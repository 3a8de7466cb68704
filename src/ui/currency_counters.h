// Currency counters: screen labels bound to one value of the progress store, rewritten
// when the store announces a change of that value, and the floating numbers ("+1$") that
// rise in the world or pop beside a counter for every gain.
#pragma once

#include <string>

#include "platform/base/math.h"
#include "platform/render/widgets.h"
#include "platform/scene/callbacks.h"
#include "platform/scene/component.h"
#include "platform/scene/describer.h"
#include "platform/scene/routine.h"

enum class ScoreType {
    Score = 0,
    Money = 1,
    Diamond = 2,
    BestScore = 3,
    LevelMoney = 4,
    AddedScore = 5,
    AddedMoney = 6,
    Keys = 7,
};
PF_ENUM(ScoreType, {"Score", 0}, {"Money", 1}, {"Diamond", 2}, {"BestScore", 3}, {"LevelMoney", 4},
        {"AddedScore", 5}, {"AddedMoney", 6}, {"Keys", 7})

class Score_MoneyUI : public pf::Component {
public:
    ScoreType type = ScoreType::Score;
    pf::Ref<pf::TextLabel> UIText;  // the label on the same object when unset
    bool GetValueAtStart = true;
    bool ActiveOnAction = false;  // activate the label's object on every rewrite by a change
    pf::CallbackList OnChange;
    float DisplayDelay = 0;  // seconds between a change and its display

    // Writes the start value of the counter's kind, text only.
    void SetUiValues();
    void SetScore();
    void SetMoney();
    void SetLevelMoney();
    void SetDiamond();
    void SetKeys();

    void OnEnable() override;
    void OnDisable() override;
    static void Describe(pf::Describer<Score_MoneyUI>& d);

private:
    void Changed(ScoreType kind);
    void Display();
    pf::Routine StartValue();
    pf::Routine DelayedDisplay();
};

class ShowScore : public pf::Component {
public:
    pf::Ref<pf::TextLabel> _Text;
    std::string Pre_Simbole = "+";
    std::string After_Simbole = "$";
    bool ShowAtStart = false;
    bool RandomNumber = false;
    int MinNumber = 0;  // inclusive
    int MaxNumber = 0;  // inclusive
    bool RandomColors = false;
    pf::Color InitColor = pf::Color::White();
    pf::Color Sec_Color = pf::Color::White();

    void SetNumber(int Value, pf::Color SetCol);
    void SetNumber(int Value) { SetNumber(Value, InitColor); }

    void OnEnable() override;
    static void Describe(pf::Describer<ShowScore>& d);
};

// Shows every gain of one currency as a floating number ("+5"): a pooled object with a
// ShowScore, handed out at its own object (plus Offset) under its own object's parent, so
// beside a screen counter it is placed in screen pixels. Losses show nothing.
class GainNumbers : public pf::Component {
public:
    ScoreType Currency = ScoreType::Money;  // the kinds with a value of their own
    std::string PoolTag;                    // pool of the numbers
    pf::Vector3 Offset;                     // from its object, in its parent's space
    pf::CallbackList OnGain;                // after each gain's number was handed out

    void OnEnable() override;
    void OnDisable() override;
    static void Describe(pf::Describer<GainNumbers>& d);

private:
    void Changed();

    int last_ = 0;  // the value after the last change seen
};
