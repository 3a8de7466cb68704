// The upgrade system: a fixed list of upgrade lines, each with a stored level, the price of
// its next level from the line's own formula, and optional labels, a button image, a level
// bar and indicators that show the price, the level and whether the player can afford it.
// Buying charges money or diamonds, stores the new level at once, refreshes every line,
// announces the upgrade and closes the menu last opened. The system also opens and closes
// named menus with their show animations. A machine gun reads the levels of its own
// system's lines by position (fire rate and outfit, range, health).
#pragma once

#include <string>
#include <vector>

#include "core/saved_data.h"
#include "platform/base/event.h"
#include "platform/motion/curve.h"
#include "platform/motion/tween.h"
#include "platform/render/widgets.h"
#include "platform/scene/callbacks.h"
#include "platform/scene/component.h"
#include "platform/scene/describer.h"
#include "platform/scene/field_codecs.h"
#include "platform/scene/routine.h"

enum class PaymentMethode { Money = 0, Diamonds = 1 };
PF_ENUM(PaymentMethode, {"Money", 0}, {"Diamonds", 1})

struct UpgradUnit {
    std::string Name;         // finds the line; the stem of its stored key
    int UnitUpgradLevel = 0;  // 1 or more once the line has been shown
    pf::Ref<pf::TextLabel> NeededMoneyText;
    pf::Ref<pf::TextLabel> NeededMoneyTextPro;
    pf::Ref<pf::TextLabel> NeededMoneyTextPro3D;  // also shows the price count-down
    pf::Ref<pf::Image> UpgradeButton;             // tinted by affordability
    pf::Ref<pf::Slider> SliderValue;
    pf::Ref<pf::TextLabel> CurrentValue;      // "LV " and the level
    pf::Ref<pf::TextLabel> CurrentValue_TMP;  // the level alone
    pf::Ref<pf::SceneObject> ActiveWhenReady;
    pf::Ref<pf::SceneObject> ActiveWhenNotReady;
    int NeededMoney = 0;  // price of the next level
    PaymentMethode Methode = PaymentMethode::Money;
    int MaxUpgrade = 0;      // top level
    float a = 7;             // base of the level factor
    float b = 10;            // fixed part of the price
    float Power = 1;         // exponent of the level term
    float Power2 = 1;        // exponent applied to a
    pf::CallbackList Event;  // after this line gains a level
    bool DontUseKayToSave = false;
    int PushSteps = 0;  // added to the level before pricing
    bool useCurve = false;
    pf::Curve ProgressOverTime;  // price multiplier

    static void Describe(pf::Describer<UpgradUnit>& d);
};

struct UpgradMenu {
    std::string Name;
    pf::Ref<pf::TweenAnimation> MainUiAnimation;  // on the menu's own object
    bool ShowUI = false;
    int ProgressUnitsStart = 0;
    int progressUnitsCount = 0;  // an end index, exclusive

    static void Describe(pf::Describer<UpgradMenu>& d);
};

struct UpgradeSystemSettings {
    bool UnactiveWhenGoDown = false;  // menus' objects shown on opening, hidden after closing
    bool _UseAsStatic = true;
    bool UseEasyVisualNumbers = false;
    float UnactiveDelay = 0;  // seconds before a closed menu is hidden

    static void Describe(pf::Describer<UpgradeSystemSettings>& d);
};

struct UpgradeSystemVisualSettings {
    pf::Color ActiveColor{0.6f, 0, 1, 1};
    pf::Color UnactiveColor{0.6f, 0.3f, 1, 0.3f};
    std::string BeforeTextSigne;  // put before every price

    static void Describe(pf::Describer<UpgradeSystemVisualSettings>& d);
};

struct UpgradeSystemDebug {
    int DebugUnitIndex = 0;  // the line whose price table PrintValues logs

    static void Describe(pf::Describer<UpgradeSystemDebug>& d);
};

struct UpgradeUnits {
    std::vector<UpgradUnit> units;  // fixed order: other components address lines by index
    pf::CallbackList AnyUpgradeDone;

    static void Describe(pf::Describer<UpgradeUnits>& d);
};

struct UpgradeMenus {
    std::vector<UpgradMenu> Menus;

    static void Describe(pf::Describer<UpgradeMenus>& d);
};

class UpgradeSystem : public pf::Component {
public:
    static inline pf::Ref<UpgradeSystem> init;
    static inline pf::Event onUpgrade;     // after every level bought or forced
    static inline pf::Event onShowValues;  // after every refresh of the lines

    UpgradeUnits UU;
    UpgradeMenus UM;
    UpgradeSystemSettings Settings;
    UpgradeSystemVisualSettings VisualSettings;
    UpgradeSystemDebug Debug;
    pf::Ref<SaveKeysManager> SaveKey;
    std::string LastUpgrade;
    bool EnableUISlider = false;
    std::string CurrentMenu;

    // The price of `level`; `curveAt` is where ProgressOverTime is read when the line uses it.
    static int PriceAt(const UpgradUnit& U, int level, float curveAt);
    // The price of U's next level by its own formula.
    static int Price(const UpgradUnit& U);

    // The level of line `index`, 0 for a line the system does not have.
    int LevelOf(size_t index) const {
        return index < UU.units.size() ? UU.units[index].UnitUpgradLevel : 0;
    }
    std::string StoredKey(const UpgradUnit& U);

    void LoadData();
    void Re_Initlize();
    void UpdateUI();
    void ShowUnits(int StartFrom, int progressUnitsCount);
    // Buys one level of each line of that name that is affordable and below its top.
    void Upgrade(const std::string& UpgradeName);
    // One free, silent level for each line of that name below its top.
    void ForceUpgrade(const std::string& UpgradeName);
    void ActualyUpgrade(UpgradUnit& U, bool Forced);
    int GetUpgradeLevel(const std::string& UpgradName);  // letter case ignored
    void Show(const std::string& UiName);
    void Hide(const std::string& UiName);
    void PrintValues();

    void OnCreate() override;
    void OnFirstFrame() override;
    void OnDestroy() override;
    static void Describe(pf::Describer<UpgradeSystem>& d);

private:
    SaveKeysManager& KeyManager();
    void ShowUnit(UpgradUnit& U);
    void Reprice(UpgradUnit& U);
    bool Affordable(const UpgradUnit& U) const;
    pf::Routine Anim();
    pf::Routine HideLater(size_t menu);

    bool subscribed_ = false;
};

// Sends a value that grows with one line's level to an object as a named message after
// every refresh of the lines, so a bought level takes effect at once and again on every
// start: the value is BaseValue at level 1 and PerLevel more for each level above.
class UpgradeValueSender : public pf::Component {
public:
    pf::Ref<UpgradeSystem> Upgrades;
    std::string Line;  // the line's name, letter case ignored
    pf::Ref<pf::SceneObject> Target;
    std::string Message;  // an operation taking a float
    float BaseValue = 0;
    float PerLevel = 0;

    void Send();

    void OnEnable() override;
    void OnDisable() override;
    static void Describe(pf::Describer<UpgradeValueSender>& d);

private:
    int sentLevel_ = 0;
};
