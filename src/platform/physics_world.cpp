// Collision world. A step is: kinematic bodies jump to their targets and dynamic bodies
// integrate, their colliders moving along; dynamic bodies are pushed out of solid
// colliders over a few passes; then this step's overlapping pairs are listed as sorted
// 64-bit keys and merge-walked against the previous step's list to produce enter, stay and
// exit events.
//
// Guarantees:
// - Deterministic: everything is visited in handle order and pairs are sorted, so the same
//   calls give the same events and positions.
// - Pairs come out already sorted by their first collider: the pair search walks colliders
//   in index order and only looks at partners with a larger index, sorting each short run.
// - The broadphase is a hashed uniform grid; a pair of grid colliders is reported only
//   from the cell at the low corner of the overlap of their cell ranges, so exactly once.
//   Colliders spanning many cells (a gun's range, the ground) are tested against everyone.
// - A removed, disabled or reused slot is marked silenced until the next step, which
//   drops its old pairs without an exit and treats its new pairs as fresh.
// - A warm step allocates nothing: every list keeps its capacity between steps.
#include "platform/physics_world.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <limits>

namespace pf {
namespace {

// Marks the absence of an index: a collider without a body, the end of a body's collider list, or
// no hit yet.
constexpr uint32_t kNone = UINT32_MAX;
// Bounds cell coordinates to plus or minus 2^28, so the width of a range, at most 2^29 + 1 cells,
// still fits in int32_t.
constexpr int32_t kMaxCell = 1 << 28;
constexpr float kInf = std::numeric_limits<float>::infinity();

// The first index sits in the high half, so comparing keys as numbers orders pairs by first index,
// then by second. PairKey(1, 9) is below PairKey(2, 0).
uint64_t PairKey(uint32_t a, uint32_t b) { return uint64_t(a) << 32 | b; }
uint32_t KeyFirst(uint64_t key) { return uint32_t(key >> 32); }
uint32_t KeySecond(uint64_t key) { return uint32_t(key); }

// Returns 1 for 0 and v itself when v is already a power of two. The caller subtracts one to get a
// bit mask, which works only for powers of two. v must not exceed 2^31.
uint32_t NextPowerOfTwo(uint32_t v) {
    uint32_t p = 1;
    while (p < v) p <<= 1;
    return p;
}

// Zeroes the components whose freeze bit is set. It is applied to velocities and to push-outs
// alike, so neither integration nor contact solving can move a body along a frozen axis.
Vector3 Freeze(Vector3 v, uint8_t constraints) {
    if (constraints & kFreezePositionX) v.x = 0;
    if (constraints & kFreezePositionY) v.y = 0;
    if (constraints & kFreezePositionZ) v.z = 0;
    return v;
}

// Enough for a shape that is only translated; a change of rotation or size has to go through
// Reshape, which computes the bounds again.
Aabb Shifted(const Aabb& box, Vector3 d) { return {box.min + d, box.max + d}; }

// Callers use the result as an array index and as a shift count, so it is clamped even where the
// assert is compiled out.
int ClampLayer(int layer) {
    assert(layer >= 0 && layer < kLayerCount && "layers are 0..31");
    return std::clamp(layer, 0, kLayerCount - 1);
}

}  // namespace

PhysicsWorld::PhysicsWorld(const PhysicsSettings& settings) : settings_(settings) {
    assert(settings.cellSize > 0 && "the grid cell size must be positive");
    // The negated comparison also catches NaN, which would otherwise pass into the cell
    // arithmetic.
    if (!(settings_.cellSize > 0)) settings_.cellSize = PhysicsSettings{}.cellSize;
    settings_.largeCellSpan = std::max(settings_.largeCellSpan, 1);
    settings_.solverIterations = std::max(settings_.solverIterations, 1);
    invCellSize_ = 1.0f / settings_.cellSize;
    std::fill(std::begin(layerMatrix_), std::end(layerMatrix_), kAllLayers);
}

// ---- Colliders ----

ColliderId PhysicsWorld::AddCollider(const ColliderDesc& desc, const Shape& shape) {
    // Freed slots are reused, last freed first, before the array grows. The reference to the slot
    // is taken only after a possible emplace_back, which may move the array.
    uint32_t index;
    if (!freeColliders_.empty()) {
        index = freeColliders_.back();
        freeColliders_.pop_back();
    } else {
        index = uint32_t(colliders_.size());
        colliders_.emplace_back();
    }
    ColliderSlot& s = colliders_[index];
    // The generation is carried across the reset and raised by one, so handles to the slot's
    // former collider no longer match in Contains.
    uint32_t generation = s.generation + 1;
    s = ColliderSlot{};
    s.generation = generation;
    s.live = true;
    s.enabled = desc.enabled;
    s.trigger = desc.isTrigger;
    s.layer = uint8_t(ClampLayer(desc.layer));
    s.user = desc.user;
    s.rotation = desc.rotation;
    Reshape(&s, shape);
    // A reused slot may still have pairs in the previous step's list.
    Silence(index);
    // Runs last because AttachBody looks the collider up by handle, which needs live and
    // generation to be set.
    if (desc.body != BodyId{}) AttachBody(IdOf(index), desc.body);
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
    ColliderSlot* s = Find(id);
    if (!s) return;
    // The collider must leave its body's list before the slot is freed; otherwise that list would
    // run through a slot that may soon belong to another collider.
    Unlink(id.index);
    Silence(id.index);
    // The generation stays as it is until the slot is reused; meanwhile the cleared live flag is
    // what makes old handles fail.
    s->live = false;
    s->enabled = false;
    s->user = nullptr;
    freeColliders_.push_back(id.index);
    gridDirty_ = true;
}

bool PhysicsWorld::Contains(ColliderId id) const {
    return id.index < colliders_.size() && colliders_[id.index].live &&
           colliders_[id.index].generation == id.generation;
}

// A bad handle trips the assert in debug builds and yields null otherwise, so callers must still
// test the result. The pointer goes into colliders_, so it must not be kept across AddCollider,
// which may grow that array.
PhysicsWorld::ColliderSlot* PhysicsWorld::Find(ColliderId id) {
    assert(Contains(id) && "stale or invalid collider handle");
    return Contains(id) ? &colliders_[id.index] : nullptr;
}
const PhysicsWorld::ColliderSlot* PhysicsWorld::Find(ColliderId id) const {
    assert(Contains(id) && "stale or invalid collider handle");
    return Contains(id) ? &colliders_[id.index] : nullptr;
}

// Shape, bounds and the dirty flag change together here. The grid is rebuilt by the next query or
// step, so many edits in a row cost a single rebuild.
void PhysicsWorld::Reshape(ColliderSlot* s, const Shape& shape) {
    s->shape = shape;
    s->bounds = Bounds(shape);
    gridDirty_ = true;
}

// The flag keeps repeated calls from listing a slot again. A slot reset by AddCollider loses its
// flag and can be listed twice, which does no harm because EmitEvents only clears flags through
// this list.
void PhysicsWorld::Silence(uint32_t index) {
    if (colliders_[index].silenced) return;
    colliders_[index].silenced = true;
    silenced_.push_back(index);
}

// Rebuilds the shape around its current size. An unchanged pose returns early and so leaves the
// grid usable. An attached body is not moved by this.
void PhysicsWorld::SetPose(ColliderId id, Vector3 centre, const Quaternion& rotation) {
    ColliderSlot* s = Find(id);
    if (!s || (s->shape.centre == centre && s->rotation == rotation)) return;
    s->rotation = rotation;
    const Shape& old = s->shape;
    switch (old.kind) {
        case ShapeKind::Sphere:
            Reshape(s, MakeSphere(centre, old.radius));
            break;
        case ShapeKind::Box:
            Reshape(s, MakeBox(centre, rotation, old.halfExtents));
            break;
        case ShapeKind::Capsule: {
            // Recovers the full height, caps included, from the stored segment: a segment of
            // length 1 with radius 0.5 gives height 2.
            float height = (old.segmentB - old.segmentA).Length() + 2 * old.radius;
            Reshape(s, MakeCapsule(centre, rotation, old.radius, height));
            break;
        }
    }
}

void PhysicsWorld::SetSphereRadius(ColliderId id, float radius) {
    ColliderSlot* s = Find(id);
    assert((!s || s->shape.kind == ShapeKind::Sphere) && "not a sphere collider");
    if (s && s->shape.kind == ShapeKind::Sphere) Reshape(s, MakeSphere(s->shape.centre, radius));
}

void PhysicsWorld::SetBoxHalfExtents(ColliderId id, Vector3 halfExtents) {
    ColliderSlot* s = Find(id);
    assert((!s || s->shape.kind == ShapeKind::Box) && "not a box collider");
    if (s && s->shape.kind == ShapeKind::Box)
        Reshape(s, MakeBox(s->shape.centre, s->rotation, halfExtents));
}

void PhysicsWorld::SetCapsuleSize(ColliderId id, float radius, float height) {
    ColliderSlot* s = Find(id);
    assert((!s || s->shape.kind == ShapeKind::Capsule) && "not a capsule collider");
    if (s && s->shape.kind == ShapeKind::Capsule)
        Reshape(s, MakeCapsule(s->shape.centre, s->rotation, radius, height));
}

// Does not silence the slot, so a pair that goes on overlapping changes kind in the next step and
// EmitEvents reports the end of the old kind, then the start of the new one.
void PhysicsWorld::SetTrigger(ColliderId id, bool isTrigger) {
    if (ColliderSlot* s = Find(id)) s->trigger = isTrigger;
}

void PhysicsWorld::SetEnabled(ColliderId id, bool enabled) {
    ColliderSlot* s = Find(id);
    if (!s || s->enabled == enabled) return;
    s->enabled = enabled;
    // Disabling therefore produces no exit events, and switching a collider off and on again
    // between two steps makes its overlaps begin anew.
    Silence(id.index);
    gridDirty_ = true;
}

// Needs no silencing or regrid: pairs the new layer rules out are simply not found in the next
// step and end with ordinary exit events.
void PhysicsWorld::SetLayer(ColliderId id, int layer) {
    if (ColliderSlot* s = Find(id)) s->layer = uint8_t(ClampLayer(layer));
}

void PhysicsWorld::SetUser(ColliderId id, void* user) {
    if (ColliderSlot* s = Find(id)) s->user = user;
}

// An empty body handle detaches the collider. The collider stays where it is; from then on it
// follows the body's displacement in each step, not its absolute position.
void PhysicsWorld::AttachBody(ColliderId id, BodyId body) {
    if (!Find(id)) return;
    Unlink(id.index);
    if (body == BodyId{}) return;
    if (const BodySlot* b = Find(body)) Link(id.index, uint32_t(b - bodies_.data()));
}

// Pushes the collider onto the front of the body's singly linked list. It must not be in another
// list, which is why AttachBody unlinks first.
void PhysicsWorld::Link(uint32_t collider, uint32_t body) {
    colliders_[collider].body = body;
    colliders_[collider].nextInBody = bodies_[body].firstCollider;
    bodies_[body].firstCollider = collider;
}

void PhysicsWorld::Unlink(uint32_t collider) {
    ColliderSlot& c = colliders_[collider];
    if (c.body == kNone) return;
    // link points at whichever index leads to the collider, either the list head or a
    // predecessor's nextInBody, so removing the first entry needs no special case. The loop relies
    // on the collider being in the list of the body it names.
    uint32_t* link = &bodies_[c.body].firstCollider;
    while (*link != collider) link = &colliders_[*link].nextInBody;
    *link = c.nextInBody;
    c.body = kNone;
    c.nextInBody = kNone;
}

const Shape& PhysicsWorld::GetShape(ColliderId id) const {
    // A bad handle yields this shared default shape. A good one yields a reference into
    // colliders_, which AddCollider may invalidate.
    static const Shape none;
    const ColliderSlot* s = Find(id);
    return s ? s->shape : none;
}
bool PhysicsWorld::IsTrigger(ColliderId id) const {
    const ColliderSlot* s = Find(id);
    return s && s->trigger;
}
bool PhysicsWorld::IsEnabled(ColliderId id) const {
    const ColliderSlot* s = Find(id);
    return s && s->enabled;
}
int PhysicsWorld::Layer(ColliderId id) const {
    const ColliderSlot* s = Find(id);
    return s ? s->layer : 0;
}
void* PhysicsWorld::User(ColliderId id) const {
    const ColliderSlot* s = Find(id);
    return s ? s->user : nullptr;
}
BodyId PhysicsWorld::Body(ColliderId id) const {
    const ColliderSlot* s = Find(id);
    if (!s || s->body == kNone) return {};
    // The slot stores only the body's index; the generation is read from the live body. RemoveBody
    // unlinks its colliders, so the index cannot refer to a body that is gone.
    return {s->body, bodies_[s->body].generation};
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
    }
    BodySlot& b = bodies_[index];
    // Same scheme as for colliders: the raised generation makes handles to the slot's former body
    // stale.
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
    // Goes through SetMass so that the lower limit applies and invMass is filled in.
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

// Only records the target; the jump happens in the next Step. A later call before that step
// replaces the target. It works for dynamic bodies too, which then skip integration for that step
// but keep their velocity.
void PhysicsWorld::MovePosition(BodyId id, Vector3 target) {
    if (BodySlot* b = Find(id)) b->target = target, b->hasTarget = true;
}
// Takes effect at once and cancels a pending MovePosition. Attached colliders are not carried
// along, because MoveBodies measures displacement from the position held at the start of the step.
void PhysicsWorld::SetPosition(BodyId id, Vector3 position) {
    if (BodySlot* b = Find(id)) b->position = position, b->hasTarget = false;
}
Vector3 PhysicsWorld::Position(BodyId id) const {
    const BodySlot* b = Find(id);
    return b ? b->position : Vector3{};
}
// Stored on the body only. Steps translate colliders but never turn them, so a collider's rotation
// has to be set through SetPose.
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
bool PhysicsWorld::IsKinematic(BodyId id) const {
    const BodySlot* b = Find(id);
    return b && b->kind == BodyKind::Kinematic;
}
void PhysicsWorld::SetMass(BodyId id, float mass) {
    BodySlot* b = Find(id);
    if (!b) return;
    // Written so that NaN, zero and negative masses all end at the lower limit, which keeps
    // invMass finite.
    b->mass = mass >= 1e-6f ? mass : 1e-6f;
    b->invMass = 1.0f / b->mass;
}
float PhysicsWorld::Mass(BodyId id) const {
    const BodySlot* b = Find(id);
    return b ? b->mass : 0.0f;
}
void PhysicsWorld::SetUseGravity(BodyId id, bool useGravity) {
    if (BodySlot* b = Find(id)) b->useGravity = useGravity;
}
bool PhysicsWorld::UseGravity(BodyId id) const {
    const BodySlot* b = Find(id);
    return b && b->useGravity;
}
void PhysicsWorld::SetConstraints(BodyId id, uint8_t constraints) {
    if (BodySlot* b = Find(id)) b->constraints = constraints;
}
uint8_t PhysicsWorld::Constraints(BodyId id) const {
    const BodySlot* b = Find(id);
    return b ? b->constraints : 0;
}
void PhysicsWorld::SetLinearDamping(BodyId id, float damping) {
    if (BodySlot* b = Find(id)) b->damping = std::max(damping, 0.0f);
}
float PhysicsWorld::LinearDamping(BodyId id) const {
    const BodySlot* b = Find(id);
    return b ? b->damping : 0.0f;
}
bool PhysicsWorld::IsResting(BodyId id) const {
    const BodySlot* b = Find(id);
    // The timer adds up steps in float; allow for its rounding.
    return b && b->restTimer + 1e-4f >= settings_.restTime;
}

void PhysicsWorld::SetLayerCollision(int a, int b, bool collide) {
    a = ClampLayer(a);
    b = ClampLayer(b);
    // Both directions are written, so the matrix stays symmetric and Classify and ResolveContacts
    // need to look up only one of them.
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
    // Events last until the next call, even one rejected for its dt. Such a call leaves the
    // previous pairs and the silenced slots alone, so the next valid step carries on from them.
    events_.clear();
    assert(dt > 0 && "the physics step must be positive");
    if (!(dt > 0)) return;
    MoveBodies(dt);
    // Rebuilt whether or not the dirty flag is set, because MoveBodies shifts bounds without
    // setting it.
    BuildGrid();
    ResolveContacts();
    UpdateRest(dt);
    FindPairs();
    EmitEvents();
}

void PhysicsWorld::MoveBodies(float dt) {
    for (BodySlot& b : bodies_) {
        if (!b.live) continue;
        // start stays fixed for the whole step, so UpdateRest can measure the net movement
        // including push-outs.
        b.start = b.position;
        b.pending = {};
        if (b.hasTarget) {
            b.position = b.target;
            b.hasTarget = false;
            // Gives contacts and callers the speed implied by the jump: a move of 0.1 with dt 0.02
            // yields 5. A kinematic body without a target gets zero below, so the speed does not
            // outlast the motion.
            if (b.kind == BodyKind::Kinematic) b.velocity = (b.position - b.start) / dt;
        } else if (b.kind == BodyKind::Kinematic) {
            b.velocity = {};
        } else {
            Integrate(&b, dt);
        }
        b.moved = b.position - b.start;
    }
    dynamicSolid_.clear();
    for (uint32_t i = 0; i < colliders_.size(); ++i) {
        ColliderSlot& c = colliders_[i];
        if (!c.live) continue;
        // Cached once per step so that contact solving and Classify need not visit the body. A
        // change of body or of its kind between steps therefore shows up here, in the next one.
        c.attachment = Attachment::None;
        if (c.body == kNone) continue;
        const BodySlot& b = bodies_[c.body];
        c.attachment = b.kind == BodyKind::Dynamic ? Attachment::Dynamic : Attachment::Kinematic;
        // Disabled colliders and triggers move along as well, so they are in the right place when
        // enabled or tested.
        if (b.moved != Vector3{}) {
            Translate(&c.shape, b.moved);
            c.bounds = Shifted(c.bounds, b.moved);
        }
        // Filled in index order, which fixes the order in which contacts are solved.
        if (c.enabled && !c.trigger && c.attachment == Attachment::Dynamic)
            dynamicSolid_.push_back(i);
    }
}

void PhysicsWorld::Integrate(BodySlot* b, float dt) {
    // Velocity is updated before position, so this step's gravity already affects this step's
    // movement.
    if (b->useGravity) b->velocity += settings_.gravity * dt;
    // Dividing instead of subtracting means that strong damping or a long step can slow a body but
    // never reverse it. Damping 0.5 with dt 0.02 turns a speed of 10 into about 9.9.
    if (b->damping > 0) b->velocity /= 1.0f + b->damping * dt;
    b->velocity = Freeze(b->velocity, b->constraints);
    b->position += b->velocity * dt;
}

// Works on the poses left by MoveBodies. Pushes gather in each body's pending offset while the
// colliders and the grid stay unchanged, and ApplyPushOuts moves the colliders once at the end.
// Each pass sees the pushes made so far.
void PhysicsWorld::ResolveContacts() {
    if (dynamicSolid_.empty()) return;
    for (int pass = 0; pass < settings_.solverIterations; ++pass) {
        bool pushed = false;
        for (uint32_t ci : dynamicSolid_) {
            const ColliderSlot& c = colliders_[ci];
            BodySlot& body = bodies_[c.body];
            // Local copies, shifted by what the body has been pushed so far; the stored collider
            // must keep its old pose until ApplyPushOuts adds the whole offset, or the push would
            // count twice.
            Shape shape = c.shape;
            Translate(&shape, body.pending);
            Aabb box = Shifted(c.bounds, body.pending);
            // The box is passed by value, so changing it inside the visitor does not alter which
            // cells are walked. Candidates are live and enabled, since the grid was built in this
            // step and holds no others.
            ForEachCandidate(box, [&](uint32_t oi) {
                const ColliderSlot& o = colliders_[oi];
                // c.body is a real body here, so the comparison excludes colliders of the same
                // body but not unattached ones, whose body is kNone.
                if (oi == ci || o.trigger || o.body == c.body) return;
                if (!((layerMatrix_[c.layer] >> o.layer) & 1u)) return;
                // A pair of dynamic colliders is handled once, from its smaller index.
                if (o.attachment == Attachment::Dynamic && oi < ci) return;
                Vector3 otherPending = o.body != kNone ? bodies_[o.body].pending : Vector3{};
                if (!Overlaps(box, Shifted(o.bounds, otherPending))) return;
                Shape other = o.shape;
                Translate(&other, otherPending);
                Contact contact;
                if (!Collide(shape, other, &contact) || contact.depth <= 0) return;
                Vector3 before = body.pending;
                if (o.attachment == Attachment::Dynamic) {
                    // The non-short-circuiting |= matters: the call has to run even when an
                    // earlier contact has already set pushed.
                    pushed |= Separate(&body, &bodies_[o.body], contact);
                } else {
                    pushed |= PushOut(&body, contact);
                }
                Vector3 push = body.pending - before;
                // Later candidates in this pass are then tested against the corrected position,
                // not pushed from the old one again.
                Translate(&shape, push);
                box = Shifted(box, push);
            });
        }
        // A pass without any push would repeat itself, so the remaining iterations are skipped.
        if (!pushed) break;
    }
    // If no collider changed cells, the existing grid still matches and FindPairs can use it as it
    // is.
    if (ApplyPushOuts()) BuildGrid();
}

// Both return whether a body moved, which calls for another pass.
bool PhysicsWorld::PushOut(BodySlot* b, const Contact& contact) {
    // The normal points out of the other collider. A negative value means the body is moving in,
    // and only that part is removed: velocity (3, -2, 0) against normal (0, 1, 0) becomes (3, 0,
    // 0), so the body slides on.
    float into = Dot(b->velocity, contact.normal);
    if (into < 0) b->velocity = Freeze(b->velocity - contact.normal * into, b->constraints);
    // A little overlap is left on purpose: depth 0.03 with slop 0.01 pushes by 0.02. A resting
    // body thus still touches and keeps its contact pair. The velocity above is corrected even
    // when the depth is within the slop.
    float depth = contact.depth - settings_.contactSlop;
    if (depth <= 0) return false;
    Vector3 push = Freeze(contact.normal * depth, b->constraints);
    b->position += push;
    b->pending += push;
    // The constraints may cancel the whole push; reporting false then avoids passes that could not
    // change anything.
    return push != Vector3{};
}

bool PhysicsWorld::Separate(BodySlot* a, BodySlot* b, const Contact& contact) {
    // Speed of a relative to b along the normal, which points from b towards a. Negative means
    // they approach; bodies already parting keep their velocities.
    float closing = Dot(a->velocity - b->velocity, contact.normal);
    if (closing < 0) {
        // Inelastic: both end with the same speed along the normal.
        float impulse = -closing / (a->invMass + b->invMass);
        // With masses 1 and 3 and a closing speed of -4, the impulse is 4 / (1 + 1/3) = 3. The
        // light body gains 3 along the normal and the heavy one loses 1, which cancels the 4.
        a->velocity = Freeze(a->velocity + contact.normal * (impulse * a->invMass), a->constraints);
        b->velocity = Freeze(b->velocity - contact.normal * (impulse * b->invMass), b->constraints);
    }
    float depth = contact.depth - settings_.contactSlop;
    if (depth <= 0) return false;
    // Splits the push by inverse mass so that the lighter body gives way more. With masses 1 and 3
    // the share is 0.75, so a depth of 0.04 moves a by 0.03 and b by 0.01 the other way.
    float share = a->invMass / (a->invMass + b->invMass);
    Vector3 pushA = Freeze(contact.normal * (depth * share), a->constraints);
    Vector3 pushB = Freeze(contact.normal * (-depth * (1 - share)), b->constraints);
    a->position += pushA;
    a->pending += pushA;
    b->position += pushB;
    b->pending += pushB;
    return pushA != Vector3{} || pushB != Vector3{};
}

// Moves pushed bodies' colliders; true when one of them left its grid cells.
bool PhysicsWorld::ApplyPushOuts() {
    bool regrid = false;
    for (ColliderSlot& c : colliders_) {
        if (!c.live || c.body == kNone) continue;
        Vector3 d = bodies_[c.body].pending;
        if (d == Vector3{}) continue;
        Translate(&c.shape, d);
        c.bounds = Shifted(c.bounds, d);
        // Disabled and large colliders have no entries in the cells, so moving them cannot make
        // the grid out of date.
        if (!c.enabled || c.large) continue;
        Cell lo = CellOf(c.bounds.min), hi = CellOf(c.bounds.max);
        if (lo.x != c.lo.x || lo.y != c.lo.y || lo.z != c.lo.z || hi.x != c.hi.x ||
            hi.y != c.hi.y || hi.z != c.hi.z)
            regrid = true;
    }
    return regrid;
}

void PhysicsWorld::UpdateRest(float dt) {
    float limit = settings_.restSpeed * dt;
    for (BodySlot& b : bodies_) {
        if (!b.live) continue;
        float moved = (b.position - b.start).Length();
        b.restTimer = moved < limit ? b.restTimer + dt : 0.0f;
    }
}

// ---- Pairs and events ----

PhysicsWorld::PairKind PhysicsWorld::Classify(const ColliderSlot& a, const ColliderSlot& b) const {
    // At least one side needs a body. This check comes first so that the next one cannot mistake
    // two unattached colliders, both with body kNone, for parts of one body.
    if (a.attachment == Attachment::None && b.attachment == Attachment::None) return PairKind::None;
    if (a.body == b.body) return PairKind::None;
    if (!((layerMatrix_[a.layer] >> b.layer) & 1u)) return PairKind::None;
    // Tested before contacts, so a trigger also reports kinematic bodies, while two solid
    // colliders form a pair only when one of them is dynamic.
    if (a.trigger || b.trigger) return PairKind::Trigger;
    if (a.attachment == Attachment::Dynamic || b.attachment == Attachment::Dynamic)
        return PairKind::Contact;
    return PairKind::None;
}

// The tests run from cheap to costly: flags, then bounds, then the exact shapes. a must be the
// smaller index, since PairKey does not order its arguments.
void PhysicsWorld::TryPair(uint32_t a, uint32_t b) {
    const ColliderSlot& sa = colliders_[a];
    const ColliderSlot& sb = colliders_[b];
    PairKind kind = Classify(sa, sb);
    if (kind == PairKind::None || !Overlaps(sa.bounds, sb.bounds)) return;
    Contact contact;
    // Triggers need only a yes or no, so no contact details are requested for them.
    if (!Collide(sa.shape, sb.shape, kind == PairKind::Contact ? &contact : nullptr)) return;
    pairs_.push_back({PairKey(a, b), kind, contact.normal, contact.point});
}

void PhysicsWorld::FindPairs() {
    pairs_.clear();
    const uint32_t count = uint32_t(colliders_.size());
    // large_ is in index order and a only grows, so the cursor moves forward only and always
    // points at the first large collider after a.
    size_t largeCursor = 0;
    for (uint32_t a = 0; a < count; ++a) {
        const ColliderSlot& sa = colliders_[a];
        if (!sa.live || !sa.enabled) continue;
        while (largeCursor < large_.size() && large_[largeCursor] <= a) ++largeCursor;
        const size_t runStart = pairs_.size();
        // A large collider has no cells to walk, so it is tested against each later grid collider.
        // Large partners are left to the loop after this branch, which serves both cases, so no
        // pair is tested twice.
        if (sa.large) {
            for (uint32_t b = a + 1; b < count; ++b) {
                const ColliderSlot& sb = colliders_[b];
                if (sb.live && sb.enabled && !sb.large) TryPair(a, b);
            }
        } else {
            for (int32_t z = sa.lo.z; z <= sa.hi.z; ++z) {
                for (int32_t y = sa.lo.y; y <= sa.hi.y; ++y) {
                    for (int32_t x = sa.lo.x; x <= sa.hi.x; ++x) {
                        uint32_t bucket = Bucket(x, y, z);
                        for (uint32_t e = bucketStart_[bucket]; e < bucketStart_[bucket + 1]; ++e) {
                            uint32_t b = bucketEntries_[e];
                            if (b <= a) continue;
                            // If a covers x cells 2 to 4 and b covers 3 to 5, the larger low end
                            // is 3, so only cell 3 passes on that axis. The checks against sb.hi
                            // reject colliders that are in this bucket merely because another cell
                            // hashes to it.
                            const ColliderSlot& sb = colliders_[b];
                            // Only from the low corner of the overlap of the cell ranges.
                            if (x != std::max(sa.lo.x, sb.lo.x) ||
                                y != std::max(sa.lo.y, sb.lo.y) ||
                                z != std::max(sa.lo.z, sb.lo.z) || x > sb.hi.x || y > sb.hi.y ||
                                z > sb.hi.z)
                                continue;
                            TryPair(a, b);
                        }
                    }
                }
            }
        }
        for (size_t k = largeCursor; k < large_.size(); ++k) TryPair(a, large_[k]);
        auto byKey = [](const Pair& p, const Pair& q) { return p.key < q.key; };
        std::sort(pairs_.begin() + runStart, pairs_.end(), byKey);
    }
}

void PhysicsWorld::Emit(PhysicsEventKind kind, const Pair& pair) {
    // Trigger events and ended contacts carry zero vectors; an ended pair has only the previous
    // step's contact, which no longer applies.
    bool withContact =
        kind == PhysicsEventKind::ContactBegin || kind == PhysicsEventKind::ContactStay;
    events_.push_back({kind, IdOf(KeyFirst(pair.key)), IdOf(KeySecond(pair.key)),
                       withContact ? pair.normal : Vector3{},
                       withContact ? pair.point : Vector3{}});
}

void PhysicsWorld::EmitEnd(const Pair& pair) {
    // Besides dropping the exit, this keeps Emit from naming the wrong collider: IdOf gives the
    // slot's current generation, which for a reused slot is not the one the old pair meant.
    if (colliders_[KeyFirst(pair.key)].silenced || colliders_[KeySecond(pair.key)].silenced) return;
    Emit(pair.kind == PairKind::Trigger ? PhysicsEventKind::TriggerExit
                                        : PhysicsEventKind::ContactEnd,
         pair);
}

void PhysicsWorld::EmitEvents() {
    auto begin = [&](const Pair& p) {
        Emit(p.kind == PairKind::Trigger ? PhysicsEventKind::TriggerEnter
                                         : PhysicsEventKind::ContactBegin,
             p);
    };
    // Both lists are sorted by key. A key found only in the old list has ended, one found only in
    // the new list has begun, and one in both continues. The end-of-list tests come before the key
    // comparisons, so neither list is read past its end.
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
            bool fresh =
                colliders_[KeyFirst(now.key)].silenced || colliders_[KeySecond(now.key)].silenced;
            // The same key can refer to a different or re-enabled collider, so the old entry is
            // dropped and the pair starts over.
            if (fresh) {
                begin(now);
            } else if (old.kind != now.kind) {
                EmitEnd(old);
                begin(now);
            } else {
                Emit(now.kind == PairKind::Trigger ? PhysicsEventKind::TriggerStay
                                                   : PhysicsEventKind::ContactStay,
                     now);
            }
        }
    }
    // Only after the walk, because EmitEnd and the fresh test both read the flags.
    for (uint32_t index : silenced_) colliders_[index].silenced = false;
    silenced_.clear();
    // The current pairs become the previous ones; the old list's storage is reused, and FindPairs
    // clears it in the next step.
    std::swap(pairs_, previousPairs_);
}

