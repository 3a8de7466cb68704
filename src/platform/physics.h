// Physics components over the collision world: rigid bodies and sphere, box and capsule
// colliders as scene objects carry them, and the scene service that keeps the world in step
// with their objects and delivers its trigger and contact events to components.
//
// A collider belongs to the nearest rigid body on its own object or an ancestor. Before each
// world step the service copies every collider's world pose from its object (and every
// kinematic body's target); after the step it writes the bodies' positions back to their
// objects, then delivers the step's events to the components of the collider's object and,
// when different, of its rigid body's object.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/component.h"
#include "platform/physics_world.h"
#include "platform/scene.h"

namespace pf {

class RigidBody;

// What a contact hook receives: the other side of the contact, the normal pointing from
// the other collider toward this one, and a point of the touching region.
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
    // The rigid body this collider moves with: the nearest one on its object or an ancestor.
    RigidBody* AttachedRigidBody() const;
    // The world box around the shape as of the last step (or the last change).
    Aabb WorldBounds() const;
    ColliderId Id() const { return id_; }

    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;

protected:
    friend class PhysicsService;
    virtual ColliderId AddTo(PhysicsWorld& world, const ColliderDesc& desc) = 0;
    virtual void Resize(PhysicsWorld& world) = 0;  // after a field or the object's scale changed
    Vector3 WorldCentre() const;
    ColliderId id_{};
};

class SphereCollider final : public Collider {
public:
    float radius = 0.5f;
    void SetRadius(float r);

protected:
    ColliderId AddTo(PhysicsWorld& world, const ColliderDesc& desc) override;
    void Resize(PhysicsWorld& world) override;
};

class BoxCollider final : public Collider {
public:
    Vector3 size = Vector3::One();  // full extents, local
    void SetSize(Vector3 s);

protected:
    ColliderId AddTo(PhysicsWorld& world, const ColliderDesc& desc) override;
    void Resize(PhysicsWorld& world) override;
};

class CapsuleCollider final : public Collider {
public:
    float radius = 0.5f;
    float height = 2;  // along the local y axis, caps included

protected:
    ColliderId AddTo(PhysicsWorld& world, const ColliderDesc& desc) override;
    void Resize(PhysicsWorld& world) override;
};

class RigidBody final : public Component {
public:
    bool isKinematic = false;
    bool useGravity = true;
    float mass = 1;
    float drag = 0;       // linear damping per second
    int constraints = 0;  // BodyConstraint bits

    Vector3 Velocity() const;
    void SetVelocity(Vector3 v);
    // Moves the body there over the next physics step (kinematic bodies take the velocity).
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
    void OnDestroy() override;

private:
    friend class PhysicsService;
    BodyId id_{};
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
    void Reattach();  // rebind colliders to their nearest body after bodies came or went
    void SyncToWorld();
    void SyncFromWorld();
    void Deliver();

    Scene& scene_;
    PhysicsWorld world_;
    std::vector<Ref<Collider>> colliders_;
    std::vector<Ref<RigidBody>> bodies_;
    std::vector<PhysicsEvent> delivering_;
    std::vector<ColliderId> overlapScratch_;
    bool attachDirty_ = false;
};

// The current scene's physics, for game code.
namespace Physics {
bool Raycast(Vector3 origin, Vector3 direction, float maxDistance, RayHit* hit,
             uint32_t layerMask = kAllLayers, bool hitTriggers = false);
void IgnoreLayerCollision(int a, int b, bool ignore = true);
}  // namespace Physics

}  // namespace pf
