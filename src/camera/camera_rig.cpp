// The camera rig and the shake.
//
// Every rig step eases each moving part toward its goal by x += (goal - x) * clamp(rate * dt),
// so a step never overshoots and the phase (frame, physics step, after the frame) only
// changes which dt is used. Links that are not set skip the part of the step that needs
// them. A zoom slot that is out of range or empty falls back to the camera itself, which
// holds the camera where it is.
//
// A shake is a routine on its own object: swings between points on alternating sides of
// the local origin, each shorter and slower as the damping factor D falls from 1 to 0 over
// the duration, each followed by a small tilt. Once D is 0 the object swings back to rest
// and the routine ends after the zero-length swing planned there. A swing that could not
// travel (speed 0 or less once damped) would never end it, so such a swing moves at the
// shake's start speed instead, and completes at once when that is no faster.
#include "camera/camera_rig.h"

#include <algorithm>
#include <cmath>

#include "platform/base/random.h"
#include "platform/render/render.h"
#include "platform/scene/field_codecs.h"
#include "platform/scene/scene.h"

namespace {

float EaseFactor(float rate) { return pf::Clamp01(rate * pf::Time::DeltaTime()); }

pf::Vector3 Ease(pf::Vector3 from, pf::Vector3 goal, float t) { return from + (goal - from) * t; }

}  // namespace

void CamControl::Describe(pf::Describer<CamControl>& d) {
    d.PF_FIELD(CameraFollowType)
        .PF_FIELD(CameraDistance)
        .PF_FIELD(CameraFollowSpeed)
        .PF_FIELD(cameraTransactionSpeed)
        .PF_FIELD(AxesFolloweSpeed)
        .PF_FIELD(CameraOffset)
        .PF_FIELD(MainCameraHolder)
        .PF_FIELD(CameraDistanceHolder)
        .PF_FIELD(MainCam)
        .PF_FIELD(CameraTarget)
        .PF_FIELD(LookAtTarget)
        .PF_FIELD(TargetZoom)
        .PF_FIELD(CamInitPosition)
        .PF_FIELD(CamInitRotation)
        .PF_FIELD(Targets)
        .PF_FIELD(TargetIndex);
}

// ---- CameraManager ---------------------------------------------------------------------

void CameraManager::SetCamera(pf::SceneObject* /*target*/, pf::SceneObject* LookatTarget) {
    camControl.CameraTarget = LookatTarget;
}

void CameraManager::SetCamera(pf::SceneObject* target, pf::SceneObject* LookatTarget,
                              float Smooth) {
    SetCamera(target, LookatTarget);
    camControl.CameraFollowSpeed = Smooth;
}

void CameraManager::SetCameraDistance(float Distance) { camControl.CameraDistance = Distance; }

void CameraManager::SetCameraFollowType(FollowType Type) { camControl.CameraFollowType = Type; }

void CameraManager::OnFirstFrame() {
    if (pf::Camera* cam = camControl.MainCam.Get()) {
        camControl.CamInitPosition = cam->Owner().LocalPosition();
        camControl.CamInitRotation = cam->Owner().LocalRotation();
    }
}

void CameraManager::OnFrame() {
    if (camControl.CameraFollowType == FollowType::Frame) CameraControl();
}

void CameraManager::OnPhysicsStep() {
    if (camControl.CameraFollowType == FollowType::PhysicsStep) CameraControl();
}

void CameraManager::OnLateFrame() {
    if (camControl.CameraFollowType == FollowType::LateFrame) CameraControl();
}

void CameraManager::CameraControl() {
    CamControl& c = camControl;
    pf::SceneObject* holder = c.MainCameraHolder.Get();
    if (holder && c.CameraTarget) {
        pf::Vector3 goal =
            pf::Scale(c.CameraTarget->Position(), c.AxesFolloweSpeed) + c.CameraOffset;
        holder->SetPosition(Ease(holder->Position(), goal, EaseFactor(c.CameraFollowSpeed)));
        EaseCameraPose(EaseFactor(c.cameraTransactionSpeed));
    }
    if (pf::SceneObject* distance = c.CameraDistanceHolder.Get()) {
        pf::Vector3 goal{0, 0, c.CameraDistance};
        distance->SetLocalPosition(
            Ease(distance->LocalPosition(), goal, EaseFactor(c.CameraFollowSpeed)));
    }
    if (holder && c.LookAtTarget) {
        pf::Vector3 target = c.LookAtTarget->Position();
        if (pf::Distance(holder->Position(), target) > 1) holder->LookAt(target, pf::Vector3::Up());
    }
}

void CameraManager::EaseCameraPose(float t) {
    CamControl& c = camControl;
    pf::Camera* cam = c.MainCam.Get();
    if (!cam) return;
    pf::SceneObject& camera = cam->Owner();
    pf::SceneObject* zoom = &camera;
    if (c.TargetIndex >= 0 && c.TargetIndex < int(c.Targets.size())) {
        if (pf::SceneObject* slot = c.Targets[size_t(c.TargetIndex)].Get()) zoom = slot;
    }
    pf::Vector3 position = c.TargetZoom ? zoom->LocalPosition() : c.CamInitPosition;
    pf::Quaternion rotation = c.TargetZoom ? zoom->LocalRotation() : c.CamInitRotation;
    camera.SetLocalPosition(Ease(camera.LocalPosition(), position, t));
    camera.SetLocalRotation(pf::Lerp(camera.LocalRotation(), rotation, t));
}

