// Poses are rebuilt every frame from the animator's parameters and the scene's time, so
// they hold no state of their own and a pooled object picks up its motion where its
// parameters stand. A figure is a fixed handful of primitives written into the caller's
// array: drawing one allocates nothing.
#include "app/window/figure_poses.h"

#include <algorithm>
#include <cmath>

#include "platform/render/animator.h"
#include "platform/scene/scene.h"

namespace app {

using pf::Color;
using pf::Matrix4;
using pf::Vector3;

namespace {

// How long (seconds of scaled time) the motions after a trigger or a change last.
constexpr float kLungeSeconds = 0.45f;
constexpr float kFlashSeconds = 0.16f;
constexpr float kFallSeconds = 0.5f;
constexpr float kLungeStep = 0.35f;  // units along the body's forward
// The player's controller weighs its carrying layer 1 while its stack holds something;
// workers and customers say how many they carry.
constexpr int kCarryLayer = 1;
constexpr float kCarryArms = -80;  // degrees: arms held forward, the stride barely in them

// 0 → 1 quickly, then back to 0 more slowly over the motion's length: a punch.
float Punch(float seconds, float length) {
    const float t = seconds / length;
    if (!(t >= 0 && t < 1)) return 0;
    const float up = 0.3f;
    return t < up ? std::sin(t / up * pf::kPi * 0.5f)
                  : 0.5f + 0.5f * std::cos((t - up) / (1 - up) * pf::kPi);
}

}  // namespace

Motion MotionOf(const pf::Animator& animator, double time) {
    Motion m;
    m.walk = std::min(1.0f, std::max({std::fabs(animator.GetFloat("Speed")),
                                      std::fabs(animator.GetFloat("Y Direction")),
                                      std::fabs(animator.GetFloat("X Direction"))}));
    m.phase = float(time) * animator.speed * (8.0f + 4.0f * m.walk);
    m.lunge = Punch(animator.SecondsSinceChange("Attack"), kLungeSeconds / animator.speed);
    const bool carrying = animator.GetFloat("StackCount") > 0;
    m.carry = std::max(animator.GetLayerWeight(kCarryLayer), carrying ? 1.0f : 0.0f);
    const float sinceHit = animator.SecondsSinceChange("Hit");
    if (sinceHit >= 0 && sinceHit < kFlashSeconds) m.flash = 1 - sinceHit / kFlashSeconds;
    if (animator.GetBool("Dead")) {
        const float t = std::min(animator.SecondsSinceChange("Dead") / kFallSeconds, 1.0f);
        m.fall = t * t;  // speeding up as it goes over
        m.fallSide = std::clamp(animator.GetFloat("Fall Side"), -1.0f, 1.0f);
    }
    return m;
}

// Legs and the opposite arms swing with the stride; arms reach forward in a lunge and hold a
// carried stack out in front; a falling body's limbs go still.
float LimbSwing(Limb limb, const Motion& m) {
    if (limb == Limb::None || m.fall >= 1) return 0;
    const bool arm = limb == Limb::ArmL || limb == Limb::ArmR;
    const bool left = limb == Limb::ArmL || limb == Limb::LegL;
    const float stride = (m.walk > 0.05f ? 32.0f * m.walk : 0) * std::sin(m.phase);
    const float swing = (left != arm ? stride : -stride) * (arm ? 0.8f : 1.0f) * (1 - m.fall);
    if (!arm) return swing;
    const float held = swing + (kCarryArms - swing * 0.85f) * m.carry;
    return held - 75.0f * m.lunge * (1 - m.carry);
}

Color Flashed(Color color, float flash) {
    if (flash <= 0) return color;
    const Color white{1, 0.93f, 0.9f, color.a};
    return pf::Lerp(color, white, std::min(flash, 1.0f) * 0.85f);
}

Limb LimbNamed(const std::string& name) {
    if (name == "ArmL") return Limb::ArmL;
    if (name == "ArmR") return Limb::ArmR;
    if (name == "LegL") return Limb::LegL;
    if (name == "LegR") return Limb::LegR;
    return Limb::None;
}

namespace {

Color Shaded(Color c, float shade) { return {c.r * shade, c.g * shade, c.b * shade, c.a}; }

// The procedural pose of an animated object, about its own position: a bob and sway while
// it walks, a lean and step forward in a lunge, toppling once dead onto its back, or as far
// round towards a side as fallSide says (a body seen from in front falling onto its back
// hardly changes its outline; falling sideways it does).
Matrix4 AnimatedPose(const pf::SceneObject& o, const Motion& m) {
    const Vector3 pivot = o.Position();
    if (m.fall > 0) {
        const float round = m.fallSide * pf::kPi * 0.5f;
        const Vector3 axis = o.Right() * std::cos(round) + o.Forward() * std::sin(round);
        const pf::Quaternion fall = pf::Quaternion::AngleAxis(-85 * m.fall, axis);
        return Matrix4::TRS(pivot, fall, Vector3::One()) * Matrix4::Translation(-pivot);
    }
    float roll = 0, lift = 0;
    if (m.walk > 0.05f) {
        lift = 0.08f * m.walk * std::fabs(std::sin(m.phase));
        roll = 4.0f * m.walk * std::sin(m.phase);
    }
    const float lean = 18.0f * m.lunge;
    if (lift == 0 && lean == 0) return Matrix4::Identity();
    const pf::Quaternion turn =
        pf::Quaternion::AngleAxis(lean, o.Right()) * pf::Quaternion::AngleAxis(roll, o.Forward());
    const Vector3 shift = o.Up() * lift + o.Forward() * (kLungeStep * m.lunge);
    return Matrix4::TRS(pivot + shift, turn, Vector3::One()) * Matrix4::Translation(-pivot);
}

// A turn of `degrees` about the object's right through its own position.
Matrix4 SwingAbout(const pf::SceneObject& o, float degrees) {
    const Vector3 pivot = o.Position();
    const pf::Quaternion turn = pf::Quaternion::AngleAxis(degrees, o.Right());
    return Matrix4::TRS(pivot, turn, Vector3::One()) * Matrix4::Translation(-pivot);
}

// Collects a figure's parts in the caller's array.
struct PartList {
    FigurePart (&parts)[kMaxFigureParts];
    int count = 0;