// ---- Broadphase grid ----

int32_t PhysicsWorld::CellCoord(float v) const {
    // floor, unlike a plain cast, keeps cells equally wide across zero: with cell size 1, -0.5
    // falls in cell -1 and 0.5 in cell 0. The clamps come before the cast because converting an
    // out-of-range float to an integer is undefined.
    float c = std::floor(v * invCellSize_);
    // Written so that NaN lands on the low clamp.
    if (!(c > float(-kMaxCell))) return -kMaxCell;
    if (!(c < float(kMaxCell))) return kMaxCell;
    return int32_t(c);
}

PhysicsWorld::Cell PhysicsWorld::CellOf(Vector3 p) const {
    return {CellCoord(p.x), CellCoord(p.y), CellCoord(p.z)};
}

uint32_t PhysicsWorld::Bucket(int32_t x, int32_t y, int32_t z) const {
    // Unsigned arithmetic makes the overflow well defined, for negative coordinates too. The shift
    // below mixes high bits into the low ones that the mask keeps. Different cells may share a
    // bucket, so users must check what they find there.
    uint32_t h = uint32_t(x) * 73856093u ^ uint32_t(y) * 19349663u ^ uint32_t(z) * 83492791u;
    return (h ^ (h >> 15)) & bucketMask_;
}

