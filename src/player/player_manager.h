// The player's controller: the on-screen joystick moves the character and turns its model,
// the character's animation follows the stick and the carried stack, and the player's death
// ends the game. Other parts of the game find the player through PlayerManager::init.
#pragma once

#include "platform/base/math.h"
#include "platform/scene/component.h"
#include "platform/scene/describer.h"
#include "platform/scene/scene_object.h"

namespace pf {
class Animator;
class CharacterInput;
class CharacterWalker;
class Joystick;
class RigidBody;
}  // namespace pf
class PlayerCollecter;

class PlayerManager : public pf::Component {
public:
    static inline pf::Ref<PlayerManager> init;  // the last one created switched on

    pf::Ref<pf::CharacterInput> input;  // holds the joystick that Joy is taken from
    pf::Ref<pf::Animator> CharacterAnimatore;
    pf::Ref<PlayerCollecter> collecter;       // its first stack drives the carrying layer
    pf::Ref<pf::CharacterWalker> controller;  // the walker on the same object, found on creation
    pf::Ref<pf::SceneObject> Model;           // turned to face the movement or Target
    bool lookAtTarget = false;
    pf::Ref<pf::SceneObject> Target;
    float MovementSpeed = 5;      // units/s at full deflection
    float AnimationSpeed = 1;     // the stick's deflection, 0 inside the dead zone
    pf::Ref<pf::Joystick> Joy;    // set on the first frame
    pf::Vector3 JoyTo3D;          // the stick on the ground plane
    pf::Vector3 Movement;         // units, this frame's displacement
    pf::Vector2 SoldierMovement;  // the "X Direction" and "Y Direction" last sent
    pf::Vector3 AttackDirection;  // work value while facing Target
    // The cable connector the player carries (a PlugScript, whose folder builds after this).
    pf::Ref<pf::Component> playerPlug;
    pf::Ref<pf::RigidBody> rb;  // set on the first frame
    bool Killed = false;        // no more control once set

    // The player dies: the animation shows it and the game is lost.
    void dead();
    // For upgrades bound in the scene; units/s at full deflection.
    void SetMovementSpeed(float speed) { MovementSpeed = speed; }
    void OnJump(pf::Vector3 _v);
    void OnLand(pf::Vector3 /*_v*/) {}  // landing changes nothing here
    // One frame of joystick control: movement, facing and the direction parameters.
    void MainControl();

    void OnCreate() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnFirstFrame() override;
    void OnFrame() override;
    void OnLateFrame() override;

    static void Describe(pf::Describer<PlayerManager>& d);

private:
    void HandOverSlot();
    void Move();
    void FaceTarget();
    void FaceMovement();
    void SendDirections(float x, float y);
    void ShowCarrying();

    pf::Vector3 target_;      // the last MovePosition target
    double targetStep_ = -1;  // physics time when it was set
    pf::Vector3 stepStart_;   // where the body stood when that step's first target was set
};
