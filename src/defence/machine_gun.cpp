// The machine gun.
//
// Target choice: every frame the gun scans its list of enemies from the first entry,
// dropping those no longer active (dead, back in the pool: deactivation ends their trigger
// pairs without a leave event) and keeping the nearest inside the sector around the head's
// first-frame direction; equal distances keep the earlier entry. Nothing locks a target:
// only a firing cycle keeps the enemy it started with. A cycle starts when the head points
// within twice the sector's half-angle of the choice, the station can feed it and the gun
// works; it takes one unit, fires one bullet and waits 1 / FireRate.
//
// An unplugged gun does not scan, so it drops inactive entries on its own every frame:
// otherwise an enemy that died in its range and came back from the pool elsewhere would
// stand in the list as if it were still inside, and be shot at once the gun is plugged.
//
// Upgrades build on the displayed range as it stands, so every re-initialisation at a
// range level above 0 makes it grow a little more; the range trigger keeps the radius set
// on the first frame.
#include "defence/machine_gun.h"

#include <algorithm>
#include <cmath>
#include <ostream>

#include "core/game_manager.h"
#include "core/object_pooler.h"
#include "defence/ammo_link.h"
#include "defence/bullet.h"
#include "defence/health.h"
#include "defence/upgrade_guns_display.h"
#include "platform/base/log.h"
#include "platform/base/random.h"
#include "platform/physics/physics.h"
#include "platform/render/render.h"
#include "platform/render/widgets.h"
#include "platform/scene/field_codecs.h"
#include "platform/scene/scene.h"
#include "platform/scene/summary.h"
#include "player/player_manager.h"
#include "upgrades/upgrade_system.h"