void PhysicsWorld::BuildGrid() {
    large_.clear();
    scratch_.clear();
    gridEmpty_ = true;
    gridDirty_ = false;
    // At least 64 buckets, otherwise four per slot rounded up: 100 slots give 400, so 512 buckets
    // and mask 511.
    bucketMask_ = NextPowerOfTwo(std::max<uint32_t>(64, 4 * uint32_t(colliders_.size()))) - 1;
    const int32_t span = settings_.largeCellSpan;
    for (uint32_t i = 0; i < colliders_.size(); ++i) {
        ColliderSlot& c = colliders_[i];
        if (!c.live || !c.enabled) continue;
        c.lo = CellOf(c.bounds.min);
        c.hi = CellOf(c.bounds.max);
        // A collider may cover up to span cells on each axis: with span 4, cells 0 to 3 stay in
        // the grid and 0 to 4 count as large. This caps the number of entries one collider can
        // add.
        c.large = c.hi.x - c.lo.x >= span || c.hi.y - c.lo.y >= span || c.hi.z - c.lo.z >= span;
        if (c.large) {
            large_.push_back(i);
            continue;
        }
        // The first grid collider starts the occupied range, which then grows to enclose the rest.
        // Queries clip to it so as not to walk empty space.
        if (gridEmpty_) gridLo_ = c.lo, gridHi_ = c.hi, gridEmpty_ = false;
        gridLo_ = {std::min(gridLo_.x, c.lo.x), std::min(gridLo_.y, c.lo.y),
                   std::min(gridLo_.z, c.lo.z)};
        gridHi_ = {std::max(gridHi_.x, c.hi.x), std::max(gridHi_.y, c.hi.y),
                   std::max(gridHi_.z, c.hi.z)};
        const size_t first = scratch_.size();
        for (int32_t z = c.lo.z; z <= c.hi.z; ++z) {
            for (int32_t y = c.lo.y; y <= c.hi.y; ++y) {
                for (int32_t x = c.lo.x; x <= c.hi.x; ++x) {
                    // Bucket in the high half for the sort, collider index in the low half.
                    uint64_t entry = uint64_t(Bucket(x, y, z)) << 32 | i;
                    // Two cells of one collider can hash to the same bucket. A second entry there
                    // would make FindPairs report the pair twice, so the entries this collider has
                    // added so far are searched first.
                    if (std::find(scratch_.begin() + first, scratch_.end(), entry) ==
                        scratch_.end())
                        scratch_.push_back(entry);
                }
            }
        }
    }
    // Counting sort by bucket; entries of a bucket stay in collider order.
    bucketStart_.assign(bucketMask_ + 2, 0);
    // Counts go one place up so that the running sum turns them into starts. Counts 2, 0, 1 are
    // stored as 0, 2, 0, 1 and become 0, 2, 2, 3; bucket b then runs from its own start to that of
    // b + 1, and the last value is the total.
    for (uint64_t entry : scratch_) ++bucketStart_[(entry >> 32) + 1];
    for (uint32_t b = 1; b < bucketStart_.size(); ++b) bucketStart_[b] += bucketStart_[b - 1];
    bucketEntries_.resize(scratch_.size());
    for (uint64_t entry : scratch_) {
        // A reference, so each write advances the bucket's start as its fill position. In the
        // example above the array ends as 2, 2, 3, 3, and shifting it back restores 0, 2, 2, 3.
        uint32_t& next = bucketStart_[entry >> 32];
        bucketEntries_[next++] = uint32_t(entry);
    }
    // The fill advanced each start to the next bucket's start; shift them back.
    for (uint32_t b = uint32_t(bucketStart_.size()) - 1; b > 0; --b)
        bucketStart_[b] = bucketStart_[b - 1];
    bucketStart_[0] = 0;
}

