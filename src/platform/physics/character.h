// The character movement package: a walker controller that keeps a character on the ground
// under gravity, jumps on request and tells when it jumps and lands, and the input component
// through which it reads the on-screen joystick.
#pragma once

#include <vector>

#include "platform/base/event.h"
#include "platform/base/math.h"
#include "platform/physics/physics_world.h"
#include "platform/scene/component.h"
#include "platform/scene/describer.h"
#include "platform/scene/routine.h"

namespace pf {

class Joystick;
class RigidBody;

// The character's input: the joystick's axes while the joystick switch is on.
class CharacterInput : public Component {
public:
    bool useJoystick = true;  // the joystick switch
    Ref<Joystick> joystick;   // empty: the scene's joystick (Joystick::instance)

    // The linked joystick, else the scene's; null when there is none.
    Joystick* GetJoystick() const;
    // Length is the deflection, 0..1; zero with the switch off or without a joystick.
    Vector2 Direction() const;
    float Horizontal() const { return Direction().x; }
    float Vertical() const { return Direction().y; }

    static void Describe(Describer<CharacterInput>& d);
};

// Keeps a character standing on the solid colliders below it, lets it fall under the
// scene's gravity when there are none, and jumps. Works on the rigid body of its own object
// (kinematic, or one that does not use the world's gravity); it adds its vertical motion
// after every physics step, on top of whatever moved the body during that step.
class CharacterWalker : public Component {
public:
    float speed = 0;              // units/s at full input; 0 leaves the steering to others
    float jumpSpeed = 5;          // units/s upward at take-off
    float gravityScale = 1;       // times the scene's gravity
    float stepHeight = 0.3f;      // units: higher ground ahead is stepped onto up to this
    float groundDistance = 0.1f;  // units: a standing walker follows ground this far below
    int groundLayers = -1;        // layer mask of what counts as ground; -1: every layer
    bool isGrounded = true;       // a walker placed in the air finds out on its first step
    float verticalSpeed = 0;      // units/s, up positive

    EventOf<Vector3> onJump;  // the take-off velocity
    EventOf<Vector3> onLand;  // the velocity the walker had when it touched the ground

    // Jumps on the next physics step if the walker is on the ground then.
    void Jump() { jumpRequested_ = true; }
    // The body's planar velocity with the walker's vertical speed.
    Vector3 Velocity() const;

    void OnFirstFrame() override;
    void OnEnable() override;
    void OnDisable() override;
    static void Describe(Describer<CharacterWalker>& d);

private:
    Routine AfterEachStep();
    void Step(float dt);
    // The height of the ground found within reach below `feet`, if any.
    bool FindGround(Vector3 feet, float reach, float* groundY);
    void Place(Vector3 at);

    Ref<RigidBody> body_;
    Ref<CharacterInput> input_;
    RoutineHandle steps_;
    std::vector<RaycastHit> hits_;  // scratch of the ground probe
    bool jumpRequested_ = false;
};

}  // namespace pf
