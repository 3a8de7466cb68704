// Rows past the gun's upgrade lines are left as they are: a gun with fewer lines than rows
// is a scene error, and the panel shows what it can rather than reading past the list.
#include "defence/upgrade_guns_display.h"

#include "core/progress.h"
#include "defence/machine_gun.h"
#include "platform/scene/field_codecs.h"
#include "upgrades/upgrade_system.h"

// Keeps the panel in step with one gun's upgrade system: it copies each unit's level and price
// into a row and passes a button's purchase back. Opening the panel, a money change and a purchase
// all run DisplayGunUpgrade, which stores the gun in Current_gs for the later calls. Rows and
// units are matched by position alone, so both lists must keep the same order.
void UpgradeGunsDisplay::DisplayGunUpgrade(MachinGunScript* gs) {
    if (pf::SceneObject* panel = UpgradeGunHolder.Get()) panel->SetActive(true);
    Current_gs = gs;
    const UpgradeSystem* system = gs ? gs->upg.Get() : nullptr;
    if (!system) return;
    const std::vector<UpgradUnit>& units = system->UU.units;
    for (size_t i = 0; i < GunUI.size() && i < units.size(); ++i) {
        const GunUpgradeUI& row = GunUI[i];
        if (pf::Slider* level = row.UpgradeLevel.Get())
            level->SetValue(float(units[i].UnitUpgradLevel));
        if (pf::TextLabel* price = row.UpgradeMoneyNeeded.Get())
            price->SetText(std::to_string(units[i].NeededMoney));
        // Strictly less: with 50 in hand a price of 50 leaves the row clear, and 51 shades it.
        if (pf::SceneObject* shadow = row.Shadow.Get())
            shadow->SetActive(Progress::Money < units[i].NeededMoney);
    }
}

void UpgradeGunsDisplay::HideGunUpgrade() {
    if (pf::SceneObject* panel = UpgradeGunHolder.Get()) panel->SetActive(false);
}

// A closed panel is skipped because DisplayGunUpgrade switches it on, so a money change would
// otherwise pop it open.
void UpgradeGunsDisplay::UpdateUI() {
    const pf::SceneObject* panel = UpgradeGunHolder.Get();
    if (panel && panel->ActiveInHierarchy()) DisplayGunUpgrade(Current_gs.Get());
}

void UpgradeGunsDisplay::UppgradeUnit(int Index) {
    MachinGunScript* gun = Current_gs.Get();
    if (!gun) return;
    if (UpgradeSystem* system = gun->upg.Get()) {
        const std::vector<UpgradUnit>& units = system->UU.units;
        if (Index >= 0 && size_t(Index) < units.size()) system->Upgrade(units[size_t(Index)].Name);
    }
    DisplayGunUpgrade(gun);
    // Must follow the purchase, or the gun would be set up from the levels it had before.
    gun->InitlizeMachineGun();
}

void UpgradeGunsDisplay::OnFirstFrame() {
    HideGunUpgrade();
    // The callback goes through this Ref and checks it, so it does not rely on a bare pointer to
    // the panel.
    pf::Ref<UpgradeGunsDisplay> self(this);
    Progress::onMoney.Subscribe(this, [self] {
        if (UpgradeGunsDisplay* d = self.Get()) d->UpdateUI();
    });
    subscribed_ = true;
}

void UpgradeGunsDisplay::OnDestroy() {
    // A component destroyed before its first frame has not subscribed.
    if (subscribed_) Progress::onMoney.Unsubscribe(this);
}

void GunUpgradeUI::Describe(pf::Describer<GunUpgradeUI>& d) {
    d.PF_FIELD(UpgradeName).PF_FIELD(UpgradeLevel).PF_FIELD(UpgradeMoneyNeeded).PF_FIELD(Shadow);
}

void UpgradeGunsDisplay::Describe(pf::Describer<UpgradeGunsDisplay>& d) {
    d.PF_FIELD(GunUI)
        .PF_FIELD(UpgradeGunHolder)
        .PF_FIELD(Current_gs)
        .Op("HideGunUpgrade", &UpgradeGunsDisplay::HideGunUpgrade)
        .Op("UpdateUI", &UpgradeGunsDisplay::UpdateUI)
        .Op("UppgradeUnit", &UpgradeGunsDisplay::UppgradeUnit)
        .Static("init", &UpgradeGunsDisplay::init);
}

PF_REGISTER(UpgradeGunsDisplay);