// Queries call this first, since colliders may have changed after the last step.
void PhysicsWorld::EnsureGrid() {
    if (gridDirty_) BuildGrid();
}

// Each walk takes a new stamp and marks the colliders it has visited with it, so one listed in
// several buckets is visited once without clearing marks in between. When the counter wraps, all
// marks are reset and 0 is skipped, so old marks cannot match.
uint32_t PhysicsWorld::NextStamp() {
    if (++stamp_ == 0) {
        for (ColliderSlot& c : colliders_) c.stamp = 0;
        stamp_ = 1;
    }
    return stamp_;
}

// Visits each collider that might touch the box once, grid colliders first and large ones last.
// Candidates may lie outside the box, so visitors test the bounds themselves. A visitor must not
// start another stamped walk, which would overwrite the marks, nor change the grid.
template <class Visit>
void PhysicsWorld::ForEachCandidate(Aabb box, Visit&& visit) {
    if (!gridEmpty_) {
        Cell lo = CellOf(box.min), hi = CellOf(box.max);
        lo = {std::max(lo.x, gridLo_.x), std::max(lo.y, gridLo_.y), std::max(lo.z, gridLo_.z)};
        hi = {std::min(hi.x, gridHi_.x), std::min(hi.y, gridHi_.y), std::min(hi.z, gridHi_.z)};
        if (lo.x <= hi.x && lo.y <= hi.y && lo.z <= hi.z) {
            // Computed in double because the product of three cell ranges can exceed any integer
            // type used here.
            double cells =
                double(hi.x - lo.x + 1) * double(hi.y - lo.y + 1) * double(hi.z - lo.z + 1);
            if (cells > double(bucketEntries_.size())) {
                // Cheaper to look at every grid collider than at every cell.
                for (uint32_t i = 0; i < colliders_.size(); ++i) {
                    const ColliderSlot& c = colliders_[i];
                    if (c.live && c.enabled && !c.large) visit(i);
                }
            } else {
                uint32_t stamp = NextStamp();
                for (int32_t z = lo.z; z <= hi.z; ++z) {
                    for (int32_t y = lo.y; y <= hi.y; ++y) {
                        for (int32_t x = lo.x; x <= hi.x; ++x) {
                            uint32_t bucket = Bucket(x, y, z);
                            for (uint32_t e = bucketStart_[bucket]; e < bucketStart_[bucket + 1];
                                 ++e) {
                                uint32_t i = bucketEntries_[e];
                                if (colliders_[i].stamp == stamp) continue;
                                colliders_[i].stamp = stamp;
                                visit(i);
                            }
                        }
                    }
                }
            }
        }
    }
    for (uint32_t i : large_) visit(i);
}

