// A purchase reprices its line first, so a price computed before the last change of the
// line's fields can neither charge more than the balance holds nor sell a level for less;
// the new level is stored before anything is charged.
#include "upgrades/upgrade_system.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "core/object_pooler.h"
#include "core/progress.h"
#include "feedback/audio_system.h"
#include "platform/base/input.h"
#include "platform/base/log.h"
#include "platform/base/settings.h"
#include "platform/scene/scene.h"
#include "platform/scene/summary.h"
#include "stacking/numbers_system.h"

namespace {

constexpr float kCountDownSpeed = 8;  // price units per second

// Labels a line leaves unset are skipped, so ShowUnit can write to every kind of label without
// first asking which ones the scene has linked.
void SetText(const pf::Ref<pf::TextLabel>& label, const std::string& text) {
    if (pf::TextLabel* l = label.Get()) l->SetText(text);
}

void SetShown(const pf::Ref<pf::SceneObject>& object, bool shown) {
    if (pf::SceneObject* o = object.Get()) o->SetActive(shown);
}

// Any payment method other than Money is counted in diamonds; ActualyUpgrade and the summary split
// the methods the same way, so a third currency would need a change in all three places.
int Balance(PaymentMethode m) {
    return m == PaymentMethode::Money ? Progress::Money : Progress::Diamonds;
}

void Tap(float pitch) {
    if (AudioSystem* audio = AudioSystem::init.Get()) audio->PlaySound("Tap", 0.5f, pitch);
}

// Compares without regard to case. The four-iterator form of std::equal also compares lengths, so
// "Gun" matches "gun" but not "Gun2".
bool SameLetters(const std::string& x, const std::string& y) {
    return std::equal(x.begin(), x.end(), y.begin(), y.end(), [](char p, char q) {
        // The cast is needed because std::tolower is undefined for negative values, which a plain
        // char can hold for bytes above 127.
        return std::tolower(static_cast<unsigned char>(p)) ==
               std::tolower(static_cast<unsigned char>(q));
    });
}

}  // namespace

// ---- Prices

int UpgradeSystem::PriceAt(const UpgradUnit& U, int level, float curveAt) {
    // The price is (b + steps^Power * a^Power2) * m, cut down to a whole number. With b 10, a 5,
    // Power 2, Power2 1, PushSteps 0 and level 3 it is 10 + 9 * 5 = 55; a curve value of 0.5 makes
    // that 27.5, so 27.
    const float m = U.useCurve ? U.ProgressOverTime.Evaluate(curveAt) : 1.0f;
    const float steps = float(level + U.PushSteps);
    return int((U.b + std::pow(steps, U.Power) * std::pow(U.a, U.Power2)) * m);
}

// Prices the step from the current level to the next. The curve is read at the line's share of its
// whole span, with PushSteps counted on both sides: PushSteps 2, MaxUpgrade 8 and level 3 give 5 /
// 10 = 0.5. A span of 0 reads the curve at 0 instead of dividing by zero.
int UpgradeSystem::Price(const UpgradUnit& U) {
    const int span = U.PushSteps + U.MaxUpgrade;
    const float at = span == 0 ? 0.0f : float(U.PushSteps + U.UnitUpgradLevel) / float(span);
    return PriceAt(U, U.UnitUpgradLevel, at);
}

// ---- Storage

SaveKeysManager& UpgradeSystem::KeyManager() {
    if (!SaveKey) SaveKey = GetComponent<SaveKeysManager>();
    if (!SaveKey) SaveKey = Owner().AddComponent<SaveKeysManager>();
    return *SaveKey;
}

// Every read and write of a level goes through this key. A line with DontUseKayToSave is stored
// under its bare name, so systems that have such a line with the same name share its level.
std::string UpgradeSystem::StoredKey(const UpgradUnit& U) {
    return U.DontUseKayToSave ? U.Name : U.Name + KeyManager().CurrentSaveKey;
}

// Replaces the levels in memory with the stored ones. A line with nothing stored gets 0 here,
// which the next ShowUnit turns into level 1.
void UpgradeSystem::LoadData() {
    for (UpgradUnit& U : UU.units) U.UnitUpgradLevel = pf::Prefs().GetInt(StoredKey(U), 0);
}

void UpgradeSystem::Re_Initlize() {
    LoadData();
    UpdateUI();
}

void UpgradeSystem::UpdateUI() { ShowUnits(0, int(UU.units.size())); }

// ---- Refreshing the lines

