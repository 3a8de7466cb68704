// The collision world of the engine layer: colliders and rigid bodies in contiguous arrays
// addressed by handles, stepped at the fixed physics rate, reporting trigger and contact
// events by collider. It knows nothing of scene objects: each collider carries an opaque
// user pointer that its owner uses to route the events.
//
// The owner keeps each collider's world pose (SetPose) in step with its object before
// Step; during Step the world moves the colliders of a rigid body together with the body.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/base/math.h"
#include "platform/physics/collision_shapes.h"

namespace pf {

constexpr uint32_t kAllLayers = 0xffffffffu;
constexpr int kLayerCount = 32;

// Handles: an index into the world's arrays and the generation of that slot, so a handle
// to something removed never reaches what later reuses the slot.
struct ColliderId {
    uint32_t index = UINT32_MAX;
    uint32_t generation = 0;
    constexpr bool operator==(const ColliderId&) const = default;
};
struct BodyId {
    uint32_t index = UINT32_MAX;
    uint32_t generation = 0;
    constexpr bool operator==(const BodyId&) const = default;
};

enum class BodyKind : uint8_t {
    Kinematic,  // moved to a MovePosition target each step; velocity follows from the move
    Dynamic,    // integrated from its velocity and gravity, pushed out of solid colliders
};

// Bits of a body's constraints. Rotation is not simulated; its bits are kept for the owner.
enum BodyConstraint : uint8_t {
    kFreezePositionX = 1 << 0,
    kFreezePositionY = 1 << 1,
    kFreezePositionZ = 1 << 2,
    kFreezeRotationX = 1 << 3,
    kFreezeRotationY = 1 << 4,
    kFreezeRotationZ = 1 << 5,
    kFreezePosition = kFreezePositionX | kFreezePositionY | kFreezePositionZ,
    kFreezeRotation = kFreezeRotationX | kFreezeRotationY | kFreezeRotationZ,
    kFreezeAll = kFreezePosition | kFreezeRotation,
};

struct ColliderDesc {
    Vector3 centre{};       // world position of the shape's centre
    Quaternion rotation{};  // world rotation of the shape
    bool isTrigger = false;
    bool enabled = true;
    int layer = 0;  // 0..31
    BodyId body{};  // default: no body (a static collider)
    void* user = nullptr;
};

struct BodyDesc {
    BodyKind kind = BodyKind::Dynamic;
    Vector3 position{};
    Quaternion rotation{};
    Vector3 velocity{};       // units per second
    float mass = 1;           // > 0; shares push-outs between dynamic bodies
    float linearDamping = 0;  // per second: velocity is divided by (1 + damping * dt)
    bool useGravity = true;
    uint8_t constraints = 0;  // BodyConstraint bits
};

enum class PhysicsEventKind : uint8_t {
    TriggerEnter,
    TriggerStay,
    TriggerExit,
    ContactBegin,
    ContactStay,
    ContactEnd,
};

// One event of a step. a is the collider with the smaller index. For contact begin and
// stay, normal points from b toward a (the way a is pushed out of b) and point lies in
// the touching region; both are zero for trigger events and contact ends.
struct PhysicsEvent {
    PhysicsEventKind kind = PhysicsEventKind::TriggerEnter;
    ColliderId a;
    ColliderId b;
    Vector3 normal;
    Vector3 point;
};

struct RaycastHit {
    ColliderId collider;
    Vector3 point;
    Vector3 normal;
    float distance = 0;
};

struct PhysicsSettings {
    float cellSize = 2;     // units; edge of a broadphase grid cell
    int largeCellSpan = 4;  // colliders covering more cells along an axis skip the grid
    Vector3 gravity{0, -9.81f, 0};
    float restSpeed = 0.05f;     // units per second; below this a body counts as still
    float restTime = 2;          // seconds still before IsResting reports true
    float contactSlop = 0.005f;  // units of overlap a push-out leaves, so contacts persist
    int solverIterations = 4;    // push-out passes per step
};

class PhysicsWorld {
public:
    explicit PhysicsWorld(const PhysicsSettings& settings = {});

    // Colliders. Sizes below zero are taken as zero.
    ColliderId AddSphere(const ColliderDesc& desc, float radius);
    ColliderId AddBox(const ColliderDesc& desc, Vector3 halfExtents);
    // height is the full length along the local y axis, caps included.
    ColliderId AddCapsule(const ColliderDesc& desc, float radius, float height);
    // Ends the collider's pairs silently (no exit or end event).
    void RemoveCollider(ColliderId id);
    bool Contains(ColliderId id) const;

