// The ammunition link: a station (a drop area holding ammunition boxes, with an AmmoManager)
// counts the ammunition of the box in use and owns a cable, a rope from Pin0 at the station
// to the free end Pin1. Connectors (PlugScript) sit on the player and on every gun; the free
// end attaches to a connector it touches for half a second, and the gun whose connector holds
// it fires from the station's count. A used-up box leaves the station, the cable is pulled
// back and the next box is loaded.
#pragma once

#include <optional>

#include "platform/motion/rope.h"
#include "platform/scene/component.h"
#include "platform/scene/describer.h"
#include "platform/scene/routine.h"
#include "platform/scene/scene_object.h"

namespace pf {
class Collider;
class Image;
class TextLabel;
}  // namespace pf
class DropArea;
class AmmoManager;

class PlugScript : public pf::Component {
public:
    bool isPluged = false;
    pf::Ref<pf::Collider> Collider;  // the connector's own trigger, found on creation
    pf::Ref<AmmoManager> Manager;    // the station that last attached or released it

    // A plugged connector's trigger is off, so it cannot start a new contact.
    void Plug(bool DoPlug, AmmoManager* _Manager);
    bool IsPluged() const { return isPluged; }
    bool isColliderEnable() const;

    void OnCreate() override;
    static void Describe(pf::Describer<PlugScript>& d);
};

class AmmoManager : public pf::Component {
public:
    pf::Ref<pf::SceneObject> Pin0;  // the cable's fixed end, at the station
    pf::Ref<pf::SceneObject> Pin1;  // the free end, with the PinTrigger
    pf::Ref<pf::Rope> RopeScript;
    bool isContacting = false;  // the free end is attached to a connector
    pf::Ref<pf::Image> ContactingTimer;
    bool isTrying = false;  // a contact attempt is running
    float TryTiming = 0;    // the attempt's progress; it attaches above 1
    float ReloadTime = 1;   // seconds after the refill animation
    pf::Ref<pf::SceneObject> TryContactingTo;
    pf::Ref<pf::SceneObject> TargetConnect;  // the connector it is attached to
    pf::Ref<pf::SceneObject> TimingHolder;   // shown while an attempt runs
    float TimingMultiplayer = 2;             // attempt progress per second
    float DistToReactive = 3;
    int MaxAmmoCount = 0;  // ammunition in one box
    int _AmmoCount = 0;    // left in the box in use
    float stiffness = 0;   // the last cable pulse
    pf::Ref<pf::Image> AmmoCounterFill;
    pf::Vector3 Pin0InitPos, Pin1InitPos;  // rest positions of the cable's ends
    pf::Ref<DropArea> _DropArea;
    std::optional<pf::RopeMaterial> AmmoMainMaterial;  // the cable's material as designed
    pf::Ref<pf::SceneObject> Connectsign;              // invites the player to take the cable
    pf::Ref<pf::TextLabel> AmmoCountText;

    bool CanShoot() const;
    void TakeAmmo();
    void ConsumeAmmo();
    void TryContacting(pf::SceneObject* To, bool _Start);
    void TryContactingUpdate();
    void StartContacting(pf::SceneObject* To);
    void KeepContacting(pf::SceneObject* To);
    void EndContacting(pf::SceneObject* To);
    pf::Async ActiveOldTarget(pf::Ref<pf::SceneObject> Obj);
    pf::Async Reload(bool isLoad);
    pf::Async AmmoEndsScenario();
    void DisplayAmmoCount();
    void CheckForLoadoad();
    void CheckForAmmoBoxDropped();

    void OnFirstFrame() override;
    void OnFrame() override;
    // The connector holding the cable is let go, so it can take a cable again.
    void OnDestroy() override;

    static void Describe(pf::Describer<AmmoManager>& d);

private:
    pf::Routine FirstFrame();
    int BoxCount() const;
    void ReleaseConnector(pf::SceneObject* connector);
};

// The trigger on the cable's free end: reports connectors that enter and leave it.
class PinTrigger : public pf::Component {
public:
    pf::Ref<AmmoManager> _ammoManager;

    void OnTriggerEnter(pf::Collider& other) override;
    void OnTriggerExit(pf::Collider& other) override;
    static void Describe(pf::Describer<PinTrigger>& d);
};

// Turns its object towards the main camera when enabled.
class ConnectSignScript : public pf::Component {
public:
    void OnEnable() override;
};

// Marks ammunition boxes.
class AmmoBoxScript : public pf::Component {};
