// The physics service keeps one collision world per scene. Colliders and bodies join it
// when enabled and leave it when disabled, which ends their pairs silently; the world's
// user pointer of each collider is its component, and every collider in the world is an
// enabled component on an active object, so an event's colliders resolve to live
// components through the world's generation-checked handles.
//
// A step copies poses from the objects into the world (the world itself skips unchanged
// poses, so resting colliders cost no grid rebuild), steps it and writes body positions
// back. A body's position is taken from its object only when something else moved the
// object since the last write-back, so the world's own push-outs and velocities are not
// undone by a round trip through the transform.
#include "platform/physics/physics.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "platform/base/log.h"
#include "platform/scene/field_codecs.h"

namespace pf {

namespace {

float MaxAbs(float a, float b) { return std::max(std::fabs(a), std::fabs(b)); }

ColliderId AddShape(PhysicsWorld& world, const ColliderDesc& desc, ShapeKind kind, Vector3 size) {
    switch (kind) {
        case ShapeKind::Sphere:
            return world.AddSphere(desc, size.x);
        case ShapeKind::Box:
            return world.AddBox(desc, size);
        case ShapeKind::Capsule:
            break;
    }
    return world.AddCapsule(desc, size.x, size.y);
}

void ResizeShape(PhysicsWorld& world, ColliderId id, ShapeKind kind, Vector3 size) {
    switch (kind) {
        case ShapeKind::Sphere:
            return world.SetSphereRadius(id, size.x);
        case ShapeKind::Box:
            return world.SetBoxHalfExtents(id, size);
        case ShapeKind::Capsule:
            return world.SetCapsuleSize(id, size.x, size.y);
    }
}

Shape MakeShape(ShapeKind kind, Vector3 centre, const Quaternion& rotation, Vector3 size) {
    switch (kind) {
        case ShapeKind::Sphere:
            return MakeSphere(centre, size.x);
        case ShapeKind::Box:
            return MakeBox(centre, rotation, size);
        case ShapeKind::Capsule:
            break;
    }
    return MakeCapsule(centre, rotation, size.x, size.y);
}

void Call(Component& c, PhysicsEventKind kind, Collider& other, const Collision& collision) {
    switch (kind) {
        case PhysicsEventKind::TriggerEnter:
            return c.OnTriggerEnter(other);
        case PhysicsEventKind::TriggerStay:
            return c.OnTriggerStay(other);
        case PhysicsEventKind::TriggerExit:
            return c.OnTriggerExit(other);
        case PhysicsEventKind::ContactBegin:
            return c.OnContactBegin(collision);
        case PhysicsEventKind::ContactStay:
            return c.OnContactStay(collision);
        case PhysicsEventKind::ContactEnd:
            return c.OnContactEnd(collision);
    }
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Colliders

void Collider::OnEnable() { GetScene().Service<PhysicsService>().Add(*this); }

void Collider::OnDisable() {
    if (PhysicsService* service = GetScene().FindService<PhysicsService>()) service->Remove(*this);
}

void Collider::SetTrigger(bool trigger) {
    isTrigger = trigger;
    if (world_) Sync(*world_);
}

Vector3 Collider::WorldCentre() const {
    const SceneObject& o = Owner();
    return o.Position() + o.Rotation() * Scale(center, o.LossyScale());
}

void Collider::Sync(PhysicsWorld& world) {
    const SceneObject& o = Owner();
    const Quaternion rotation = o.Rotation();
    const Vector3 scale = o.LossyScale();
    world.SetPose(id_, o.Position() + rotation * Scale(center, scale), rotation);
    if (const Vector3 size = WorldSize(scale); size != size_) {
        size_ = size;
        ResizeShape(world, id_, Kind(), size);
    }
    if (o.Layer() != layer_) {
        layer_ = o.Layer();
        world.SetLayer(id_, layer_);
    }
    if (isTrigger != trigger_) {
        trigger_ = isTrigger;
        world.SetTrigger(id_, trigger_);
    }
}

Aabb Collider::WorldBounds() const {
    if (world_) return BoundsOf(world_->GetShape(id_));
    const SceneObject& o = Owner();
    return BoundsOf(MakeShape(Kind(), WorldCentre(), o.Rotation(), WorldSize(o.LossyScale())));
}

void Collider::Describe(Describer<Collider>& d) { d.PF_FIELD(center).PF_FIELD(isTrigger); }

Vector3 SphereCollider::WorldSize(Vector3 s) const {
    return {radius * std::max(MaxAbs(s.x, s.y), std::fabs(s.z)), 0, 0};
}

void SphereCollider::Describe(Describer<SphereCollider>& d) { d.Base<Collider>().PF_FIELD(radius); }

void SphereCollider::SetRadius(float r) {
    radius = r;
    if (world_) Sync(*world_);
}

void BoxCollider::SetSize(Vector3 s) {
    size = s;
    if (world_) Sync(*world_);
}

Vector3 BoxCollider::WorldSize(Vector3 s) const {
    return {std::fabs(size.x * s.x) / 2, std::fabs(size.y * s.y) / 2, std::fabs(size.z * s.z) / 2};
}

void BoxCollider::Describe(Describer<BoxCollider>& d) { d.Base<Collider>().PF_FIELD(size); }

Vector3 CapsuleCollider::WorldSize(Vector3 s) const {
    return {radius * MaxAbs(s.x, s.z), height * std::fabs(s.y), 0};
}

void CapsuleCollider::Describe(Describer<CapsuleCollider>& d) {
    d.Base<Collider>().PF_FIELD(radius).PF_FIELD(height);
}

// ---------------------------------------------------------------------------------------
// Rigid bodies

void RigidBody::OnEnable() { GetScene().Service<PhysicsService>().Add(*this); }

void RigidBody::OnDisable() {
    if (PhysicsService* service = GetScene().FindService<PhysicsService>()) service->Remove(*this);
}

BodyDesc RigidBody::Desc() const {
    BodyDesc desc;
    desc.kind = isKinematic ? BodyKind::Kinematic : BodyKind::Dynamic;
    desc.mass = mass;
    desc.linearDamping = drag;
    desc.useGravity = useGravity;
    desc.constraints = uint8_t(constraints.bits & kFreezeAll);
    return desc;
}

Vector3 RigidBody::Velocity() const { return world_ ? world_->Velocity(id_) : velocity_; }

void RigidBody::SetVelocity(Vector3 v) {
    velocity_ = v;
    if (world_) world_->SetVelocity(id_, v);
}

void RigidBody::MovePosition(Vector3 target) {
    target_ = target;
    targetFrom_ = Owner().Position();
    hasTarget_ = true;
}

Vector3 RigidBody::Position() const { return world_ ? world_->Position(id_) : Owner().Position(); }

void RigidBody::SetKinematic(bool kinematic) {
    isKinematic = kinematic;
    if (world_) SyncToWorld(*world_);
}

void RigidBody::SetConstraints(int bits) {
    constraints = bits;
    if (world_) SyncToWorld(*world_);
}

bool RigidBody::IsSleeping() const { return world_ && world_->IsResting(id_); }

// Settings go to the world only when a field changed since the last time.
void RigidBody::SyncToWorld(PhysicsWorld& world) {
    const BodyDesc want = Desc();
    if (want.kind != applied_.kind) world.SetKinematic(id_, isKinematic);
    if (want.mass != applied_.mass) world.SetMass(id_, want.mass);
    if (want.linearDamping != applied_.linearDamping) world.SetLinearDamping(id_, drag);
    if (want.useGravity != applied_.useGravity) world.SetUseGravity(id_, useGravity);
    if (want.constraints != applied_.constraints) world.SetConstraints(id_, want.constraints);
    applied_ = want;
    const Vector3 p = Owner().Position();
    if (p != written_) {
        world.SetPosition(id_, p);
        written_ = p;
    }
    // A target set before the object was put elsewhere by code would pull it back.
    if (hasTarget_ && p == targetFrom_) world.MovePosition(id_, target_);
    hasTarget_ = false;
}

void RigidBody::SyncFromWorld(PhysicsWorld& world) {
    const Vector3 p = world.Position(id_);
    if (p == written_) return;
    Owner().SetPosition(p);
    written_ = Owner().Position();
}

// Scene files write constraints as names; numbers are the BodyConstraint bits.
struct ConstraintName {
    const char* name;
    int bits;
};
// Combined names first, so a dump writes the shortest list.
constexpr ConstraintName kConstraintNames[] = {
    {"FreezeAll", kFreezeAll},
    {"FreezePosition", kFreezePosition},
    {"FreezeRotation", kFreezeRotation},
    {"FreezePositionX", kFreezePositionX},
    {"FreezePositionY", kFreezePositionY},
    {"FreezePositionZ", kFreezePositionZ},
    {"FreezeRotationX", kFreezeRotationX},
    {"FreezeRotationY", kFreezeRotationY},
    {"FreezeRotationZ", kFreezeRotationZ},
    {"None", 0},
};

template <>
struct FieldCodec<BodyConstraints> : PlainCodec<BodyConstraints> {
    static void Load(BodyConstraints& v, const Json& j, LoadContext& ctx) {
        if (j.is_number_integer()) {
            const int bits = detail::LoadInt(j, ctx);
            if (bits < 0 || (bits & ~int(kFreezeAll)) != 0) {
                ctx.Fail("constraint bits must lie in 0.." + std::to_string(int(kFreezeAll)) +
                         ", got " + j.dump());
            }
            v = bits;
        } else if (j.is_string()) {
            int bits = 0;
            AddNamed(j, ctx, &bits);
            v = bits;
        } else if (j.is_array()) {
            int bits = 0;
            for (size_t i = 0; i < j.size(); ++i) {
                PathScope scope(ctx, Indexed("", i));
                AddNamed(j[i], ctx, &bits);
            }
            v = bits;
        } else {
            detail::Expected(ctx, "a list of constraint names, a name or a number", j);
        }
    }

    static Json Dump(const BodyConstraints& v, const DumpContext&) {
        Json out = Json::array();
        int left = v.bits;
        for (const ConstraintName& c : kConstraintNames) {
            if (c.bits != 0 && (left & c.bits) == c.bits) {
                out.push_back(c.name);
                left &= ~c.bits;
            }
        }
        return out;
    }

private:
    static void AddNamed(const Json& j, LoadContext& ctx, int* bits) {
        if (j.is_string()) {
            for (const ConstraintName& c : kConstraintNames) {
                if (j.get<std::string>() == c.name) {
                    *bits |= c.bits;
                    return;
                }
            }
        }
        std::string names;
        for (const ConstraintName& c : kConstraintNames) {
            names += std::string(names.empty() ? "" : ", ") + c.name;
        }
        ctx.Fail("expected a constraint name (" + names + "), got " + j.dump());
    }
};

void RigidBody::Describe(Describer<RigidBody>& d) {
    d.PF_FIELD(isKinematic)
        .PF_FIELD(useGravity)
        .PF_FIELD(mass)
        .PF_FIELD(drag)
        .PF_FIELD(constraints);
}

PF_REGISTER(RigidBody);
PF_REGISTER(SphereCollider);
PF_REGISTER(BoxCollider);
PF_REGISTER(CapsuleCollider);

// ---------------------------------------------------------------------------------------
// The service

PhysicsService::PhysicsService(Scene& scene) : scene_(scene) { world_.SetGravity(scene.Gravity()); }

PhysicsService::~PhysicsService() = default;

void PhysicsService::OnSceneLoaded() {
    world_.SetGravity(scene_.Gravity());
    for (const auto& [a, b] : scene_.IgnoredLayerCollisions())
        world_.SetLayerCollision(a, b, false);
}

void PhysicsService::Add(Collider& c) {
    const SceneObject& o = c.Owner();
    ColliderDesc desc;
    desc.centre = c.WorldCentre();
    desc.rotation = o.Rotation();
    desc.isTrigger = c.trigger_ = c.isTrigger;
    desc.layer = c.layer_ = o.Layer();
    desc.user = &c;
    c.size_ = c.WorldSize(o.LossyScale());
    c.id_ = AddShape(world_, desc, c.Kind(), c.size_);
    c.attached_ = {};
    c.body_.Reset();
    c.world_ = &world_;
    c.staysHeard_ = true;  // a new world collider's stays are heard
    c.slot_ = uint32_t(colliders_.size());
    colliders_.push_back(&c);
    Attach(c);
}

void PhysicsService::Remove(Collider& c) {
    if (!c.world_) return;
    world_.RemoveCollider(c.id_);
    c.world_ = nullptr;
    c.id_ = {};
    c.body_.Reset();
    colliders_[c.slot_] = colliders_.back();
    if (Collider* moved = colliders_[c.slot_].Get()) moved->slot_ = c.slot_;
    colliders_.pop_back();
    ++reordered_;
}

RigidBody* PhysicsService::NearestBody(const SceneObject& object) const {
    for (const SceneObject* o = &object; o; o = o->Parent()) {
        if (o->SlotIndex() < bodyOn_.size() && bodyOn_[o->SlotIndex()])
            return bodyOn_[o->SlotIndex()];
    }
    return nullptr;
}

// Checked every step, so a collider whose object was moved under another parent, or whose
// body came or went, moves with the right body from then on.
//
// The collider keeps the handle of the body the world has it on: the world changes that
// only here, or to none when the body leaves, and a body that leaves never comes back under
// the same handle. So the check reads nothing of the world's arrays, and nothing is written
// while nothing changed: in a crowd, each collider's memory is read once a step but written
// seldom.
void PhysicsService::Attach(Collider& c) {
    RigidBody* body = NearestBody(c.Owner());
    const BodyId id = body ? body->id_ : BodyId{};
    if (id != c.attached_) {
        world_.AttachBody(c.id_, id);
        c.attached_ = id;
        c.body_ = body;
    }
    uint32_t hearing = c.Owner().HookMask();
    if (body && &body->Owner() != &c.Owner()) hearing |= body->Owner().HookMask();
    if (hearing != c.hearing_) c.hearing_ = hearing;
    const uint32_t stays = kHookTriggerStay | kHookContactStay;
    if (((c.hearing_ & stays) != 0) != c.staysHeard_) {
        c.staysHeard_ = !c.staysHeard_;
        world_.SetStaysHeard(c.id_, c.staysHeard_);
    }
}

void PhysicsService::Add(RigidBody& b) {
    BodyDesc desc = b.Desc();
    desc.position = b.written_ = b.Owner().Position();
    desc.rotation = b.Owner().Rotation();
    desc.velocity = b.velocity_;
    b.applied_ = desc;
    b.id_ = world_.AddBody(desc);
    b.world_ = &world_;
    b.slot_ = uint32_t(bodies_.size());
    bodies_.push_back(&b);
    const uint32_t at = b.Owner().SlotIndex();
    if (bodyOn_.size() <= at) bodyOn_.resize(at + 1);
    if (!bodyOn_[at]) bodyOn_[at] = &b;
}

void PhysicsService::Remove(RigidBody& b) {
    if (!b.world_) return;
    b.velocity_ = world_.Velocity(b.id_);
    world_.RemoveBody(b.id_);
    b.world_ = nullptr;
    b.id_ = {};
    bodies_[b.slot_] = bodies_.back();
    if (RigidBody* moved = bodies_[b.slot_].Get()) moved->slot_ = b.slot_;
    bodies_.pop_back();
    ++reordered_;
    RigidBody*& on = bodyOn_[b.Owner().SlotIndex()];
    if (on == &b) on = OtherBodyOn(b.Owner(), b);
}

// An object with two bodies is odd but possible; the one that stays takes over.
RigidBody* PhysicsService::OtherBodyOn(const SceneObject& object, const RigidBody& leaving) {
    for (const auto& component : object.Components()) {
        auto* body = dynamic_cast<RigidBody*>(component.get());
        if (body && body != &leaving && body->world_) return body;
    }
    return nullptr;
}

void PhysicsService::StepPhysics(float step) {
    SyncToWorld();
    world_.Step(step);
    SyncFromWorld();
}

// Removals move the last entry into the gap, and pooled objects that come back join at the
// end, so the lists drift from the order their components were made in, which is about the
// order they lie in memory. Once they have drifted by an eighth, they are put back in that
// order, so the syncs every step walk memory forwards instead of jumping about. What a sync
// does does not depend on the order.
template <class T>
void PhysicsService::SortBySlot(std::vector<Ref<T>>& list) {
    std::sort(list.begin(), list.end(), [](const Ref<T>& a, const Ref<T>& b) {
        return a.Get()->SlotIndex() < b.Get()->SlotIndex();
    });
    for (size_t i = 0; i < list.size(); ++i) list[i]->slot_ = uint32_t(i);
}

void PhysicsService::SyncToWorld() {
    if (reordered_ * 8 > colliders_.size() + bodies_.size()) {
        SortBySlot(colliders_);
        SortBySlot(bodies_);
        reordered_ = 0;
    }
    for (const Ref<RigidBody>& ref : bodies_) {
        if (RigidBody* b = ref.Get()) b->SyncToWorld(world_);
    }
    for (const Ref<Collider>& ref : colliders_) {
        if (Collider* c = ref.Get()) {
            Attach(*c);
            c->Sync(world_);
        }
    }
}

void PhysicsService::SyncFromWorld() {
    for (const Ref<RigidBody>& ref : bodies_) {
        if (RigidBody* b = ref.Get()) b->SyncFromWorld(world_);
    }
}

Collider* PhysicsService::Live(ColliderId id) const {
    return world_.Contains(id) ? static_cast<Collider*>(world_.User(id)) : nullptr;
}

void PhysicsService::AfterPhysicsStep() {
    // Handlers may add or remove colliders but cannot step the world, so the list holds.
    const std::vector<PhysicsEvent>& events = world_.Events();
    for (size_t i = 0; i < events.size(); ++i) Deliver(events[i]);
}

// An event whose collider left the world during this delivery is dropped: its pair has
// ended silently. Both sides of one event hear it, though a handler of the first may
// deactivate the second's object, whose components then hear nothing. Components are freed
// only at the end of the frame, so both colliders outlive the event.
void PhysicsService::Deliver(const PhysicsEvent& event) {
    Collider* a = Live(event.a);
    Collider* b = Live(event.b);
    if (!a || !b) return;
    // Most stay events reach nobody: neither side's components override the hook.
    const uint32_t hook = 1u << (kFirstEventHookBit + int(event.kind));
    if (!((a->hearing_ | b->hearing_) & hook)) return;
    Notify(*a, *b, event, event.normal);
    Notify(*b, *a, event, -event.normal);
}

void PhysicsService::Notify(Collider& self, Collider& other, const PhysicsEvent& event,
                            Vector3 normal) {
    static_assert(int(PhysicsEventKind::ContactEnd) + kFirstEventHookBit == 9);
    const uint32_t hook = 1u << (kFirstEventHookBit + int(event.kind));
    receivers_.clear();
    Gather(self.Owner(), hook);
    if (RigidBody* body = self.AttachedRigidBody(); body && &body->Owner() != &self.Owner()) {
        Gather(body->Owner(), hook);
    }
    if (receivers_.empty()) return;
    const Collision collision{&other, other.AttachedRigidBody(), normal, event.point};
    for (const Ref<Component>& ref : receivers_) {
        Component* c = ref.Get();
        if (c && c->IsActiveAndEnabled() && !c->IsDestroyed())
            Call(*c, event.kind, other, collision);
    }
}

// Components whose type overrides none of the event's hooks are left out.
void PhysicsService::Gather(const SceneObject& object, uint32_t hook) {
    if (!(object.HookMask() & hook)) return;
    for (const auto& c : object.Components()) {
        if (c->Type().HookMask() & hook) receivers_.push_back(c.get());
    }
}

bool PhysicsService::Raycast(Vector3 origin, Vector3 direction, float maxDistance, RayHit* hit,
                             uint32_t layerMask, bool hitTriggers) {
    RaycastHit h;
    if (!world_.Raycast(origin, direction, maxDistance, layerMask, hitTriggers, &h)) return false;
    if (hit) *hit = {Live(h.collider), h.point, h.normal, h.distance};
    return true;
}

void PhysicsService::OverlapSphere(Vector3 centre, float radius, std::vector<Collider*>* out,
                                   uint32_t layerMask, bool hitTriggers) {
    world_.OverlapSphere(centre, radius, layerMask, &overlapScratch_, hitTriggers);
    out->clear();
    for (ColliderId id : overlapScratch_) out->push_back(Live(id));
}

// ---------------------------------------------------------------------------------------
// Game-facing calls

namespace Physics {

bool Raycast(Vector3 origin, Vector3 direction, float maxDistance, RayHit* hit, uint32_t layerMask,
             bool hitTriggers) {
    Scene* scene = Scene::Current();
    return scene && scene->Service<PhysicsService>().Raycast(origin, direction, maxDistance, hit,
                                                             layerMask, hitTriggers);
}

void IgnoreLayerCollision(int a, int b, bool ignore) {
    if (a < 0 || a >= kLayerCount || b < 0 || b >= kLayerCount) {
        Log("Physics.IgnoreLayerCollision: layers must lie in 0..31, got " + std::to_string(a) +
            " and " + std::to_string(b));
        return;
    }
    if (Scene* scene = Scene::Current()) {
        scene->Service<PhysicsService>().World().SetLayerCollision(a, b, !ignore);
    }
}

}  // namespace Physics

}  // namespace pf
