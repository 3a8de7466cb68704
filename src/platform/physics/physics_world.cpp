// Collision world. A step is: kinematic bodies jump to their targets and dynamic bodies
// integrate, their colliders moving along; dynamic bodies are pushed out of solid
// colliders over a few passes; then this step's overlapping pairs are listed as sorted
// 64-bit keys and merge-walked against the previous step's list to produce enter, stay and
// exit events.
//
// Guarantees:
// - Deterministic: everything is visited in a fixed order (handles, buckets) and pairs are
//   sorted, so the same calls give the same events and positions.
// - Broadphase: hashed uniform grids, one for colliders on a body (updated each step) and
//   one for the others (rebuilt when one changes), so two static colliders are never even
//   compared. Buckets are scanned one after another, so memory is read in order; a pair
//   counts only at the cell in the low corner of the overlap of the two bounds, which both
//   cover, so exactly once. Colliders spanning many cells (a gun's range, the ground) are
//   kept out of the grids and tested against every collider they can pair with.
// - A removed, disabled or reused slot is silenced until the next step, which drops its
//   old pairs without an exit and treats its new pairs as fresh.
// - A warm step allocates nothing: every list keeps its capacity between steps.
#include "platform/physics/physics_world.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <limits>

namespace pf {
namespace {

constexpr uint32_t kNone = UINT32_MAX;
constexpr int32_t kMaxCell = 1 << 28;
constexpr float kInf = std::numeric_limits<float>::infinity();
// Free entries each bucket of the moving grid starts with; a full bucket borrows from the
// next ones, looking this many buckets ahead at most before it calls for a full build.
constexpr uint32_t kBucketRoom = 1;
constexpr uint32_t kWidenReach = 64;
// Moving entries in a bucket above which its pairs are walked by layer (see ScreenByLayer):
// measured on a crowd of enemies, grouping pays for itself from about this many on.
constexpr uint32_t kCrowdedBucket = 8;

uint64_t PairKey(uint32_t a, uint32_t b) { return uint64_t(a) << 32 | b; }
uint32_t KeyFirst(uint64_t key) { return uint32_t(key >> 32); }
uint32_t KeySecond(uint64_t key) { return uint32_t(key); }

uint32_t NextPowerOfTwo(uint32_t v) {
    uint32_t p = 1;
    while (p < v) p <<= 1;
    return p;
}

// Grows a list only when its expected size passes two thirds of its capacity, and then to
// three times that size: steps then keep within the capacity unless their needs double.
template <class T>
void KeepHeadroom(std::vector<T>* list, size_t expected) {
    if (list->capacity() * 2 < expected * 3) list->reserve(expected * 3);
}

Vector3 Freeze(Vector3 v, uint8_t constraints) {
    if (constraints & kFreezePositionX) v.x = 0;
    if (constraints & kFreezePositionY) v.y = 0;
    if (constraints & kFreezePositionZ) v.z = 0;
    return v;
}

Aabb Shifted(const Aabb& box, Vector3 d) { return {box.min + d, box.max + d}; }

// Unmasked hash of a cell.
uint32_t Bucket(int32_t x, int32_t y, int32_t z) {
    uint32_t h = uint32_t(x) * 73856093u ^ uint32_t(y) * 19349663u ^ uint32_t(z) * 83492791u;
    return h ^ (h >> 15);
}

int32_t CellCoord(float v, float invCellSize) {
    float c = v * invCellSize;
    // Written so that NaN lands on the low clamp.
    if (!(c > float(-kMaxCell))) return -kMaxCell;
    if (!(c < float(kMaxCell))) return kMaxCell;
    int32_t i = int32_t(c);  // truncates toward zero; step down to the floor
    return i - (c < float(i));
}

// Visits the cells of the block lo..hi, x fastest, then y, then z.
template <class C, class Visit>
void ForEachCell(C lo, C hi, Visit&& visit) {
    for (int32_t z = lo.z; z <= hi.z; ++z)
        for (int32_t y = lo.y; y <= hi.y; ++y)
            for (int32_t x = lo.x; x <= hi.x; ++x) visit(C{x, y, z});
}

int ClampLayer(int layer) {
    assert(layer >= 0 && layer < kLayerCount && "layers are 0..31");
    return std::clamp(layer, 0, kLayerCount - 1);
}

}  // namespace

PhysicsWorld::PhysicsWorld(const PhysicsSettings& settings) : settings_(settings) {
    assert(settings.cellSize > 0 && "the grid cell size must be positive");
    if (!(settings_.cellSize > 0)) settings_.cellSize = PhysicsSettings{}.cellSize;
    settings_.largeCellSpan = std::max(settings_.largeCellSpan, 1);
    settings_.solverIterations = std::max(settings_.solverIterations, 1);
    invCellSize_ = 1.0f / settings_.cellSize;
    std::fill(std::begin(layerMatrix_), std::end(layerMatrix_), kAllLayers);
}

// ---- Colliders ----

ColliderId PhysicsWorld::AddCollider(const ColliderDesc& desc, const Shape& shape) {
    uint32_t index;
    if (!freeColliders_.empty()) {
        index = freeColliders_.back();
        freeColliders_.pop_back();
    } else {
        index = uint32_t(proxies_.size());
        proxies_.emplace_back();
        colliders_.emplace_back();
        generations_.push_back(0);
        silenced_.push_back(0);
        unheardStays_.push_back(0);
        ReserveForColliders();
    }
    ++generations_[index];
    Proxy& p = proxies_[index];
    p = Proxy{};
    unheardStays_[index] = 0;
    p.live = true;
    p.enabled = desc.enabled;
    p.filter.trigger = desc.isTrigger;
    p.filter.layer = uint8_t(ClampLayer(desc.layer));
    colliders_[index] = ColliderSlot{};
    colliders_[index].user = desc.user;
    colliders_[index].rotation = desc.rotation;
    colliders_[index].shape = shape;
    p.bounds = BoundsOf(shape);
    p.kind = shape.kind;
    // A reused slot may still have pairs in the previous step's list.
    Silence(index);
    if (desc.body != BodyId{}) AttachBody(IdOf(index), desc.body);
    Join(index);
    return IdOf(index);
}

ColliderId PhysicsWorld::AddSphere(const ColliderDesc& desc, float radius) {
    return AddCollider(desc, MakeSphere(desc.centre, radius));
}
ColliderId PhysicsWorld::AddBox(const ColliderDesc& desc, Vector3 halfExtents) {
    return AddCollider(desc, MakeBox(desc.centre, desc.rotation, halfExtents));
}
ColliderId PhysicsWorld::AddCapsule(const ColliderDesc& desc, float radius, float height) {
    return AddCollider(desc, MakeCapsule(desc.centre, desc.rotation, radius, height));
}

void PhysicsWorld::RemoveCollider(ColliderId id) {
    uint32_t i = IndexOf(id);
    if (i == kNone) return;
    Leave(i);
    Unlink(i);
    Silence(i);
    proxies_[i].live = false;
    proxies_[i].enabled = false;
    colliders_[i].user = nullptr;
    freeColliders_.push_back(i);
}

bool PhysicsWorld::Contains(ColliderId id) const {
    return id.index < proxies_.size() && proxies_[id.index].live &&
           generations_[id.index] == id.generation;
}

uint32_t PhysicsWorld::IndexOf(ColliderId id) const {
    assert(Contains(id) && "stale or invalid collider handle");
    return Contains(id) ? id.index : kNone;
}

// A moving collider's new bounds reach its grid at the next update, which re-buckets the
// members whose cells changed; only a static one calls for a rebuild.
void PhysicsWorld::Reshape(uint32_t i, const Shape& shape) {
    colliders_[i].shape = shape;
    proxies_[i].bounds = BoundsOf(shape);
    proxies_[i].kind = shape.kind;
    if (proxies_[i].role == GridRole::Static) {
        staticDirty_ = true;
    } else {
        movingMoved_ = true;
    }
}

// What a grid entry copies of the collider changed: the moving grid refreshes its copies at
// every update, the static one is rebuilt.
void PhysicsWorld::Touch(uint32_t i) {
    if (proxies_[i].role == GridRole::Static) staticDirty_ = true;
}

// Takes the collider out of its grid before its body, switch or life changes: out of the
// moving grid's buckets at once, so that the grid stays whole for queries and the next
// update; a static member calls for a rebuild of the static grid.
void PhysicsWorld::Leave(uint32_t i) {
    Proxy& p = proxies_[i];
    auto drop = [i](std::vector<uint32_t>& list) {
        list.erase(std::lower_bound(list.begin(), list.end(), i));
    };
    switch (p.role) {
        case GridRole::None:
            return;
        case GridRole::Moving:
            if (!movingDirty_) RemoveEntries(i);
            drop(moving_.members);
            break;
        case GridRole::MovingLarge:
            drop(moving_.large);
            break;
        case GridRole::Static:
            staticDirty_ = true;
            break;
    }
    p.role = GridRole::None;
}

// The collider may have to enter a grid; JoinPending decides at the next update.
void PhysicsWorld::Join(uint32_t i) {
    if (proxies_[i].joining) return;
    proxies_[i].joining = true;
    joining_.push_back(i);
}

// Live, enabled colliders outside every grid enter one: a moving one goes into the moving
// grid's buckets in place (a full build when it does not fit), a static one calls for a
// rebuild of the static grid.
void PhysicsWorld::JoinPending() {
    for (uint32_t i : joining_) {
        Proxy& p = proxies_[i];
        p.joining = false;
        if (!p.live || !p.enabled || p.role != GridRole::None) continue;
        if (p.filter.body == kNone) {
            staticDirty_ = true;
            continue;
        }
        if (movingDirty_) continue;
        p.lo = CellOf(p.bounds.min);
        p.hi = CellOf(p.bounds.max);
        std::vector<uint32_t>& list = IsLarge(p.lo, p.hi) ? moving_.large : moving_.members;
        if (&list == &moving_.members && (!InBucketBox(p.lo, p.hi) || !InsertEntries(i))) {
            movingDirty_ = true;
            continue;
        }
        list.insert(std::lower_bound(list.begin(), list.end(), i), i);
        p.role = &list == &moving_.large ? GridRole::MovingLarge : GridRole::Moving;
        if (p.role == GridRole::Moving) Include(&moving_, p.lo, p.hi);
    }
    joining_.clear();
}

void PhysicsWorld::Silence(uint32_t i) {
    if (silenced_[i]) return;
    silenced_[i] = 1;
    silencedList_.push_back(i);
}

void PhysicsWorld::Translate(uint32_t i, Vector3 delta) {
    pf::Translate(&colliders_[i].shape, delta);
    proxies_[i].bounds = Shifted(proxies_[i].bounds, delta);
}

void PhysicsWorld::SetPose(ColliderId id, Vector3 centre, const Quaternion& rotation) {
    uint32_t i = IndexOf(id);
    if (i == kNone) return;
    ColliderSlot& c = colliders_[i];
    if (c.shape.centre == centre && c.rotation == rotation) return;
    c.rotation = rotation;
    // A sphere that only turned keeps its shape.
    if (c.shape.kind == ShapeKind::Sphere && c.shape.centre == centre) return;
    const Shape old = c.shape;
    switch (old.kind) {
        case ShapeKind::Sphere:
            Reshape(i, MakeSphere(centre, old.radius));
            break;
        case ShapeKind::Box:
            Reshape(i, MakeBox(centre, rotation, old.halfExtents));
            break;
        case ShapeKind::Capsule: {
            float height = (old.segmentB - old.segmentA).Length() + 2 * old.radius;
            Reshape(i, MakeCapsule(centre, rotation, old.radius, height));
            break;
        }
    }
}

void PhysicsWorld::SetSphereRadius(ColliderId id, float radius) {
    uint32_t i = IndexOf(id);
    if (i == kNone) return;
    const Shape& s = colliders_[i].shape;
    assert(s.kind == ShapeKind::Sphere && "not a sphere collider");
    if (s.kind == ShapeKind::Sphere) Reshape(i, MakeSphere(s.centre, radius));
}

void PhysicsWorld::SetBoxHalfExtents(ColliderId id, Vector3 halfExtents) {
    uint32_t i = IndexOf(id);
    if (i == kNone) return;
    const ColliderSlot& c = colliders_[i];
    assert(c.shape.kind == ShapeKind::Box && "not a box collider");
    if (c.shape.kind == ShapeKind::Box)
        Reshape(i, MakeBox(c.shape.centre, c.rotation, halfExtents));
}

void PhysicsWorld::SetCapsuleSize(ColliderId id, float radius, float height) {
    uint32_t i = IndexOf(id);
    if (i == kNone) return;
    const ColliderSlot& c = colliders_[i];
    assert(c.shape.kind == ShapeKind::Capsule && "not a capsule collider");
    if (c.shape.kind == ShapeKind::Capsule)
        Reshape(i, MakeCapsule(c.shape.centre, c.rotation, radius, height));
}

// Grid entries carry the trigger flag and the layer, so a change calls for a rebuild.
void PhysicsWorld::SetTrigger(ColliderId id, bool isTrigger) {
    uint32_t i = IndexOf(id);
    if (i == kNone) return;
    proxies_[i].filter.trigger = isTrigger;
    Touch(i);
}

void PhysicsWorld::SetLayer(ColliderId id, int layer) {
    uint32_t i = IndexOf(id);
    if (i == kNone) return;
    proxies_[i].filter.layer = uint8_t(ClampLayer(layer));
    Touch(i);
}

void PhysicsWorld::SetEnabled(ColliderId id, bool enabled) {
    uint32_t i = IndexOf(id);
    if (i == kNone || proxies_[i].enabled == enabled) return;
    Leave(i);
    proxies_[i].enabled = enabled;
    Silence(i);
    Join(i);
}

void PhysicsWorld::SetStaysHeard(ColliderId id, bool heard) {
    uint32_t i = IndexOf(id);
    if (i != kNone) unheardStays_[i] = !heard;
}

void PhysicsWorld::AttachBody(ColliderId id, BodyId body) {
    uint32_t i = IndexOf(id);
    if (i == kNone) return;
    Unlink(i);
    if (body == BodyId{}) return;
    if (const BodySlot* b = Find(body)) Link(i, uint32_t(b - bodies_.data()));
}

// Both move the collider from one grid to the other.
void PhysicsWorld::Link(uint32_t collider, uint32_t body) {
    Leave(collider);
    proxies_[collider].filter.body = body;
    colliders_[collider].nextInBody = bodies_[body].firstCollider;
    bodies_[body].firstCollider = collider;
    Join(collider);
}

void PhysicsWorld::Unlink(uint32_t collider) {
    uint32_t& body = proxies_[collider].filter.body;
    if (body == kNone) return;
    Leave(collider);
    uint32_t* link = &bodies_[body].firstCollider;
    while (*link != collider) link = &colliders_[*link].nextInBody;
    *link = colliders_[collider].nextInBody;
    colliders_[collider].nextInBody = kNone;
    body = kNone;
    Join(collider);
}

const Shape& PhysicsWorld::GetShape(ColliderId id) const {
    static const Shape none;
    uint32_t i = IndexOf(id);
    return i != kNone ? colliders_[i].shape : none;
}
bool PhysicsWorld::IsTrigger(ColliderId id) const {
    uint32_t i = IndexOf(id);
    return i != kNone && proxies_[i].filter.trigger;
}
int PhysicsWorld::Layer(ColliderId id) const {
    uint32_t i = IndexOf(id);
    return i != kNone ? proxies_[i].filter.layer : 0;
}
void* PhysicsWorld::User(ColliderId id) const {
    uint32_t i = IndexOf(id);
    return i != kNone ? colliders_[i].user : nullptr;
}
BodyId PhysicsWorld::Body(ColliderId id) const {
    uint32_t i = IndexOf(id);
    if (i == kNone || proxies_[i].filter.body == kNone) return {};
    uint32_t b = proxies_[i].filter.body;
    return {b, bodies_[b].generation};
}

// ---- Bodies ----

BodyId PhysicsWorld::AddBody(const BodyDesc& desc) {
    uint32_t index;
    if (!freeBodies_.empty()) {
        index = freeBodies_.back();
        freeBodies_.pop_back();
    } else {
        index = uint32_t(bodies_.size());
        bodies_.emplace_back();
        freeBodies_.reserve(bodies_.capacity());
    }
    BodySlot& b = bodies_[index];
    uint32_t generation = b.generation + 1;
    b = BodySlot{};
    b.generation = generation;
    b.live = true;
    b.kind = desc.kind;
    b.position = desc.position;
    b.rotation = desc.rotation;
    b.velocity = desc.velocity;
    b.useGravity = desc.useGravity;
    b.constraints = desc.constraints;
    b.damping = std::max(desc.linearDamping, 0.0f);
    BodyId id{index, generation};
    SetMass(id, desc.mass);
    return id;
}

void PhysicsWorld::RemoveBody(BodyId id) {
    BodySlot* b = Find(id);
    if (!b) return;
    while (b->firstCollider != kNone) Unlink(b->firstCollider);
    b->live = false;
    freeBodies_.push_back(id.index);
}

bool PhysicsWorld::Contains(BodyId id) const {
    return id.index < bodies_.size() && bodies_[id.index].live &&
           bodies_[id.index].generation == id.generation;
}

PhysicsWorld::BodySlot* PhysicsWorld::Find(BodyId id) {
    assert(Contains(id) && "stale or invalid body handle");
    return Contains(id) ? &bodies_[id.index] : nullptr;
}
const PhysicsWorld::BodySlot* PhysicsWorld::Find(BodyId id) const {
    assert(Contains(id) && "stale or invalid body handle");
    return Contains(id) ? &bodies_[id.index] : nullptr;
}

void PhysicsWorld::MovePosition(BodyId id, Vector3 target) {
    if (BodySlot* b = Find(id)) b->target = target, b->hasTarget = true;
}
void PhysicsWorld::SetPosition(BodyId id, Vector3 position) {
    if (BodySlot* b = Find(id)) b->position = position, b->hasTarget = false;
}
Vector3 PhysicsWorld::Position(BodyId id) const {
    const BodySlot* b = Find(id);
    return b ? b->position : Vector3{};
}
void PhysicsWorld::SetRotation(BodyId id, const Quaternion& rotation) {
    if (BodySlot* b = Find(id)) b->rotation = rotation;
}
Quaternion PhysicsWorld::Rotation(BodyId id) const {
    const BodySlot* b = Find(id);
    return b ? b->rotation : Quaternion{};
}
void PhysicsWorld::SetVelocity(BodyId id, Vector3 velocity) {
    if (BodySlot* b = Find(id)) b->velocity = velocity;
}
Vector3 PhysicsWorld::Velocity(BodyId id) const {
    const BodySlot* b = Find(id);
    return b ? b->velocity : Vector3{};
}
void PhysicsWorld::SetKinematic(BodyId id, bool kinematic) {
    if (BodySlot* b = Find(id)) b->kind = kinematic ? BodyKind::Kinematic : BodyKind::Dynamic;
}
void PhysicsWorld::SetMass(BodyId id, float mass) {
    BodySlot* b = Find(id);
    if (!b) return;
    b->mass = mass >= 1e-6f ? mass : 1e-6f;
    b->invMass = 1.0f / b->mass;
}
void PhysicsWorld::SetUseGravity(BodyId id, bool useGravity) {
    if (BodySlot* b = Find(id)) b->useGravity = useGravity;
}
void PhysicsWorld::SetConstraints(BodyId id, uint8_t constraints) {
    if (BodySlot* b = Find(id)) b->constraints = constraints;
}
void PhysicsWorld::SetLinearDamping(BodyId id, float damping) {
    if (BodySlot* b = Find(id)) b->damping = std::max(damping, 0.0f);
}
bool PhysicsWorld::IsResting(BodyId id) const {
    const BodySlot* b = Find(id);
    // The timer adds up steps in float; allow for its rounding.
    return b && b->restTimer + 1e-4f >= settings_.restTime;
}

void PhysicsWorld::SetLayerCollision(int a, int b, bool collide) {
    a = ClampLayer(a);
    b = ClampLayer(b);
    if (collide) {
        layerMatrix_[a] |= 1u << b;
        layerMatrix_[b] |= 1u << a;
    } else {
        layerMatrix_[a] &= ~(1u << b);
        layerMatrix_[b] &= ~(1u << a);
    }
}
bool PhysicsWorld::LayersCollide(int a, int b) const {
    return (layerMatrix_[ClampLayer(a)] >> ClampLayer(b)) & 1u;
}

// ---- Step ----

void PhysicsWorld::Step(float dt) {
    events_.clear();
    assert(dt > 0 && "the physics step must be positive");
    if (!(dt > 0)) return;
    MoveBodies(dt);
    RebuildGrids();
    ResolveContacts();
    UpdateRest(dt);
    FindPairs();
    EmitEvents();
}

void PhysicsWorld::MoveBodies(float dt) {
    for (BodySlot& b : bodies_) {
        if (!b.live) continue;
        Vector3 start = b.position;
        b.pending = {};
        if (b.hasTarget) {
            b.position = b.target;
            b.hasTarget = false;
            if (b.kind == BodyKind::Kinematic) b.velocity = (b.position - start) / dt;
        } else if (b.kind == BodyKind::Kinematic) {
            b.velocity = {};
        } else {
            Integrate(&b, dt);
        }
        b.moved = b.position - start;
    }
    dynamicSolid_.clear();
    for (uint32_t i = 0; i < proxies_.size(); ++i) {
        Proxy& p = proxies_[i];
        if (!p.live) continue;
        Filter& f = p.filter;
        f.attachment = Attachment::None;
        if (f.body == kNone) continue;
        const BodySlot& b = bodies_[f.body];
        f.attachment = b.kind == BodyKind::Dynamic ? Attachment::Dynamic : Attachment::Kinematic;
        if (b.moved != Vector3{}) Translate(i, b.moved);
        if (p.enabled && !f.trigger && f.attachment == Attachment::Dynamic)
            dynamicSolid_.push_back(i);
    }
}

void PhysicsWorld::Integrate(BodySlot* b, float dt) {
    if (b->useGravity) b->velocity += settings_.gravity * dt;
    if (b->damping > 0) b->velocity /= 1.0f + b->damping * dt;
    b->velocity = Freeze(b->velocity, b->constraints);
    b->position += b->velocity * dt;
}

// Pushes each dynamic body out of the solid colliders it overlaps, a few passes over all
// of them. Push-outs pile up in the body's pending offset and reach its colliders at the
// end; until then each test shifts the shapes by it.
void PhysicsWorld::ResolveContacts() {
    if (dynamicSolid_.empty()) return;
    bool anyPushed = false;
    for (int pass = 0; pass < settings_.solverIterations; ++pass) {
        bool pushed = false;
        for (uint32_t ci : dynamicSolid_) {
            const Proxy& c = proxies_[ci];
            BodySlot& body = bodies_[c.filter.body];
            Shape shape = colliders_[ci].shape;
            pf::Translate(&shape, body.pending);
            Aabb box = Shifted(c.bounds, body.pending);
            ForEachCandidate(box, [&](uint32_t oi) {
                const Proxy& o = proxies_[oi];
                if (oi == ci || o.filter.trigger || o.filter.body == c.filter.body) return;
                if (!((layerMatrix_[c.filter.layer] >> o.filter.layer) & 1u)) return;
                // A pair of dynamic colliders is handled once, from its smaller index.
                if (o.filter.attachment == Attachment::Dynamic && oi < ci) return;
                Vector3 otherPending =
                    o.filter.body != kNone ? bodies_[o.filter.body].pending : Vector3{};
                if (!Overlaps(box, Shifted(o.bounds, otherPending))) return;
                Shape other = colliders_[oi].shape;
                pf::Translate(&other, otherPending);
                Contact contact;
                if (!Collide(shape, other, &contact) || contact.depth <= 0) return;
                Vector3 before = body.pending;
                if (o.filter.attachment == Attachment::Dynamic) {
                    pushed |= Separate(&body, &bodies_[o.filter.body], contact);
                } else {
                    pushed |= PushOut(&body, contact);
                }
                Vector3 push = body.pending - before;
                pf::Translate(&shape, push);
                box = Shifted(box, push);
            });
        }
        if (!pushed) break;
        anyPushed = true;
    }
    if (anyPushed) ApplyPushOuts();
}

// Both return whether a body moved, which calls for another pass.
bool PhysicsWorld::PushOut(BodySlot* b, const Contact& contact) {
    float into = Dot(b->velocity, contact.normal);
    if (into < 0) b->velocity = Freeze(b->velocity - contact.normal * into, b->constraints);
    float depth = contact.depth - settings_.contactSlop;
    if (depth <= 0) return false;
    Vector3 push = Freeze(contact.normal * depth, b->constraints);
    b->position += push;
    b->pending += push;
    return push != Vector3{};
}

bool PhysicsWorld::Separate(BodySlot* a, BodySlot* b, const Contact& contact) {
    float closing = Dot(a->velocity - b->velocity, contact.normal);
    if (closing < 0) {
        // Inelastic: both end with the same speed along the normal.
        float impulse = -closing / (a->invMass + b->invMass);
        a->velocity = Freeze(a->velocity + contact.normal * (impulse * a->invMass), a->constraints);
        b->velocity = Freeze(b->velocity - contact.normal * (impulse * b->invMass), b->constraints);
    }
    float depth = contact.depth - settings_.contactSlop;
    if (depth <= 0) return false;
    float share = a->invMass / (a->invMass + b->invMass);
    Vector3 pushA = Freeze(contact.normal * (depth * share), a->constraints);
    Vector3 pushB = Freeze(contact.normal * (-depth * (1 - share)), b->constraints);
    a->position += pushA;
    a->pending += pushA;
    b->position += pushB;
    b->pending += pushB;
    return pushA != Vector3{} || pushB != Vector3{};
}

// Moves pushed bodies' colliders, and their grid entries with them.
void PhysicsWorld::ApplyPushOuts() {
    for (uint32_t i = 0; i < proxies_.size(); ++i) {
        const Proxy& p = proxies_[i];
        if (!p.live || p.filter.body == kNone) continue;
        Vector3 d = bodies_[p.filter.body].pending;
        if (d != Vector3{}) Translate(i, d);
    }
    RebuildGrids();
}

void PhysicsWorld::UpdateRest(float dt) {
    float limit = settings_.restSpeed * dt;
    for (BodySlot& b : bodies_) {
        if (!b.live) continue;
        float moved = (b.moved + b.pending).Length();
        b.restTimer = moved < limit ? b.restTimer + dt : 0.0f;
    }
}

// ---- Pairs and events ----

// Branch-free: it runs for many candidate pairs, and branches on this mix of conditions
// are mispredicted too often.
PhysicsWorld::PairKind PhysicsWorld::Classify(const Filter& a, const Filter& b) const {
    uint32_t attached = uint32_t(a.attachment) | uint32_t(b.attachment);
    bool trigger = a.trigger | b.trigger;
    bool dynamic = (attached & uint32_t(Attachment::Dynamic)) != 0;
    bool pairs = (attached != 0) & (a.body != b.body) &
                 bool((layerMatrix_[a.layer] >> b.layer) & 1u) & (trigger | dynamic);
    return PairKind(uint8_t(pairs) *
                    (trigger ? uint8_t(PairKind::Trigger) : uint8_t(PairKind::Contact)));
}

void PhysicsWorld::AddPairIfTouching(uint32_t a, uint32_t b, PairKind kind) {
    Contact contact;
    bool wanted = kind == PairKind::Contact;
    if (!Collide(colliders_[a].shape, colliders_[b].shape, wanted ? &contact : nullptr)) return;
    uint32_t index = 0;
    if (wanted) {
        index = uint32_t(contacts_.size());
        contacts_.push_back({contact.normal, contact.point});
    }
    pairs_.push_back({PairKey(a, b), index, kind});
}

// Pairs found in one bucket: moving entries with each other and with the static entries
// of the same bucket. A branch-free pass keeps the pairs whose bounds overlap and that are
// counted here; the pairing rules and exact tests run on those, a batch at a time. A pair
// is counted at the cell in the low corner of its overlap, which both cover: where both
// entries stand for the same cell and, along each axis, one of them starts there.
void PhysicsWorld::FindBucketPairs(uint32_t bucket) {
    const uint32_t begin = moving_.start[bucket], end = moving_.end[bucket];
    const uint32_t staticBegin = static_.start[bucket], staticEnd = static_.end[bucket];
    const uint32_t count = end - begin;
    if (count > kCrowdedBucket) {
        ScreenByLayer(begin, end);
    } else {
        Screen(moving_.entries.data(), {begin, begin + 1, end, true}, count * (count - 1) / 2,
               &movingBatch_);
    }
    Screen(static_.entries.data(), {begin, staticBegin, staticEnd, false},
           count * (staticEnd - staticBegin), &staticBatch_);
}

// Adds to the batch the pairs that pass the cheap tests, testing a full batch first. The
// pairs of a bucket go by in one loop, not a loop per entry: loops whose length varies
// from one entry to the next are mispredicted at every exit.
void PhysicsWorld::Screen(const GridEntry* others, Walk walk, uint32_t total, Batch* batch) {
    const GridEntry* moving = moving_.entries.data();
    // In a dense grid a bucket is one cell, so only a hashed one compares cells.
    const bool hashed = !dense_;
    const uint32_t first = walk.j;
    while (total > 0) {
        const uint32_t n = std::min(total, kBatchSize);
        if (batch->count + n > kBatchSize) Drain(batch);
        uint32_t found = batch->count;
        for (uint32_t k = 0; k < n; ++k) {
            const GridEntry& a = moving[walk.i];
            const GridEntry& b = others[walk.j];
            bool sameCell = !hashed || ((a.cell.x == b.cell.x) & (a.cell.y == b.cell.y) &
                                        (a.cell.z == b.cell.z));
            batch->items[found] = {walk.i, walk.j};
            found += Overlaps(a.bounds, b.bounds) & sameCell & ((a.lowEdges | b.lowEdges) == 7);
            const bool wrap = ++walk.j == walk.end;
            walk.i += wrap;
            walk.j = wrap ? (walk.triangle ? walk.i + 1 : first) : walk.j;
        }
        batch->count = found;
        total -= n;
    }
}

// A crowded bucket's moving entries grouped by layer: only pairs of layers that meet are
// walked, so a crowd on a layer that ignores itself (enemies among enemies) costs its size,
// not its square. Each group keeps collider order and a candidate keeps the lower entry
// first, as the plain walk has them; which pairs pass does not depend on the order.
void PhysicsWorld::ScreenByLayer(uint32_t begin, uint32_t end) {
    const GridEntry* moving = moving_.entries.data();
    uint32_t offset[kLayerCount + 1] = {};
    for (uint32_t e = begin; e < end; ++e) ++offset[moving[e].filter.layer + 1];
    for (int l = 0; l < kLayerCount; ++l) offset[l + 1] += offset[l];
    KeepHeadroom(&crowd_, end - begin);
    crowd_.resize(end - begin);
    uint32_t fill[kLayerCount];
    std::copy(offset, offset + kLayerCount, fill);
    for (uint32_t e = begin; e < end; ++e) crowd_[fill[moving[e].filter.layer]++] = e;
    const bool hashed = !dense_;
    auto screen = [&](uint32_t x, uint32_t y) {
        if (movingBatch_.count == kBatchSize) Drain(&movingBatch_);
        const GridEntry& a = moving[x];
        const GridEntry& b = moving[y];
        const bool sameCell =
            !hashed || ((a.cell.x == b.cell.x) & (a.cell.y == b.cell.y) & (a.cell.z == b.cell.z));
        movingBatch_.items[movingBatch_.count] = {std::min(x, y), std::max(x, y)};
        movingBatch_.count +=
            Overlaps(a.bounds, b.bounds) & sameCell & ((a.lowEdges | b.lowEdges) == 7);
    };
    for (int la = 0; la < kLayerCount; ++la) {
        if (offset[la] == offset[la + 1]) continue;
        for (int lb = la; lb < kLayerCount; ++lb) {
            if (offset[lb] == offset[lb + 1] || !((layerMatrix_[la] >> lb) & 1u)) continue;
            for (uint32_t i = offset[la]; i < offset[la + 1]; ++i) {
                for (uint32_t j = la == lb ? i + 1 : offset[lb]; j < offset[lb + 1]; ++j)
                    screen(crowd_[i], crowd_[j]);
            }
        }
    }
}

void PhysicsWorld::Drain(Batch* batch) {
    if (batch == &movingBatch_) {
        TestMovingCandidates();
    } else {
        TestStaticCandidates();
    }
    batch->count = 0;
}

// Two sphere triggers are tested from their bounds alone.
void PhysicsWorld::TestMovingCandidates() {
    const GridEntry* moving = moving_.entries.data();
    for (uint32_t k = 0; k < movingBatch_.count; ++k) {
        const GridEntry& a = moving[movingBatch_.items[k].a];
        const GridEntry& b = moving[movingBatch_.items[k].b];
        PairKind kind = Classify(a.filter, b.filter);
        if (kind == PairKind::None) continue;
        // Entries are in collider order, so a has the smaller index.
        if (a.kind == ShapeKind::Sphere && b.kind == ShapeKind::Sphere &&
            kind == PairKind::Trigger) {
            Vector3 d = (a.bounds.min + a.bounds.max - b.bounds.min - b.bounds.max) * 0.5f;
            float reach =
                (a.bounds.max.x - a.bounds.min.x + b.bounds.max.x - b.bounds.min.x) * 0.5f;
            if (d.SqrLength() <= reach * reach)
                pairs_.push_back({PairKey(a.index, b.index), 0, kind});
        } else {
            AddPairIfTouching(a.index, b.index, kind);
        }
    }
}

void PhysicsWorld::TestStaticCandidates() {
    const GridEntry* moving = moving_.entries.data();
    const GridEntry* fixed = static_.entries.data();
    for (uint32_t k = 0; k < staticBatch_.count; ++k) {
        const GridEntry& a = moving[staticBatch_.items[k].a];
        const GridEntry& b = fixed[staticBatch_.items[k].b];
        PairKind kind = Classify(a.filter, b.filter);
        if (kind != PairKind::None)
            AddPairIfTouching(std::min(a.index, b.index), std::max(a.index, b.index), kind);
    }
}

void PhysicsWorld::TryPair(uint32_t a, uint32_t b) {
    const Proxy& pa = proxies_[a];
    const Proxy& pb = proxies_[b];
    if (!Overlaps(pa.bounds, pb.bounds)) return;
    PairKind kind = Classify(pa.filter, pb.filter);
    if (kind != PairKind::None) AddPairIfTouching(std::min(a, b), std::max(a, b), kind);
}

// A large moving collider meets everyone; a large static one only the moving colliders
// (two statics never pair, and the large moving ones have met it already). The pairs are
// sorted afterwards, so the visiting order does not matter.
void PhysicsWorld::FindLargePairs(uint32_t l, bool moving) {
    FindLargeGridPairs(l, moving_);
    if (!moving) return;
    for (uint32_t b : moving_.large)
        if (b > l) TryPair(l, b);
    FindLargeGridPairs(l, static_);
    for (uint32_t b : static_.large) TryPair(l, b);
}

// The grid members a large collider may meet are those in the cells under its bounds (or
// all of them, when that is fewer). A large collider covers hundreds of entries, so they
// are screened by the copies in the entries, read in bucket order, rather than by the
// collider arrays in the scattered order of their indices. A member spanning several of
// those cells counts at the first one along each axis: where it starts, or where the
// cells start.
void PhysicsWorld::FindLargeGridPairs(uint32_t l, const Grid& grid) {
    const Proxy& large = proxies_[l];
    Cell lo, hi;
    bool everyone;
    if (!CellsUnder(grid, large.bounds, &lo, &hi, &everyone)) return;
    if (everyone) {
        for (uint32_t i : grid.members) TryPair(l, i);
        return;
    }
    const GridEntry* entries = grid.entries.data();
    ForEachCell(lo, hi, [&](Cell cell) {
        const uint32_t bucket = BucketOf(cell.x, cell.y, cell.z);
        const uint8_t startsHere =
            uint8_t((cell.x == lo.x) | (cell.y == lo.y) << 1 | (cell.z == lo.z) << 2);
        for (uint32_t e = grid.start[bucket]; e < grid.end[bucket]; ++e) {
            const GridEntry& entry = entries[e];
            // A hashed bucket also holds other cells, which come at their own turn or lie
            // outside the bounds.
            if (!(entry.cell == cell) || (entry.lowEdges | startsHere) != 7) continue;
            if (!Overlaps(large.bounds, entry.bounds)) continue;
            const PairKind kind = Classify(large.filter, entry.filter);
            if (kind != PairKind::None)
                AddPairIfTouching(std::min(l, entry.index), std::max(l, entry.index), kind);
        }
    });
}

void PhysicsWorld::FindPairs() {
    ReserveForPairs();
    pairs_.clear();
    contacts_.clear();
    const uint32_t* start = moving_.start.data();
    const uint32_t* end = moving_.end.data();
    for (uint32_t bucket = 0; bucket < bucketCount_; ++bucket)
        if (start[bucket] != end[bucket]) FindBucketPairs(bucket);
    Drain(&movingBatch_);
    Drain(&staticBatch_);
    for (uint32_t l : moving_.large) FindLargePairs(l, true);
    for (uint32_t l : static_.large) FindLargePairs(l, false);
    SortPairs();
}

// Lists that hold at most one item per collider, sized with the collider arrays.
void PhysicsWorld::ReserveForColliders() {
    const size_t n = proxies_.capacity();
    for (Grid* grid : {&moving_, &static_}) {
        grid->members.reserve(n);
        grid->large.reserve(n);
    }
    dynamicSolid_.reserve(n);
    silencedList_.reserve(n);
    joining_.reserve(n);
    freeColliders_.reserve(n);
    runStart_.reserve(n + 1);
}

// Every pair has a moving collider, and pair counts change little from step to step.
void PhysicsWorld::ReserveForPairs() {
    const size_t expected =
        std::max(previousPairs_.size(), moving_.members.size() + moving_.large.size());
    for (std::vector<Pair>* list : {&pairs_, &previousPairs_, &sortScratch_})
        KeepHeadroom(list, expected);
    KeepHeadroom(&events_, expected);
    KeepHeadroom(&contacts_, contacts_.size());
}

// Two stable counting sorts, by the second collider and then by the first: no comparisons,
// whose outcomes in the short runs of each collider the branch predictor cannot guess.
void PhysicsWorld::SortPairs() {
    sortScratch_.resize(pairs_.size());
    SortByCollider(pairs_, &sortScratch_, KeySecond);
    SortByCollider(sortScratch_, &pairs_, KeyFirst);
}

void PhysicsWorld::SortByCollider(const std::vector<Pair>& from, std::vector<Pair>* to,
                                  uint32_t (*collider)(uint64_t key)) {
    runStart_.assign(proxies_.size() + 1, 0);
    for (const Pair& p : from) ++runStart_[collider(p.key) + 1];
    for (size_t i = 1; i < runStart_.size(); ++i) runStart_[i] += runStart_[i - 1];
    for (const Pair& p : from) (*to)[runStart_[collider(p.key)]++] = p;
}

void PhysicsWorld::Emit(PhysicsEventKind kind, const Pair& pair, bool withContact) {
    PhysicsEvent e{kind, IdOf(KeyFirst(pair.key)), IdOf(KeySecond(pair.key)), {}, {}};
    if (withContact) {
        e.normal = contacts_[pair.contact].normal;
        e.point = contacts_[pair.contact].point;
    }
    events_.push_back(e);
}

void PhysicsWorld::EmitEnd(const Pair& pair) {
    if (silenced_[KeyFirst(pair.key)] || silenced_[KeySecond(pair.key)]) return;
    bool trigger = pair.kind == PairKind::Trigger;
    Emit(trigger ? PhysicsEventKind::TriggerExit : PhysicsEventKind::ContactEnd, pair, false);
}

void PhysicsWorld::EmitEvents() {
    auto begin = [&](const Pair& p) {
        bool trigger = p.kind == PairKind::Trigger;
        Emit(trigger ? PhysicsEventKind::TriggerEnter : PhysicsEventKind::ContactBegin, p,
             !trigger);
    };
    size_t i = 0, j = 0;
    const size_t prevCount = previousPairs_.size(), curCount = pairs_.size();
    while (i < prevCount || j < curCount) {
        if (j == curCount || (i < prevCount && previousPairs_[i].key < pairs_[j].key)) {
            EmitEnd(previousPairs_[i++]);
        } else if (i == prevCount || pairs_[j].key < previousPairs_[i].key) {
            begin(pairs_[j++]);
        } else {
            const Pair& old = previousPairs_[i++];
            const Pair& now = pairs_[j++];
            if (silenced_[KeyFirst(now.key)] || silenced_[KeySecond(now.key)]) {
                begin(now);
            } else if (old.kind != now.kind) {
                EmitEnd(old);
                begin(now);
            } else if (!unheardStays_[KeyFirst(now.key)] || !unheardStays_[KeySecond(now.key)]) {
                bool trigger = now.kind == PairKind::Trigger;
                Emit(trigger ? PhysicsEventKind::TriggerStay : PhysicsEventKind::ContactStay, now,
                     !trigger);
            }
        }
    }
    for (uint32_t index : silencedList_) silenced_[index] = 0;
    silencedList_.clear();
    std::swap(pairs_, previousPairs_);
}

// ---- Broadphase grids ----

PhysicsWorld::Cell PhysicsWorld::CellOf(Vector3 p) const {
    return {CellCoord(p.x, invCellSize_), CellCoord(p.y, invCellSize_),
            CellCoord(p.z, invCellSize_)};
}

uint32_t PhysicsWorld::BucketOf(int32_t x, int32_t y, int32_t z) const {
    if (dense_) return uint32_t((x - boxLo_.x) + (y - boxLo_.y) * boxX_ + (z - boxLo_.z) * boxXY_);
    return Bucket(x, y, z) & bucketMask_;
}

// The moving grid every step, in place while its members only moved, left or joined it;
// the static one when it changed or the buckets did. Either way a bucket lists the same
// entries in the same order as a full build, so what reads the grids sees no difference.
void PhysicsWorld::RebuildGrids() {
    JoinPending();
    const bool inPlace = !movingDirty_ && UpdateMovingGrid();
    if (!inPlace) CollectCells(&moving_, true);
    if (staticDirty_) CollectCells(&static_, false);
    const bool rebucketed = ChooseBuckets();
    if (inPlace && rebucketed) CollectCells(&moving_, true);
    if (inPlace && !rebucketed) {
        RefreshMovingEntries();
    } else {
        FillBuckets(&moving_, true);
    }
    if (staticDirty_ || rebucketed) FillBuckets(&static_, false);
    movingDirty_ = staticDirty_ = movingMoved_ = false;
}

bool PhysicsWorld::IsLarge(Cell lo, Cell hi) const {
    const int32_t span = settings_.largeCellSpan;
    return hi.x - lo.x >= span || hi.y - lo.y >= span || hi.z - lo.z >= span;
}

bool PhysicsWorld::InBucketBox(Cell lo, Cell hi) const {
    return !dense_ || (lo.x >= boxLo_.x && lo.y >= boxLo_.y && lo.z >= boxLo_.z &&
                       hi.x <= boxHi_.x && hi.y <= boxHi_.y && hi.z <= boxHi_.z);
}

void PhysicsWorld::Include(Grid* grid, Cell lo, Cell hi) {
    if (grid->empty) grid->lo = lo, grid->hi = hi, grid->empty = false;
    grid->lo = {std::min(grid->lo.x, lo.x), std::min(grid->lo.y, lo.y), std::min(grid->lo.z, lo.z)};
    grid->hi = {std::max(grid->hi.x, hi.x), std::max(grid->hi.y, hi.y), std::max(grid->hi.z, hi.z)};
}

// Re-buckets the members whose cells changed since the last build (few: a mover crosses a
// cell edge now and then) and finds the cells the grid covers. False when it takes a full
// build: a collider became large or small, left the buckets' box, or found no room.
bool PhysicsWorld::UpdateMovingGrid() {
    for (uint32_t i : moving_.large) {
        Proxy& p = proxies_[i];
        p.lo = CellOf(p.bounds.min);
        p.hi = CellOf(p.bounds.max);
        if (!IsLarge(p.lo, p.hi)) return false;
    }
    moving_.empty = true;
    for (uint32_t i : moving_.members) {
        Proxy& p = proxies_[i];
        const Cell lo = CellOf(p.bounds.min), hi = CellOf(p.bounds.max);
        if (!(lo == p.lo && hi == p.hi)) {
            if (IsLarge(lo, hi) || !InBucketBox(lo, hi)) return false;
            RemoveEntries(i);
            p.lo = lo;
            p.hi = hi;
            if (!InsertEntries(i)) return false;
        }
        Include(&moving_, lo, hi);
    }
    return true;
}

void PhysicsWorld::RemoveEntries(uint32_t index) {
    GridEntry* entries = moving_.entries.data();
    ForEachCell(proxies_[index].lo, proxies_[index].hi, [&](Cell cell) {
        const uint32_t bucket = BucketOf(cell.x, cell.y, cell.z);
        uint32_t e = moving_.start[bucket];
        while (entries[e].index != index || !(entries[e].cell == cell)) ++e;
        std::copy(entries + e + 1, entries + moving_.end[bucket], entries + e);
        --moving_.end[bucket];
        --moving_.used;
    });
}

// Each entry goes after those of smaller or equal index, which keeps a bucket in collider
// order and a collider's entries in cell order, as a full build leaves them.
bool PhysicsWorld::InsertEntries(uint32_t index) {
    GridEntry* entries = moving_.entries.data();
    bool fits = true;
    ForEachCell(proxies_[index].lo, proxies_[index].hi, [&](Cell cell) {
        const uint32_t bucket = BucketOf(cell.x, cell.y, cell.z);
        uint32_t& end = moving_.end[bucket];
        fits = fits && (end < moving_.start[bucket + 1] || Widen(bucket));
        if (!fits) return;
        uint32_t e = moving_.start[bucket];
        while (e < end && entries[e].index <= index) ++e;
        std::copy_backward(entries + e, entries + end, entries + end + 1);
        entries[e] = EntryOf(index, cell);
        ++end;
        ++moving_.used;
    });
    return fits;
}

// Makes room at the end of a full bucket by moving the entries of the next buckets up by
// one, as far as the first bucket with room; false when none is near.
bool PhysicsWorld::Widen(uint32_t bucket) {
    const uint32_t reach = std::min(bucketCount_, bucket + kWidenReach);
    uint32_t last = bucket + 1;
    while (last < reach && moving_.end[last] == moving_.start[last + 1]) ++last;
    if (last >= reach) return false;
    GridEntry* entries = moving_.entries.data();
    std::copy_backward(entries + moving_.start[bucket + 1], entries + moving_.end[last],
                       entries + moving_.end[last] + 1);
    for (uint32_t b = bucket + 1; b <= last; ++b) ++moving_.start[b], ++moving_.end[b];
    return true;
}

// The entries' copies of the bounds, which move every step, and of the filter, whose
// attachment is refreshed every step.
void PhysicsWorld::RefreshMovingEntries() {
    GridEntry* entries = moving_.entries.data();
    for (uint32_t bucket = 0; bucket < bucketCount_; ++bucket) {
        for (uint32_t e = moving_.start[bucket]; e < moving_.end[bucket]; ++e) {
            const Proxy& p = proxies_[entries[e].index];
            entries[e].bounds = p.bounds;
            entries[e].filter = p.filter;
        }
    }
}

// The cells of every enabled collider of the grid's kind, in collider order; colliders
// spanning too many cells go to the grid's large list instead.
void PhysicsWorld::CollectCells(Grid* grid, bool bodied) {
    KeepHeadroom(&grid->scratch, grid->scratch.size());
    grid->scratch.clear();
    grid->members.clear();
    grid->large.clear();
    grid->empty = true;
    for (uint32_t i = 0; i < proxies_.size(); ++i) {
        Proxy& p = proxies_[i];
        const bool listedHere = bodied
                                    ? p.role == GridRole::Moving || p.role == GridRole::MovingLarge
                                    : p.role == GridRole::Static;
        if (listedHere) p.role = GridRole::None;
        if (!p.live || !p.enabled || (p.filter.body != kNone) != bodied) continue;
        p.lo = CellOf(p.bounds.min);
        p.hi = CellOf(p.bounds.max);
        if (IsLarge(p.lo, p.hi)) {
            grid->large.push_back(i);
            p.role = bodied ? GridRole::MovingLarge : GridRole::Static;
            continue;
        }
        p.role = bodied ? GridRole::Moving : GridRole::Static;
        grid->members.push_back(i);
        Include(grid, p.lo, p.hi);
        ForEachCell(p.lo, p.hi, [&](Cell cell) { grid->scratch.push_back({i, cell}); });
    }
    grid->used = uint32_t(grid->scratch.size());
}

// Keeps the bucket mapping while it still fits; returns whether it changed. Dense when the
// box around both grids, with a margin so that movers do not leave it at once, has at most
// a few buckets per entry; hashed otherwise, with about two buckets per entry (shrunk only
// well below that, so that a size near a power of two does not flap).
bool PhysicsWorld::ChooseBuckets() {
    const uint32_t entries = moving_.used + static_.used;
    if (moving_.empty && static_.empty) return false;
    const Grid& first = moving_.empty ? static_ : moving_;
    const Grid& second = static_.empty ? moving_ : static_;
    Cell lo{std::min(first.lo.x, second.lo.x), std::min(first.lo.y, second.lo.y),
            std::min(first.lo.z, second.lo.z)};
    Cell hi{std::max(first.hi.x, second.hi.x), std::max(first.hi.y, second.hi.y),
            std::max(first.hi.z, second.hi.z)};
    const double budget = std::max(4096.0, 4.0 * entries);
    auto cells = [](Cell a, Cell b) {
        return double(b.x - a.x + 1) * double(b.y - a.y + 1) * double(b.z - a.z + 1);
    };
    if (dense_ && lo.x >= boxLo_.x && lo.y >= boxLo_.y && lo.z >= boxLo_.z && hi.x <= boxHi_.x &&
        hi.y <= boxHi_.y && hi.z <= boxHi_.z && double(bucketCount_) <= 2 * budget)
        return false;
    constexpr int32_t kMargin = 2;
    Cell boxLo{lo.x - kMargin, lo.y - kMargin, lo.z - kMargin};
    Cell boxHi{hi.x + kMargin, hi.y + kMargin, hi.z + kMargin};
    if (cells(boxLo, boxHi) <= budget) {
        dense_ = true;
        boxLo_ = boxLo;
        boxHi_ = boxHi;
        boxX_ = boxHi.x - boxLo.x + 1;
        boxXY_ = boxX_ * (boxHi.y - boxLo.y + 1);
        bucketCount_ = uint32_t(cells(boxLo, boxHi));
        return true;
    }
    uint32_t wanted = NextPowerOfTwo(std::max<uint32_t>(64, 2 * entries));
    if (!dense_ && wanted <= bucketCount_ && wanted * 4 >= bucketCount_) return false;
    dense_ = false;
    bucketMask_ = wanted - 1;
    bucketCount_ = wanted;
    return true;
}

// Counting sort of the collected cells by bucket; each bucket's entries stay in collider
// order. With room, each bucket also keeps space for another entry, so that movers
// crossing cell edges seldom call for a full build.
void PhysicsWorld::FillBuckets(Grid* grid, bool withRoom) {
    std::vector<uint32_t>& start = grid->start;
    std::vector<uint32_t>& end = grid->end;
    KeepHeadroom(&start, bucketCount_ + 1);
    KeepHeadroom(&end, bucketCount_);
    KeepHeadroom(&cellBuckets_, grid->scratch.size());
    end.assign(bucketCount_, 0);
    cellBuckets_.resize(grid->scratch.size());
    for (size_t k = 0; k < grid->scratch.size(); ++k) {
        const Cell& c = grid->scratch[k].cell;
        cellBuckets_[k] = BucketOf(c.x, c.y, c.z);
        ++end[cellBuckets_[k]];
    }
    start.resize(bucketCount_ + 1);
    start[0] = 0;
    for (uint32_t b = 0; b < bucketCount_; ++b) {
        const uint32_t room = withRoom ? kBucketRoom : 0;
        start[b + 1] = start[b] + end[b] + room;
        end[b] = start[b];  // the fill below advances it past the bucket's entries
    }
    KeepHeadroom(&grid->entries, start[bucketCount_]);
    grid->entries.resize(start[bucketCount_]);
    for (size_t k = 0; k < grid->scratch.size(); ++k) {
        const ScratchEntry& e = grid->scratch[k];
        grid->entries[end[cellBuckets_[k]]++] = EntryOf(e.index, e.cell);
    }
}

PhysicsWorld::GridEntry PhysicsWorld::EntryOf(uint32_t index, Cell cell) const {
    const Proxy& p = proxies_[index];
    const uint8_t lowEdges =
        uint8_t((cell.x == p.lo.x) | (cell.y == p.lo.y) << 1 | (cell.z == p.lo.z) << 2);
    return {p.bounds, cell, index, p.filter, p.kind, lowEdges};
}

// A query between steps, when colliders only came and went, lets them join in place
// without bringing every member up to date.
void PhysicsWorld::EnsureGrids() {
    if (!movingDirty_ && !staticDirty_ && !movingMoved_) JoinPending();
    if (movingDirty_ || staticDirty_ || movingMoved_ || !joining_.empty()) RebuildGrids();
}

// The cells of the grid under the box (false when there are none); everyone is set when
// there are more of them than entries, so that looking at every member is cheaper than
// looking at every cell.
bool PhysicsWorld::CellsUnder(const Grid& grid, const Aabb& box, Cell* lo, Cell* hi,
                              bool* everyone) const {
    if (grid.empty) return false;
    const Cell a = CellOf(box.min), b = CellOf(box.max);
    *lo = {std::max(a.x, grid.lo.x), std::max(a.y, grid.lo.y), std::max(a.z, grid.lo.z)};
    *hi = {std::min(b.x, grid.hi.x), std::min(b.y, grid.hi.y), std::min(b.z, grid.hi.z)};
    if (lo->x > hi->x || lo->y > hi->y || lo->z > hi->z) return false;
    const double cells =
        double(hi->x - lo->x + 1) * double(hi->y - lo->y + 1) * double(hi->z - lo->z + 1);
    *everyone = cells > double(grid.used);
    return true;
}

uint32_t PhysicsWorld::NextStamp() {
    if (++stamp_ == 0) {
        for (ColliderSlot& c : colliders_) c.stamp = 0;
        stamp_ = 1;
    }
    return stamp_;
}

// Visits each collider whose cells meet the box once: members of both grids, then the
// large colliders.
template <class Visit>
void PhysicsWorld::ForEachCandidate(Aabb box, Visit&& visit) {
    uint32_t stamp = NextStamp();
    ForEachInGrid(static_, box, stamp, visit);
    ForEachInGrid(moving_, box, stamp, visit);
    for (uint32_t i : static_.large) visit(i);
    for (uint32_t i : moving_.large) visit(i);
}

template <class Visit>
void PhysicsWorld::ForEachInGrid(const Grid& grid, Aabb box, uint32_t stamp, Visit&& visit) {
    Cell lo, hi;
    bool everyone;
    if (!CellsUnder(grid, box, &lo, &hi, &everyone)) return;
    if (everyone) {
        for (uint32_t i : grid.members) visit(i);
        return;
    }
    for (int32_t z = lo.z; z <= hi.z; ++z) {
        for (int32_t y = lo.y; y <= hi.y; ++y) {
            for (int32_t x = lo.x; x <= hi.x; ++x) {
                uint32_t bucket = BucketOf(x, y, z);
                for (uint32_t e = grid.start[bucket]; e < grid.end[bucket]; ++e) {
                    uint32_t i = grid.entries[e].index;
                    if (colliders_[i].stamp == stamp) continue;
                    colliders_[i].stamp = stamp;
                    visit(i);
                }
            }
        }
    }
}

// Visits the members of the grid in the cells the ray crosses, nearest cell first, until
// the ray leaves the grid or passes *limit (which the visitor may lower).
template <class Visit>
void PhysicsWorld::WalkRay(const Grid& grid, Vector3 origin, Vector3 dir, const float* limit,
                           Visit&& visit) {
    if (grid.empty) return;
    const float cs = settings_.cellSize;
    const int32_t glo[3] = {grid.lo.x, grid.lo.y, grid.lo.z};
    const int32_t ghi[3] = {grid.hi.x, grid.hi.y, grid.hi.z};
    const float o[3] = {origin.x, origin.y, origin.z}, d[3] = {dir.x, dir.y, dir.z};
    float enter = 0, leave = *limit;
    for (int i = 0; i < 3; ++i) {
        float lo = glo[i] * cs, hi = (ghi[i] + 1) * cs;
        if (std::fabs(d[i]) < 1e-12f) {
            if (o[i] < lo || o[i] > hi) return;
            continue;
        }
        float t1 = (lo - o[i]) / d[i], t2 = (hi - o[i]) / d[i];
        if (t1 > t2) std::swap(t1, t2);
        enter = std::max(enter, t1);
        leave = std::min(leave, t2);
    }
    if (enter > leave) return;
    Cell c0 = CellOf(origin + dir * enter);
    int32_t cell[3] = {c0.x, c0.y, c0.z};
    int32_t step[3];
    float next[3], delta[3];
    for (int i = 0; i < 3; ++i) {
        cell[i] = std::clamp(cell[i], glo[i], ghi[i]);
        if (d[i] > 1e-12f) {
            step[i] = 1;
            next[i] = ((cell[i] + 1) * cs - o[i]) / d[i];
            delta[i] = cs / d[i];
        } else if (d[i] < -1e-12f) {
            step[i] = -1;
            next[i] = (cell[i] * cs - o[i]) / d[i];
            delta[i] = -cs / d[i];
        } else {
            step[i] = 0;
            next[i] = kInf;
            delta[i] = kInf;
        }
    }
    uint32_t stamp = NextStamp();
    for (;;) {
        uint32_t bucket = BucketOf(cell[0], cell[1], cell[2]);
        for (uint32_t e = grid.start[bucket]; e < grid.end[bucket]; ++e) {
            uint32_t i = grid.entries[e].index;
            if (colliders_[i].stamp == stamp) continue;
            colliders_[i].stamp = stamp;
            visit(i);
        }
        int axis = next[0] < next[1] ? (next[0] < next[2] ? 0 : 2) : (next[1] < next[2] ? 1 : 2);
        float exit = next[axis];
        if (exit > leave || exit > *limit) return;
        cell[axis] += step[axis];
        if (cell[axis] < glo[axis] || cell[axis] > ghi[axis]) return;
        next[axis] += delta[axis];
    }
}

// ---- Queries ----

bool PhysicsWorld::Accepts(uint32_t i, uint32_t layerMask, bool hitTriggers) const {
    const Proxy& p = proxies_[i];
    return p.live && p.enabled && ((layerMask >> p.filter.layer) & 1u) &&
           (hitTriggers || !p.filter.trigger);
}

bool PhysicsWorld::Raycast(Vector3 origin, Vector3 direction, float maxLength, uint32_t layerMask,
                           bool hitTriggers, RaycastHit* out) {
    Vector3 dir = direction.Normalized();
    if (dir == Vector3{} || !(maxLength > 0)) return false;
    EnsureGrids();
    float best = maxLength;
    uint32_t bestIndex = kNone;
    Vector3 bestNormal;
    auto test = [&](uint32_t i) {
        if (!Accepts(i, layerMask, hitTriggers)) return;
        float t;
        Vector3 n;
        if (!RaycastShape(colliders_[i].shape, origin, dir, best, &t, &n)) return;
        if (bestIndex == kNone || t < best || (t == best && i < bestIndex))
            best = t, bestIndex = i, bestNormal = n;
    };
    for (uint32_t i : static_.large) test(i);
    for (uint32_t i : moving_.large) test(i);
    WalkRay(static_, origin, dir, &best, test);
    WalkRay(moving_, origin, dir, &best, test);
    if (bestIndex == kNone) return false;
    if (out) *out = {IdOf(bestIndex), origin + dir * best, bestNormal, best};
    return true;
}

void PhysicsWorld::RaycastAll(Vector3 origin, Vector3 direction, float maxLength,
                              uint32_t layerMask, bool hitTriggers, std::vector<RaycastHit>* out) {
    out->clear();
    Vector3 dir = direction.Normalized();
    if (dir == Vector3{} || !(maxLength > 0)) return;
    EnsureGrids();
    auto test = [&](uint32_t i) {
        if (!Accepts(i, layerMask, hitTriggers)) return;
        float t;
        Vector3 n;
        if (RaycastShape(colliders_[i].shape, origin, dir, maxLength, &t, &n))
            out->push_back({IdOf(i), origin + dir * t, n, t});
    };
    for (uint32_t i : static_.large) test(i);
    for (uint32_t i : moving_.large) test(i);
    WalkRay(static_, origin, dir, &maxLength, test);
    WalkRay(moving_, origin, dir, &maxLength, test);
    std::sort(out->begin(), out->end(), [](const RaycastHit& a, const RaycastHit& b) {
        return a.distance != b.distance ? a.distance < b.distance
                                        : a.collider.index < b.collider.index;
    });
}

void PhysicsWorld::OverlapSphere(Vector3 centre, float radius, uint32_t layerMask,
                                 std::vector<ColliderId>* out, bool hitTriggers) {
    out->clear();
    EnsureGrids();
    Shape sphere = MakeSphere(centre, radius);
    Aabb box = BoundsOf(sphere);
    ForEachCandidate(box, [&](uint32_t i) {
        if (Accepts(i, layerMask, hitTriggers) && Overlaps(box, proxies_[i].bounds) &&
            Collide(sphere, colliders_[i].shape, nullptr))
            out->push_back(IdOf(i));
    });
    std::sort(out->begin(), out->end(),
              [](ColliderId a, ColliderId b) { return a.index < b.index; });
}

}  // namespace pf