    void SetPose(ColliderId id, Vector3 centre, const Quaternion& rotation);
    void SetSphereRadius(ColliderId id, float radius);
    void SetBoxHalfExtents(ColliderId id, Vector3 halfExtents);
    void SetCapsuleSize(ColliderId id, float radius, float height);
    void SetTrigger(ColliderId id, bool isTrigger);
    // Disabling ends the collider's pairs silently; enabling again starts them afresh.
    void SetEnabled(ColliderId id, bool enabled);
    // Whoever reads the events has no use for this collider's stay events; a pair's stays
    // are left out when both sides say so (the pair itself goes on as ever).
    void SetStaysHeard(ColliderId id, bool heard);
    void SetLayer(ColliderId id, int layer);
    // Attaches the collider to a body, or detaches it when body is the default handle.
    void AttachBody(ColliderId id, BodyId body);

    const Shape& GetShape(ColliderId id) const;
    bool IsTrigger(ColliderId id) const;
    int Layer(ColliderId id) const;
    void* User(ColliderId id) const;
    BodyId Body(ColliderId id) const;

    // Rigid bodies.
    BodyId AddBody(const BodyDesc& desc);
    // Detaches the body's colliders, which then act as static colliders.
    void RemoveBody(BodyId id);
    bool Contains(BodyId id) const;

    // The next Step moves the body to target (a kinematic body takes the velocity of
    // that move; a dynamic one keeps its velocity and skips integration for that step).
    void MovePosition(BodyId id, Vector3 target);
    // Places the body at once, without a velocity; drops a pending MovePosition.
    void SetPosition(BodyId id, Vector3 position);
    Vector3 Position(BodyId id) const;
    void SetRotation(BodyId id, const Quaternion& rotation);
    Quaternion Rotation(BodyId id) const;
    void SetVelocity(BodyId id, Vector3 velocity);
    Vector3 Velocity(BodyId id) const;
    void SetKinematic(BodyId id, bool kinematic);
    void SetMass(BodyId id, float mass);  // values below 1e-6 are taken as 1e-6
    void SetUseGravity(BodyId id, bool useGravity);
    void SetConstraints(BodyId id, uint8_t constraints);
    void SetLinearDamping(BodyId id, float damping);
    // True once the body has moved slower than the rest speed for the rest time.
    bool IsResting(BodyId id) const;

    // World.
    void SetGravity(Vector3 gravity) { settings_.gravity = gravity; }
    Vector3 Gravity() const { return settings_.gravity; }
    // Symmetric; every pair of layers collides by default.
    void SetLayerCollision(int a, int b, bool collide);
    bool LayersCollide(int a, int b) const;

    // Moves kinematic bodies to their targets, integrates dynamic ones, pushes them out of
    // solid colliders, then finds this step's pairs and fills Events().
    void Step(float dt);
    const std::vector<PhysicsEvent>& Events() const { return events_; }