void UpgradeSystem::ShowUnits(int StartFrom, int progressUnitsCount) {
    const int end = std::min(progressUnitsCount, int(UU.units.size()));
    for (int i = std::max(StartFrom, 0); i < end; ++i) ShowUnit(UU.units[size_t(i)]);
    onShowValues.Raise();
}

// Relies on NeededMoney being up to date, which is why Upgrade calls Reprice first.
bool UpgradeSystem::Affordable(const UpgradUnit& U) const {
    return U.UnitUpgradLevel < U.MaxUpgrade && Balance(U.Methode) >= U.NeededMoney;
}

// Takes the level from the store, not from memory, so a level changed only in memory is lost at
// the next refresh; ActualyUpgrade therefore stores the new level before it refreshes.
void UpgradeSystem::ShowUnit(UpgradUnit& U) {
    const std::string key = StoredKey(U);
    const int R = pf::Prefs().GetInt(key, 0);
    U.UnitUpgradLevel = R;
    // Levels start at 1: a line with nothing stored is raised to 1 in memory and in the store, and
    // priced from there.
    if (R <= 0) {
        U.UnitUpgradLevel = 1;
        pf::Prefs().SetInt(key, 1);
    }
    U.NeededMoney = Price(U);
    const bool open = R < U.MaxUpgrade;
    const std::string price = Settings.UseEasyVisualNumbers
                                  ? NumbersSystem::GetVisualNumber(U.NeededMoney)
                                  : std::to_string(U.NeededMoney);
    const std::string priceText = open ? VisualSettings.BeforeTextSigne + price : "Max";
    for (const pf::Ref<pf::TextLabel>* label :
         {&U.NeededMoneyText, &U.NeededMoneyTextPro3D, &U.NeededMoneyTextPro})
        SetText(*label, priceText);
    const std::string level = std::to_string(U.UnitUpgradLevel);
    SetText(U.CurrentValue, open ? "LV " + level : "Max");
    SetText(U.CurrentValue_TMP, open ? level : "Max");

    const bool rich = Balance(U.Methode) >= U.NeededMoney;
    const bool ready = open && rich;
    if (pf::Image* button = U.UpgradeButton.Get())
        button->color = ready ? VisualSettings.ActiveColor : VisualSettings.UnactiveColor;
    // At the top level both objects are hidden: one needs an affordable next level, the other a
    // next level that costs too much.
    SetShown(U.ActiveWhenReady, ready);
    SetShown(U.ActiveWhenNotReady, open && !rich);
    if (pf::Slider* bar = U.SliderValue.Get()) {
        bar->Owner().SetActive(EnableUISlider);
        if (EnableUISlider) {
            bar->maxValue = float(U.MaxUpgrade);
            bar->SetValue(float(U.UnitUpgradLevel));
        }
    }
}

// ---- Buying

// A line never refreshed is read from the store first, so its stored level is never
// overwritten by a level counted from 0.
void UpgradeSystem::Reprice(UpgradUnit& U) {
    if (U.UnitUpgradLevel <= 0) ShowUnit(U);
    U.NeededMoney = Price(U);
}

// Names must match exactly here, unlike in GetUpgradeLevel. The loop does not stop at the first
// match, so lines sharing a name are each tried, the later ones against the balance left by the
// earlier. The tap sounds either way, with a higher pitch for a refusal.
void UpgradeSystem::Upgrade(const std::string& UpgradeName) {
    for (UpgradUnit& U : UU.units) {
        if (U.Name != UpgradeName) continue;
        Reprice(U);
        const bool buy = Affordable(U);
        if (buy) ActualyUpgrade(U, false);
        Tap(buy ? 2.0f : 2.5f);
    }
}

// Gives a level without looking at the balance or charging, but still stops at MaxUpgrade. Reprice
// matters here too, as it loads the stored level of a line that was never refreshed.
void UpgradeSystem::ForceUpgrade(const std::string& UpgradeName) {
    for (UpgradUnit& U : UU.units) {
        if (U.Name != UpgradeName) continue;
        Reprice(U);
        if (U.UnitUpgradLevel < U.MaxUpgrade) ActualyUpgrade(U, true);
    }
}