// Visits the grid colliders in the cells the ray crosses, nearest cell first, until the
// ray leaves the grid or passes *limit (which the visitor may lower).
template <class Visit>
void PhysicsWorld::WalkRay(Vector3 origin, Vector3 dir, const float* limit, Visit&& visit) {
    if (gridEmpty_) return;
    const float cs = settings_.cellSize;
    const Vector3 lo{gridLo_.x * cs, gridLo_.y * cs, gridLo_.z * cs};
    // The upper cell's far side is one cell further on, hence the + 1.
    const Vector3 hi{(gridHi_.x + 1) * cs, (gridHi_.y + 1) * cs, (gridHi_.z + 1) * cs};
    float o[3] = {origin.x, origin.y, origin.z}, d[3] = {dir.x, dir.y, dir.z};
    float blo[3] = {lo.x, lo.y, lo.z}, bhi[3] = {hi.x, hi.y, hi.z};
    // Clips the ray to the box of occupied cells. enter and leave are distances along the ray,
    // which requires dir to have unit length, and the ray misses the box when enter ends up beyond
    // leave.
    float enter = 0, leave = *limit;
    for (int i = 0; i < 3; ++i) {
        // A ray parallel to this pair of planes never crosses them: it either lies between them
        // all the way or misses the box.
        if (std::fabs(d[i]) < 1e-12f) {
            if (o[i] < blo[i] || o[i] > bhi[i]) return;
            continue;
        }
        float t1 = (blo[i] - o[i]) / d[i], t2 = (bhi[i] - o[i]) / d[i];
        if (t1 > t2) std::swap(t1, t2);
        enter = std::max(enter, t1);
        leave = std::min(leave, t2);
    }
    if (enter > leave) return;
    const int32_t glo[3] = {gridLo_.x, gridLo_.y, gridLo_.z};
    const int32_t ghi[3] = {gridHi_.x, gridHi_.y, gridHi_.z};
    Vector3 start = origin + dir * enter;
    Cell c0 = CellOf(start);
    int32_t cell[3] = {c0.x, c0.y, c0.z};
    int32_t step[3];
    float next[3], delta[3];
    for (int i = 0; i < 3; ++i) {
        // The start often lies right on the box's face, where rounding can put it one cell
        // outside.
        cell[i] = std::clamp(cell[i], glo[i], ghi[i]);
        if (d[i] > 1e-12f) {
            step[i] = 1;
            // next is the distance at which the ray leaves the current cell on this axis, delta
            // the distance between crossings. With cell size 1, origin 0.5, direction 0.5 and cell
            // 2, next is (3 - 0.5) / 0.5 = 5 and delta is 2.
            next[i] = ((cell[i] + 1) * cs - o[i]) / d[i];
            delta[i] = cs / d[i];
        } else if (d[i] < -1e-12f) {
            step[i] = -1;
            // Moving downwards, the ray leaves through the cell's low side. Both numerator and
            // divisor are negative, so the distance comes out positive.
            next[i] = (cell[i] * cs - o[i]) / d[i];
            delta[i] = -cs / d[i];
        } else {
            step[i] = 0;
            // Infinity keeps this axis from being chosen while another has a finite crossing.
            next[i] = kInf;
            delta[i] = kInf;
        }
    }
    uint32_t stamp = NextStamp();
    for (;;) {
        uint32_t bucket = Bucket(cell[0], cell[1], cell[2]);
        for (uint32_t e = bucketStart_[bucket]; e < bucketStart_[bucket + 1]; ++e) {
            uint32_t i = bucketEntries_[e];
            if (colliders_[i].stamp == stamp) continue;
            colliders_[i].stamp = stamp;
            visit(i);
        }
        // Steps across the nearest boundary. On a tie the later axis goes first and the other
        // follows in the next round.
        int axis = next[0] < next[1] ? (next[0] < next[2] ? 0 : 2) : (next[1] < next[2] ? 1 : 2);
        float exit = next[axis];
        // limit is read again for each cell, so a hit found on the way shortens the walk. Stopping
        // has to wait until the cell's exit lies beyond the hit, because a collider found in this
        // cell may be struck only in a later one, behind something not visited yet.
        if (exit > leave || exit > *limit) return;
        cell[axis] += step[axis];
        if (cell[axis] < glo[axis] || cell[axis] > ghi[axis]) return;
        next[axis] += delta[axis];
    }
}