    // Queries see the colliders as they are now. Triggers are skipped unless asked for.
    bool Raycast(Vector3 origin, Vector3 direction, float maxLength, uint32_t layerMask,
                 bool hitTriggers, RaycastHit* out);
    // Every hit along the ray, nearest first.
    void RaycastAll(Vector3 origin, Vector3 direction, float maxLength, uint32_t layerMask,
                    bool hitTriggers, std::vector<RaycastHit>* out);
    // Colliders overlapping the sphere, in handle order.
    void OverlapSphere(Vector3 centre, float radius, uint32_t layerMask,
                       std::vector<ColliderId>* out, bool hitTriggers = true);

private:
    struct Cell {
        int32_t x = 0, y = 0, z = 0;
        constexpr bool operator==(const Cell&) const = default;
    };
    enum class PairKind : uint8_t { None, Trigger, Contact };
    enum class Attachment : uint8_t { None, Kinematic, Dynamic };
    // What decides whether two colliders pair; grid entries carry a copy.
    struct Filter {
        uint32_t body = UINT32_MAX;
        uint8_t layer = 0;
        Attachment attachment = Attachment::None;  // refreshed at the start of a step
        bool trigger = false;
    };
    // What the grids, the pair search and the events read of a collider, kept apart from
    // the rest so that their passes over every collider stream little memory.
    // Where a collider stands in the grids, as of their last update.
    enum class GridRole : uint8_t { None, Moving, MovingLarge, Static };
    struct Proxy {
        Aabb bounds;
        Cell lo, hi;  // cells covered when its grid was last brought up to date
        Filter filter;
        ShapeKind kind = ShapeKind::Sphere;
        bool live = false, enabled = false;
        GridRole role = GridRole::None;
        bool joining = false;  // listed in joining_
    };
    struct ColliderSlot {
        Shape shape;
        Quaternion rotation;
        void* user = nullptr;
        uint32_t nextInBody = UINT32_MAX;
        uint32_t stamp = 0;  // last query that visited it
    };
    struct BodySlot {
        Vector3 position, velocity, target;
        Vector3 moved;    // how far this step moved it, before push-outs
        Vector3 pending;  // push-outs not yet applied to its colliders
        Quaternion rotation;
        float mass = 1, invMass = 1, damping = 0, restTimer = 0;
        uint32_t generation = 0;
        uint32_t firstCollider = UINT32_MAX;
        BodyKind kind = BodyKind::Dynamic;
        uint8_t constraints = 0;
        bool live = false, useGravity = true, hasTarget = false;
    };
    struct Pair {
        uint64_t key;      // smaller collider index in the high half
        uint32_t contact;  // contact pairs: index into contacts_
        PairKind kind;
    };
    struct ContactPoint {
        Vector3 normal, point;
    };
    // One cell of a grid collider, with copies of what the pair search reads.
    struct GridEntry {
        Aabb bounds;
        Cell cell;
        uint32_t index;
        Filter filter;
        ShapeKind kind;
        uint8_t lowEdges;  // bit i: the cell is the collider's lowest along axis i
    };
    struct ScratchEntry {
        uint32_t index;
        Cell cell;
    };
    // A hashed uniform grid: one entry per cell a collider covers, each bucket listing its
    // entries in collider order. Buckets may keep room for more entries, so that a collider
    // moving to other cells changes only the buckets it leaves and enters.
    struct Grid {
        // Bucket b holds entries [start[b], end[b]), with room up to start[b + 1].
        std::vector<uint32_t> start, end;
        std::vector<GridEntry> entries;
        uint32_t used = 0;                  // entries in the buckets
        std::vector<ScratchEntry> scratch;  // the cells of its colliders, during a build
        std::vector<uint32_t> members;      // its colliders, in index order
        std::vector<uint32_t> large;        // colliders of its kind too big for it
        Cell lo, hi;                        // cells covered by its members
        bool empty = true;
    };
    // Pairs of grid entries that pass the cheap tests, gathered in batches of a fixed size so
    // that a crowded cell needs no more memory than a sparse one.
    static constexpr uint32_t kBatchSize = 256;
    struct Candidate {
        uint32_t a, b;  // a moving entry; a moving or static one
    };
    struct Batch {
        Candidate items[kBatchSize];
        uint32_t count = 0;
    };

    ColliderId AddCollider(const ColliderDesc& desc, const Shape& shape);
    uint32_t IndexOf(ColliderId id) const;  // kNone for a stale handle
    BodySlot* Find(BodyId id);
    const BodySlot* Find(BodyId id) const;
    ColliderId IdOf(uint32_t index) const { return {index, generations_[index]}; }
    void Reshape(uint32_t index, const Shape& shape);
    void Touch(uint32_t index);
    void Leave(uint32_t index);
    void Join(uint32_t index);
    void JoinPending();
    void Silence(uint32_t index);
    void Link(uint32_t collider, uint32_t body);
    void Unlink(uint32_t collider);
    void Translate(uint32_t collider, Vector3 delta);

    void MoveBodies(float dt);
    void Integrate(BodySlot* body, float dt);
    void ResolveContacts();
    bool PushOut(BodySlot* body, const Contact& contact);
    bool Separate(BodySlot* a, BodySlot* b, const Contact& contact);
    void ApplyPushOuts();
    void UpdateRest(float dt);