    void Add(FigurePart::Mesh mesh, const Matrix4& model, Color color) {
        if (count < kMaxFigureParts) parts[count++] = {mesh, model, color};
    }
    // A cylinder between the centres of two spheres of the capsule's radius.
    void AddCapsule(const Matrix4& model, float diameter, float height, Color color) {
        const float core = std::max(height - diameter, 0.0f);
        Add(FigurePart::Cylinder, model * Matrix4::Scaling({diameter, core, diameter}), color);
        for (float end : {core * 0.5f, -core * 0.5f}) {
            Add(FigurePart::Sphere,
                model * Matrix4::Translation({0, end, 0}) *
                    Matrix4::Scaling(Vector3::One() * diameter),
                color);
        }
    }
};

}  // namespace

Pose PoseOf(const pf::MeshRenderer& renderer, double time) {
    const pf::SceneObject* limb = nullptr;
    for (const pf::SceneObject* o = &renderer.Owner(); o; o = o->Parent()) {
        const pf::Animator* animator = o->GetComponent<pf::Animator>();
        if (animator && animator->Enabled()) {
            const Motion m = MotionOf(*animator, time);
            const Matrix4 body = AnimatedPose(*o, m);
            if (!limb) return {body, m.flash};
            return {body * SwingAbout(*limb, LimbSwing(LimbNamed(limb->Name()), m)), m.flash};
        }
        if (!limb && LimbNamed(o->Name()) != Limb::None) limb = o;
    }
    return {};
}

// The figure fills the capsule's space: legs, a round body, arms and a head with eyes on the
// forward side, the limbs swinging with the animator's stride.
int FigurePartsOf(const pf::MeshRenderer& renderer, const Matrix4& pose, double time,
                  FigurePart (&parts)[kMaxFigureParts]) {
    const pf::SceneObject& o = renderer.Owner();
    const pf::Animator* animator = o.GetComponent<pf::Animator>();
    if (!animator || !animator->Enabled() || o.Find("ArmL") || o.Find("LegL")) return 0;
    const Motion m = MotionOf(*animator, time);
    const float h = renderer.CapsuleHeight(), r = renderer.CapsuleRadius(), bottom = -h * 0.5f;
    const Matrix4 base = pose * renderer.ShapeMatrix();
    const Color body = Flashed(renderer.material.color, m.flash);
    const Color limbs = Shaded(body, 0.82f), legs = Shaded(body, 0.5f);
    const Color head = Flashed({0.98f, 0.8f, 0.64f, body.a}, m.flash);
    const Color eyes{0.08f, 0.07f, 0.1f, body.a};
    PartList list{parts};
    auto limb = [&](Vector3 joint, float swing, float roll, float diameter, float length,
                    Color color) {
        const pf::Quaternion turn = pf::Quaternion::AngleAxis(swing, Vector3::Right()) *
                                    pf::Quaternion::AngleAxis(roll, Vector3::Forward());
        list.Add(FigurePart::Cylinder,
                 base * Matrix4::TRS(joint, turn, Vector3::One()) *
                     Matrix4::Translation({0, -length * 0.5f, 0}) *
                     Matrix4::Scaling({diameter, length, diameter}),
                 color);
    };
    for (float side : {-1.0f, 1.0f}) {
        const bool left = side < 0;
        limb({side * r * 0.45f, bottom + h * 0.3f, 0}, LimbSwing(left ? Limb::LegL : Limb::LegR, m),
             0, r * 0.55f, h * 0.3f, legs);
        limb({side * r * 1.02f, bottom + h * 0.64f, 0},
             LimbSwing(left ? Limb::ArmL : Limb::ArmR, m), side * 10.0f, r * 0.42f, h * 0.32f,
             limbs);
    }
    list.AddCapsule(base * Matrix4::Translation({0, bottom + h * 0.49f, 0}), r * 2, h * 0.5f, body);
    const float headRadius = h * 0.15f;
    const Matrix4 headAt = base * Matrix4::Translation({0, -bottom - headRadius, 0});
    list.Add(FigurePart::Sphere, headAt * Matrix4::Scaling(Vector3::One() * headRadius * 2), head);
    for (float side : {-1.0f, 1.0f}) {
        list.Add(FigurePart::Sphere,
                 headAt * Matrix4::Translation(Vector3{side * 0.38f, 0.12f, 0.84f} * headRadius) *
                     Matrix4::Scaling(Vector3::One() * headRadius * 0.3f),
                 eyes);
    }
    return list.count;
}

}  // namespace app