void UpgradeSystem::ActualyUpgrade(UpgradUnit& U, bool Forced) {
    if (!UU.units.empty() && Owner().ActiveInHierarchy()) StartRoutine(Anim());
    // The price is copied because a refresh overwrites NeededMoney with the price of the level
    // after this one, and the onMoney and onDiamond subscriptions can bring a refresh before
    // UpdateUI is reached.
    const int paid = U.NeededMoney;
    U.UnitUpgradLevel += 1;
    pf::Prefs().SetInt(StoredKey(U), U.UnitUpgradLevel);
    if (!Forced) {
        if (U.Methode == PaymentMethode::Diamonds) {
            Progress::AddDiamonds(-paid);
        } else {
            Progress::AddMoney(-paid);
        }
    }
    UpdateUI();
    onUpgrade.Raise();
    // Set before the callback lists run, so they can read which line was bought; listeners of
    // onUpgrade have already run by then.
    LastUpgrade = U.Name;
    UU.AnyUpgradeDone.Invoke();
    if (ObjectPooler* pool = ObjectPooler::Instance.Get()) {
        const pf::Vector2 at = pf::Inputs().PointerPosition();
        pool->Instantiat("+1", pf::Vector3{at.x, at.y, 0});
    }
    U.Event.Invoke();
    // Buying closes the menu last opened through Show; Hide does nothing if it is already closed.
    Hide(CurrentMenu);
}

// Answers from memory without reading the store. An unknown name gives 0, as does a line whose
// level is not loaded yet, and UpgradeValueSender treats 0 as nothing to send.
int UpgradeSystem::GetUpgradeLevel(const std::string& UpgradName) {
    for (const UpgradUnit& U : UU.units) {
        if (SameLetters(U.Name, UpgradName)) return U.UnitUpgradLevel;
    }
    return 0;
}

// Counts the first line's price down in its world-space label, then plays the level-up
// tweens and refreshes the lines.
pf::Routine UpgradeSystem::Anim() {
    pf::Ref<UpgradeSystem> self(this);
    // The list must not be empty, which ActualyUpgrade checks before starting the routine. At 8
    // units per second a price of 40 counts down in about 5 seconds.
    float T = float(UU.units.front().NeededMoney);
    while (T > 0) {
        T -= kCountDownSpeed * pf::Time::DeltaTime();
        // The component can go away or its list be emptied between frames, so self is tested
        // before UU is touched.
        if (!self || UU.units.empty()) co_return;
        SetText(UU.units.front().NeededMoneyTextPro3D, std::to_string(int(T)));
        co_await pf::EndOfFrame{};
    }
    GetScene().Service<pf::Tweens>().Restart("LVLUp");
    // Puts the real price back over the last number counted.
    UpdateUI();
}

// ---- Menus

void UpgradeSystem::Show(const std::string& UiName) {
    // Recorded even if no menu has this name or it is already open, since ActualyUpgrade closes
    // whatever is named here.
    CurrentMenu = UiName;
    for (UpgradMenu& menu : UM.Menus) {
        if (menu.Name != UiName || menu.ShowUI) continue;
        pf::TweenAnimation* animation = menu.MainUiAnimation.Get();
        // HideLater may have deactivated the object after the last close, so it is activated
        // before its animation restarts.
        if (animation && Settings.UnactiveWhenGoDown) animation->Owner().SetActive(true);
        if (animation) animation->DoRestart();
        menu.ShowUI = true;
        // A start and end both at 0 mean the menu has no lines of its own to refresh.
        if (menu.ProgressUnitsStart != 0 || menu.progressUnitsCount != 0)
            ShowUnits(menu.ProgressUnitsStart, menu.progressUnitsCount);
    }
}

void UpgradeSystem::Hide(const std::string& UiName) {
    for (size_t i = 0; i < UM.Menus.size(); ++i) {
        UpgradMenu& menu = UM.Menus[i];
        if (menu.Name != UiName || !menu.ShowUI) continue;
        if (pf::TweenAnimation* animation = menu.MainUiAnimation.Get())
            animation->DoPlayBackwards();
        menu.ShowUI = false;
        // The routine gets an index rather than a reference, because the menu list may change
        // while it waits. ShowUI is already false here, so finding it true after the delay means
        // the menu was reopened.
        if (Settings.UnactiveWhenGoDown && Owner().ActiveInHierarchy()) StartRoutine(HideLater(i));
    }
}

// A menu opened again during the delay stays up.
pf::Routine UpgradeSystem::HideLater(size_t menu) {
    co_await pf::WaitSeconds{Settings.UnactiveDelay};
    if (menu >= UM.Menus.size() || UM.Menus[menu].ShowUI) co_return;
    if (pf::TweenAnimation* animation = UM.Menus[menu].MainUiAnimation.Get())
        animation->Owner().SetActive(false);
}

