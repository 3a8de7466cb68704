// A counter listens to the store's events while enabled. Each change kind maps to the
// kinds of counter it updates; a delayed display is a routine of its own per change, and
// reads the value when it fires, so quick changes all end on the latest value.
#include "ui/currency_counters.h"

#include "core/object_pooler.h"
#include "core/progress.h"
#include "platform/base/log.h"
#include "platform/base/random.h"
#include "platform/scene/field_codecs.h"
#include "platform/scene/scene.h"

namespace {

// The value a counter of that kind shows.
int ValueOf(ScoreType type) {
    switch (type) {
        case ScoreType::Score:
            return Progress::Score;
        case ScoreType::Money:
            return Progress::Money;
        case ScoreType::Diamond:
            return Progress::Diamonds;
        case ScoreType::BestScore:
            return Progress::BestScore;
        case ScoreType::LevelMoney:
            return Progress::LevelMoney;
        case ScoreType::AddedScore:
            return Progress::AddedScore;
        case ScoreType::AddedMoney:
            return Progress::AddedMoney;
        case ScoreType::Keys:
            return Progress::Keys;
    }
    // No default label above, so only a value outside the enumerators gets here and shows as 0.
    return 0;
}

// Counters that show only what was just added start empty.
bool HasStartValue(ScoreType type) {
    return type != ScoreType::AddedScore && type != ScoreType::AddedMoney;
}

// The store event that moves a counter of that kind.
ScoreType EventKind(ScoreType type) {
    switch (type) {
        case ScoreType::BestScore:
        case ScoreType::AddedScore:
            return ScoreType::Score;
        case ScoreType::AddedMoney:
            return ScoreType::Money;
        // Score, Money, Diamond, LevelMoney and Keys each have their own event and map to
        // themselves.
        default:
            return type;
    }
}

// The kind is folded first, so AddedMoney arrives here as Money and gets onMoney, while BestScore
// and AddedScore become Score and take the default.
pf::Event& StoreEvent(ScoreType kind) {
    switch (EventKind(kind)) {
        case ScoreType::Money:
            return Progress::onMoney;
        case ScoreType::LevelMoney:
            return Progress::onLevelMoney;
        case ScoreType::Diamond:
            return Progress::onDiamond;
        case ScoreType::Keys:
            return Progress::onKey;
        default:
            return Progress::onScore;
    }
}

}  // namespace

void Score_MoneyUI::OnEnable() {
    if (!UIText) UIText = GetComponent<pf::TextLabel>();
    if (!UIText) {
        pf::Log("No Text Component Found");
        // Without a label there is nothing to write to, so the object is switched off and no event
        // is subscribed.
        Owner().SetActive(false);
        return;
    }
    // All five events are subscribed whatever the type is; Changed drops the ones that do not
    // concern this counter, using the type at the time of the event.
    Progress::onScore.Subscribe(this, [this] { SetScore(); });
    Progress::onMoney.Subscribe(this, [this] { SetMoney(); });
    Progress::onLevelMoney.Subscribe(this, [this] { SetLevelMoney(); });
    Progress::onDiamond.Subscribe(this, [this] { SetDiamond(); });
    Progress::onKey.Subscribe(this, [this] { SetKeys(); });
    // Clears leftover text. A counter of an added amount, or one with GetValueAtStart off, stays
    // blank until its first matching change.
    UIText->SetText("");
    StartRoutine(StartValue());
}

// The handlers capture this, so a subscription left behind would keep calling into a disabled
// counter.
void Score_MoneyUI::OnDisable() {
    Progress::onScore.Unsubscribe(this);
    Progress::onMoney.Unsubscribe(this);
    Progress::onLevelMoney.Unsubscribe(this);
    Progress::onDiamond.Unsubscribe(this);
    Progress::onKey.Unsubscribe(this);
}

pf::Routine Score_MoneyUI::StartValue() {
    // Waiting for the end of the frame lets values set elsewhere during this frame show up in the
    // start text.
    co_await pf::EndOfFrame{};
    SetUiValues();
}

// Unlike Display, this neither activates the label's object nor invokes OnChange, so a start value
// does not count as a change.
void Score_MoneyUI::SetUiValues() {
    if (!GetValueAtStart || !UIText || !HasStartValue(type)) return;
    UIText->SetText(std::to_string(ValueOf(type)));
}

void Score_MoneyUI::SetScore() { Changed(ScoreType::Score); }
void Score_MoneyUI::SetMoney() { Changed(ScoreType::Money); }
void Score_MoneyUI::SetLevelMoney() { Changed(ScoreType::LevelMoney); }
void Score_MoneyUI::SetDiamond() { Changed(ScoreType::Diamond); }
void Score_MoneyUI::SetKeys() { Changed(ScoreType::Keys); }

void Score_MoneyUI::Changed(ScoreType kind) {
    // An AddedMoney counter folds to Money, so it passes for SetMoney and ignores SetScore.
    if (EventKind(type) != kind) return;
    // Level money is written at once, even when DisplayDelay is set.
    if (type == ScoreType::LevelMoney) {
        Display();
        return;
    }
    StartRoutine(DelayedDisplay());
}

// With a delay of 0.5, changes at 0 and 0.2 seconds display at 0.5 and 0.7. The first display
// already shows the second change, and OnChange runs both times.
pf::Routine Score_MoneyUI::DelayedDisplay() {
    if (DisplayDelay > 0) co_await pf::WaitSeconds{DisplayDelay};
    Display();
}

