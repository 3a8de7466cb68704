// The player's controller.
//
// Every frame the stick's raw vector moves the body by MovementSpeed x frame time, so a
// deflection inside the dead zone still creeps while the animation shows standing. A body
// reaches a MovePosition target only at the next physics step, and frames come more often
// than steps: a frame without a step in between continues from the target already given
// instead of the body's old position, so no frame's displacement is lost. A player that code
// has put somewhere else meanwhile (a new level's start) goes on from there instead of being
// pulled back by a target set from where it was.
//
// The carrying layer is set after the frame's routines, which is where a pick-up flight
// puts its element into the stack, so the layer shows the first element on its own frame.
//
// Workers are player characters whose controller is switched off. So that spawning one
// does not take the player's place in init, a controller created switched off takes no
// slot, and one switched off while it holds the slot hands it to a controller still on.
//
// Links the scene leaves unset skip what needs them: no animator, no parameters; no model,
// no turning; no joystick, a released stick.
#include "player/player_manager.h"

#include <ostream>

#include "core/game_manager.h"
#include "platform/base/log.h"
#include "platform/physics/character.h"
#include "platform/physics/physics.h"
#include "platform/render/animator.h"
#include "platform/render/widgets.h"
#include "platform/scene/field_codecs.h"
#include "platform/scene/scene.h"
#include "platform/scene/summary.h"
#include "stacking/dynamic_collection.h"
#include "stacking/player_collecter.h"

namespace {

constexpr float kDeadZone = 0.05f;  // deflection below which the animation stands
constexpr int kCarryingLayer = 1;

}  // namespace

void PlayerManager::OnCreate() {
    if (Enabled()) init = this;
    controller = Owner().GetComponent<pf::CharacterWalker>();
}

void PlayerManager::OnEnable() {
    if (pf::CharacterWalker* walker = controller.Get()) {
        walker->onLand.Subscribe(this, [this](pf::Vector3 v) { OnLand(v); });
        walker->onJump.Subscribe(this, [this](pf::Vector3 v) { OnJump(v); });
    }
}

void PlayerManager::OnDisable() {
    if (pf::CharacterWalker* walker = controller.Get()) {
        walker->onLand.Unsubscribe(this);
        walker->onJump.Unsubscribe(this);
    }
    if (init == this) HandOverSlot();
}

void PlayerManager::HandOverSlot() {
    for (PlayerManager* other : GetScene().FindComponents<PlayerManager>()) {
        if (other != this && other->IsActiveAndEnabled()) {
            init = other;
            return;
        }
    }
}

void PlayerManager::OnFirstFrame() {
    rb = Owner().GetComponent<pf::RigidBody>();
    if (pf::CharacterInput* in = input.Get()) Joy = in->GetJoystick();
}

void PlayerManager::OnFrame() {
    if (!Killed) MainControl();
}

void PlayerManager::OnLateFrame() {
    if (!Killed) ShowCarrying();
}

void PlayerManager::MainControl() {
    const pf::Joystick* stick = Joy.Get();
    const pf::Vector2 d = stick ? stick->Direction() : pf::Vector2{};
    const float deflection = d.Length();
    AnimationSpeed = deflection < kDeadZone ? 0 : deflection;
    JoyTo3D = pf::ToGround(d);
    Movement = JoyTo3D * (MovementSpeed * pf::Time::DeltaTime());
    Move();
    if (lookAtTarget) {
        FaceTarget();
    } else {
        FaceMovement();
    }
}

void PlayerManager::Move() {
    pf::RigidBody* body = rb.Get();
    if (!body) return;
    const double step = GetScene().Clock().fixedTime;
    // Between steps the object stands where the body last left it, unless code has put it
    // elsewhere; the body takes that place at the next step, before the target.
    const pf::Vector3 at = Owner().Position();
    const bool sameStep = step == targetStep_ && at == stepStart_;
    if (!sameStep) stepStart_ = at;
    target_ = (sameStep ? target_ : at) + Movement;
    targetStep_ = step;
    body->MovePosition(target_);
}

