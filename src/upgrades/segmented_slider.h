// The segmented slider: a progress bar with a value inside a level, that wraps into the
// next level when it fills and back into the previous one when it empties, shows equal
// segments with callbacks as the animated bar passes them, and stores its level and value
// under keys completed by the save-key manager on its own object.
#pragma once

#include <string>
#include <vector>

#include "core/saved_data.h"
#include "platform/motion/curve.h"
#include "platform/render/widgets.h"
#include "platform/scene/callbacks.h"
#include "platform/scene/component.h"
#include "platform/scene/describer.h"
#include "platform/scene/routine.h"

namespace MainScripts {

struct SliderSettings {
    float _Value = 0;  // within the current level, normally 0 .. _MaxValue
    int _Level = 0;    // counted from 0
    float _MaxValue = 10;
    int _MaxLevel = 5;
    pf::Ref<pf::Slider> _Slider;
    bool useCurveMultiplayer = false;  // scale every change by _Curve at _Level / _MaxLevel
    pf::Curve _Curve;

    static void Describe(pf::Describer<SliderSettings>& d);
};

enum class TextDisplayType {
    Normal = 0,
    Percentage = 1,
    PerValue = 2,
    PerMaximumDisplay = 3,
    Level = 4,
    LevelPerMaxLevel = 5,
};
PF_ENUM(TextDisplayType, {"Normal", 0}, {"Percentage", 1}, {"PerValue", 2},
        {"PerMaximumDisplay", 3}, {"Level", 4}, {"LevelPerMaxLevel", 5})

struct SliderText {
    bool UseText = false;
    TextDisplayType DisplayType = TextDisplayType::Normal;
    float MaximumDisplay = 0;  // the full-bar number of PerMaximumDisplay
    std::string PreText;
    std::string MidleText = " / ";
    std::string PostText;
    pf::Ref<pf::TextLabel> _Text;

    static void Describe(pf::Describer<SliderText>& d);
};

struct SigmentsSettings {
    int Sigments = 0;  // equal segments of the bar; 0: none
    pf::Ref<pf::SceneObject> SigmentsHolder;
    pf::Ref<pf::SceneObject> InitSigment;  // a child of the holder with an image

    static void Describe(pf::Describer<SigmentsSettings>& d);
};

struct AnimationSettings {
    float effectdelay = 0.1f;  // seconds before an animation; 0 once the first one ended
    float AnimationSpeed = 8;  // full bars per second

    static void Describe(pf::Describer<AnimationSettings>& d);
};

struct SliderEvents {
    pf::CallbackList LevelUpEvent, AnySigmentEvent, LevelDownEvent, EveryAddEvent;
    std::vector<pf::CallbackList> SigmentsEvents;  // one per mark, in mark order

    static void Describe(pf::Describer<SliderEvents>& d);
};

class SliderScript : public pf::Component {
public:
    SliderSettings MS;
    SliderText Txt;
    SigmentsSettings SG;
    AnimationSettings Anim;
    SliderEvents Ev;

    float displayValue = 0;           // where the running animation takes the bar
    std::vector<float> SigmentsVals;  // rising
    std::vector<bool> SigmentTaken;   // per mark: the animated bar stands at or beyond it
    pf::Ref<SaveKeysManager> Key;
    bool isRunning = false;  // from an animation's start until 2.5 s after its end

    void LoadData();
    void InitlizeSlider();
    void SetSigments();
    void InitlizeSliderText();
    void Save();
    // The one change of the bar: one level at most is gained or lost per call.
    void AddValue(float Val, bool Setvalue);
    void ReduceValue(float Val) { AddValue(-Val, false); }
    void Add30percent() { AddValue(MS._MaxValue / 3, false); }
    void Add20percent() { AddValue(MS._MaxValue / 5, false); }
    void Red20percent() { AddValue(-MS._MaxValue / 5, false); }
    void UpdateText(bool WhileAnimation);
    void DebugText(const std::string& text);
    // Deletes the stored keys; the bar and the values in memory stay.
    void ClearData();
    pf::Routine ApplayRankingVisuals(bool ResetBar, bool DownGrade, bool isLevelUp,
                                     bool isFinalRank);

    void OnFirstFrame() override;
    static void Describe(pf::Describer<SliderScript>& d);

private:
    std::string StoredKey(const char* word);
    float Bar() const;
    void SetBar(float v);
    void MoveBarToward(float target);
    void SetAllMarks(bool passed);
    void VisitMarks(bool rising);
    void PlaceMarks();
    void AnimationEnded();

    pf::RoutineHandle animation_;
    // What the running animation has still to announce, so a change that cuts it short
    // announces it instead.
    bool pendingLevelUp_ = false, pendingLevelDown_ = false;
};

}  // namespace MainScripts
