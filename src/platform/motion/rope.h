// Rope: a simulated chain of points hung between two pinned scene objects and drawn by the
// window as a tube of the material's colour and width (the ammunition cable between a
// station and the connector the player carries). A rope without a material is simulated but
// not drawn. The material's pulse makes swellings run along it from the start end, fading
// unless renewed: whoever sends something through the rope renews it while it does.
//
// The rope has segmentCount segments, so segmentCount + 1 points; the first follows `start`
// and the last follows `end` (an end without its object hangs free). Between them the
// points fall under gravity, lose energyLoss of their speed every physics step, are held
// at the rest length by distance constraints and, with collisions on, stay margin above the
// ground plane, where groundFriction holds them back, and outside the solid colliders of the
// scene's collision world. Laid out afresh, slack the ends' distance does not take lies on
// the ground in a loop between them.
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
    float width = 0.05f;        // units
    float pulse = 0;            // 0..1, strength of the swellings running along it now
    float pulseSpeed = 8;       // units/s they run from the start end to the other
    float pulseSpacing = 2.5f;  // units from one swelling to the next
    float pulseFade = 4;        // pulse lost per second

    static void Describe(Describer<RopeMaterial>& d);
};

class Rope : public Component {
public:
    Ref<SceneObject> start;
    Ref<SceneObject> end;
    int segmentCount = 12;  // at least 1
    float length = 0;       // rest length, units; 0 or less: the ends' distance at start
    std::optional<RopeMaterial> material = RopeMaterial{};  // none: not drawn
    bool collisions = true;    // keep the points above the ground and out of solid colliders
    int collisionLayers = -1;  // bit mask of the collider layers it meets; -1: all
    float groundHeight = 0;    // y of the ground plane
    float margin = 0.02f;      // units kept between the points and what they rest on
    float energyLoss = 0.05f;  // 0..1, share of each point's speed lost per physics step
    float groundFriction =
        0.5f;  // 0..1, share of its sideways speed a point on the ground loses per step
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
    void OnLateFrame() override;
    static void Describe(Describer<Rope>& d);

private:
    void Step(float dt);
    void Lay(Vector3 a, Vector3 b);
    void Pin();  // the pinned ends onto their objects
    void Rub();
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