    PairKind Classify(const Filter& a, const Filter& b) const;
    void FindPairs();
    void FindBucketPairs(uint32_t bucket);
    // Where a walk over the pairs of a bucket stands: moving entry i with entry j of the
    // others, j running up to end; then i moves on and j restarts after i (moving others,
    // each pair once) or where it first started (static others).
    struct Walk {
        uint32_t i, j, end;
        bool triangle;
    };
    void Screen(const GridEntry* others, Walk walk, uint32_t total, Batch* batch);
    void ScreenByLayer(uint32_t begin, uint32_t end);
    void Drain(Batch* batch);
    void TestMovingCandidates();
    void TestStaticCandidates();
    void FindLargePairs(uint32_t large, bool moving);
    void FindLargeGridPairs(uint32_t large, const Grid& grid);
    void TryPair(uint32_t a, uint32_t b);
    void AddPairIfTouching(uint32_t a, uint32_t b, PairKind kind);
    void SortPairs();
    void SortByCollider(const std::vector<Pair>& from, std::vector<Pair>* to,
                        uint32_t (*collider)(uint64_t key));
    void EmitEvents();
    void EmitEnd(const Pair& pair);
    void Emit(PhysicsEventKind kind, const Pair& pair, bool withContact);

    Cell CellOf(Vector3 p) const;
    uint32_t BucketOf(int32_t x, int32_t y, int32_t z) const;
    void RebuildGrids();
    bool UpdateMovingGrid();
    bool IsLarge(Cell lo, Cell hi) const;
    bool InBucketBox(Cell lo, Cell hi) const;
    static void Include(Grid* grid, Cell lo, Cell hi);
    void RemoveEntries(uint32_t index);
    bool InsertEntries(uint32_t index);
    bool Widen(uint32_t bucket);
    void RefreshMovingEntries();
    void CollectCells(Grid* grid, bool bodied);
    bool ChooseBuckets();
    void FillBuckets(Grid* grid, bool withRoom);
    GridEntry EntryOf(uint32_t index, Cell cell) const;
    void EnsureGrids();
    void ReserveForColliders();
    void ReserveForPairs();
    bool CellsUnder(const Grid& grid, const Aabb& box, Cell* lo, Cell* hi, bool* everyone) const;
    uint32_t NextStamp();
    template <class Visit>
    void ForEachCandidate(Aabb box, Visit&& visit);
    template <class Visit>
    void ForEachInGrid(const Grid& grid, Aabb box, uint32_t stamp, Visit&& visit);
    template <class Visit>
    void WalkRay(const Grid& grid, Vector3 origin, Vector3 dir, const float* limit, Visit&& visit);
    bool Accepts(uint32_t index, uint32_t layerMask, bool hitTriggers) const;

    PhysicsSettings settings_;
    float invCellSize_;
    uint32_t layerMatrix_[kLayerCount];

    // Colliders: four arrays indexed alike.
    std::vector<Proxy> proxies_;
    std::vector<ColliderSlot> colliders_;
    std::vector<uint32_t> generations_;
    std::vector<uint8_t> silenced_;      // removed, disabled or reused since the last step
    std::vector<uint8_t> unheardStays_;  // SetStaysHeard(false)
    std::vector<uint32_t> silencedList_;
    std::vector<uint32_t> freeColliders_;
    std::vector<BodySlot> bodies_;
    std::vector<uint32_t> freeBodies_;

    // Colliders on a body are in moving_, updated every step; the others in static_,
    // rebuilt only after one of them changed. Both map cells to the same buckets, so a
    // bucket of one meets the same bucket of the other: one per cell of a box around
    // them (dense), or a hash of the cell when that box would be too sparse.
    Grid moving_, static_;
    bool dense_ = false;
    Cell boxLo_, boxHi_;            // dense: the cells that have buckets
    int32_t boxX_ = 0, boxXY_ = 0;  // dense: buckets per row and per layer
    uint32_t bucketMask_ = 63;      // hashed
    uint32_t bucketCount_ = 64;
    bool movingDirty_ = true, staticDirty_ = true;
    bool movingMoved_ = false;           // a moving collider changed its bounds since the update
    std::vector<uint32_t> joining_;      // colliders that may have to enter a grid
    Batch movingBatch_, staticBatch_;    // moving entries with moving ones, and with static ones
    std::vector<uint32_t> cellBuckets_;  // bucket of each collected cell, during a build
    std::vector<uint32_t> crowd_;        // a crowded bucket's moving entries, by layer
    uint32_t stamp_ = 0;

    std::vector<uint32_t> dynamicSolid_;  // solid colliders of dynamic bodies, this step
    std::vector<Pair> pairs_;
    std::vector<Pair> previousPairs_;
    std::vector<Pair> sortScratch_;
    std::vector<uint32_t> runStart_;
    std::vector<ContactPoint> contacts_;
    std::vector<PhysicsEvent> events_;
};

}  // namespace pf
