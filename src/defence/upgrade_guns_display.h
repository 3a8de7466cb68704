// The gun upgrade panel: one panel in the scene, reached through its global instance slot,
// shown for the gun whose upgrade spot the player stands on. Row i shows upgrade line i of
// that gun's own upgrade system (level bar, price, a shadow while it cannot be afforded);
// a row's button buys its level and re-applies the gun's upgrades at once. With no panel in
// the scene the slot stays empty and the guns' calls do nothing.
#pragma once

#include <string>
#include <vector>

#include "platform/render/widgets.h"
#include "platform/scene/component.h"
#include "platform/scene/describer.h"
#include "platform/scene/scene_object.h"

class MachinGunScript;

struct GunUpgradeUI {
    std::string UpgradeName;  // a label for the designer
    pf::Ref<pf::Slider> UpgradeLevel;
    pf::Ref<pf::TextLabel> UpgradeMoneyNeeded;
    pf::Ref<pf::SceneObject> Shadow;  // over a row that cannot be afforded

    static void Describe(pf::Describer<GunUpgradeUI>& d);
};

class UpgradeGunsDisplay : public pf::Component {
public:
    static inline pf::Ref<UpgradeGunsDisplay> init;

    std::vector<GunUpgradeUI> GunUI;            // row i shows upgrade line i of the gun
    pf::Ref<pf::SceneObject> UpgradeGunHolder;  // the panel itself
    pf::Ref<MachinGunScript> Current_gs;        // the gun shown; kept after closing

    void DisplayGunUpgrade(MachinGunScript* gs);
    void HideGunUpgrade();
    void UpdateUI();  // while open
    void UppgradeUnit(int Index);

    void OnCreate() override { init = this; }
    void OnFirstFrame() override;
    void OnDestroy() override;
    static void Describe(pf::Describer<UpgradeGunsDisplay>& d);

private:
    bool subscribed_ = false;
};