void CameraManager::Describe(pf::Describer<CameraManager>& d) {
    using Look = void (CameraManager::*)(pf::SceneObject*, pf::SceneObject*);
    using LookSmooth = void (CameraManager::*)(pf::SceneObject*, pf::SceneObject*, float);
    d.PF_FIELD(camControl)
        .Op("SetCamera", static_cast<Look>(&CameraManager::SetCamera))
        .Op("SetCamera", static_cast<LookSmooth>(&CameraManager::SetCamera))
        .Op("SetCameraDistance", &CameraManager::SetCameraDistance)
        .Op("SetCameraFollowType", &CameraManager::SetCameraFollowType)
        .Op("CameraControl", &CameraManager::CameraControl)
        .Static("cm", &CameraManager::cm);
}

PF_REGISTER(CameraManager);

// ---- CameraShake -----------------------------------------------------------------------

namespace {

// 1 at the start, 0 once complete; a higher dampingPercent lets it fall earlier.
float Damping(float completion, float dampingPercent) {
    float exponent = 2 - 1.75f * std::clamp(dampingPercent, 0.0f, 1.0f);
    float b = 1 - std::pow(pf::Clamp01(completion), exponent);
    return b * b * b;
}

float SwingSpeed(const CameraShake::Properties& p, float damping) {
    float speed = p.minSpeed + pf::Clamp01(damping) * (p.maxSpeed - p.minSpeed);
    return speed > 0 ? speed : p.maxSpeed;
}

// Swing progress after dt; a swing of no length or no speed is done at once.
float Advance(float progress, float dt, float length, float speed) {
    if (length <= 0 || speed <= 0) return 1;
    return progress + dt / length * speed;
}

}  // namespace

CameraShake::Properties::Properties(float angle, float strength, float speed, float duration,
                                    float noisePercent, float dampingPercent, float rotationPercent)
    : angle(angle),
      strength(strength),
      maxSpeed(speed),
      duration(duration),
      noisePercent(pf::Clamp01(noisePercent)),
      dampingPercent(pf::Clamp01(dampingPercent)),
      rotationPercent(pf::Clamp01(rotationPercent)) {}

void CameraShake::StartShake(Properties properties) {
    StopRoutine(shake_);
    shake_ = StartRoutine(ShakeRoutine(properties));
}

void CameraShake::StartStrongerShake(Properties properties) {
    if (IsShaking() && strength_ >= properties.strength) return;
    StartShake(properties);
}

pf::Routine CameraShake::ShakeRoutine(Properties p) {
    pf::SceneObject& self = Owner();
    pf::Random& noise = GetScene().Service<pf::RenderWorld>().EffectRng();
    float completion = 0, progress = 0, length = 0, speed = 0;
    float direction = p.angle * pf::kDeg2Rad - pf::kPi;
    pf::Vector3 from, to;
    pf::Quaternion fromRotation, toRotation;
    bool planned = false;
    do {
        if (!planned || progress >= 1) {
            float damping = Damping(completion, p.dampingPercent);
            strength_ = p.strength * damping;
            direction += pf::kPi + (noise.Value() - 0.5f) * pf::kPi * p.noisePercent;
            to = pf::Vector3(std::cos(direction), std::sin(direction), 0) * (p.strength * damping);
            from = self.LocalPosition();
            length = pf::Distance(from, to);
            pf::Vector3 tilt{to.y, to.x, 0};
            float tiltLength = tilt.Length();
            tilt = tiltLength > 0.00001f ? tilt / tiltLength : pf::Vector3::Zero();
            toRotation = pf::Quaternion::Euler(tilt * (p.rotationPercent * damping * maxAngle));
            fromRotation = self.LocalRotation();
            speed = SwingSpeed(p, damping);
            progress = 0;
            planned = true;
        }
        float dt = pf::Time::DeltaTime();
        completion = p.duration > 0 ? completion + dt / p.duration : 1;
        progress = Advance(progress, dt, length, speed);
        float t = pf::Clamp01(progress);
        self.SetLocalPosition(from + (to - from) * t);
        self.SetLocalRotation(pf::Slerp(fromRotation, toRotation, t));
        co_await pf::NextFrame{};
    } while (length > 0);
}

void CameraShake::Properties::Describe(pf::Describer<Properties>& d) {
    d.PF_FIELD(angle)
        .PF_FIELD(strength)
        .PF_FIELD(maxSpeed)
        .PF_FIELD(minSpeed)
        .PF_FIELD(duration)
        .PF_FIELD(noisePercent)
        .PF_FIELD(dampingPercent)
        .PF_FIELD(rotationPercent);
}

void CameraShake::Describe(pf::Describer<CameraShake>& d) {
    d.PF_FIELD(ShakeProper)
        .Op("Shake", &CameraShake::Shake)
        .Op("StartShake", &CameraShake::StartShake)
        .Op("StartStrongerShake", &CameraShake::StartStrongerShake)
        .Static("init", &CameraShake::init);
}

PF_REGISTER(CameraShake);
