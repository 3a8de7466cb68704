// The machine gun: does nothing until a cable is plugged into its connector; then it keeps
// the enemies that entered its range trigger, picks every frame the nearest one inside a
// sector fixed on its first frame, turns its head and fires pooled bullets from the feeding
// station's ammunition at the rate its upgrade level sets. Enemies wear its health bar down;
// at zero it is destroyed and shows a repair spot. Its companions: the timed upgrade and
// repair spots, the outfit switcher and the spent-shell effect.
#pragma once

#include <vector>

#include "platform/base/math.h"
#include "platform/scene/component.h"
#include "platform/scene/describer.h"
#include "platform/scene/routine.h"
#include "platform/scene/scene_object.h"

namespace pf {
class BoxCollider;
class Collider;
class Image;
class ParticleEffect;
class SphereCollider;
}  // namespace pf
class HealthScript;
class PlayerManager;
class PlugScript;
class UpgradeSystem;
class ClothingScript;
class FallingAmmoScript;

class MachinGunScript : public pf::Component {
public:
    float MaxTargetDistance = 20;    // units; the displayed range after upgrades
    float DettectAngle = 45;         // degrees, half-angle of the detection sector
    float CannonRotationSpeed = 10;  // turning factor of the head per second
    int MaxHealth = 10;              // before the health upgrade
    int HitPower = 3;                // damage of each bullet
    pf::Ref<PlugScript> plug;
    pf::Ref<pf::SceneObject> GunHead;  // the barrel that spins while firing
    pf::Ref<FallingAmmoScript> _FallingAmmo;
    pf::Ref<pf::SceneObject> HeadHolder;            // the aiming head; forward is the barrel
    pf::Ref<pf::SceneObject> AreaHolder;            // root of the range display
    std::vector<pf::Ref<pf::Image>> AwareAreas;     // sector images; at least two
    std::vector<pf::Ref<pf::SceneObject>> Targets;  // enemies inside the range trigger
    pf::Ref<HealthScript> _health;
    bool StartShooting = false;              // plugged in and active
    pf::Ref<pf::SphereCollider> Scollider;   // the range trigger
    pf::Vector3 GunDirection;                // the sector's axis, from the first frame
    pf::Ref<pf::SceneObject> CurrentTarget;  // the enemy of the last bullet
    pf::Ref<pf::SceneObject> Nuzzel;         // muzzle point
    bool isShooting = false;                 // a firing cycle runs
    float GunHeadRotTimer = 0;               // seconds the barrel keeps spinning
    float TargetDist = 0;
    float initialTargetDistance = 0;
    pf::Ref<UpgradeSystem> upg;
    pf::Ref<pf::SceneObject> AngleHolder;  // sways while active
    pf::Ref<PlayerManager> player;
    float AngleAnimationSpeed = 1;  // radians of phase per second
    float AngleRotationMax = 3;     // degrees
    float StartTime = 0;            // game time of the last activation
    pf::Ref<pf::SceneObject> DestroyedEffect;
    pf::Ref<pf::SceneObject> TargettedEnemy;  // chosen this frame
    pf::Ref<ClothingScript> _ClothScript;
    pf::Ref<pf::SceneObject> ConnectSign;  // invites the player to plug the cable in
    pf::Ref<pf::SceneObject> FixingSigne;
    float FireRate = 0;  // shots per second
    pf::Color AreaInitialColor;
    pf::Color notConnectedAreaColor;
    bool isDestroyed = false;
    pf::Ref<pf::SceneObject> FixingCollider;
    pf::Ref<pf::SceneObject> UpgradeCollider;
    pf::Ref<pf::SceneObject> UpgradeUI;
    pf::Ref<pf::BoxCollider> MainGunCollider;
    bool PlayerHasTheBlug = false;  // the player carries a cable end

    void InitlizeMachineGun();
    void UpdateGun() { InitlizeMachineGun(); }
    void SetRangColor();
    void CheckForDestruction();
    void Destroyed();
    void Revive();
    void StepOnUpgrade(bool step);
    pf::SceneObject* ClosestTarget();
    void LookAtEnemy();
    void Shooting();
    void GunHeadAnimation();
    void ConnectingSignesUpdate();

    void OnFirstFrame() override;
    void OnFrame() override;
    void OnTriggerEnter(pf::Collider& other) override;
    void OnTriggerExit(pf::Collider& other) override;

    static void Describe(pf::Describer<MachinGunScript>& d);

private:
    pf::Routine ShootDelay(pf::Ref<pf::SceneObject> Target);
    float AngleFrom(pf::Vector3 axis, pf::Vector3 to) const;
    void DropInactiveTargets();
};

// A spot next to a gun: standing on it for ActiveTimer seconds repairs the gun (the repair
// spot) or opens the gun's upgrade panel (the upgrade spot), once per visit.
class GunUpgradeArea : public pf::Component {
public:
    bool isFixing = false;  // the repair spot; else the upgrade spot
    pf::Ref<MachinGunScript> gunScript;
    bool isStanding = false;  // the player is inside
    bool Opened = false;      // fired and not left since
    pf::Ref<pf::Image> TimerUI;
    float ActiveTimer = 1.5f;  // seconds of standing

    void OnFrame() override;
    void OnDisable() override;
    void OnTriggerEnter(pf::Collider& other) override;
    void OnTriggerExit(pf::Collider& other) override;
    static void Describe(pf::Describer<GunUpgradeArea>& d);

private:
    void Stand();
    void Away();
};

// One outfit set.
struct Cloth {
    std::vector<pf::Ref<pf::SceneObject>> Pieces;
    static void Describe(pf::Describer<Cloth>& d);
};

class ClothingScript : public pf::Component {
public:
    bool RandomCloth = false;
    bool SetInitClothIndex = false;
    int InitClothIndex = 0;
    std::vector<pf::Ref<pf::SceneObject>> AllCloths;  // every piece of every set
    std::vector<Cloth> _Cloths;

    // Shows one set; an index past the last set shows the last.
    void SetCloth(int ClothsIndex);

    void OnEnable() override;
    static void Describe(pf::Describer<ClothingScript>& d);
};

// The spent-shell effect: emits while the gun fires.
class FallingAmmoScript : public pf::Component {
public:
    pf::Ref<pf::ParticleEffect> AmmoParticle;
    float MaxRate = 0;  // the effect's emission rate as designed, particles per second

    void Shooting(bool StartShooting);

    void OnFirstFrame() override;
    static void Describe(pf::Describer<FallingAmmoScript>& d);
};
