// The stored state is always that of the last change; the animation only shows it. A change
// takes the value past either end of the bar by one level at most: at the top level the
// value stops at a full bar, at level 0 at an empty one, without a down animation or a
// level-down callback, since no level was lost.
//
// The animation reads the bar from the slider widget, so a value written to the widget from
// outside is where the next animation starts. A change that arrives while an animation runs
// stops it and announces at once the level change it had not yet announced; the new one
// starts from where the bar stands. Marks are the holder's children, the first mark (its
// image hidden) at the left end and the copies at their values along the holder's width.
#include "upgrades/segmented_slider.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "platform/base/log.h"
#include "platform/base/settings.h"
#include "platform/scene/field_codecs.h"
#include "platform/scene/scene.h"
#include "platform/scene/scene_loader.h"

namespace MainScripts {

namespace {

constexpr float kPhaseLimit = 1;      // seconds a fill or approach phase may take
constexpr float kRunningTail = 2.5f;  // seconds isRunning stays set after an animation
constexpr int kMaxAddedEvents = 999;  // callback lists added for the marks in one call

std::string Whole(float v) { return std::to_string(int(v)); }

// Links the slider cannot work without are required when a scene file is loaded.
void CheckSliderLinks(pf::Scene& scene, pf::LoadContext& ctx) {
    for (const SliderScript* s : scene.FindComponents<SliderScript>(true)) {
        const char* missing = nullptr;
        if (!s->MS._Slider) missing = "MS._Slider";
        if (s->Txt.UseText && !s->Txt._Text) missing = "Txt._Text (UseText is set)";
        if (s->SG.Sigments > 0 && !s->SG.SigmentsHolder) missing = "SG.SigmentsHolder";
        if (s->SG.Sigments > 0 && !s->SG.InitSigment) missing = "SG.InitSigment";
        if (!s->GetComponent<SaveKeysManager>()) missing = "a SaveKeysManager on its object";
        if (!missing) continue;
        pf::PathScope at(ctx, pf::LoadPathOf(ctx, *s));
        ctx.Fail(std::string("needs ") + missing);
    }
}

[[maybe_unused]] const bool kSliderCheck = (pf::AddLoadCheck(CheckSliderLinks), true);

}  // namespace

void SliderScript::OnFirstFrame() {
    LoadData();
    InitlizeSlider();
    SetSigments();
    InitlizeSliderText();
}

// ---- State and storage

std::string SliderScript::StoredKey(const char* word) {
    if (!Key) Key = GetComponent<SaveKeysManager>();
    return std::string(word) + (Key ? Key->CurrentSaveKey : std::string());
}

void SliderScript::LoadData() {
    Key = GetComponent<SaveKeysManager>();
    pf::StoredSettings& prefs = pf::Prefs();
    MS._Level = prefs.GetInt(StoredKey("SliderLevel"), 0);
    MS._Value = prefs.GetFloat(StoredKey("SliderValue"), 0);
}

void SliderScript::Save() {
    pf::StoredSettings& prefs = pf::Prefs();
    prefs.SetInt(StoredKey("SliderLevel"), MS._Level);
    prefs.SetFloat(StoredKey("SliderValue"), MS._Value);
}

void SliderScript::ClearData() {
    Key = GetComponent<SaveKeysManager>();
    pf::StoredSettings& prefs = pf::Prefs();
    prefs.DeleteKey(StoredKey("SliderLevel"));
    prefs.DeleteKey(StoredKey("SliderValue"));
}

void SliderScript::InitlizeSlider() {
    if (pf::Slider* bar = MS._Slider.Get()) {
        bar->maxValue = MS._MaxValue;
        bar->SetValue(MS._Value);
    }
}

void SliderScript::AddValue(float Val, bool Setvalue) {
    const int L = MS._Level;
    if (MS.useCurveMultiplayer && MS._MaxLevel > 0) {
        Val *= MS._Curve.Evaluate(float(L) / float(MS._MaxLevel));
        pf::Log("Added Value " + FloatText(Val));
    }
    MS._Value = Setvalue ? Val : MS._Value + Val;
    bool wrap = false, down = false, levelUp = false;
    if (MS._Value >= MS._MaxValue) {
        wrap = true;
        if (L < MS._MaxLevel) {
            // Below the top the excess carries over; the top level keeps a full bar.
            if (L + 1 < MS._MaxLevel) MS._Value -= MS._MaxValue;
            MS._Level = std::clamp(L + 1, 0, MS._MaxLevel);
            levelUp = true;
        } else {
            MS._Value = MS._MaxValue;
        }
    } else if (MS._Value < 0) {
        if (L > 0) {
            MS._Level = L - 1;
            MS._Value += MS._MaxValue;
            down = true;
        } else {
            MS._Value = 0;
        }
    }
    displayValue = MS._Value;
    Save();

    if (animation_.IsRunning()) {
        StopRoutine(animation_);
        AnimationEnded();
    }
    if (!Owner().ActiveInHierarchy()) return;  // nothing to animate; the stored state stands
    animation_ =
        StartRoutine(ApplayRankingVisuals(wrap, down, Val > 0 && levelUp, L + 1 >= MS._MaxLevel));
}

// ---- The animation

float SliderScript::Bar() const {
    const pf::Slider* bar = MS._Slider.Get();
    return bar ? bar->value : 0;
}

void SliderScript::SetBar(float v) {
    if (pf::Slider* bar = MS._Slider.Get()) bar->SetValue(v);
}

void SliderScript::MoveBarToward(float target) {
    const float step = Anim.AnimationSpeed * pf::Time::DeltaTime() * MS._MaxValue;
    const float v = Bar();
    SetBar(std::abs(target - v) <= step ? target : v + std::copysign(step, target - v));
}

void SliderScript::SetAllMarks(bool passed) {
    std::fill(SigmentTaken.begin(), SigmentTaken.end(), passed);
}

void SliderScript::VisitMarks(bool rising) {
    const float v = Bar();
    for (size_t i = 0; i < SigmentsVals.size(); ++i) {
        const bool crossed = rising ? !SigmentTaken[i] && SigmentsVals[i] <= v
                                    : SigmentTaken[i] && SigmentsVals[i] > v;
        if (!crossed) continue;
        SigmentTaken[i] = rising;
        if (i < Ev.SigmentsEvents.size()) Ev.SigmentsEvents[i].Invoke();
        Ev.AnySigmentEvent.Invoke();
    }
}

// Announces the level change of an animation that ends or is cut short.
void SliderScript::AnimationEnded() {
    const bool up = std::exchange(pendingLevelUp_, false);
    const bool down = std::exchange(pendingLevelDown_, false);
    if (up) Ev.LevelUpEvent.Invoke();
    if (down) Ev.LevelDownEvent.Invoke();
}

pf::Routine SliderScript::ApplayRankingVisuals(bool ResetBar, bool DownGrade, bool isLevelUp,
                                               bool isFinalRank) {
    isRunning = true;
    pendingLevelUp_ = isLevelUp;
    pendingLevelDown_ = DownGrade;
    co_await pf::WaitSeconds{Anim.effectdelay};
    Ev.EveryAddEvent.Invoke();
    float approach = 0, fill = 0;
    bool rising = Bar() < displayValue;

    if (ResetBar && !isFinalRank) {
        while (Bar() != MS._MaxValue && fill < kPhaseLimit) {
            MoveBarToward(MS._MaxValue);
            fill += pf::Time::DeltaTime();
            co_await pf::NextFrame{};
            UpdateText(true);
        }
        if (Bar() >= MS._MaxValue) {
            SetBar(0);
            approach = 0;
            rising = true;
        }
        SetAllMarks(false);
    }
    if (DownGrade) {
        while (Bar() != 0) {
            MoveBarToward(0);
            co_await pf::NextFrame{};
            UpdateText(true);
        }
        SetBar(MS._MaxValue);
        approach = 0;
        SetAllMarks(true);
        rising = false;
    }
    while (Bar() != displayValue && approach < kPhaseLimit) {
        MoveBarToward(displayValue);
        approach += pf::Time::DeltaTime();
        VisitMarks(rising);
        co_await pf::NextFrame{};
        UpdateText(true);
    }

    SetBar(displayValue);
    AnimationEnded();
    Anim.effectdelay = 0;
    UpdateText(false);
    co_await pf::WaitSeconds{kRunningTail};
    isRunning = false;
}

// ---- Marks and text

void SliderScript::SetSigments() {
    SigmentsVals.clear();
    SigmentTaken.clear();
    const int n = SG.Sigments;
    pf::SceneObject* holder = SG.SigmentsHolder.Get();
    pf::SceneObject* first = SG.InitSigment.Get();
    if (holder) holder->SetActive(n > 0);
    if (holder && first) {
        for (int i = 1; i < n; ++i) GetScene().Instantiate(*first, holder);
        if (n > 0) {
            if (auto* image = first->GetComponent<pf::Image>()) image->SetEnabled(false);
        }
        PlaceMarks();
    }
    for (int i = 1; i < n; ++i) {
        SigmentsVals.push_back(MS._MaxValue / float(n) * float(i));
        SigmentTaken.push_back(false);
    }
    const int missing = std::clamp(n - 1 - int(Ev.SigmentsEvents.size()), 0, kMaxAddedEvents);
    Ev.SigmentsEvents.resize(Ev.SigmentsEvents.size() + size_t(missing));
}

void SliderScript::PlaceMarks() {
    pf::SceneObject& holder = *SG.SigmentsHolder;
    const pf::Widget* frame = holder.GetComponent<pf::Widget>();
    if (!frame) frame = MS._Slider.Get();
    if (!frame || SG.Sigments <= 0) return;
    const float width = frame->size.x;
    const float left = -width * frame->pivot.x;
    for (int k = 0; k < holder.ChildCount(); ++k) {
        holder.Child(k)->SetLocalPosition({left + width * float(k) / float(SG.Sigments), 0, 0});
    }
}

void SliderScript::InitlizeSliderText() {
    if (pf::TextLabel* text = Txt._Text.Get()) text->Owner().SetActive(Txt.UseText);
    if (Txt.UseText) UpdateText(false);
}

void SliderScript::UpdateText(bool WhileAnimation) {
    pf::TextLabel* label = Txt._Text.Get();
    if (!label) return;
    const bool levelText = Txt.DisplayType == TextDisplayType::Level ||
                           Txt.DisplayType == TextDisplayType::LevelPerMaxLevel;
    if (levelText && WhileAnimation) return;
    const float v = Bar(), max = MS._MaxValue;
    std::string body;
    switch (Txt.DisplayType) {
        case TextDisplayType::Normal:
            body = Whole(v);
            break;
        case TextDisplayType::Percentage:
            body = Whole(v / max * 100) + "%";
            break;
        case TextDisplayType::PerValue:
            body = Whole(v) + Txt.MidleText + Whole(max);
            break;
        case TextDisplayType::PerMaximumDisplay:
            body = Whole(v / max * Txt.MaximumDisplay) + Txt.MidleText + Whole(Txt.MaximumDisplay);
            break;
        case TextDisplayType::Level:
            body = std::to_string(MS._Level + 1);
            break;
        case TextDisplayType::LevelPerMaxLevel:
            body = std::to_string(MS._Level + 1) + Txt.MidleText + std::to_string(MS._MaxLevel + 1);
            break;
    }
    label->SetText(Txt.PreText + body + Txt.PostText);
}

void SliderScript::DebugText(const std::string& text) { pf::Log(text); }

// ---- Descriptions

void SliderSettings::Describe(pf::Describer<SliderSettings>& d) {
    d.PF_FIELD(_Value)
        .PF_FIELD(_Level)
        .PF_FIELD(_MaxValue)
        .PF_FIELD(_MaxLevel)
        .PF_FIELD(_Slider)
        .PF_FIELD(useCurveMultiplayer)
        .PF_FIELD(_Curve);
}

void SliderText::Describe(pf::Describer<SliderText>& d) {
    d.PF_FIELD(UseText)
        .PF_FIELD(DisplayType)
        .PF_FIELD(MaximumDisplay)
        .PF_FIELD(PreText)
        .PF_FIELD(MidleText)
        .PF_FIELD(PostText)
        .PF_FIELD(_Text);
}

void SigmentsSettings::Describe(pf::Describer<SigmentsSettings>& d) {
    d.PF_FIELD(Sigments).PF_FIELD(SigmentsHolder).PF_FIELD(InitSigment);
}

void AnimationSettings::Describe(pf::Describer<AnimationSettings>& d) {
    d.PF_FIELD(effectdelay).PF_FIELD(AnimationSpeed);
}

void SliderEvents::Describe(pf::Describer<SliderEvents>& d) {
    d.PF_FIELD(LevelUpEvent)
        .PF_FIELD(AnySigmentEvent)
        .PF_FIELD(LevelDownEvent)
        .PF_FIELD(EveryAddEvent)
        .PF_FIELD(SigmentsEvents);
}

void SliderScript::Describe(pf::Describer<SliderScript>& d) {
    d.PF_FIELD(MS)
        .PF_FIELD(Txt)
        .PF_FIELD(SG)
        .PF_FIELD(Anim)
        .PF_FIELD(Ev)
        .PF_FIELD(displayValue)
        .PF_FIELD(SigmentsVals)
        .PF_FIELD(SigmentTaken)
        .PF_FIELD(Key)
        .PF_FIELD(isRunning)
        .Op("ReduceValue", &SliderScript::ReduceValue)
        .Op("Add30percent", &SliderScript::Add30percent)
        .Op("Add20percent", &SliderScript::Add20percent)
        .Op("Red20percent", &SliderScript::Red20percent)
        .Op("ClearData", &SliderScript::ClearData)
        .Op("DebugText", &SliderScript::DebugText)
        .Op("Save", &SliderScript::Save)
        .Op("UpdateText", &SliderScript::UpdateText);
}

}  // namespace MainScripts

PF_REGISTER(MainScripts::SliderScript);
