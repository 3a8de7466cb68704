// Rope: a simulated chain of points hung between two pinned scene objects and drawn by the
// window as a strip of the material's colour and width (the ammunition cable between a
// station and the connector the player carries). A rope without a material is simulated but
// not drawn.
//
// The rope has segmentCount segments, so segmentCount + 1 points; the first follows `start`
// and the last follows `end` (an end without its object hangs free). Between them the
// points fall under gravity, lose energyLoss of their speed every physics step, are held
// at the rest length by distance constraints and, with collisions on, stay margin above the
// ground plane and outside the solid colliders of the scene's collision world.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/physics/physics_world.h"
#include "platform/scene/scene.h"

namespace pf {

struct RopeMaterial {
    std::string name = "Cable";
    Color color{0.1f, 0.1f, 0.1f, 1};
    float width = 0.05f;  // units

    static void Describe(Describer<RopeMaterial>& d);
};

class Rope : public Component {
public:
    Ref<SceneObject> start;
    Ref<SceneObject> end;
    int segmentCount = 12;  // at least 1
    float length = 0;       // rest length, units; 0 or less: the ends' distance at start
    std::optional<RopeMaterial> material = RopeMaterial{};  // none: not drawn
    bool collisions = true;         // keep the points above the ground and out of solid colliders
    int collisionLayers = -1;       // bit mask of the collider layers it meets; -1: all
    float groundHeight = 0;         // y of the ground plane
    float margin = 0.02f;           // units kept between the points and what they rest on
    float energyLoss = 0.05f;       // 0..1, share of each point's speed lost per physics step
    Vector3 gravity{0, -9.81f, 0};  // units/s²
    int iterations = 8;             // passes of the distance constraints per physics step

    // The points from the start end to the other, world positions; empty until the rope's
    // first frame.
    std::span<const Vector3> Points() const { return points_; }
    float Length() const;  // of the polyline as it is now
    float RestLength() const { return restLength_; }
    // Lays the rope straight between its ends again and takes the rest length afresh.
    void Rebuild();
    // The world whose solid colliders the points stay out of, besides the ground; the
    // scene's physics world unless another is given here. The world must outlive the rope,
    // as the scene's own world does.
    void SetCollisionWorld(PhysicsWorld* world) { world_ = world; }

    void OnEnable() override;
    void OnDisable() override;
    void OnFirstFrame() override { Rebuild(); }
    void OnPhysicsStep() override;
    void OnLateFrame() override { Pin(); }
    static void Describe(Describer<Rope>& d);

private:
    void Step(float dt);
    void Pin();  // the pinned ends onto their objects
    void Constrain(float segmentLength);
    void GatherColliders(float reach);
    void Collide();
    bool Pinned(size_t i) const;

    std::vector<Vector3> points_;
    std::vector<Vector3> previous_;  // each point at the step before, for its velocity
    float restLength_ = 0;
    PhysicsWorld* world_ = nullptr;
    std::vector<ColliderId> colliders_;  // near the rope this step
    int32_t renderSlot_ = -1;
};

}  // namespace pf
