// The gun upgrade panel as the guns open and close it: one panel in the scene, reached
// through its global instance slot, shown for the gun whose upgrade spot the player stands
// on. With no panel in the scene the slot stays empty and the guns' calls do nothing.
#pragma once

#include "platform/scene/component.h"
#include "platform/scene/scene_object.h"

class MachinGunScript;

class UpgradeGunsDisplay : public pf::Component {
public:
    static inline pf::Ref<UpgradeGunsDisplay> init;

    pf::Ref<pf::SceneObject> UpgradeGunHolder;  // the panel itself
    pf::Ref<MachinGunScript> Current_gs;        // the gun shown

    void DisplayGunUpgrade(MachinGunScript* gs) {
        Current_gs = gs;
        if (pf::SceneObject* panel = UpgradeGunHolder.Get()) panel->SetActive(true);
    }
    void HideGunUpgrade() {
        if (pf::SceneObject* panel = UpgradeGunHolder.Get()) panel->SetActive(false);
    }
};