// ---- Queries ----

bool PhysicsWorld::Accepts(const ColliderSlot& s, uint32_t layerMask, bool hitTriggers) const {
    // Queries filter by the caller's mask; the layer matrix plays no part in them.
    return s.live && s.enabled && ((layerMask >> s.layer) & 1u) && (hitTriggers || !s.trigger);
}

bool PhysicsWorld::Raycast(Vector3 origin, Vector3 direction, float maxLength, uint32_t layerMask,
                           bool hitTriggers, RaycastHit* out) {
    Vector3 dir = direction.Normalized();
    // A zero direction and a zero, negative or NaN length count as a miss and leave *out
    // untouched.
    if (dir == Vector3{} || !(maxLength > 0)) return false;
    EnsureGrid();
    float best = maxLength;
    uint32_t bestIndex = kNone;
    Vector3 bestNormal;
    auto test = [&](uint32_t i) {
        const ColliderSlot& s = colliders_[i];
        if (!Accepts(s, layerMask, hitTriggers)) return;
        float t;
        Vector3 n;
        if (!RaycastShape(s.shape, origin, dir, best, &t, &n)) return;
        // The first hit is taken even at exactly maxLength. Equal distances go to the smaller
        // index, so the result does not depend on the order in which buckets are visited.
        if (bestIndex == kNone || t < best || (t == best && i < bestIndex))
            best = t, bestIndex = i, bestNormal = n;
    };
    // Large colliders are not in the cells, so they need their own loop. Testing them first may
    // lower best and let the walk end sooner.
    for (uint32_t i : large_) test(i);
    WalkRay(origin, dir, &best, test);
    if (bestIndex == kNone) return false;
    if (out) *out = {IdOf(bestIndex), origin + dir * best, bestNormal, best};
    return true;
}

