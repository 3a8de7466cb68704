// Movers: MoveTo carries its object toward a tagged object, another object, a fixed position
// or along steps of a direction, after a short random wobble; TextureMovement scrolls the
// texture of its object's material.
#pragma once

#include <string>

#include "platform/base/math.h"
#include "platform/scene/component.h"
#include "platform/scene/field_codecs.h"

namespace pf {
class MeshRenderer;
}

// What a mover heads for.
enum class MoveToType {
    Tag = 0,
    Transform = 1,
    LocalPosition = 2,
    WorldPosition = 3,
    AddPosition = 4
};
PF_ENUM(MoveToType, {"Tag", 0}, {"Transform", 1}, {"LocalPosition", 2}, {"WorldPosition", 3},
        {"AddPosition", 4})

struct MoveToTag {
    std::string Tag;  // the first active object with this tag is the goal
    static void Describe(pf::Describer<MoveToTag>& d);
};

struct MoveToTransform {
    pf::Ref<pf::SceneObject> TargetTransfrom;
    static void Describe(pf::Describer<MoveToTransform>& d);
};

struct MoveToPos {
    pf::Vector3 Position;  // local to the parent or world, by the mover's type
    static void Describe(pf::Describer<MoveToPos>& d);
};

struct AddVectore {
    int Loop = 0;           // how many steps of Direction are taken
    pf::Vector3 Direction;  // one step, world units
    static void Describe(pf::Describer<AddVectore>& d);
};

// The wobble before the mover sets off.
struct DelaytoMove {
    float Delay = 0.1f;          // seconds
    float StartDistance = 0;     // largest wobble offset per axis, units
    float MinStartDistance = 0;  // smallest wobble offset per axis, units
    static void Describe(pf::Describer<DelaytoMove>& d);
};

class MoveTo : public pf::Component {
public:
    MoveToType type = MoveToType::Tag;
    MoveToTag Tag;
    MoveToTransform Transfrom;  // "_Transfrom" in scene files
    MoveToPos MoveToPosition;
    AddVectore Direction;  // "_Direction" in scene files
    DelaytoMove delay;
    float MoveSpeed = 3;                            // units per second toward the goal
    float InitialSpeedMovementMultiplayer = 0.05f;  // MoveSpeed into the wobble's easing rate
    bool dynamicSpeed = false;          // scale speeds and wobble distances by the screen area
    pf::Vector2 ScreenRat{1024, 1280};  // pixels, the reference screen for dynamicSpeed

    void OnEnable() override;
    void OnDisable() override;
    void OnFirstFrame() override;
    void OnFrame() override;

    static void Describe(pf::Describer<MoveTo>& d);

private:
    void Restart();
    void Wobble(pf::SceneObject& self, float dt);
    // False when this type has no goal this frame.
    bool Goal(pf::SceneObject& self, pf::Vector3* goal);
    void Step(pf::SceneObject& self, pf::Vector3 goal, float dt);

    pf::Vector3 wobblePoint_;
    float elapsed_ = 0;  // seconds of the delay
    bool wobbleChosen_ = false;
    int steps_ = 0;             // AddPosition steps taken; kept across enablings
    pf::Vector3 lastStepGoal_;  // AddPosition
    float screenFactor_ = 1;
    bool stalledLogged_ = false;
};

class TextureMovement : public pf::Component {
public:
    pf::Vector2 Speed{1, 1};  // texture offset per second

    void OnFirstFrame() override;
    void OnFrame() override;

    static void Describe(pf::Describer<TextureMovement>& d);

private:
    pf::Vector2 offset_;
    pf::Ref<pf::MeshRenderer> renderer_;
};