void Score_MoneyUI::Display() {
    if (!UIText) return;
    // The text is written before the activation and the callbacks, so both find the new value in
    // place.
    UIText->SetText(std::to_string(ValueOf(type)));
    if (ActiveOnAction) UIText->Owner().SetActive(true);
    OnChange.Invoke();
}

void Score_MoneyUI::Describe(pf::Describer<Score_MoneyUI>& d) {
    d.PF_FIELD(type)
        .PF_FIELD(UIText)
        .PF_FIELD(GetValueAtStart)
        .PF_FIELD(ActiveOnAction)
        .PF_FIELD(OnChange)
        .PF_FIELD(DisplayDelay)
        .Op("SetUiValues", &Score_MoneyUI::SetUiValues)
        .Op("SetScore", &Score_MoneyUI::SetScore)
        .Op("SetMoney", &Score_MoneyUI::SetMoney)
        .Op("SetLevelMoney", &Score_MoneyUI::SetLevelMoney)
        .Op("SetDiamond", &Score_MoneyUI::SetDiamond)
        .Op("SetKeys", &Score_MoneyUI::SetKeys);
}
PF_REGISTER(Score_MoneyUI);

// Prefix and suffix are plain text around the number: with the defaults, 5 reads "+5$".
void ShowScore::SetNumber(int Value, pf::Color SetCol) {
    if (!_Text) return;
    _Text->SetText(Pre_Simbole + std::to_string(Value) + After_Simbole);
    _Text->color = SetCol;
}

void ShowScore::OnEnable() {
    // Runs on every enabling, not just the first; without RandomNumber the value shown is 1.
    if (!ShowAtStart) return;
    // Range excludes its upper end; the number range here includes MaxNumber.
    const int value = RandomNumber ? pf::Rng().Range(MinNumber, MaxNumber + 1) : 1;
    pf::Color colour = InitColor;
    if (RandomColors) {
        // One factor drives all four channels, so the result is a blend of the two colours and not
        // an unrelated one. With u at 0.25, a channel going from 1 to 0 becomes 0.75.
        const float u = pf::Rng().Value();
        colour = {InitColor.r + (Sec_Color.r - InitColor.r) * u,
                  InitColor.g + (Sec_Color.g - InitColor.g) * u,
                  InitColor.b + (Sec_Color.b - InitColor.b) * u,
                  InitColor.a + (Sec_Color.a - InitColor.a) * u};
    }
    SetNumber(value, colour);
}

// SetNumber is overloaded, so its bare address would be ambiguous; the casts pick one overload for
// each entry.
void ShowScore::Describe(pf::Describer<ShowScore>& d) {
    using SetInt = void (ShowScore::*)(int);
    using SetIntColoured = void (ShowScore::*)(int, pf::Color);
    d.PF_FIELD(_Text)
        .PF_FIELD(Pre_Simbole)
        .PF_FIELD(After_Simbole)
        .PF_FIELD(ShowAtStart)
        .PF_FIELD(RandomNumber)
        .PF_FIELD(MinNumber)
        .PF_FIELD(MaxNumber)
        .PF_FIELD(RandomColors)
        .PF_FIELD(InitColor)
        .PF_FIELD(Sec_Color)
        .Op("SetNumber", static_cast<SetInt>(&ShowScore::SetNumber))
        .Op("SetNumber", static_cast<SetIntColoured>(&ShowScore::SetNumber));
}
PF_REGISTER(ShowScore);

// ---------------------------------------------------------------------------------------
// GainNumbers

void GainNumbers::OnEnable() {
    // Taking the baseline on each enabling keeps amounts earned while disabled from appearing as
    // one gain.
    last_ = ValueOf(Currency);
    StoreEvent(Currency).Subscribe(this, [this] { Changed(); });
}

// The event is looked up again from Currency, so Currency must keep its value while enabled;
// otherwise the subscription on the earlier event would remain.
void GainNumbers::OnDisable() { StoreEvent(Currency).Unsubscribe(this); }

void GainNumbers::Changed() {
    const int value = ValueOf(Currency);
    const int gain = value - last_;
    // The baseline moves before the early return, so losses count too: going 10, 7, 12 shows 5 for
    // the last step, not 2. A gain that finds no pool is likewise passed over and not added to the
    // next one.
    last_ = value;
    ObjectPooler* pool = ObjectPooler::Instance.Get();
    if (gain <= 0 || !pool) return;
    pf::SceneObject& self = Owner();
    pf::SceneObject* number = pool->Instantiat(PoolTag, self.Position() + Offset, self.Parent());
    ShowScore* score = number ? number->GetComponent<ShowScore>() : nullptr;
    // Written after the hand-out, so the gain replaces any number the object showed on being
    // enabled. This overload uses the ShowScore's InitColor. OnGain below runs even if no
    // ShowScore was found.
    if (score) score->SetNumber(gain);
    OnGain.Invoke();
}

// last_ is left out because OnEnable reads it afresh from the store.
void GainNumbers::Describe(pf::Describer<GainNumbers>& d) {
    d.PF_FIELD(Currency).PF_FIELD(PoolTag).PF_FIELD(Offset).PF_FIELD(OnGain);
}
PF_REGISTER(GainNumbers);