void PhysicsWorld::RaycastAll(Vector3 origin, Vector3 direction, float maxLength,
                              uint32_t layerMask, bool hitTriggers, std::vector<RaycastHit>* out) {
    // Clearing keeps the vector's capacity, so a caller that reuses it avoids allocations. The
    // vector is left empty when the ray is rejected.
    out->clear();
    Vector3 dir = direction.Normalized();
    if (dir == Vector3{} || !(maxLength > 0)) return;
    EnsureGrid();
    auto test = [&](uint32_t i) {
        const ColliderSlot& s = colliders_[i];
        if (!Accepts(s, layerMask, hitTriggers)) return;
        float t;
        Vector3 n;
        if (RaycastShape(s.shape, origin, dir, maxLength, &t, &n))
            out->push_back({IdOf(i), origin + dir * t, n, t});
    };
    for (uint32_t i : large_) test(i);
    // The limit never changes here, so the walk covers the full length and collects all hits, not
    // just the nearest.
    WalkRay(origin, dir, &maxLength, test);
    std::sort(out->begin(), out->end(), [](const RaycastHit& a, const RaycastHit& b) {
        // The index breaks ties, which makes the order unique since each collider appears at most
        // once.
        return a.distance != b.distance ? a.distance < b.distance
                                        : a.collider.index < b.collider.index;
    });
}

void PhysicsWorld::OverlapSphere(Vector3 centre, float radius, uint32_t layerMask,
                                 std::vector<ColliderId>* out, bool hitTriggers) {
    out->clear();
    EnsureGrid();
    Shape sphere = MakeSphere(centre, radius);
    Aabb box = Bounds(sphere);
    ForEachCandidate(box, [&](uint32_t i) {
        const ColliderSlot& s = colliders_[i];
        // Candidates share only cells or buckets with the sphere, so the bounds are compared
        // before the exact shape test.
        if (Accepts(s, layerMask, hitTriggers) && Overlaps(box, s.bounds) &&
            Collide(sphere, s.shape, nullptr))
            out->push_back(IdOf(i));
    });
    // Candidates arrive in bucket order with large colliders last; sorting makes the result
    // independent of the grid's layout.
    std::sort(out->begin(), out->end(),
              [](ColliderId a, ColliderId b) { return a.index < b.index; });
}

}  // namespace pf
