// The upgrade system: the price formula and its written forms, purchases in money and
// diamonds up to the top level with the tap sound's pitch, the stored level keys with and
// without the save key (stored at once), forced levels, lines sharing a name, the menus with
// their closing delay, the price count-down, and a value sent to another object by level.
#include "upgrades/upgrade_system.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "../support/fresh_state.h"
#include "core/progress.h"
#include "feedback/audio_system.h"
#include "platform/audio/audio.h"
#include "platform/audio/audio_source.h"
#include "platform/base/settings.h"
#include "platform/scene/scene.h"
#include "player/player_manager.h"

namespace {

constexpr float kFrame = 1.0f / 60;

// The other fields keep their defaults, a = 7 and b = 10 with both powers 1, so in the tests below
// level L costs 10 + 7L: 17, 24, 31 and so on.
UpgradUnit Line(const std::string& name, int max = 10) {
    UpgradUnit u;
    u.Name = name;
    u.MaxUpgrade = max;
    return u;
}

class UpgradeSystemTest : public ::testing::Test {
protected:
    void SetUp() override {
        FreshProcessState();
        // 800 samples at 8000 per second last 0.1 seconds. A tap is still playing if no frame has
        // run since it started, and is over after a longer Run.
        std::vector<float> silence(800, 0.0f);
        ASSERT_TRUE(pf::Audio().LoadClip("TapClip", silence, 8000).IsValid());
        pf::SceneObject* a = scene.CreateObject("Audio");
        a->SetActive(false);
        audio = a->AddComponent<AudioSystem>();
        audio->SrsCount = 2;
        audio->Audios = {{"Tap", "TapClip", 1, 1}};
        a->SetActive(true);
    }

    // A system on an object named Shop (save key "Shop0") with the given lines; its first
    // frame runs unless asked not to.
    UpgradeSystem* Make(std::vector<UpgradUnit> lines, bool firstFrame = true) {
        pf::SceneObject* o = scene.CreateObject("Shop");
        o->SetActive(false);
        o->AddComponent<SaveKeysManager>();
        UpgradeSystem* s = o->AddComponent<UpgradeSystem>();
        // The system holds its own copies of the lines, so tests read levels and prices from
        // UU.units and not from the lines they built. The labels and objects are shared, since the
        // copies carry the same pointers.
        s->UU.units = std::move(lines);
        o->SetActive(true);
        if (firstFrame) scene.Frame(kFrame);
        return s;
    }
    pf::TextLabel* Label(const char* name) {
        return scene.CreateObject(name)->AddComponent<pf::TextLabel>();
    }
    void Run(float seconds) {
        for (int n = int(seconds / kFrame + 0.5f); n > 0; --n) scene.Frame(kFrame);
    }
    // Pitches of the taps still playing, lowest first (two pooled sources).
    std::vector<float> Taps() const {
        std::vector<float> out;
        for (const auto& src : audio->AudioSrs)
            if (src->IsPlaying()) out.push_back(src->pitch);
        // Sorting makes the result independent of which pooled source played which tap, so it says
        // nothing about their order in time.
        std::sort(out.begin(), out.end());
        return out;
    }

