// The bullet. Its life timer is a routine of its own object, so it ends with the bullet's
// deactivation: a bullet that hit and came back from the pool for another shot is never cut
// short by the timer of its earlier flight.
#include "defence/bullet.h"

#include "defence/enemy.h"
#include "feedback/audio_system.h"
#include "platform/base/random.h"
#include "platform/physics/physics.h"
#include "platform/render/render.h"
#include "platform/scene/field_codecs.h"
#include "platform/scene/scene.h"

namespace {

constexpr float kShootVolume = 0.01f;
constexpr float kMinPitch = 0.8f, kMaxPitch = 1.2f;
constexpr float kAimHeight = 1;  // units above the target's position

}  // namespace

void BulletScript::OnEnable() {
    Target = nullptr;
    FollowTarget = false;
    StartRoutine(DistroyAfter(LifeTime / pf::Time::TimeScale()));
    TargetTag.clear();
    RestartTrail();
}

void BulletScript::OnDisable() { RestartTrail(); }

void BulletScript::RestartTrail() {
    if (pf::TrailRenderer* trail = LR.Get()) trail->Restart(Owner().Position());
}

pf::Routine BulletScript::DistroyAfter(float seconds) {
    co_await pf::WaitSeconds{seconds};
    DistroyBullet();
}

void BulletScript::DistroyBullet() {
    if (Owner().ActiveSelf()) Owner().SetActive(false);
}

void BulletScript::SetBullet(int HitValue, pf::SceneObject* obj, bool Follow,
                             float SpeedMultiplayer, pf::SceneObject* Owner) {
    Target = obj;
    FollowTarget = Follow;
    Speed = BulletScriptSpeed * SpeedMultiplayer;
    TargetTag = obj ? obj->Tag() : std::string();
    if (AudioSystem* audio = AudioSystem::init.Get()) {
        audio->PlaySound(std::string("Shoot"), kShootVolume, pf::Rng().Range(kMinPitch, kMaxPitch));
    }
    _Owner = Owner;
    _HitValue = HitValue;
}

// A target that died and went back to the pool still exists: the bullet keeps heading for
// the point where it vanished.
void BulletScript::OnFrame() {
    pf::SceneObject& self = Owner();
    if (const pf::SceneObject* target = Target.Get(); target && FollowTarget) {
        self.LookAt(target->Position() + pf::Vector3{0, kAimHeight, 0});
    }
    self.SetPosition(self.Position() + self.Forward() * (Speed * pf::Time::DeltaTime()));
}

void BulletScript::OnTriggerEnter(pf::Collider& other) {
    if (!other.Owner().CompareTag("Enemy")) return;
    if (EnemyScript* enemy = other.Owner().GetComponent<EnemyScript>()) {
        enemy->TakeHit(_HitValue, &Owner());
    }
    Owner().SetActive(false);
}

void BulletScript::Describe(pf::Describer<BulletScript>& d) {
    d.PF_FIELD(Target)
        .PF_FIELD(FollowTarget)
        .PF_FIELD(LifeTime)
        .PF_FIELD(BulletScriptSpeed)
        .PF_FIELD(Speed)
        .PF_FIELD(TargetTag)
        .PF_FIELD(_Owner)
        .PF_FIELD(LR)
        .PF_FIELD(_HitValue)
        .Op("DistroyBullet", &BulletScript::DistroyBullet);
}

PF_REGISTER(BulletScript);
