// Physics components over the collision world: rigid bodies and sphere, box and capsule
// colliders as scene objects carry them, and the scene service that keeps the world in step
// with their objects and delivers its trigger and contact events to components.
//
// A collider belongs to the nearest enabled rigid body on its own object or an ancestor.
// Before each world step the service copies every collider's world pose, size, layer and
// trigger switch from its object (and every kinematic body's target); after the step it
// writes the bodies' positions back to their objects, then delivers the step's events to the
// components of the collider's object and, when different, of its rigid body's object.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/physics/physics_world.h"
#include "platform/scene/component.h"
#include "platform/scene/scene.h"

namespace pf {

class RigidBody;

// What a contact hook receives: the other side of the contact, the normal pointing from
// the other collider toward this one, and a point of the touching region (both zero for
// the end of a contact).
struct Collision {
    Collider* collider = nullptr;    // the other collider
    RigidBody* rigidBody = nullptr;  // the other collider's rigid body, if any
    Vector3 normal;
    Vector3 point;
};

class Collider : public Component {
public:
    Vector3 center;  // local to the object, scaled with it
    bool isTrigger = false;

    bool IsTrigger() const { return isTrigger; }
    void SetTrigger(bool trigger);
    // The rigid body this collider moves with: the nearest enabled one on its object or an
    // ancestor, as of the last physics step or the collider's enabling; null while the
    // collider is not in the world.
    RigidBody* AttachedRigidBody() const { return body_.Get(); }
    // The world box around the shape as of the last step (or the last change); from the
    // object as it stands while the collider is not in the world.
    Aabb WorldBounds() const;
    ColliderId Id() const { return id_; }

    void OnEnable() override;
    void OnDisable() override;
    static void Describe(Describer<Collider>& d);

protected:
    friend class PhysicsService;
    virtual ShapeKind Kind() const = 0;
    // The shape's sizes in world units for the object's scale: (radius, 0, 0) for a sphere,
    // half extents for a box, (radius, height, 0) for a capsule.
    virtual Vector3 WorldSize(Vector3 lossyScale) const = 0;
    // Copies what the world knows of the collider from the object when it changed.
    void Sync(PhysicsWorld& world);
    Vector3 WorldCentre() const;

    PhysicsWorld* world_ = nullptr;  // while the collider is in it
    ColliderId id_{};
    Ref<RigidBody> body_;
    BodyId attached_{};       // the body the world has the collider on
    uint32_t hearing_ = 0;    // event hooks of its object and its body's, as of the last step
    bool staysHeard_ = true;  // as the world has it
    Vector3 size_;            // as the world has it
    int layer_ = 0;
    bool trigger_ = false;
    uint32_t slot_ = 0;  // index in the service's list
};

class SphereCollider final : public Collider {
public:
    float radius = 0.5f;
    void SetRadius(float r);
    static void Describe(Describer<SphereCollider>& d);

protected:
    ShapeKind Kind() const override { return ShapeKind::Sphere; }
    Vector3 WorldSize(Vector3 lossyScale) const override;
};

class BoxCollider final : public Collider {
public:
    Vector3 size = Vector3::One();  // full extents, local
    void SetSize(Vector3 s);
    static void Describe(Describer<BoxCollider>& d);

protected:
    ShapeKind Kind() const override { return ShapeKind::Box; }
    Vector3 WorldSize(Vector3 lossyScale) const override;
};

class CapsuleCollider final : public Collider {
public:
    float radius = 0.5f;
    float height = 2;  // along the local y axis, caps included
    static void Describe(Describer<CapsuleCollider>& d);

protected:
    ShapeKind Kind() const override { return ShapeKind::Capsule; }
    Vector3 WorldSize(Vector3 lossyScale) const override;
};

// The frozen axes of a rigid body: BodyConstraint bits. Scene files write a list of names
// (["FreezeRotation", "FreezePositionY"]), a single name, or the bits as a number.
struct BodyConstraints {
    int bits = 0;
    constexpr BodyConstraints(int b = 0) : bits(b) {}
    constexpr operator int() const { return bits; }
};

class RigidBody final : public Component {
public:
    bool isKinematic = false;
    bool useGravity = true;
    float mass = 1;
    float drag = 0;  // linear damping per second
    BodyConstraints constraints;