    pf::Scene scene;
    AudioSystem* audio = nullptr;
};

TEST(UpgradePrice, FormulaCases) {
    struct Case {
        float a, b, power, power2;
        int push, level;
        bool curve;
        int expected;
    };
    // The price is b + (level + PushSteps)^Power x a^Power2, cut down to a whole number. At level
    // 0 the second part vanishes, which leaves 10.9 cut to 10.
    const Case cases[] = {
        {7, 10, 1, 1, 0, 1, false, 17},   // the defaults: 10 + 7L
        {7, 10, 1, 1, 0, 3, false, 31},   //
        {7, 10, 2, 1, 0, 3, false, 73},   // 10 + 3^2 * 7
        {7, 10, 1, 2, 0, 3, false, 157},  // 10 + 3 * 7^2
        {7, 10, 1, 1, 2, 1, false, 31},   // pushed two steps: priced as level 3
        {7, 10, 1, 1, 0, 1, true, 25},    // 17 * 1.5, truncated
        {7, 10.9f, 1, 1, 0, 0, false, 10},
    };
    for (const Case& c : cases) {
        // A top level of 4 puts level 1 a quarter of the way along the curve, where it reads 1 + 2
        // x 0.25 = 1.5, so 17 becomes 25.5 and is cut to 25.
        UpgradUnit u = Line("L", 4);
        u.a = c.a, u.b = c.b, u.Power = c.power, u.Power2 = c.power2;
        u.PushSteps = c.push, u.UnitUpgradLevel = c.level, u.useCurve = c.curve;
        u.ProgressOverTime = pf::Curve::Linear({{0, 1}, {1, 3}});  // read at 1/4: 1.5
        EXPECT_EQ(UpgradeSystem::Price(u), c.expected)
            << "a " << c.a << " power " << c.power << " push " << c.push << " level " << c.level;
    }
}

TEST_F(UpgradeSystemTest, FirstRefreshShowsLevelOneAndStoresItUnderTheLinesKey) {
    UpgradUnit keyed = Line("Speed"), plain = Line("Cap"), big = Line("Big");
    keyed.NeededMoneyTextPro = Label("Price");
    keyed.CurrentValue = Label("Level");
    keyed.CurrentValue_TMP = Label("Level3D");
    plain.DontUseKayToSave = true;
    // With a at 0 the price is 1500 at every level, so the stored level 4 does not change the
    // text.
    big.b = 1500, big.a = 0;
    big.NeededMoneyText = Label("BigPrice");
    // This has to be stored before Make, whose first frame reads the level.
    pf::Prefs().SetInt("BigShop0", 4);
    UpgradeSystem* s = Make({keyed, plain, big});
    s->Settings.UseEasyVisualNumbers = true;
    s->VisualSettings.BeforeTextSigne = "$";
    // The settings above were changed after the first frame had already written the texts, so they
    // show only after another refresh.
    s->UpdateUI();

    const UpgradUnit& k = s->UU.units[0];
    EXPECT_EQ(k.UnitUpgradLevel, 1);
    EXPECT_EQ(k.NeededMoney, 17);
    EXPECT_EQ(k.NeededMoneyTextPro->text, "$17");
    EXPECT_EQ(k.CurrentValue->text, "LV 1");
    EXPECT_EQ(k.CurrentValue_TMP->text, "1");
    EXPECT_EQ(s->UU.units[2].UnitUpgradLevel, 4);
    // The short form cuts to whole thousands: 1500 is written as 1K.
    EXPECT_EQ(s->UU.units[2].NeededMoneyText->text, "$1K");
    EXPECT_EQ(pf::Prefs().GetInt("SpeedShop0", -1), 1);
    // A line without the save key is stored under its bare name. Level 1 is written by the refresh
    // itself, without a purchase.
    EXPECT_EQ(pf::Prefs().GetInt("Cap", -1), 1);
    EXPECT_FALSE(pf::Prefs().HasKey("CapShop0"));
}

TEST_F(UpgradeSystemTest, PurchasesChargeTheExactPriceUpToTheTopAndRefuseBeyond) {
    UpgradUnit u = Line("Fire", 3);
    u.NeededMoneyTextPro3D = Label("Price");
    u.CurrentValue = Label("Level");
    u.UpgradeButton = scene.CreateObject("Button")->AddComponent<pf::Image>();
    u.ActiveWhenReady = scene.CreateObject("Ready");
    u.ActiveWhenNotReady = scene.CreateObject("NotReady");
    UpgradeSystem* s = Make({u});
    // The reference stays good because the list of lines does not change size during the test.
    const UpgradUnit& line = s->UU.units[0];
    int upgrades = 0;
    UpgradeSystem::onUpgrade.Subscribe(this, [&] { ++upgrades; });

    s->Upgrade("Fire");  // no money: refused
    EXPECT_EQ(line.UnitUpgradLevel, 1);
    EXPECT_TRUE(line.ActiveWhenNotReady->ActiveSelf());
    EXPECT_FALSE(line.ActiveWhenReady->ActiveSelf());

    Progress::AddMoney(17);  // exactly the price
    // Adding money updates the ready marks at once; no frame or refresh call comes between.
    EXPECT_TRUE(line.ActiveWhenReady->ActiveSelf());
    s->Upgrade("Fire");
    EXPECT_EQ(line.UnitUpgradLevel, 2);
    EXPECT_EQ(pf::Prefs().GetInt("FireShop0", -1), 2);  // stored at once
    EXPECT_EQ(Progress::Money, 0);
    EXPECT_EQ(Taps(), (std::vector<float>{2, 2.5f}));

    Progress::AddMoney(100);
    s->Upgrade("Fire");
    EXPECT_EQ(line.UnitUpgradLevel, 3);
    // The step from level 2 to 3 costs 10 + 2 x 7 = 24, which leaves 76 of the 100.
    EXPECT_EQ(Progress::Money, 76);
    EXPECT_EQ(line.NeededMoneyTextPro3D->text, "Max");
    EXPECT_EQ(line.CurrentValue->text, "Max");
    EXPECT_FALSE(line.ActiveWhenReady->ActiveSelf());
    EXPECT_FALSE(line.ActiveWhenNotReady->ActiveSelf());
    EXPECT_EQ(line.UpgradeButton->color, s->VisualSettings.UnactiveColor);

    Run(1);  // the taps end
    s->Upgrade("Fire");
    // Forcing a level respects the top as well: the level stays at 3 and nothing is announced, so
    // the count of two covers just the two purchases.
    s->ForceUpgrade("Fire");
    EXPECT_EQ(line.UnitUpgradLevel, 3);
    EXPECT_EQ(Progress::Money, 76);
    EXPECT_EQ(upgrades, 2);
    // The forced try makes no sound, so the one tap comes from the refused purchase and has the
    // higher pitch, 2.5.
    EXPECT_EQ(Taps(), (std::vector<float>{2.5f}));
}

TEST_F(UpgradeSystemTest, DiamondLinesPayInDiamondsOnly) {
    UpgradUnit u = Line("Gem");
    u.Methode = PaymentMethode::Diamonds;
    UpgradeSystem* s = Make({u});
    Progress::AddMoney(100);
    s->Upgrade("Gem");
    // 100 in money would cover the price of 17, but a diamond line does not look at it.
    EXPECT_EQ(s->UU.units[0].UnitUpgradLevel, 1);
    Progress::AddDiamonds(20);
    s->Upgrade("Gem");
    EXPECT_EQ(s->UU.units[0].UnitUpgradLevel, 2);
    // 20 - 17 = 3 diamonds are left and the money is untouched.
    EXPECT_EQ(Progress::Diamonds, 3);
    EXPECT_EQ(Progress::Money, 100);
}

// A purchase before the first refresh reads the stored level instead of counting from 0,
// so it neither sells a level cheaply nor overwrites the stored one.
TEST_F(UpgradeSystemTest, PurchaseBeforeTheFirstRefreshStartsFromTheStoredLevel) {
    pf::Prefs().SetInt("FireShop0", 5);
    UpgradeSystem* s = Make({Line("Fire")}, false);
    Progress::AddMoney(100);
    s->Upgrade("Fire");
    EXPECT_EQ(pf::Prefs().GetInt("FireShop0", -1), 6);
    // Level 5 costs 10 + 5 x 7 = 45. Counting from 0 would have charged 10 and stored level 1 over
    // the 5.
    EXPECT_EQ(Progress::Money, 100 - 45);
}

TEST_F(UpgradeSystemTest, ForcedLevelsAreFreeAndSilentButAnnouncedAndCloseTheMenu) {
    UpgradUnit u = Line("Fire");
    std::vector<std::string> calls;
    u.Event.Add([&] { calls.push_back("line"); });
    UpgradeSystem* s = Make({u});
    s->UU.AnyUpgradeDone.Add([&] { calls.push_back("any"); });
    UpgradeSystem::onUpgrade.Subscribe(this, [&] { calls.push_back("upgrade"); });
    s->UM.Menus.push_back({"Shop", {}, false, 0, 0});
    s->Show("Shop");
    s->ForceUpgrade("Fire");
    EXPECT_EQ(s->UU.units[0].UnitUpgradLevel, 2);
    EXPECT_EQ(s->LastUpgrade, "Fire");
    // The order is fixed: the class-wide event first, then the system's list for any upgrade, then
    // the line's own list.
    EXPECT_EQ(calls, (std::vector<std::string>{"upgrade", "any", "line"}));
    EXPECT_FALSE(s->UM.Menus[0].ShowUI);
    EXPECT_TRUE(Taps().empty());
}

TEST_F(UpgradeSystemTest, NamesMatchExactlyForPurchasesAndLooselyForTheLevelQuery) {
    UpgradeSystem* s = Make({Line("Fire"), Line("Fire"), Line("Range")});
    Progress::AddMoney(100);
    s->Upgrade("fire");
    // The different case matches no line, so nothing is charged.
    EXPECT_EQ(Progress::Money, 100);
    // Lines of one name share their stored key, so the second buys the level after the
    // first's, at its price.
    s->Upgrade("Fire");
    EXPECT_EQ(s->UU.units[0].UnitUpgradLevel, 3);
    // The first line goes from 1 to 2 for 17. The second then reads the shared key, finds 2 and
    // buys level 3 for 24. Both lines end up showing 3, and one call has charged 41.
    EXPECT_EQ(s->UU.units[1].UnitUpgradLevel, 3);
    EXPECT_EQ(Progress::Money, 100 - 17 - 24);
    EXPECT_EQ(Taps().size(), 2u);
    EXPECT_EQ(s->GetUpgradeLevel("RANGE"), 1);
    // A name that matches no line gives 0, which a known line does not return once refreshed, as
    // its level is at least 1.
    EXPECT_EQ(s->GetUpgradeLevel("Speed"), 0);
}

TEST_F(UpgradeSystemTest, MenusRefreshTheirLinesAndHideAfterTheDelayUnlessReopened) {
    std::vector<UpgradUnit> lines(5, Line("L"));
    for (int i = 0; i < 5; ++i) lines[size_t(i)].Name = "L" + std::to_string(i);
    UpgradeSystem* s = Make(lines);
    s->Settings.UnactiveWhenGoDown = true;
    s->Settings.UnactiveDelay = 0.5f;
    pf::SceneObject* panel = scene.CreateObject("Panel");
    auto* show = panel->AddComponent<pf::TweenAnimation>();
    show->animationType = pf::TweenAnimationType::Scale;
    show->autoPlay = false;
    panel->SetActive(false);
    s->UM.Menus = {{"Part", show, false, 2, 4}, {"None", {}, false, 0, 0}};
    // The stored levels change after the first refresh has read 1, so a line showing 3 must have
    // been refreshed by its menu.
    for (int i = 0; i < 5; ++i) pf::Prefs().SetInt("L" + std::to_string(i) + "Shop0", 3);

    s->Show("None");
    EXPECT_EQ(s->UU.units[2].UnitUpgradLevel, 1);
    s->Show("Part");
    EXPECT_EQ(s->CurrentMenu, "Part");
    EXPECT_TRUE(panel->ActiveSelf());
    std::vector<int> levels;
    for (const UpgradUnit& u : s->UU.units) levels.push_back(u.UnitUpgradLevel);
    EXPECT_EQ(levels, (std::vector<int>{1, 1, 3, 3, 1}));

    s->Hide("Part");
    Run(0.3f);
    EXPECT_TRUE(panel->ActiveSelf());
    // Together 0.6 seconds have passed since Hide, more than the delay of 0.5.
    Run(0.3f);
    EXPECT_FALSE(panel->ActiveSelf());

    s->Show("Part");
    s->Hide("Part");
    Run(0.3f);
    s->Show("Part");  // reopened inside the delay
    // This ends 0.8 seconds after Hide, well past its delay. The panel is still shown, so
    // reopening cancelled the pending hide.
    Run(0.5f);
    EXPECT_TRUE(panel->ActiveSelf());
}

TEST_F(UpgradeSystemTest, BuyingAnyLineCountsTheFirstLinesPriceDown) {
    UpgradUnit first = Line("A");
    first.NeededMoneyTextPro3D = Label("Price3D");
    UpgradeSystem* s = Make({first, Line("B"), Line("C")});
    Progress::AddMoney(100);
    s->Upgrade("C");
    Run(1);  // 8 units per second from 17
    const std::string shown = s->UU.units[0].NeededMoneyTextPro3D->text;
    // After one second 17 - 8 = 9 is due. Frame times do not add up to exactly one second, so the
    // cut value may already read 8.
    EXPECT_TRUE(shown == "9" || shown == "8") << shown;
    Run(1.5f);
    // Counting 17 down at 8 per second takes about 2.1 seconds. After 2.5 the label is back to the
    // first line's real price, still 17 because only "C" was bought.
    EXPECT_EQ(s->UU.units[0].NeededMoneyTextPro3D->text, "17");
}

// The effect follows the stored level from the first refresh on, so it holds after a restart.
TEST_F(UpgradeSystemTest, ASenderAppliesTheLevelsValueAtOnceAndOnEveryStart) {
    pf::Prefs().SetInt("SpeedShop0", 2);
    pf::SceneObject* player = scene.CreateObject("Player");
    player->SetActive(false);
    auto* manager = player->AddComponent<PlayerManager>();
    // The first frame is held back until the sender is set up, so the sender sees the first
    // refresh.
    UpgradeSystem* s = Make({Line("Speed")}, false);
    auto* sender = s->Owner().AddComponent<UpgradeValueSender>();
    sender->Upgrades = s;
    // The sender finds its line without regard to case, as the level query does.
    sender->Line = "speed";
    sender->Target = player;
    sender->Message = "SetMovementSpeed";
    sender->BaseValue = 5;
    sender->PerLevel = 0.5f;
    scene.Frame(kFrame);
    // The value is BaseValue + PerLevel x (level - 1): 5 + 0.5 x 1 = 5.5 at level 2, and 6 after
    // the purchase. It reaches the player although that object is inactive.
    EXPECT_FLOAT_EQ(manager->MovementSpeed, 5.5f);
    Progress::AddMoney(100);
    s->Upgrade("Speed");
    EXPECT_FLOAT_EQ(manager->MovementSpeed, 6);
}

}  // namespace
