// The enemy. Its walk runs in the physics step: it turns towards the destination (the full
// 3D direction) by a spherical step of MovementSpeed × step time and moves along its own
// facing, so it curves in behind a destination that moves. The attack runs every frame.
//
// An object that is switched off ends its trigger pairs without a leave event, and a gun's
// body is switched off when the gun is destroyed; an enemy attacking it would stand there
// hitting a dead gun for good. So an attack also ends when the collider that started it is
// no longer in play, as it would on leaving it.
//
// A pooled enemy keeps the gun it adopted (and what it attacked last) across lives: a new
// life only clears the attack itself.
#include "defence/enemy.h"

#include "core/object_pooler.h"
#include "defence/enemies_manager.h"
#include "defence/health.h"
#include "defence/machine_gun.h"
#include "platform/physics/physics.h"
#include "platform/render/animator.h"
#include "platform/scene/field_codecs.h"
#include "platform/scene/scene.h"
#include "player/player_manager.h"
#include "ui/currency_counters.h"

namespace {

constexpr float kSpeedParameterFactor = 0.4f;
constexpr float kAttackInterval = 1;      // seconds of standing per hit, plus one frame
constexpr float kHitEffectHeight = 0.6f;  // units above the enemy

bool Attackable(const pf::SceneObject& o) {
    return o.CompareTag("MachineGun") || o.CompareTag("PlayerHealth");
}

MachinGunScript* GunOfZone(const pf::SceneObject& zone) {
    pf::SceneObject* parent = zone.Parent();
    return parent ? parent->GetComponent<MachinGunScript>() : nullptr;
}

}  // namespace

void EnemyScript::SetEnemy(EnemiesManager* Manager, int health) {
    _Manager = Manager;
    healthScript->SetHealth(health, false);
}

void EnemyScript::OnEnable() {
    Alive = true;
    Attack = false;
    if (!rb) rb = GetComponent<pf::RigidBody>();
    if (pf::RigidBody* body = rb.Get()) body->SetKinematic(false);
    if (pf::SceneObject* effect = TakeHitEffect.Get()) effect->SetActive(false);
}

// A scene without a player keeps the Target it was given.
void EnemyScript::OnFirstFrame() {
    rb = GetComponent<pf::RigidBody>();
    if (PlayerManager* player = PlayerManager::init.Get()) Target = &player->Owner();
}

pf::SceneObject* EnemyScript::Destination() const {
    if (MachinGunScript* gun = TargetGun.Get(); gun && !gun->isDestroyed) return &gun->Owner();
    return Target.Get();
}

void EnemyScript::OnPhysicsStep() {
    const pf::SceneObject* destination = Destination();
    if (!destination) return;
    pf::SceneObject& self = Owner();
    const float step = pf::Time::DeltaTime();
    const pf::Vector3 here = self.Position();
    targetRotation = pf::Quaternion::LookRotation(destination->Position() - here);
    const pf::Quaternion facing = pf::Slerp(self.Rotation(), targetRotation, MovementSpeed * step);
    self.SetRotation(facing);
    if (Attack || !rb) return;
    const pf::Vector3 forward = facing.Normalized() * pf::Vector3::Forward();
    rb->MovePosition(here + forward * (step * MovementSpeed * RotationMultiplayer));
}

void EnemyScript::OnFrame() {
    if (Attack && !(attacked_ && attacked_->IsActiveAndEnabled())) EndAttack();
    if (pf::Animator* anim = Anim.Get()) {
        anim->SetFloat("Speed", Attack ? 0 : MovementSpeed * kSpeedParameterFactor);
    }
    isMoving = !Attack;
    if (!Attack) return;
    if (AttackingTimer < kAttackInterval) {
        AttackingTimer += pf::Time::DeltaTime();
    } else {
        AttackingTimer = 0;
        DoAttack();
    }
}

void EnemyScript::DoAttack() {
    if (!Alive) return;
    if (pf::Animator* anim = Anim.Get()) anim->SetTrigger("Attack");
    if (HealthScript* target = TargetToAttack.Get()) target->AddHealth(-1);
}

void EnemyScript::TakeHit(int HitValue, pf::SceneObject* /*Bullet*/) {
    healthScript->AddHealth(-HitValue);
    if (ObjectPooler* pool = ObjectPooler::Instance.Get()) {
        const pf::Vector3 at = Owner().Position() + pf::Vector3{0, kHitEffectHeight, 0};
        if (pf::SceneObject* number = pool->Instantiat("+1", at)) {
            if (ShowScore* score = number->GetComponent<ShowScore>()) score->SetNumber(HitValue);
        }
        pool->Instantiat("Hit", at);
    }
    if (pf::SceneObject* effect = TakeHitEffect.Get()) effect->SetActive(true);
}

void EnemyScript::Dead() {
    if (EnemiesManager* manager = _Manager.Get()) manager->RemoveEnemyFromList(&Owner());
    Owner().SetActive(false);
    Alive = false;
}

void EnemyScript::OnTriggerEnter(pf::Collider& other) {
    pf::SceneObject& o = other.Owner();
    if (Attackable(o)) {
        Attack = true;
        TargetToAttack = o.GetComponent<HealthScript>();
        attacked_ = &other;
    } else if (o.CompareTag("GunTarget")) {
        if (!TargetGun) TargetGun = GunOfZone(o);
    } else if (o.CompareTag("Explosion")) {
        Dead();
    }
}

void EnemyScript::OnTriggerExit(pf::Collider& other) {
    pf::SceneObject& o = other.Owner();
    if (Attackable(o)) {
        EndAttack();
    } else if (o.CompareTag("GunTarget")) {
        if (TargetGun && TargetGun == GunOfZone(o)) TargetGun = nullptr;
    }
}

// Leaving one of two attackable objects ends the attack altogether.
void EnemyScript::EndAttack() {
    Attack = false;
    TargetToAttack = nullptr;
    attacked_ = nullptr;
}

pf::Async EnemyScript::StopForDelay(float Delay) {
    pf::Ref<EnemyScript> self = this;
    if (!Owner().ActiveInHierarchy() || !rb) co_return;
    rb->SetKinematic(true);
    co_await pf::Delay{int(Delay * 1000)};
    if (!self || !self->Owner().ActiveInHierarchy() || !self->rb) co_return;
    self->rb->SetKinematic(false);
}

void EnemyScript::Describe(pf::Describer<EnemyScript>& d) {
    d.PF_FIELD(rb)
        .PF_FIELD(Target)
        .PF_FIELD(MovementSpeed)
        .PF_FIELD(RotationMultiplayer)
        .PF_FIELD(Health)
        .PF_FIELD(healthScript)
        .PF_FIELD(Anim)
        .PF_FIELD(SpeedMultiplayer)
        .PF_FIELD(isMoving)
        .PF_FIELD(Attack)
        .PF_FIELD(TargetToAttack)
        .PF_FIELD(AttackingTimer)
        .PF_FIELD(_Manager)
        .PF_FIELD(Alive)
        .PF_FIELD(TakeHitEffect)
        .PF_FIELD(TargetGun)
        .PF_FIELD(targetRotation)
        .Op("DoAttack", &EnemyScript::DoAttack)
        .Op("Dead", &EnemyScript::Dead)
        .Op("StopForDelay", &EnemyScript::StopForDelayOp);
}

PF_REGISTER(EnemyScript);
