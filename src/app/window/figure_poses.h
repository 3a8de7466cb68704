// Procedural motion of animated objects, read from their animators' parameters: the pose
// of a body and the swing of its limbs, and the primitives of a figure that an animated
// capsule is drawn as. Everything here is plain maths on scene data, free of GL, so the
// poses can be checked without a window.
#pragma once

#include <string>

#include "platform/render/render.h"

namespace pf {
class Animator;
class SceneObject;
}  // namespace pf

namespace app {

// What an animator's parameters say about the body it moves: how fast it walks (0..1) and
// where it is in its stride, and how far along (each 0..1) an attack's lunge, the arms held
// forward round a carried stack, a hit's flash and the fall once dead are; and which way it
// falls (fallSide: 0 onto its back, 1 onto its right side, -1 onto its left).
struct Motion {
    float walk = 0, phase = 0, lunge = 0, carry = 0, flash = 0, fall = 0, fallSide = 0;
};

Motion MotionOf(const pf::Animator& animator, double time);

enum class Limb { None, ArmL, ArmR, LegL, LegR };

// The swing of a limb in degrees about the body's right.
float LimbSwing(Limb limb, const Motion& m);
Limb LimbNamed(const std::string& name);

// The pose of the nearest animator on the renderer's object or above it, with the swing of
// the limb (a child named "ArmL", "ArmR", "LegL" or "LegR") on the way there, and how far
// (0..1) the renderer's colour turns to the hit flash.
struct Pose {
    pf::Matrix4 matrix = pf::Matrix4::Identity();
    float flash = 0;
};
Pose PoseOf(const pf::MeshRenderer& renderer, double time);

// A colour on its way to the flash of a hit.
pf::Color Flashed(pf::Color color, float flash);

// One primitive of a figure, in world space, in its own colour.
struct FigurePart {
    enum Mesh { Sphere, Cylinder } mesh;
    pf::Matrix4 model;
    pf::Color color;
};

constexpr int kMaxFigureParts = 16;

// The parts of the figure a capsule on an animated object is drawn as, with `pose` applied;
// 0 when the renderer is no such capsule (no enabled animator on its object, or limbs of its
// own named "ArmL" or "LegL").
int FigurePartsOf(const pf::MeshRenderer& renderer, const pf::Matrix4& pose, double time,
                  FigurePart (&parts)[kMaxFigureParts]);

}  // namespace app