void UpgradeSystem::PrintValues() {
    const size_t index = size_t(Debug.DebugUnitIndex);
    if (Debug.DebugUnitIndex < 0 || index >= UU.units.size()) return;
    const UpgradUnit& U = UU.units[index];
    // Logs prices for levels 0 to 2 * MaxUpgrade - 1, past the top level. With MaxUpgrade at 0 the
    // loop never runs, so the division is never by zero.
    for (int i = 0; i < 2 * U.MaxUpgrade; ++i)
        pf::Log(std::to_string(PriceAt(U, i, float(i) / float(U.MaxUpgrade))));
}

// ---- Life

// Stored levels are taken already on creation, so a component whose first frame comes
// before this one's (a gun ahead of its upgrade system on one object) reads them too.
void UpgradeSystem::OnCreate() {
    if (Settings._UseAsStatic) init = this;
    if (!SaveKey) SaveKey = GetComponent<SaveKeysManager>();
    // Without a manager the keys cannot be completed yet; OnFirstFrame adds one and loads the
    // levels then.
    if (!SaveKey) return;
    pf::StoredSettings& prefs = pf::Prefs();
    for (UpgradUnit& U : UU.units) {
        const std::string key = StoredKey(U);
        // Unlike LoadData, a line with nothing stored keeps the level it already has.
        if (prefs.HasKey(key)) U.UnitUpgradLevel = prefs.GetInt(key, 0);
    }
}

void UpgradeSystem::OnFirstFrame() {
    KeyManager();
    LoadData();
    pf::Ref<UpgradeSystem> self(this);
    // Any change of either balance can alter which lines are affordable, so both events refresh
    // them all.
    auto refresh = [self] {
        if (UpgradeSystem* s = self.Get()) s->UpdateUI();
    };
    Progress::onMoney.Subscribe(this, refresh);
    Progress::onDiamond.Subscribe(this, refresh);
    subscribed_ = true;
    UpdateUI();
}

void UpgradeSystem::OnDestroy() {
    // The events are subscribed on the first frame, so a component destroyed before it has nothing
    // to undo.
    if (!subscribed_) return;
    Progress::onMoney.Unsubscribe(this);
    Progress::onDiamond.Unsubscribe(this);
}

// ---- Values sent by level

void UpgradeValueSender::Send() {
    UpgradeSystem* system = Upgrades.Get();
    pf::SceneObject* target = Target.Get();
    const int level = system ? system->GetUpgradeLevel(Line) : 0;
    if (!target || level <= 0 || level == sentLevel_) return;
    // Noted before the message goes out, so a receiver that causes another refresh does not get
    // the same level twice. Without a target nothing is noted, and a later refresh can still send
    // it.
    sentLevel_ = level;
    target->SendMessage(Message, BaseValue + PerLevel * float(level - 1));
}

void UpgradeValueSender::OnEnable() {
    // Forgetting the last level makes every enabling send the value again, even if the level did
    // not change meanwhile.
    sentLevel_ = 0;
    pf::Ref<UpgradeValueSender> self(this);
    UpgradeSystem::onShowValues.Subscribe(this, [self] {
        if (UpgradeValueSender* s = self.Get()) s->Send();
    });
    // The latest refresh may have passed while this was disabled, so the level is looked up at
    // once instead of waiting for the next one.
    Send();
}

void UpgradeValueSender::OnDisable() { UpgradeSystem::onShowValues.Unsubscribe(this); }

void UpgradeValueSender::Describe(pf::Describer<UpgradeValueSender>& d) {
    d.PF_FIELD(Upgrades)
        .PF_FIELD(Line)
        .PF_FIELD(Target)
        .PF_FIELD(Message)
        .PF_FIELD(BaseValue)
        .PF_FIELD(PerLevel)
        .Op("Send", &UpgradeValueSender::Send);
}

PF_REGISTER(UpgradeValueSender);

// ---- Summary and descriptions

