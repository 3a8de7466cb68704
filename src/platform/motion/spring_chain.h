// SpringChain: a chain of scene objects that sways behind its root as the root moves and
// turns (a carried stack's column, a tail, an antenna).
//
// The chain is the objects listed in `bones`, or, when the list is empty, the object's first
// child, that child's first child and so on. Each bone points at a tip: the next bone, or,
// for the last one, a point as far beyond it as it sits beyond the bone before it. Every
// frame, after the every-frame hooks, each tip is moved as a damped spring toward where the
// rest pose puts it, and the bone is turned to point at it; positions follow from the
// rotations, so bone lengths never change.
#pragma once

#include <vector>

#include "platform/scene/scene.h"

namespace pf {

class SpringChain : public Component {
public:
    std::vector<Ref<SceneObject>> bones;  // empty: the chain of first children
    float stiffness = 0.1f;               // 0..1, share of the way back to the rest pose per 1/60 s
    float damping = 0.2f;                 // 0..1, share of a tip's speed lost per 1/60 s
    Vector3 gravity;                      // units/s², pulls every tip
    float inertia = 1;  // 0..1; how much the tips resist the root's motion (0: carried)

    // Puts every bone back to its rest local rotation and the tips at rest. The rest pose
    // is the chain as it stood on the first frame after the component was enabled.
    void Reset();

    void OnEnable() override;
    void OnLateFrame() override;
    void OnDisable() override;
    static void Describe(Describer<SpringChain>& d);

private:
    struct Bone {
        Ref<SceneObject> object;
        Quaternion restLocalRotation;
        Vector3 restTipLocal;      // the tip in the bone's own frame, at rest
        Vector3 tip, previousTip;  // world
    };

    void Capture();
    void Step(float dt);
    void Substep(float h);
    // Turns the bone back to its rest rotation under its parent as that stands now, and
    // reads where the bone and its rest tip are.
    void Rest(Bone& bone, Vector3* position, Vector3* restTip);

    std::vector<Bone> chain_;
    bool captured_ = false;
    Vector3 rootPosition_;
    Quaternion rootRotation_;
    float lastDt_ = 0;
};

}  // namespace pf
