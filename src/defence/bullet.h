// A pooled bullet: flies along its forward axis, turning to face its target when asked,
// damages the first enemy whose trigger it enters and goes back to the pool on a hit or when
// its life time runs out.
#pragma once

#include <string>

#include "platform/scene/component.h"
#include "platform/scene/describer.h"
#include "platform/scene/routine.h"
#include "platform/scene/scene_object.h"

namespace pf {
class Collider;
class TrailRenderer;
}  // namespace pf

class BulletScript : public pf::Component {
public:
    pf::Ref<pf::SceneObject> Target;
    bool FollowTarget = false;
    float LifeTime = 0.5f;            // seconds of game time, divided by the time scale
    float BulletScriptSpeed = 50;     // units/s
    float Speed = 0;                  // units/s of this shot
    std::string TargetTag;            // tag of the target, recorded on firing
    pf::Ref<pf::SceneObject> _Owner;  // the gun that fired
    pf::Ref<pf::TrailRenderer> LR;    // may be unset
    int _HitValue = 0;

    void SetBullet(int HitValue, pf::SceneObject* obj, bool Follow, float SpeedMultiplayer,
                   pf::SceneObject* Owner);
    void DistroyBullet();

    void OnEnable() override;
    void OnFrame() override;
    void OnDisable() override;
    void OnTriggerEnter(pf::Collider& other) override;

    static void Describe(pf::Describer<BulletScript>& d);

private:
    pf::Routine DistroyAfter(float seconds);
    void RestartTrail();
};
