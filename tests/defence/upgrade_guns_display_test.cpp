// The gun upgrade panel: its rows follow the gun shown and the money while open (and only
// then), and a row's button buys through the gun's own upgrade system and re-applies the
// gun's upgrades whether or not the purchase went through.
#include "defence/upgrade_guns_display.h"

#include <gtest/gtest.h>

#include "core/progress.h"
#include "defence/health.h"
#include "defence/machine_gun.h"
#include "defence_scene.h"
#include "platform/base/settings.h"
#include "upgrades/upgrade_system.h"

namespace {

class UpgradeGunsDisplayTest : public DefenceScene {
protected:
    void SetUp() override {
        DefenceScene::SetUp();
        pf::SceneObject* o = Make("Display");
        display = o->AddComponent<UpgradeGunsDisplay>();
        display->UpgradeGunHolder = scene.CreateObject("Panel", o);
        for (const char* name : {"Fire", "Range", "Health"}) {
            pf::SceneObject* row = scene.CreateObject(name, display->UpgradeGunHolder.Get());
            GunUpgradeUI ui;
            ui.UpgradeName = name;
            ui.UpgradeLevel = row->AddComponent<pf::Slider>();
            ui.UpgradeLevel->maxValue = 10;
            ui.UpgradeMoneyNeeded = row->AddComponent<pf::TextLabel>();
            ui.Shadow = scene.CreateObject("Shadow", row);
            display->GunUI.push_back(ui);
        }
        Activate(o);
    }

    // A gun whose upgrade lines (fire, range, health; top level 5) start at the stored levels.
    MachinGunScript* Gun(const std::string& name, int fire, int range, int health) {
        pf::SceneObject* o = Make(name);
        o->AddComponent<SaveKeysManager>();
        // The gun first, so its first frame comes before its upgrade system's.
        auto* gun = o->AddComponent<MachinGunScript>();
        auto* levels = o->AddComponent<UpgradeSystem>();
        gun->HeadHolder = scene.CreateObject("Head", o);
        gun->_health = AddHealthBar(scene.CreateObject("Body", o));
        const std::pair<const char*, int> lines[] = {
            {"Fire", fire}, {"Range", range}, {"Health", health}};
        for (const auto& [line, level] : lines) {
            UpgradUnit u;
            u.Name = line;
            u.MaxUpgrade = 5;
            levels->UU.units.push_back(u);
            pf::Prefs().SetInt(line + name + "0", level);
        }
        gun->upg = levels;
        Activate(o);
        Frames(1);
        return gun;
    }

    float Level(int row) const { return display->GunUI[size_t(row)].UpgradeLevel->value; }
    std::string Price(int row) const {
        return display->GunUI[size_t(row)].UpgradeMoneyNeeded->text;
    }
    bool Shadowed(int row) const { return display->GunUI[size_t(row)].Shadow->ActiveSelf(); }

    UpgradeGunsDisplay* display = nullptr;
};

TEST_F(UpgradeGunsDisplayTest, RowsShowTheGunOpenedLastAndFollowTheMoneyWhileOpen) {
    MachinGunScript* first = Gun("GunA", 1, 1, 1);
    MachinGunScript* second = Gun("GunB", 4, 2, 5);
    EXPECT_FALSE(display->UpgradeGunHolder->ActiveSelf());
    Progress::AddMoney(30);

    first->StepOnUpgrade(true);
    EXPECT_TRUE(display->UpgradeGunHolder->ActiveSelf());
    EXPECT_EQ(Price(0), "17");
    EXPECT_FALSE(Shadowed(0));

    second->StepOnUpgrade(true);
    EXPECT_EQ(display->Current_gs.Get(), second);
    EXPECT_EQ(Level(0), 4);
    EXPECT_EQ(Level(1), 2);
    EXPECT_EQ((std::vector<std::string>{Price(0), Price(1), Price(2)}),
              (std::vector<std::string>{"38", "24", "45"}));
    EXPECT_EQ((std::vector<bool>{Shadowed(0), Shadowed(1), Shadowed(2)}),
              (std::vector<bool>{true, false, true}));

    Progress::AddMoney(20);  // 50: every row affordable
    EXPECT_FALSE(Shadowed(0));
    EXPECT_FALSE(Shadowed(2));

    second->StepOnUpgrade(false);
    EXPECT_FALSE(display->UpgradeGunHolder->ActiveSelf());
    Progress::AddMoney(-45);  // closed: the rows stay as they were
    EXPECT_FALSE(Shadowed(1));
}

TEST_F(UpgradeGunsDisplayTest, TheButtonBuysAndReappliesTheGunEvenWhenRefused) {
    MachinGunScript* gun = Gun("GunA", 1, 1, 1);
    gun->StepOnUpgrade(true);
    const float rate = gun->FireRate;
    HealthScript& health = *gun->_health;
    const float full = health.MaxHealth;

    health.TakeHit(3);
    display->UppgradeUnit(0);  // no money: refused
    EXPECT_EQ(gun->upg->UU.units[0].UnitUpgradLevel, 1);
    EXPECT_EQ(health.Health, full);
    EXPECT_TRUE(Shadowed(0));

    Progress::AddMoney(17);
    display->UppgradeUnit(0);
    EXPECT_EQ(gun->upg->UU.units[0].UnitUpgradLevel, 2);
    EXPECT_EQ(pf::Prefs().GetInt("FireGunA0", -1), 2);
    EXPECT_EQ(Progress::Money, 0);
    EXPECT_GT(gun->FireRate, rate);
    EXPECT_EQ(Level(0), 2);
    EXPECT_EQ(Price(0), "24");
    EXPECT_TRUE(Shadowed(0));

    display->UppgradeUnit(7);  // no such row: only the refresh
    EXPECT_EQ(Progress::Money, 0);
}

}  // namespace
