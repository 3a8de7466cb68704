// Build and upgrade sites: places the player pays one unit at a time, with their stored
// progress, the remaining-cost label, the fill bar of the paid share and the completion
// callbacks.
#pragma once

#include <string>

#include "platform/render/widgets.h"
#include "platform/scene/callbacks.h"
#include "platform/scene/component.h"
#include "platform/scene/describer.h"
#include "platform/scene/routine.h"
#include "platform/scene/scene_object.h"

class DynamicSaving;

enum class BuildType { Build = 0, Upgrade = 1 };
PF_ENUM(BuildType, {"Build", 0}, {"Upgrade", 1})

struct BuildingSettings {
    bool Owned = false;          // complete: paying stops while set
    int Cost = 0;                // price of the building, or of upgrade level 0
    float _BuildDelay = 0.4f;    // seconds from a build site's completion to its callbacks
    float _ShowPayDelay = 0.2f;  // seconds from a delayed payment to the display update
    float PaySpeed = 15;         // units/s, flight of elements unloaded into the site

    static void Describe(pf::Describer<BuildingSettings>& d);
};

struct UpgradeValues {
    int IncreaseCost = 0;  // price added per upgrade level
    int UpgradeMax = 0;    // the level at which the site is final

    static void Describe(pf::Describer<UpgradeValues>& d);
};

struct BuildVisial {
    bool DynamicNumbers = false;               // remaining cost in the short number format
    std::string CostSign = "$";                // appended to the remaining cost
    pf::Ref<pf::TextLabel> BuildingCost;       // remaining cost, or "Max"
    pf::Ref<pf::Image> PayingValue;            // fill amount = paid share
    pf::Ref<pf::SceneObject> CostHolder;       // turned to face the camera
    pf::Ref<pf::SceneObject> BuildAreaHolder;  // the visible pay area

    static void Describe(pf::Describer<BuildVisial>& d);
};

struct OnBuildEvents {
    bool DesableOnBuild = false;    // switch the site's component off
    bool HideCostOnBuild = false;   // hide CostHolder
    bool HideAreaOnBuild = false;   // hide BuildAreaHolder
    bool ChangeTagOnBuild = false;  // retag the site
    std::string SetTagOnBuild;      // the new tag; empty: "Untagged"

    static void Describe(pf::Describer<OnBuildEvents>& d);
};

class BuildScript : public pf::Component {
public:
    BuildType Type = BuildType::Build;
    int Payed = 0;       // units paid towards the current price
    int UpgradeVal = 0;  // current upgrade level
    BuildingSettings Building;
    UpgradeValues Upgrades;
    BuildVisial Visual;
    pf::Ref<DynamicSaving> _Saving;  // the saving component of this object, found on creation
    OnBuildEvents _OnBuildEvents;
    bool Events = false;             // invoke the three lists below
    pf::CallbackList BuildEvent;     // on completion, after the delay
    pf::CallbackList PreBuildEvent;  // just before BuildEvent
    pf::CallbackList AwakeEvent;     // on creation

    bool Upg() const { return Type == BuildType::Upgrade; }

    // Adds Val units; with ProcessDelay the display follows _ShowPayDelay seconds later.
    void Pay(int Val, bool ProcessDelay);
    // Flies the object into the site, where it pays one unit.
    void Pay(pf::SceneObject* Money);
    // The flight of an element unloaded into the site: pays one unit at once, flies to above
    // the site and down into it, refreshes the display and deactivates the element. Start it
    // on this component: site->StartRoutine(site->CollectAnimation(brick)).
    pf::Routine CollectAnimation(pf::Ref<pf::SceneObject> Brick);
    // Adds to the payment (never beyond the price) and returns the current price.
    int DoPay(int Val);
    // Shows the state for price C and completes the site when it is paid.
    void ShowPay(int C);
    void Build();
    void Upgrade();
    void OnBuild();
    void CheckForMaxUpgrade();
    bool CheckForBuild() const { return Building.Owned; }
    // Deletes what the site stored (built, paid, upgrade level): a later copy of it starts
    // afresh, while this one keeps its state.
    void ForgetStored();

    void OnCreate() override;
    void OnFirstFrame() override;

    static void Describe(pf::Describer<BuildScript>& d);

private:
    int Price() const;
    bool AtLastLevel() const { return Upg() && UpgradeVal >= Upgrades.UpgradeMax; }
    bool SavingEnabled() const;
    std::string Prefix() const;
    void ShowCost(int price);
    void LoadPayment();
    void TurnCostHolder();
    void FillTo(float P);
    pf::Routine DelayedShowPay();
    pf::Routine FillAnimation();
    pf::Routine UpgradeRoutine();
    pf::Routine CompletionDelay(float D);
    pf::Routine FlyTo(pf::Ref<pf::SceneObject> Brick, pf::Vector3 offset);

    bool built_ = false;      // a build site's completion ran; later display updates only show
    float fillTarget_ = 0;    // share the fill bar moves toward
    pf::RoutineHandle fill_;  // the one animation that moves the bar
};
