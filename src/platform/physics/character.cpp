// The walker controller and its input component.
//
// The walker does its work in a routine that resumes after every physics step, once the
// world has moved the body and written it back to the object: whatever moved the body in
// that step (a MovePosition from another component, say) stays, and the walker adds its own
// planar motion and vertical motion on top, placing the body and its object at once. Doing
// it before the step instead would have to replace a pending MovePosition target.
//
// Ground is found by a ray cast straight down from stepHeight above the feet, through the
// solid colliders of groundLayers other than the walker's own body. A rising walker has no
// ground; a falling or standing one lands on the highest ground within reach: the distance
// it falls this step, plus groundDistance while it stands (so it follows slopes and small
// drops instead of starting to fall on each one).
#include "platform/physics/character.h"

#include <algorithm>

#include "platform/base/log.h"
#include "platform/physics/physics.h"
#include "platform/render/widgets.h"
#include "platform/scene/field_codecs.h"
#include "platform/scene/scene.h"
#include "platform/scene/scene_object.h"

namespace pf {

// ---------------------------------------------------------------------------------------
// CharacterInput

Joystick* CharacterInput::GetJoystick() const {
    if (Joystick* linked = joystick.Get()) return linked;
    return Joystick::instance;
}

Vector2 CharacterInput::Direction() const {
    const Joystick* stick = useJoystick ? GetJoystick() : nullptr;
    return stick ? stick->Direction() : Vector2{};
}

void CharacterInput::Describe(Describer<CharacterInput>& d) {
    d.PF_FIELD(useJoystick).PF_FIELD(joystick);
}

PF_REGISTER(CharacterInput);

// ---------------------------------------------------------------------------------------
// CharacterWalker

Vector3 CharacterWalker::Velocity() const {
    const RigidBody* body = body_.Get();
    const Vector3 planar = body ? body->Velocity() : Vector3{};
    return {planar.x, verticalSpeed, planar.z};
}

void CharacterWalker::OnFirstFrame() {
    body_ = Owner().GetComponent<RigidBody>();
    input_ = Owner().GetComponent<CharacterInput>();
    if (!body_) Log("CharacterWalker on " + Owner().Name() + ": no RigidBody on its object");
}

void CharacterWalker::OnEnable() { steps_ = StartRoutine(AfterEachStep()); }

void CharacterWalker::OnDisable() {
    StopRoutine(steps_);
    jumpRequested_ = false;
}

Routine CharacterWalker::AfterEachStep() {
    for (;;) {
        NextPhysicsStep step;
        co_await step;
        Step(Time::FixedDeltaTime());
    }
}

void CharacterWalker::Step(float dt) {
    if (!body_ || !(dt > 0)) return;
    const CharacterInput* input = input_.Get();
    Vector3 at = body_->Position();
    if (input) at += ToGround(input->Direction()) * (speed * dt);

    if (jumpRequested_ && isGrounded) {
        isGrounded = false;
        verticalSpeed = jumpSpeed;
        onJump.Raise(Velocity());
    }
    jumpRequested_ = false;
    if (!isGrounded) {
        const float gravity = GetScene().Service<PhysicsService>().World().Gravity().y;
        verticalSpeed += gravity * gravityScale * dt;
    }

    const float fall = std::max(-verticalSpeed * dt, 0.0f);
    const float reach = fall + (isGrounded ? groundDistance : 0.0f);
    float groundY = 0;
    if (verticalSpeed <= 0 && FindGround(at, reach, &groundY)) {
        at.y = groundY;
        const bool landing = !isGrounded;
        isGrounded = true;
        const Vector3 impact = Velocity();
        verticalSpeed = 0;
        if (landing) onLand.Raise(impact);
    } else {
        at.y += verticalSpeed * dt;
        isGrounded = false;
    }
    Place(at);
}

bool CharacterWalker::FindGround(Vector3 feet, float reach, float* groundY) {
    PhysicsWorld& world = GetScene().Service<PhysicsService>().World();
    const Vector3 origin = feet + Vector3::Up() * stepHeight;
    world.RaycastAll(origin, Vector3::Down(), stepHeight + reach, uint32_t(groundLayers), false,
                     &hits_);
    for (const RaycastHit& hit : hits_) {
        if (world.Body(hit.collider) == body_->Id()) continue;
        *groundY = hit.point.y;
        return true;
    }
    return false;
}

void CharacterWalker::Place(Vector3 at) {
    if (at == body_->Position()) return;
    GetScene().Service<PhysicsService>().World().SetPosition(body_->Id(), at);
    Owner().SetPosition(at);
}

void CharacterWalker::Describe(Describer<CharacterWalker>& d) {
    d.PF_FIELD(speed)
        .PF_FIELD(jumpSpeed)
        .PF_FIELD(gravityScale)
        .PF_FIELD(stepHeight)
        .PF_FIELD(groundDistance)
        .PF_FIELD(groundLayers)
        .PF_FIELD(isGrounded)
        .PF_FIELD(verticalSpeed)
        .Op("Jump", &CharacterWalker::Jump);
}

PF_REGISTER(CharacterWalker);

}  // namespace pf