void PlayerManager::FaceTarget() {
    pf::SceneObject* model = Model.Get();
    if (!model) return;
    if (const pf::SceneObject* target = Target.Get()) {
        const pf::Vector3 own = Owner().Position(), at = target->Position();
        const pf::Vector3 toward{at.x - own.x, 0, at.z - own.z};
        // Standing on the target gives no direction; the model keeps its facing.
        if (toward.Length() > pf::kEpsilon) model->SetForward(toward);
    }
    const pf::Vector3 f = model->Forward();
    AttackDirection = f * AnimationSpeed - JoyTo3D;
    const float y = pf::Dot(f, JoyTo3D);
    AttackDirection.y = y;
    SendDirections(AttackDirection.x, y);
}

void PlayerManager::FaceMovement() {
    pf::SceneObject* model = Model.Get();
    if (model && JoyTo3D.Length() > pf::kEpsilon) model->SetForward(JoyTo3D);
    SendDirections(0, AnimationSpeed);
}

void PlayerManager::SendDirections(float x, float y) {
    SoldierMovement = {x, y};
    if (pf::Animator* anim = CharacterAnimatore.Get()) {
        anim->SetFloat("Y Direction", y);
        anim->SetFloat("X Direction", x);
    }
}

void PlayerManager::ShowCarrying() {
    pf::Animator* anim = CharacterAnimatore.Get();
    const PlayerCollecter* carrier = collecter.Get();
    if (!anim || !carrier || carrier->DynamicCollectHolder.empty()) return;
    const DynamicCollection* stack = carrier->DynamicCollectHolder[0].Get();
    anim->SetLayerWeight(kCarryingLayer, stack && !stack->Bricks.empty() ? 1.0f : 0.0f);
}

void PlayerManager::dead() {
    Killed = true;
    if (pf::Animator* anim = CharacterAnimatore.Get()) anim->SetBool("Dead", true);
    if (GameManager* gm = GameManager::inst.Get()) {
        gm->Lose();
    } else {
        pf::Log("PlayerManager: no GameManager to report the loss to");
    }
}

void PlayerManager::OnJump(pf::Vector3 /*_v*/) {
    if (pf::Animator* anim = CharacterAnimatore.Get()) anim->SetTrigger("jump");
}

void PlayerManager::Describe(pf::Describer<PlayerManager>& d) {
    d.PF_FIELD(input)
        .PF_FIELD(CharacterAnimatore)
        .PF_FIELD(collecter)
        .PF_FIELD(controller)
        .PF_FIELD(Model)
        .PF_FIELD(lookAtTarget)
        .PF_FIELD(Target)
        .PF_FIELD(MovementSpeed)
        .PF_FIELD(AnimationSpeed)
        .PF_FIELD(Joy)
        .PF_FIELD(JoyTo3D)
        .PF_FIELD(Movement)
        .PF_FIELD(SoldierMovement)
        .PF_FIELD(AttackDirection)
        .PF_FIELD(playerPlug)
        .PF_FIELD(rb)
        .PF_FIELD(Killed)
        .Op("dead", &PlayerManager::dead)
        .Op("OnJump", &PlayerManager::OnJump)
        .Op("OnLand", &PlayerManager::OnLand)
        .Op("MainControl", &PlayerManager::MainControl)
        .Op("SetMovementSpeed", &PlayerManager::SetMovementSpeed)
        .Static("init", &PlayerManager::init);
}

PF_REGISTER(PlayerManager);

// What the player carries on its first stack.
static void PlayerStackLines(const pf::Scene&, std::ostream& out) {
    PlayerManager* player = PlayerManager::init.Get();
    PlayerCollecter* collector = player ? player->collecter.Get() : nullptr;
    DynamicCollection* stack = collector && !collector->DynamicCollectHolder.empty()
                                   ? collector->DynamicCollectHolder[0].Get()
                                   : nullptr;
    if (!stack) return;
    pf::SummaryLabel(out, "player stack")
        << stack->Bricks.size() << " of " << stack->Settings.MaxStack << "\n";
}
PF_SUMMARY(200, PlayerStackLines);