// One line per upgrade line: its level and the price of the next one ("max" at the top).
static void UpgradeLines(const pf::Scene& scene, std::ostream& out) {
    for (const UpgradeSystem* s : scene.FindComponents<UpgradeSystem>(true)) {
        for (const UpgradUnit& U : s->UU.units) {
            pf::SummaryLabel(out, "upgrade") << s->Owner().Name() << " " << U.Name << ": level "
                                             << U.UnitUpgradLevel << ", next ";
            if (U.UnitUpgradLevel < U.MaxUpgrade) {
                // This is the price from the last refresh or purchase attempt; the summary does
                // not recompute it.
                out << U.NeededMoney
                    << (U.Methode == PaymentMethode::Money ? " money\n" : " diamonds\n");
            } else {
                out << "max\n";
            }
        }
    }
}
PF_SUMMARY(500, UpgradeLines);

void UpgradUnit::Describe(pf::Describer<UpgradUnit>& d) {
    d.PF_FIELD(Name)
        .PF_FIELD(UnitUpgradLevel)
        .PF_FIELD(NeededMoneyText)
        .PF_FIELD(NeededMoneyTextPro)
        .PF_FIELD(NeededMoneyTextPro3D)
        .PF_FIELD(UpgradeButton)
        .PF_FIELD(SliderValue)
        .PF_FIELD(CurrentValue)
        .PF_FIELD(CurrentValue_TMP)
        .PF_FIELD(ActiveWhenReady)
        .PF_FIELD(ActiveWhenNotReady)
        .PF_FIELD(NeededMoney)
        .PF_FIELD(Methode)
        .PF_FIELD(MaxUpgrade)
        .PF_FIELD(a)
        .PF_FIELD(b)
        .PF_FIELD(Power)
        .PF_FIELD(Power2)
        .PF_FIELD(Event)
        .PF_FIELD(DontUseKayToSave)
        .PF_FIELD(PushSteps)
        .PF_FIELD(useCurve)
        .PF_FIELD(ProgressOverTime);
}

void UpgradMenu::Describe(pf::Describer<UpgradMenu>& d) {
    d.PF_FIELD(Name)
        .PF_FIELD(MainUiAnimation)
        .PF_FIELD(ShowUI)
        .PF_FIELD(ProgressUnitsStart)
        .PF_FIELD(progressUnitsCount);
}

void UpgradeSystemSettings::Describe(pf::Describer<UpgradeSystemSettings>& d) {
    d.PF_FIELD(UnactiveWhenGoDown)
        .PF_FIELD(_UseAsStatic)
        .PF_FIELD(UseEasyVisualNumbers)
        .PF_FIELD(UnactiveDelay);
}

void UpgradeSystemVisualSettings::Describe(pf::Describer<UpgradeSystemVisualSettings>& d) {
    d.PF_FIELD(ActiveColor).PF_FIELD(UnactiveColor).PF_FIELD(BeforeTextSigne);
}

void UpgradeSystemDebug::Describe(pf::Describer<UpgradeSystemDebug>& d) {
    d.PF_FIELD(DebugUnitIndex);
}

void UpgradeUnits::Describe(pf::Describer<UpgradeUnits>& d) {
    d.PF_FIELD(units).PF_FIELD(AnyUpgradeDone);
}

void UpgradeMenus::Describe(pf::Describer<UpgradeMenus>& d) { d.PF_FIELD(Menus); }

void UpgradeSystem::Describe(pf::Describer<UpgradeSystem>& d) {
    d.PF_FIELD(UU)
        .PF_FIELD(UM)
        .PF_FIELD(Settings)
        .PF_FIELD(VisualSettings)
        .PF_FIELD(Debug)
        .PF_FIELD(SaveKey)
        .PF_FIELD(LastUpgrade)
        .PF_FIELD(EnableUISlider)
        .PF_FIELD(CurrentMenu)
        .Op("LoadData", &UpgradeSystem::LoadData)
        .Op("Re_Initlize", &UpgradeSystem::Re_Initlize)
        .Op("UpdateUI", &UpgradeSystem::UpdateUI)
        .Op("ShowUnits", &UpgradeSystem::ShowUnits)
        .Op("Upgrade", &UpgradeSystem::Upgrade)
        .Op("ForceUpgrade", &UpgradeSystem::ForceUpgrade)
        .Op("GetUpgradeLevel", &UpgradeSystem::GetUpgradeLevel)
        .Op("Show", &UpgradeSystem::Show)
        .Op("Hide", &UpgradeSystem::Hide)
        .Op("PrintValues", &UpgradeSystem::PrintValues)
        .Static("init", &UpgradeSystem::init)
        .StaticEvent("onUpgrade", &UpgradeSystem::onUpgrade)
        .StaticEvent("onShowValues", &UpgradeSystem::onShowValues);
}

PF_REGISTER(UpgradeSystem);
