// Detectors that invoke callback lists when an object with one of the listed tags is met:
// raycastDetect by a ray along its object's forward axis, CollisionDetect by contacts or
// triggers.
#pragma once

#include <string>
#include <vector>

#include "platform/scene/callbacks.h"
#include "platform/scene/component.h"
#include "platform/scene/field_codecs.h"

// The phase a detector casts in: every frame, every physics step or after every frame.
enum class CastType { Frame = 0, PhysicsStep = 1, LateFrame = 2 };
PF_ENUM(CastType, {"Frame", 0}, {"PhysicsStep", 1}, {"LateFrame", 2})

// The colour of the ray's debug line, or none.
enum class Debuging { none = 0, RedLine = 1, GreenLine = 2, BlueLine = 3 };
PF_ENUM(Debuging, {"none", 0}, {"RedLine", 1}, {"GreenLine", 2}, {"BlueLine", 3})

class raycastDetect : public pf::Component {
public:
    CastType casttype = CastType::Frame;
    int LayerMask = -1;  // bits of the layers the ray can hit; -1 all
    Debuging DebugRay = Debuging::none;
    float Distance = 10;  // units, the ray's length
    std::vector<std::string> Targets;
    pf::CallbackList Onaction;   // once per entry of Targets equal to the hit object's tag
    pf::CallbackList OutAction;  // on a miss, or a hit whose tag is not listed

    void OnEnable() override { shortRayLogged_ = false; }
    void OnFrame() override;
    void OnPhysicsStep() override;
    void OnLateFrame() override;

    static void Describe(pf::Describer<raycastDetect>& d);

private:
    void Cast();
    bool shortRayLogged_ = false;
};

enum class CollideType { collision = 0, Trigger = 1 };
PF_ENUM(CollideType, {"collision", 0}, {"Trigger", 1})

class CollisionDetect : public pf::Component {
public:
    CollideType colliderType = CollideType::collision;
    std::vector<std::string> Target;  // tags; each entry equal to the other's tag calls once
    pf::CallbackList EnterAction, StayEvent, ExitEvent;

    void OnTriggerEnter(pf::Collider& other) override;
    void OnTriggerStay(pf::Collider& other) override;
    void OnTriggerExit(pf::Collider& other) override;
    void OnContactBegin(const pf::Collision& collision) override;
    void OnContactStay(const pf::Collision& collision) override;
    void OnContactEnd(const pf::Collision& collision) override;

    static void Describe(pf::Describer<CollisionDetect>& d);

private:
    void Met(CollideType kind, const pf::Collider* other, const pf::CallbackList& list) const;
};