namespace {

// Factor on the area colour's alpha while the gun is unplugged: an alpha of 0.8 drops to 0.28.
constexpr float kDimmedAlpha = 0.35f;
// InitlizeMachineGun adds these up: upgrade level 2 gives 3.5 + 2 * 0.5 = 4.5 shots per second, so
// ShootDelay waits about 0.22 seconds.
constexpr float kBaseFireRate = 3.5f, kFireRatePerLevel = 0.5f;  // shots per second
constexpr float kRangePerLevel = 0.07f;
constexpr int kHealthPerLevel = 5;
constexpr float kSpinAfterFiring = 0.5f;  // seconds
constexpr float kSpinSpeed = 360;         // degrees per second
// Start value of the nearest-enemy search and so its outer limit: an enemy this far away or
// farther is not chosen.
constexpr float kNoTarget = 999;          // units
constexpr float kAimHeight = 1;           // units above the enemy
constexpr float kLightExpHeight = 0.3f, kExpHeight = 0.5f;
constexpr int kSelectionHaptic = 0, kSoftImpactHaptic = 8;
constexpr size_t kTargetsHeadroom = 1024;

// Accepts an unset reference, so a gun without some sign, effect or collider still runs through
// CheckForDestruction.
void Show(const pf::Ref<pf::SceneObject>& o, bool show) {
    if (pf::SceneObject* target = o.Get()) target->SetActive(show);
}

// Gives null when no pool exists; the explosion effects that use it ignore the result, so they are
// simply left out.
pf::SceneObject* Pooled(std::string_view tag, pf::Vector3 at) {
    ObjectPooler* pool = ObjectPooler::Instance.Get();
    return pool ? pool->Instantiat(tag, at) : nullptr;
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Set-up and upgrades

void MachinGunScript::OnFirstFrame() {
    // Taken before LookAtEnemy first turns the head. The sector is measured from this fixed
    // direction, so it does not swing round with the head while the gun aims.
    GunDirection = HeadHolder->Forward();
    // Must be saved before InitlizeMachineGun below overwrites MaxTargetDistance, because each
    // later run starts again from this base.
    initialTargetDistance = MaxTargetDistance;
    Targets.reserve(kTargetsHeadroom);
    player = PlayerManager::init;
    // Read while the image still has its scene colour. After the SetRangColor call at the end, the
    // image may already hold the dimmed one.
    if (!AwareAreas.empty() && AwareAreas[0]) AreaInitialColor = AwareAreas[0]->color;
    notConnectedAreaColor = AreaInitialColor;
    notConnectedAreaColor.a *= kDimmedAlpha;
    Scollider = GetComponent<pf::SphereCollider>();
    if (pf::SphereCollider* range = Scollider.Get()) range->SetRadius(MaxTargetDistance);
    InitlizeMachineGun();
    // OnFrame recolours only when the plugged state flips, so the starting colour has to be set
    // here.
    SetRangColor();
}

// Recomputes what depends on the three upgrade levels: level 0 drives fire rate and outfit, level
// 1 range, level 2 health. Without an upgrade system all three count as 0. It leaves isDestroyed
// alone and ends by applying it to the gun's parts.
void MachinGunScript::InitlizeMachineGun() {
    const UpgradeSystem* system = upg.Get();
    const int l0 = system ? system->LevelOf(0) : 0;
    const int l1 = system ? system->LevelOf(1) : 0;
    const int l2 = system ? system->LevelOf(2) : 0;
    FireRate = float(l0) * kFireRatePerLevel + kBaseFireRate;
    // With a base of 10 and range level 1, the first run gives 10 + 10 * 0.07 = 10.7 and a second
    // run at the same level 10 + 10.7 * 0.07 = 10.749.
    MaxTargetDistance = initialTargetDistance + MaxTargetDistance * float(l1) * kRangePerLevel;
    // KeepHealth is false, so each run also refills the gun: a MaxHealth of 20 at level 2 sets
    // both health and maximum to 30.
    if (HealthScript* health = _health.Get())
        health->SetHealth(MaxHealth + l2 * kHealthPerLevel, false);
    if (ClothingScript* clothes = _ClothScript.Get()) clothes->SetCloth(l0);
    if (pf::SceneObject* area = AreaHolder.Get()) {
        const float s = MaxTargetDistance * Owner().LocalScale().x;
        area->SetLocalScale({s, s, s});
    }
    // DettectAngle is measured to one side of the centre line, so each image fills one side's
    // share. An angle of 60 fills 1/6 of a circle, while ClosestTarget accepts enemies over 120
    // degrees in all.
    for (const pf::Ref<pf::Image>& image : AwareAreas) {
        if (image) image->SetFillAmount(DettectAngle / 360);
    }
    CheckForDestruction();
}

// Recolours at most the first two area images; further entries get the sector fill but keep their
// own colour.
void MachinGunScript::SetRangColor() {
    const pf::Color colour = StartShooting ? AreaInitialColor : notConnectedAreaColor;
    for (size_t i = 0; i < 2 && i < AwareAreas.size(); ++i) {
        if (pf::Image* image = AwareAreas[i].Get()) image->color = colour;
    }
}

// ---------------------------------------------------------------------------------------
// The frame

void MachinGunScript::OnFrame() {
    if (plug && plug->isPluged) {
        const float time = float(pf::Time::TimeSinceStart());
        // StartShooting remembers whether the gun was plugged on the last frame, so the steps
        // inside run once per plugging and not on every frame.
        if (!StartShooting) {
            StartShooting = true;
            // Measuring from the moment of plugging makes the sine below start at 0, so the sway
            // begins at the centre without a jump.
            StartTime = time;
            SetRangColor();
        }
        // GunHeadAnimation sets this timer at the end of a frame, so the call starts on the frame
        // after firing begins and goes on through the half second of spin that follows the last
        // shot.
        if (GunHeadRotTimer > 0 && plug->Manager) plug->Manager->ConsumeAmmo();
        if (pf::SceneObject* sway = AngleHolder.Get()) {
            // AngleRotationMax is the largest tilt in degrees to either side, and the speed is in
            // radians per second: a speed of 2 takes about 3.14 seconds for a full swing.
            const float degrees =
                AngleRotationMax * std::sin((time - StartTime) * AngleAnimationSpeed);
            sway->SetLocalRotation(pf::Quaternion::Euler(0, 0, degrees));
        }
        LookAtEnemy();
    } else {
        if (StartShooting) {
            if (pf::SceneObject* sway = AngleHolder.Get()) sway->SetLocalRotation({});
            StartShooting = false;
            SetRangColor();
        }
        DropInactiveTargets();
    }
    // Runs plugged or not, so a barrel still turning when the cable comes out winds down instead
    // of stopping dead.
    GunHeadAnimation();
    ConnectingSignesUpdate();
}

// The angle in degrees between two directions of any length. A vector of almost no length gives 0,
// so an enemy standing exactly at the gun counts as straight ahead. The clamp is needed because
// rounding can push the cosine just past 1, where acos returns NaN.
float MachinGunScript::AngleFrom(pf::Vector3 axis, pf::Vector3 to) const {
    const float lengths = axis.Length() * to.Length();
    if (lengths < 1e-15f) return 0;
    return std::acos(std::clamp(pf::Dot(axis, to) / lengths, -1.0f, 1.0f)) * pf::kRad2Deg;
}

// Distances compare squared; only an entry nearer than the best so far needs its angle.
pf::SceneObject* MachinGunScript::ClosestTarget() {
    const pf::Vector3 here = Owner().Position();
    pf::SceneObject* best = nullptr;
    float bestSquared = kNoTarget * kNoTarget;
    for (size_t i = 0; i < Targets.size();) {
        pf::SceneObject* enemy = Targets[i].Get();
        if (!enemy || !enemy->ActiveInHierarchy()) {
            // The next entry slides into this index, so i stays put. Erasing in place keeps the
            // order of entry, which the rule for equal distances relies on.
            Targets.erase(Targets.begin() + std::ptrdiff_t(i));
            continue;
        }
        const pf::Vector3 d = enemy->Position() - here;
        const float squared = d.SqrLength();
        // With enemies at 5 and then 3 units in the sector, 25 is stored first and 9 replaces it;
        // a later one at 4 units fails on 16 before its angle is worked out.
        if (squared < bestSquared && AngleFrom(GunDirection, d) <= DettectAngle) {
            best = enemy;
            bestSquared = squared;
            TargetDist = std::sqrt(squared);
        }
        ++i;
    }
    return best;
}

void MachinGunScript::DropInactiveTargets() {
    std::erase_if(Targets,
                  [](const pf::Ref<pf::SceneObject>& t) { return !t || !t->ActiveInHierarchy(); });
}

void MachinGunScript::LookAtEnemy() {
    // With no enemy in the sector this is null, and the head stays as it was last turned.
    TargettedEnemy = ClosestTarget();
    pf::SceneObject* enemy = TargettedEnemy.Get();
    if (!enemy) return;
    pf::SceneObject& head = *HeadHolder;
    const pf::Vector3 aim = enemy->Position() + pf::Vector3{0, kAimHeight, 0} - head.Position();
    // Turns by a fraction of the remaining angle, so the head slows as it closes in: a speed of 5
    // over a 0.02 second frame covers a tenth of what is left.
    head.SetRotation(pf::Slerp(head.Rotation(), pf::Quaternion::LookRotation(aim),
                               CannonRotationSpeed * pf::Time::DeltaTime()));
    // Called after the turn, so the firing test sees this frame's head direction.
    Shooting();
}

void MachinGunScript::Shooting() {
    const pf::SceneObject* enemy = TargettedEnemy.Get();
    const AmmoManager* station = plug ? plug->Manager.Get() : nullptr;
    if (!enemy || !station) return;
    const float angle = AngleFrom(HeadHolder->Forward(), enemy->Position() - Owner().Position());
    // With a DettectAngle of 30 the head may still be up to 60 degrees off when a cycle starts;
    // ShootDelay then snaps it onto the enemy. The isShooting test keeps cycles from overlapping
    // and so holds the gun to its fire rate.
    if (angle < 2 * DettectAngle && !isShooting && station->CanShoot() && !isDestroyed) {
        StartRoutine(ShootDelay(TargettedEnemy));
    }
}

// One firing cycle. Everything up to the wait belongs to the shot; the wait only holds isShooting,
// which blocks the next cycle. The plug is used without a check because Shooting starts a cycle
// only after finding a station through it.
pf::Routine MachinGunScript::ShootDelay(pf::Ref<pf::SceneObject> Target) {
    isShooting = true;
    if (FallingAmmoScript* shells = _FallingAmmo.Get()) shells->Shooting(true);
    if (AmmoManager* station = plug->Manager.Get()) station->TakeAmmo();
    // Done before the muzzle's position and rotation are read, so a muzzle carried by the head
    // releases the bullet in the snapped direction and not in the half-turned one.
    if (const pf::SceneObject* enemy = TargettedEnemy.Get()) HeadHolder->LookAt(enemy->Position());
    pf::SceneObject* bullet = nullptr;
    if (ObjectPooler* pool = ObjectPooler::Instance.Get()) {
        bullet = pool->Instantiat("Bullet", Nuzzel->Position(), Nuzzel->Rotation());
        pool->Instantiat("Muzzle", Nuzzel->Position());
    }
    if (pf::SceneObject* target = Target.Get()) {
        CurrentTarget = Target;
        BulletScript* shot = bullet ? bullet->GetComponent<BulletScript>() : nullptr;
        if (shot) shot->SetBullet(HitPower, target, true, 1, &Owner());
    }
    // At fire level 0 this is 1 / 3.5, about 0.29 seconds. The rate is read once per shot, so an
    // upgrade during the wait takes effect from the next cycle.
    co_await pf::WaitSeconds{1 / FireRate};
    if (FallingAmmoScript* shells = _FallingAmmo.Get()) shells->Shooting(false);
    isShooting = false;
}

void MachinGunScript::GunHeadAnimation() {
    bool spinning = isShooting;
    if (isShooting) {
        // Refilled on every frame of a cycle, so the short gap between two cycles does not stop
        // the barrel; only after half a second without firing does it stand still.
        GunHeadRotTimer = kSpinAfterFiring;
    } else if (GunHeadRotTimer > 0) {
        GunHeadRotTimer -= pf::Time::DeltaTime();
        spinning = GunHeadRotTimer > 0;
    }
    if (pf::SceneObject* barrel = GunHead.Get(); barrel && spinning)
        barrel->Rotate({0, kSpinSpeed * pf::Time::DeltaTime(), 0});
}

void MachinGunScript::ConnectingSignesUpdate() {
    if (isDestroyed) return;
    // The cast gives null both when the player carries nothing and when it is another kind of
    // plug, so either case hides the sign.
    const PlugScript* carried =
        player ? dynamic_cast<const PlugScript*>(player->playerPlug.Get()) : nullptr;
    if (!carried) {
        Show(ConnectSign, false);
        return;
    }
    PlayerHasTheBlug = carried->isPluged;
    // The sign invites the player to this gun: it needs the carried plug to report isPluged and
    // this gun's own plug not to.
    Show(ConnectSign, PlayerHasTheBlug && !(plug && plug->isPluged));
}

void MachinGunScript::OnTriggerEnter(pf::Collider& other) {
    if (other.Owner().CompareTag("Enemy")) Targets.emplace_back(&other.Owner());
}

void MachinGunScript::OnTriggerExit(pf::Collider& other) {
    if (!other.Owner().CompareTag("Enemy")) return;
    // Removes one entry, matching the one its enter event added. An enemy already dropped by a
    // scan is not found, and nothing happens.
    auto it = std::find(Targets.begin(), Targets.end(), &other.Owner());
    if (it != Targets.end()) Targets.erase(it);
}

// ---------------------------------------------------------------------------------------
// Destruction, repair and the upgrade panel

void MachinGunScript::CheckForDestruction() {
    // Every part follows from isDestroyed alone, so callers set the flag first and may repeat the
    // call without harm. The repair spot and the upgrade spot get opposite states, so a gun offers
    // one or the other.
    const bool d = isDestroyed;
    if (HealthScript* health = _health.Get()) health->Owner().SetActive(!d);
    Show(DestroyedEffect, d);
    if (pf::SceneObject* head = AngleHolder.Get()) head->SetActive(!d);
    Show(FixingSigne, d);
    Show(FixingCollider, d);
    Show(UpgradeCollider, !d);
    Show(UpgradeUI, !d);
    if (PlugScript* connector = plug.Get()) connector->Owner().SetActive(!d);
    if (pf::BoxCollider* body = MainGunCollider.Get()) body->SetEnabled(!d);
}

void MachinGunScript::Destroyed() {
    isDestroyed = true;
    // This also switches off the health bar's object, which ends its remaining animations, so
    // overlapping hits do not report the death again.
    CheckForDestruction();
    Pooled("LightExp", Owner().Position() + pf::Vector3{0, kLightExpHeight, 0});
}

void MachinGunScript::Revive() {
    isDestroyed = false;
    // Has to come before SetHealth: the bar animates only while its object is active, and this
    // call switches it back on.
    CheckForDestruction();
    if (HealthScript* health = _health.Get()) health->SetHealth(health->InitHealth, false);
    Pooled("exp", Owner().Position() + pf::Vector3{0, kExpHeight, 0});
}

// Called by GunUpgradeArea, with true once its timer is full and with false when the player
// leaves. The panel and the game manager are each optional, so a scene lacking one still uses the
// other.
void MachinGunScript::StepOnUpgrade(bool step) {
    UpgradeGunsDisplay* panel = UpgradeGunsDisplay::init.Get();
    GameManager* game = GameManager::inst.Get();
    if (step) {
        if (panel) panel->DisplayGunUpgrade(this);
        if (game) game->Vibrate(kSelectionHaptic);
        pf::Log("Open UPG");
    } else {
        if (panel) panel->HideGunUpgrade();
        if (game) game->Vibrate(kSoftImpactHaptic);
        pf::Log("hide UPG");
    }
}

void MachinGunScript::Describe(pf::Describer<MachinGunScript>& d) {
    d.PF_FIELD(MaxTargetDistance)
        .PF_FIELD(DettectAngle)
        .PF_FIELD(CannonRotationSpeed)
        .PF_FIELD(MaxHealth)
        .PF_FIELD(HitPower)
        .PF_FIELD(plug)
        .PF_FIELD(GunHead)
        .PF_FIELD(_FallingAmmo)
        .PF_FIELD(HeadHolder)
        .PF_FIELD(AreaHolder)
        .PF_FIELD(AwareAreas)
        .PF_FIELD(Targets)
        .PF_FIELD(_health)
        .PF_FIELD(StartShooting)
        .PF_FIELD(Scollider)
        .PF_FIELD(GunDirection)
        .PF_FIELD(CurrentTarget)
        .PF_FIELD(Nuzzel)
        .PF_FIELD(isShooting)
        .PF_FIELD(GunHeadRotTimer)
        .PF_FIELD(TargetDist)
        .PF_FIELD(initialTargetDistance)
        .PF_FIELD(upg)
        .PF_FIELD(AngleHolder)
        .PF_FIELD(player)
        .PF_FIELD(AngleAnimationSpeed)
        .PF_FIELD(AngleRotationMax)
        .PF_FIELD(StartTime)
        .PF_FIELD(DestroyedEffect)
        .PF_FIELD(TargettedEnemy)
        .PF_FIELD(_ClothScript)
        .PF_FIELD(ConnectSign)
        .PF_FIELD(FixingSigne)
        .PF_FIELD(FireRate)
        .PF_FIELD(AreaInitialColor)
        .PF_FIELD(notConnectedAreaColor)
        .PF_FIELD(isDestroyed)
        .PF_FIELD(FixingCollider)
        .PF_FIELD(UpgradeCollider)
        .PF_FIELD(UpgradeUI)
        .PF_FIELD(MainGunCollider)
        .PF_FIELD(PlayerHasTheBlug)
        .Op("InitlizeMachineGun", &MachinGunScript::InitlizeMachineGun)
        .Op("UpdateGun", &MachinGunScript::UpdateGun)
        .Op("SetRangColor", &MachinGunScript::SetRangColor)
        .Op("CheckForDestruction", &MachinGunScript::CheckForDestruction)
        .Op("Destroyed", &MachinGunScript::Destroyed)
        .Op("Revive", &MachinGunScript::Revive)
        .Op("StepOnUpgrade", &MachinGunScript::StepOnUpgrade);
}

// One line per gun: whether it stands, its cable, the rounds left in the box its station
// feeds it from (none while unplugged) and its health; a gun not yet built is inactive.
static void GunLines(const pf::Scene& scene, std::ostream& out) {
    for (const MachinGunScript* gun : scene.FindComponents<MachinGunScript>(true)) {
        const PlugScript* plug = gun->plug.Get();
        const bool plugged = plug && plug->isPluged;
        // The station is looked up only while plugged, so an unplugged gun reports 0 rounds
        // whatever its plug still refers to.
        const AmmoManager* station = plugged ? plug->Manager.Get() : nullptr;
        pf::SummaryLabel(out, "gun")
            << scene.PathOf(gun->Owner()) << ": " << (gun->isDestroyed ? "destroyed" : "standing")
            << ", " << (plugged ? "plugged" : "unplugged") << ", "
            << (station ? station->_AmmoCount : 0) << " rounds, health ";
        if (const HealthScript* health = gun->_health.Get()) {
            WriteHealth(out, *health);
        } else {
            out << "none";
        }
        out << (gun->IsActiveAndEnabled() ? "" : " (inactive)") << "\n";
    }
}
PF_SUMMARY(410, GunLines);

// ---------------------------------------------------------------------------------------
// Upgrade and repair spots

void GunUpgradeArea::OnFrame() {
    if (isStanding) {
        Stand();
    } else {
        Away();
    }
}

void GunUpgradeArea::Stand() {
    pf::Image* timer = TimerUI.Get();
    // Fills by 1 / ActiveTimer per second: with 2 seconds, a 0.02 second frame adds 0.01. The spot
    // fires on a frame that finds the timer already full, or at once when it has no timer image.
    if (timer && timer->fillAmount < 1) {
        timer->SetFillAmount(timer->fillAmount + pf::Time::DeltaTime() / ActiveTimer);
        return;
    }
    if (Opened || !gunScript) return;
    // Makes the spot fire once per visit. It is set before the call because Revive hides the
    // repair spot, and the OnDisable this brings clears the flag; set afterwards, it would be left
    // true on a hidden spot.
    Opened = true;
    if (isFixing) {
        gunScript->Revive();
    } else {
        gunScript->StepOnUpgrade(true);
    }
}

// Runs on every frame without the player, but the Opened branch acts once per visit. Leaving early
// throws away a partly filled timer, so each visit starts from 0. Only the upgrade panel needs
// closing; a repair stays done.
void GunUpgradeArea::Away() {
    pf::Image* timer = TimerUI.Get();
    if (Opened) {
        if (timer) timer->SetFillAmount(0);
        Opened = false;
        if (!isFixing && gunScript) gunScript->StepOnUpgrade(false);
    } else if (timer && timer->fillAmount > 0) {
        timer->SetFillAmount(0);
    }
}

// A spot switched off (the gun's state hides one of the two) hears no leave event from the
// player standing on it; it counts as left, so the next visit fires it again.
void GunUpgradeArea::OnDisable() {
    isStanding = false;
    // Called directly because a disabled spot gets no more frames in which OnFrame would do it.
    Away();
}

void GunUpgradeArea::OnTriggerEnter(pf::Collider& other) {
    if (other.Owner().CompareTag("Player")) isStanding = true;
}

void GunUpgradeArea::OnTriggerExit(pf::Collider& other) {
    if (other.Owner().CompareTag("Player")) isStanding = false;
}

void GunUpgradeArea::Describe(pf::Describer<GunUpgradeArea>& d) {
    d.PF_FIELD(isFixing)
        .PF_FIELD(gunScript)
        .PF_FIELD(isStanding)
        .PF_FIELD(Opened)
        .PF_FIELD(TimerUI)
        .PF_FIELD(ActiveTimer);
}

// ---------------------------------------------------------------------------------------
// Outfits and the shell effect

void Cloth::Describe(pf::Describer<Cloth>& d) { d.PF_FIELD(Pieces); }

void ClothingScript::OnEnable() {
    if (!SetInitClothIndex) return;
    // The random index needs no range check here, since SetCloth clamps it and copes with an empty
    // list of sets.
    SetCloth(RandomCloth ? pf::Rng().Range(0, int(_Cloths.size())) : InitClothIndex);
}

void ClothingScript::SetCloth(int ClothsIndex) {
    if (AllCloths.empty()) {
        pf::Log("No Cloths Avielable");
        return;
    }
    // Hides everything before showing the chosen set, so a piece shared by two outfits ends up
    // visible. A piece missing from AllCloths would stay on through later changes.
    for (const pf::Ref<pf::SceneObject>& piece : AllCloths) Show(piece, false);
    // Must precede the clamp, whose upper bound would be -1 for an empty list, below its lower
    // bound.
    if (_Cloths.empty()) return;
    // With 3 sets, index 5 picks the last and -1 the first, so a gun whose fire level outgrows its
    // outfits keeps the last one.
    const int set = std::clamp(ClothsIndex, 0, int(_Cloths.size()) - 1);
    for (const pf::Ref<pf::SceneObject>& piece : _Cloths[size_t(set)].Pieces) Show(piece, true);
}

void ClothingScript::Describe(pf::Describer<ClothingScript>& d) {
    d.PF_FIELD(RandomCloth)
        .PF_FIELD(SetInitClothIndex)
        .PF_FIELD(InitClothIndex)
        .PF_FIELD(AllCloths)
        .PF_FIELD(_Cloths)
        .Op("SetCloth", &ClothingScript::SetCloth);
}

void FallingAmmoScript::OnFirstFrame() {
    // The scene's rate has to be saved before the Shooting call below sets it to 0, or there would
    // be nothing to return to when firing starts.
    if (const pf::ParticleEffect* effect = AmmoParticle.Get()) MaxRate = effect->emissionRate;
    Shooting(false);
}

void FallingAmmoScript::Shooting(bool StartShooting) {
    if (pf::ParticleEffect* effect = AmmoParticle.Get())
        effect->emissionRate = StartShooting ? MaxRate : 0;
}

void FallingAmmoScript::Describe(pf::Describer<FallingAmmoScript>& d) {
    d.PF_FIELD(AmmoParticle).PF_FIELD(MaxRate).Op("Shooting", &FallingAmmoScript::Shooting);
}

PF_REGISTER(MachinGunScript);
PF_REGISTER(GunUpgradeArea);
PF_REGISTER(ClothingScript);
PF_REGISTER(FallingAmmoScript);