    Vector3 Velocity() const;
    void SetVelocity(Vector3 v);
    // Moves the body there over the next physics step (kinematic bodies take the velocity).
    // Moving the object by code afterwards, before that step, drops the target: the body
    // stays where the object was put.
    void MovePosition(Vector3 target);
    // The body's position as the world has it (the object's position before the first step).
    Vector3 Position() const;
    void SetKinematic(bool kinematic);
    void SetConstraints(int bits);
    // True once the body has moved slower than a small speed for 2 s.
    bool IsSleeping() const;
    BodyId Id() const { return id_; }

    void OnEnable() override;
    void OnDisable() override;
    static void Describe(Describer<RigidBody>& d);

private:
    friend class PhysicsService;
    BodyDesc Desc() const;
    void SyncToWorld(PhysicsWorld& world);
    void SyncFromWorld(PhysicsWorld& world);

    // What the syncs before and after every step and MovePosition read comes first.
    PhysicsWorld* world_ = nullptr;  // while the body is in it
    BodyId id_{};
    Vector3 written_;  // the object's position after the last write-back
    bool hasTarget_ = false;
    Vector3 target_;
    Vector3 targetFrom_;  // the object's position when the target was set
    uint32_t slot_ = 0;   // index in the service's list
    BodyDesc applied_;    // the settings the world has, to notice changed fields
    Vector3 velocity_;    // until the body is in the world
};

struct RayHit {
    Collider* collider = nullptr;
    Vector3 point;
    Vector3 normal;
    float distance = 0;
};

// The scene's collision world and the bridge between it and the components.
class PhysicsService final : public SceneService {
public:
    explicit PhysicsService(Scene& scene);
    ~PhysicsService() override;

    PhysicsWorld& World() { return world_; }

    void OnSceneLoaded() override;
    void StepPhysics(float step) override;
    void AfterPhysicsStep() override;

    // Queries; triggers are skipped unless asked for.
    bool Raycast(Vector3 origin, Vector3 direction, float maxDistance, RayHit* hit,
                 uint32_t layerMask = kAllLayers, bool hitTriggers = false);
    // Active, enabled colliders overlapping the sphere.
    void OverlapSphere(Vector3 centre, float radius, std::vector<Collider*>* out,
                       uint32_t layerMask = kAllLayers, bool hitTriggers = true);

private:
    friend class Collider;
    friend class RigidBody;
    void Add(Collider& collider);
    void Remove(Collider& collider);
    void Add(RigidBody& body);
    void Remove(RigidBody& body);
    RigidBody* NearestBody(const SceneObject& object) const;  // in the world, or null
    static RigidBody* OtherBodyOn(const SceneObject& object, const RigidBody& leaving);
    void Attach(Collider& collider);
    void SyncToWorld();
    void SyncFromWorld();
    template <class T>
    static void SortBySlot(std::vector<Ref<T>>& list);
    void Deliver(const PhysicsEvent& event);
    void Notify(Collider& self, Collider& other, const PhysicsEvent& event, Vector3 normal);
    void Gather(const SceneObject& object, uint32_t hook);
    Collider* Live(ColliderId id) const;

    Scene& scene_;
    PhysicsWorld world_;
    std::vector<Ref<Collider>> colliders_;
    std::vector<Ref<RigidBody>> bodies_;
    std::vector<RigidBody*> bodyOn_;         // by object slot index: the body an object carries
    std::vector<Ref<Component>> receivers_;  // of the event being delivered
    size_t reordered_ = 0;                   // list entries moved since they were sorted
    std::vector<ColliderId> overlapScratch_;
};

// The current scene's physics, for game code. The layer matrix belongs to the scene's world:
// a reload starts again with every pair of layers colliding.
namespace Physics {
bool Raycast(Vector3 origin, Vector3 direction, float maxDistance, RayHit* hit,
             uint32_t layerMask = kAllLayers, bool hitTriggers = false);
void IgnoreLayerCollision(int a, int b, bool ignore = true);
}  // namespace Physics

}  // namespace pf
