// An enemy: a pooled physics body that turns towards and walks at its destination (the
// player, or a machine gun whose approach zone it entered), stops at an attackable object
// (a gun's body, the player's body) and hits its health bar once a second, takes hits from
// bullets and, when its own health bar reports death or it touches an explosion, reports to
// the wave manager and goes back to the pool.
#pragma once

#include "platform/base/math.h"
#include "platform/scene/component.h"
#include "platform/scene/describer.h"
#include "platform/scene/routine.h"
#include "platform/scene/scene_object.h"

namespace pf {
class Animator;
class Collider;
class RigidBody;
}  // namespace pf
class EnemiesManager;
class HealthScript;
class MachinGunScript;

class EnemyScript : public pf::Component {
public:
    pf::Ref<pf::RigidBody> rb;
    pf::Ref<pf::SceneObject> Target;   // the player, taken on the first frame
    float MovementSpeed = 2;           // turning factor per second, and base walking speed
    float RotationMultiplayer = 1.2f;  // multiplies the walking speed
    int Health = 10;                   // the spawn's SetEnemy gives the real health
    pf::Ref<HealthScript> healthScript;
    pf::Ref<pf::Animator> Anim;  // "Speed" (float) and "Attack" (trigger)
    float SpeedMultiplayer = 1;
    bool isMoving = false;
    bool Attack = false;  // standing at an attackable object and hitting it
    pf::Ref<HealthScript> TargetToAttack;
    float AttackingTimer = 0;  // seconds towards the next hit
    pf::Ref<EnemiesManager> _Manager;
    bool Alive = false;
    pf::Ref<pf::SceneObject> TakeHitEffect;  // shown after the first hit of a life
    pf::Ref<MachinGunScript> TargetGun;      // walked to instead of the player
    pf::Quaternion targetRotation;

    void SetEnemy(EnemiesManager* Manager, int health);
    void TakeHit(int HitValue, pf::SceneObject* Bullet);
    void DoAttack();
    void Dead();
    pf::Async StopForDelay(float Delay);

    void OnEnable() override;
    void OnFirstFrame() override;
    void OnPhysicsStep() override;
    void OnFrame() override;
    void OnTriggerEnter(pf::Collider& other) override;
    void OnTriggerExit(pf::Collider& other) override;

    static void Describe(pf::Describer<EnemyScript>& d);

private:
    pf::SceneObject* Destination() const;
    void EndAttack();
    void StopForDelayOp(float Delay) { StopForDelay(Delay); }

    pf::Ref<pf::Collider> attacked_;  // the collider whose touch started the attack
};
