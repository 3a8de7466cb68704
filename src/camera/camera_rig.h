// The camera rig (a holder that follows a target, a distance holder under it and the
// camera, which eases between its starting pose and a zoom pose) and the damped shake.
#pragma once

#include <vector>

#include "platform/render/camera.h"
#include "platform/scene/component.h"
#include "platform/scene/describer.h"
#include "platform/scene/routine.h"

// The phase in which the rig moves: every frame, every physics step or after every frame.
enum class FollowType { Frame = 0, PhysicsStep = 1, LateFrame = 2 };
PF_ENUM(FollowType, {"Frame", 0}, {"PhysicsStep", 1}, {"LateFrame", 2})

struct CamControl {
    FollowType CameraFollowType = FollowType::Frame;
    float CameraDistance = 0;               // local z of the distance holder's goal
    float CameraFollowSpeed = 10;           // easing rate of the holders, per second
    float cameraTransactionSpeed = 4;       // easing rate of the camera's pose, per second
    pf::Vector3 AxesFolloweSpeed{1, 1, 1};  // per-axis factor on the target's position
    pf::Vector3 CameraOffset;               // world offset added to the scaled position
    pf::Ref<pf::SceneObject> MainCameraHolder;
    pf::Ref<pf::SceneObject> CameraDistanceHolder;  // child of the holder
    pf::Ref<pf::Camera> MainCam;
    pf::Ref<pf::SceneObject> CameraTarget;
    pf::Ref<pf::SceneObject> LookAtTarget;          // when set, the holder faces it
    bool TargetZoom = false;                        // ease to the zoom pose instead of the start
    pf::Vector3 CamInitPosition;                    // recorded on the first frame
    pf::Quaternion CamInitRotation;                 // recorded on the first frame
    std::vector<pf::Ref<pf::SceneObject>> Targets;  // zoom poses (local to the camera's parent)
    int TargetIndex = 0;

    static void Describe(pf::Describer<CamControl>& d);
};

class CameraManager : public pf::Component {
public:
    static inline pf::Ref<CameraManager> cm;

    CamControl camControl;

    // The second argument becomes the followed target; the first is not used.
    void SetCamera(pf::SceneObject* target, pf::SceneObject* LookatTarget);
    void SetCamera(pf::SceneObject* target, pf::SceneObject* LookatTarget, float Smooth);
    void SetCameraDistance(float Distance);
    void SetCameraFollowType(FollowType Type);
    // One step of the rig with the current frame time.
    void CameraControl();

    void OnCreate() override { cm = this; }
    void OnFirstFrame() override;
    void OnFrame() override;
    void OnPhysicsStep() override;
    void OnLateFrame() override;

    static void Describe(pf::Describer<CameraManager>& d);

private:
    void EaseCameraPose(float t);
};

class CameraShake : public pf::Component {
public:
    static constexpr float maxAngle = 10;  // degrees of tilt at full rotationPercent

    // One shake.
    struct Properties {
        float angle = 0;            // degrees, direction of the first swing
        float strength = 0;         // local units, amplitude before damping
        float maxSpeed = 0;         // local units per second at the start
        float minSpeed = 0;         // local units per second when fully damped
        float duration = 0;         // seconds until fully damped
        float noisePercent = 0;     // 0..1, randomness of each swing's direction
        float dampingPercent = 0;   // 0..1, 0 stays strong longer, 1 fades early
        float rotationPercent = 0;  // 0..1, share of maxAngle tilted per swing

        Properties() = default;
        // minSpeed stays 0; the three percentages are clamped to 0..1.
        Properties(float angle, float strength, float speed, float duration, float noisePercent,
                   float dampingPercent, float rotationPercent);

        static void Describe(pf::Describer<Properties>& d);
    };

    static inline pf::Ref<CameraShake> init;

    Properties ShakeProper;

    void Shake() { StartShake(ShakeProper); }
    // Replaces the running shake, which stops where it is.
    void StartShake(Properties properties);
    // The same, unless the running shake is still at least as strong (its strength as damped
    // so far): a light hit does not cut an explosion's shake short.
    void StartStrongerShake(Properties properties);
    bool IsShaking() const { return shake_.IsRunning(); }

    void OnCreate() override { init = this; }

    static void Describe(pf::Describer<CameraShake>& d);

private:
    pf::Routine ShakeRoutine(Properties properties);

    pf::RoutineHandle shake_;
    float strength_ = 0;  // local units: the running shake's amplitude as damped so far
};
