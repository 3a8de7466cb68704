/*
 * Exercises PhysicsWorld as a caller would: a test adds bodies and colliders, sets targets or
 * flags, calls Step, then reads the events and positions that the step left behind. Small scenes
 * pin down when pairs enter, stay and exit, which kinds of collider may pair, how queries filter
 * and how solids come to rest. Larger pseudo-random scenes compare the reported pairs with a plain
 * test of every pair through Collide, so the fast pair search is judged by the shape tests
 * themselves. Many comparisons take the event list unsorted, which makes its order part of what is
 * checked.
 */
#include "platform/physics/physics_world.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

#include "platform/physics/collision_shapes.h"

namespace pf {
namespace {

// Seconds per step, so 50 steps make one second. Expected speeds and step counts below are worked
// out from this value.
constexpr float kStep = 0.02f;

// Reduces the latest step's events to their kinds, in the order reported. Events() is replaced by
// the next Step, so a test has to look after the step it cares about.
std::vector<PhysicsEventKind> Kinds(const PhysicsWorld& world) {
    std::vector<PhysicsEventKind> kinds;
    for (const PhysicsEvent& e : world.Events()) kinds.push_back(e.kind);
    return kinds;
}

// A shape before placement: sphere size.x is the radius; box size is the half extents;
// capsule size.x is the radius and size.y the height.
struct ShapeCase {
    ShapeKind kind;
    Vector3 size;
    Quaternion rotation;
};

// Adds the shape to the world, taking the rotation from the shape case; a rotation already set in
// desc is overwritten. desc is taken by value, so the caller's copy keeps its own.
ColliderId Add(PhysicsWorld& world, const ShapeCase& shape, ColliderDesc desc) {
    desc.rotation = shape.rotation;
    switch (shape.kind) {
        case ShapeKind::Sphere:
            return world.AddSphere(desc, shape.size.x);
        case ShapeKind::Box:
            return world.AddBox(desc, shape.size);
        case ShapeKind::Capsule:
            return world.AddCapsule(desc, shape.size.x, shape.size.y);
    }
    // Reached only if kind holds none of the three values; the default id then stands for no
    // collider.
    return {};
}

// Builds the same geometry as Add but without a world, so that a test can check a placement before
// it simulates it. The two switches must stay in step, or the check would be about a different
// shape from the one simulated.
Shape Place(const ShapeCase& shape, Vector3 centre) {
    switch (shape.kind) {
        case ShapeKind::Sphere:
            return MakeSphere(centre, shape.size.x);
        case ShapeKind::Box:
            return MakeBox(centre, shape.rotation, shape.size);
        case ShapeKind::Capsule:
            return MakeCapsule(centre, shape.rotation, shape.size.x, shape.size.y);
    }
    return {};
}

// A box turned by 45 degrees about y has its corners on the x and z axes, so its bounds reach
// 1.414 times the half extent while its faces stay at the half extent along the diagonals. That
// gap is what the miss positions use.
const Quaternion kYaw45 = Quaternion::Euler(0, 45, 0);
const Quaternion kAlongZ = Quaternion::Euler(90, 0, 0);
const ShapeCase kBall{ShapeKind::Sphere, {0.5f, 0, 0}, {}};
const ShapeCase kCube{ShapeKind::Box, {0.5f, 0.5f, 0.5f}, {}};
const ShapeCase kTurnedBox{ShapeKind::Box, {1, 1, 1}, kYaw45};
const ShapeCase kUpright{ShapeKind::Capsule, {0.3f, 2, 0}, {}};
const ShapeCase kLying{ShapeKind::Capsule, {0.3f, 2, 0}, kAlongZ};
// Two cubes whose edges cross at right angles, one above the other, tilted as a whole so
// that their bounds are loose: only the axis across both edges separates them.
const Quaternion kTilt = Quaternion::Euler(20, 30, 10);
// The upper edge of this box runs along the tilted z axis and the lower edge of kEdgeDown along
// the tilted x axis. With half extents of 1 each edge is sqrt(2) from its centre, so the boxes
// part at a height of 2.828; the BoxBoxEdges case uses 2.93 for the miss and 2.73 for the hit.
const ShapeCase kEdgeUp{ShapeKind::Box, {1, 1, 1}, kTilt* Quaternion::Euler(0, 0, 45)};
const ShapeCase kEdgeDown{ShapeKind::Box, {1, 1, 1}, kTilt* Quaternion::Euler(45, 0, 0)};

// A trigger on a kinematic body walks past a static solid collider: far away, then where
// the bounds overlap but the shapes do not, then overlapping for two steps, then back.
struct PairCase {
    const char* name;
    ShapeCase mover;
    ShapeCase target;
    Vector3 miss;  // relative to the target
    Vector3 hit;
};

// GoogleTest finds this by argument-dependent lookup and prints the name instead of the raw bytes
// of the struct. It has to stay in the namespace of PairCase to be found.
void PrintTo(const PairCase& c, std::ostream* os) { *os << c.name; }

class ShapePairs : public testing::TestWithParam<PairCase> {};

TEST_P(ShapePairs, EnterStayExit) {
    const PairCase& c = GetParam();
    // Off the origin, so negative cell coordinates are exercised.
    const Vector3 origin{-3.7f, 0.3f, -2.1f};
    // Guards the test data: if the bounds were apart at the miss position, the steps there would
    // pass even with no exact shape test at all.
    ASSERT_TRUE(
        Overlaps(BoundsOf(Place(c.mover, origin + c.miss)), BoundsOf(Place(c.target, origin))))
        << "the miss position must fool a bounds test";

    PhysicsWorld world;
    Vector3 far = origin + Vector3{50, 50, 50};
    BodyId body = world.AddBody({.kind = BodyKind::Kinematic, .position = far});
    // The mover is added first and gets the lower index. Events name the lower index as a,
    // whichever side is the trigger, and the checks on e.a and e.b below rely on that.
    ColliderId mover = Add(world, c.mover, {.centre = far, .isTrigger = true, .body = body});
    ColliderId target = Add(world, c.target, {.centre = origin});

    using K = PhysicsEventKind;
    // One row per step: where the body is sent, and the exact events due after that step. The
    // second visit to the miss position expects an exit while the bounds still overlap, so a pair
    // has to end by its shapes and not by its bounds.
    const std::vector<std::pair<Vector3, std::vector<K>>> script = {
        {far, {}},
        {origin + c.miss, {}},
        {origin + c.hit, {K::TriggerEnter}},
        {origin + c.hit, {K::TriggerStay}},
        {origin + c.miss, {K::TriggerExit}},
        {far, {}},
    };
    for (size_t i = 0; i < script.size(); ++i) {
        // The target is set before the step that carries it out, so the events read after Step
        // belong to the new position.
        world.MovePosition(body, script[i].first);
        world.Step(kStep);
        EXPECT_EQ(Kinds(world), script[i].second) << "step " << i;
        for (const PhysicsEvent& e : world.Events()) {
            EXPECT_EQ(e.a, mover);
            EXPECT_EQ(e.b, target);
        }
    }
}

// Each miss lies just past the touching distance and each hit just within it. SphereSphere: the
// offset (0.75, 0.75) is 1.061 long against radii that add up to 1, and (0.6, 0.6) is 0.849.
// CapsuleBoxEdge: the capsule's axis is 0.25 beyond the edge on two axes, 0.354 away against a
// radius of 0.3; at 0.2 it is 0.283 away. SphereInLargeRange: 12.73 and then 12.02 against 12.5.
// Anyone changing a size has to work out both offsets again.
INSTANTIATE_TEST_SUITE_P(
    PhysicsWorld, ShapePairs,
    testing::Values(
        PairCase{"SphereSphere", kBall, kBall, {0.75f, 0.75f, 0}, {0.6f, 0.6f, 0}},
        PairCase{"SphereTurnedBox", kBall, kTurnedBox, {1.2f, 0, 1.2f}, {1, 0, 1}},
        PairCase{"BoxTurnedBox", kCube, kTurnedBox, {1.3f, 0, 1.3f}, {1, 0, 1}},
        PairCase{"BoxBoxEdges", kEdgeDown, kEdgeUp, kTilt* Vector3{0.2f, 2.93f, 0.1f},
                 kTilt* Vector3{0.2f, 2.73f, 0.1f}},
        PairCase{"CapsuleSphere", kUpright, kBall, {0.55f, 1.3f, 0.55f}, {0.35f, 1.2f, 0.35f}},
        PairCase{"CapsuleBoxEdge",
                 kLying,
                 {ShapeKind::Box, {1, 1, 1}, {}},
                 {1.25f, 1.25f, 0},
                 {1.2f, 1.2f, 0}},
        PairCase{"CapsuleCapsule", kLying, kUpright, {0.55f, 1, 0}, {0.5f, 0.9f, 0}},
        PairCase{"CapsuleEndOnCapsuleSide", kUpright, kLying, {-0.55f, -1, 0}, {-0.5f, -0.9f, 0}},
        PairCase{"SphereInLargeRange",
                 kBall,
                 {ShapeKind::Sphere, {12, 0, 0}, {}},
                 {9, 9, 0},
                 {8.5f, 8.5f, 0}},
        PairCase{"SphereAtGroundEdge",
                 kBall,
                 {ShapeKind::Box, {30, 0.5f, 30}, {}},
                 {30.4f, 0.9f, 0},
                 {30.3f, 0.8f, 0}}),
    [](const testing::TestParamInfo<PairCase>& info) { return info.param.name; });

// Which pairs report, for two overlapping spheres.
struct Side {
    bool trigger;
    // Empty means a collider without a body, which the world treats as static.
    std::optional<BodyKind> body;
};
struct RuleCase {
    const char* name;
    Side a, b;
    // Empty means that the pair must report nothing.
    std::optional<PhysicsEventKind> expected;
};

void PrintTo(const RuleCase& c, std::ostream* os) { *os << c.name; }

class PairingRules : public testing::TestWithParam<RuleCase> {};

// Puts two spheres of radius 0.5 half a unit apart, so they surely overlap, and looks at the first
// step alone. Whether an event comes then depends on the trigger flags and body kinds, not on the
// geometry.
TEST_P(PairingRules, FirstStep) {
    const RuleCase& c = GetParam();
    PhysicsWorld world;
    // Gravity is off so that a dynamic body has no motion of its own. A side without a body leaves
    // desc.body at its default.
    auto add = [&](const Side& side, Vector3 at) {
        ColliderDesc desc{.centre = at, .isTrigger = side.trigger};
        if (side.body)
            desc.body = world.AddBody({.kind = *side.body, .position = at, .useGravity = false});
        return world.AddSphere(desc, 0.5f);
    };
    add(c.a, {0, 0, 0});
    add(c.b, {0.5f, 0, 0});
    world.Step(kStep);
    std::vector<PhysicsEventKind> expected;
    if (c.expected) expected.push_back(*c.expected);
    EXPECT_EQ(Kinds(world), expected);
}

constexpr auto kKin = BodyKind::Kinematic;
constexpr auto kDyn = BodyKind::Dynamic;
constexpr auto kTriggerEnter = PhysicsEventKind::TriggerEnter;
constexpr auto kContactBegin = PhysicsEventKind::ContactBegin;
// The table comes down to two rules. A pair with a trigger reports if at least one side has a
// body, of either kind. A pair of solids reports if at least one side is dynamic, so kinematic and
// static solids pass through one another in silence.
INSTANTIATE_TEST_SUITE_P(
    PhysicsWorld, PairingRules,
    testing::Values(
        RuleCase{"StaticTriggerStaticSolid", {true, {}}, {false, {}}, {}},
        RuleCase{"StaticTriggers", {true, {}}, {true, {}}, {}},
        RuleCase{"KinematicTriggerStaticSolid", {true, kKin}, {false, {}}, kTriggerEnter},
        RuleCase{"StaticTriggerKinematicSolid", {true, {}}, {false, kKin}, kTriggerEnter},
        RuleCase{"KinematicTriggers", {true, kKin}, {true, kKin}, kTriggerEnter},
        RuleCase{"KinematicSolidStaticSolid", {false, kKin}, {false, {}}, {}},
        RuleCase{"KinematicSolids", {false, kKin}, {false, kKin}, {}},
        RuleCase{"DynamicSolidStaticSolid", {false, kDyn}, {false, {}}, kContactBegin},
        RuleCase{"DynamicSolidKinematicSolid", {false, kDyn}, {false, kKin}, kContactBegin},
        RuleCase{"DynamicSolids", {false, kDyn}, {false, kDyn}, kContactBegin},
        RuleCase{"DynamicTriggerStaticSolid", {true, kDyn}, {false, {}}, kTriggerEnter},
        RuleCase{"StaticTriggerDynamicSolid", {true, {}}, {false, kDyn}, kTriggerEnter}),
    [](const testing::TestParamInfo<RuleCase>& info) { return info.param.name; });

// A trigger and a solid on a dynamic body would report TriggerEnter if they paired, as the table
// above shows, so an empty event list means that the shared body ruled the pair out.
TEST(PhysicsWorld, CollidersOfOneBodyNeverPair) {
    PhysicsWorld world;
    BodyId body = world.AddBody({.kind = BodyKind::Dynamic, .useGravity = false});
    world.AddSphere({.isTrigger = true, .body = body}, 1);
    world.AddBox({.body = body}, {0.5f, 0.5f, 0.5f});
    world.Step(kStep);
    EXPECT_TRUE(world.Events().empty());
    EXPECT_EQ(world.Position(body), Vector3{});  // not pushed out of itself
}

// A kinematic trigger resting inside a static box.
struct TriggerInBox : testing::Test {
    // Members are initialised in the order they are declared: the world has to come first, and the
    // box before the trigger, so that the box has the lower index and appears as a in events. Each
    // test gets a fresh copy of the fixture.
    PhysicsWorld world;
    ColliderId box = world.AddBox({}, {1, 1, 1});
    BodyId body = world.AddBody({.kind = BodyKind::Kinematic});
    ColliderId trigger = world.AddSphere({.isTrigger = true, .body = body}, 0.5f);
};

TEST_F(TriggerInBox, DisabledColliderEndsItsPairSilently) {
    using K = PhysicsEventKind;
    // Switches off first the trigger and then the box, since the pair has to end whichever side
    // goes.
    for (ColliderId side : {trigger, box}) {
        world.Step(kStep);
        // In the first round this event is an enter. In the second it is a stay, because the pair
        // entered again in the last step of the first round; the test accepts either.
        ASSERT_FALSE(world.Events().empty());
        world.SetEnabled(side, false);
        world.Step(kStep);
        EXPECT_TRUE(world.Events().empty());
        world.Step(kStep);
        EXPECT_TRUE(world.Events().empty());
        world.SetEnabled(side, true);
        world.Step(kStep);
        // An enter and not a stay: being switched off makes the world forget the pair, though
        // nothing has moved.
        EXPECT_EQ(Kinds(world), std::vector<K>{K::TriggerEnter});
    }
    // Off and on again between two steps still starts afresh.
    world.SetEnabled(trigger, false);
    world.SetEnabled(trigger, true);
    world.Step(kStep);
    EXPECT_EQ(Kinds(world), std::vector<K>{K::TriggerEnter});
}

TEST_F(TriggerInBox, RemovedColliderEndsSilentlyAndItsSlotStartsAfresh) {
    world.Step(kStep);
    world.RemoveCollider(trigger);
    EXPECT_FALSE(world.Contains(trigger));
    // The new collider takes the freed slot, at the same place, before the next step.
    ColliderId again = world.AddSphere({.isTrigger = true, .body = body}, 0.5f);
    // The rest of the test means something only if the index is reused. A pair remembered by index
    // alone would then be taken for the old one and report a stay.
    ASSERT_EQ(again.index, trigger.index);
    world.Step(kStep);
    ASSERT_EQ(Kinds(world), std::vector<PhysicsEventKind>{PhysicsEventKind::TriggerEnter});
    EXPECT_EQ(world.Events()[0].b, again);

    world.RemoveCollider(again);
    // The pair was touching after the previous step, so a removal that was treated like moving
    // apart would show up here as an exit.
    world.Step(kStep);
    EXPECT_TRUE(world.Events().empty());
}

TEST_F(TriggerInBox, LayerMatrixIsSymmetricAndSparesQueries) {
    world.SetLayer(box, 9);
    world.SetLayer(trigger, 8);
    // Set as (9, 8) and read back as (8, 9), then switched on again below in the other order, so
    // both orders must reach the same entry.
    world.SetLayerCollision(9, 8, false);
    EXPECT_FALSE(world.LayersCollide(8, 9));
    EXPECT_TRUE(world.LayersCollide(8, 8));
    world.Step(kStep);
    EXPECT_TRUE(world.Events().empty());

    RaycastHit hit;
    // The mask 1u << 9 lets through the box's layer alone. The matrix decides which colliders
    // pair; a query goes by its mask and still finds the box while its layer is cut off from layer
    // 8.
    EXPECT_TRUE(world.Raycast({-5, 0, 0}, {1, 0, 0}, 10, 1u << 9, false, &hit));
    EXPECT_EQ(hit.collider, box);

    world.SetLayerCollision(8, 9, true);
    world.Step(kStep);
    EXPECT_EQ(Kinds(world), std::vector<PhysicsEventKind>{PhysicsEventKind::TriggerEnter});
}

TEST(PhysicsWorld, ChangingTriggerFlagSwapsPairKind) {
    using K = PhysicsEventKind;
    PhysicsWorld world;
    world.AddBox({}, {1, 1, 1});
    BodyId body = world.AddBody({.kind = BodyKind::Dynamic, .useGravity = false});
    ColliderId ball = world.AddSphere({.isTrigger = true, .body = body}, 0.5f);
    world.Step(kStep);
    EXPECT_EQ(Kinds(world), std::vector<K>{K::TriggerEnter});
    world.SetTrigger(ball, false);
    world.Step(kStep);
    // Unlike switching a collider off, changing the flag is not silent: the trigger pair ends with
    // an exit and the solid pair begins in the same step, the exit first.
    EXPECT_EQ(Kinds(world), (std::vector<K>{K::TriggerExit, K::ContactBegin}));
}

// Stays are left out only when neither side hears them; enters and exits always come.
TEST(PhysicsWorld, StaysNobodyHearsAreLeftOut) {
    using K = PhysicsEventKind;
    PhysicsWorld world;
    ColliderId box = world.AddBox({}, {1, 1, 1});
    BodyId body = world.AddBody({.kind = BodyKind::Kinematic});
    ColliderId ball = world.AddSphere({.isTrigger = true, .body = body}, 0.5f);
    world.SetStaysHeard(ball, false);
    world.Step(kStep);
    // The first step gives the enter and this one the stay that is checked next; only the events
    // of the second step are still there to read.
    world.Step(kStep);
    EXPECT_EQ(Kinds(world), std::vector<K>{K::TriggerStay});  // the box still hears them
    world.SetStaysHeard(box, false);
    world.Step(kStep);
    EXPECT_TRUE(Kinds(world).empty());
    // At x = 5 the ball, of radius 0.5, is well clear of the box, which ends at x = 1. The exit
    // has to come although both sides have stays turned off.
    world.MovePosition(body, {5, 0, 0});
    world.Step(kStep);
    EXPECT_EQ(Kinds(world), std::vector<K>{K::TriggerExit});
}

// Queries against: a trigger ball at x = 3 (layer 1), a box at x = 5 (layer 0), an
// upright capsule at x = 8 (layer 2) and a large ground below them.
struct QueryScene : testing::Test {
    PhysicsWorld world;
    // The top of the ground is at y = -0.5, so rays along y = 0 pass over it. The capsule, 3 high,
    // reaches from y = -1.5 to 1.5 and sinks into the ground, which does not matter to queries.
    ColliderId ground = world.AddBox({.centre = {0, -1.5f, 0}}, {30, 1, 30});
    ColliderId ball = world.AddSphere({.centre = {3, 0, 0}, .isTrigger = true, .layer = 1}, 0.5f);
    ColliderId box = world.AddBox({.centre = {5, 0, 0}}, {0.5f, 0.5f, 0.5f});
    ColliderId capsule = world.AddCapsule({.centre = {8, 0, 0}, .layer = 2}, 0.5f, 3);
};

// Runs a table of single rays and checks the collider, distance, normal and point of the nearest
// hit that the mask and the trigger flag let through.
TEST_F(QueryScene, RaycastFindsNearestAccepted) {
    struct Case {
        const char* name;
        Vector3 origin, direction;
        float length;
        uint32_t mask;
        bool triggers;
        // A pointer to a fixture member, because the ids exist only once the fixture is built;
        // this->* fetches the id for the running test.
        ColliderId QueryScene::*expected;  // null: no hit
        float distance;
        Vector3 normal;
    };
    const float inf = INFINITY;
    // Distances follow from the scene. The box's near face is at x = 4.5, so a length of 4 is too
    // short. The endless ray has a direction of length 2 and still expects 4.5, so distance is in
    // world units, not multiples of direction. A ray that starts inside the box skips it and meets
    // the capsule at 7.5, which is 2.5 further on. The diagonal ray covers 1.5 in x and in z to
    // reach the face, and sqrt(1.5 * 1.5 * 2) is sqrt(4.5).
    const Case cases[] = {
        {"solid first",
         {0, 0, 0},
         {1, 0, 0},
         20,
         kAllLayers,
         false,
         &QueryScene::box,
         4.5f,
         {-1, 0, 0}},
        {"trigger when asked",
         {0, 0, 0},
         {1, 0, 0},
         20,
         kAllLayers,
         true,
         &QueryScene::ball,
         2.5f,
         {-1, 0, 0}},
        {"masked out",
         {0, 0, 0},
         {1, 0, 0},
         20,
         ~1u,
         false,
         &QueryScene::capsule,
         7.5f,
         {-1, 0, 0}},
        {"too short", {0, 0, 0}, {1, 0, 0}, 4, kAllLayers, false, nullptr, 0, {}},
        {"endless",
         {0, 0, 0},
         {2, 0, 0},
         inf,
         kAllLayers,
         false,
         &QueryScene::box,
         4.5f,
         {-1, 0, 0}},
        {"starts inside",
         {5, 0, 0},
         {1, 0, 0},
         20,
         kAllLayers,
         false,
         &QueryScene::capsule,
         2.5f,
         {-1, 0, 0}},
        {"points away", {0, 0, 0}, {-1, 0, 0}, 20, kAllLayers, true, nullptr, 0, {}},
        {"down to the ground",
         {1, 5, 1},
         {0, -1, 0},
         20,
         kAllLayers,
         false,
         &QueryScene::ground,
         5.5f,
         {0, 1, 0}},
        {"capsule cap",
         {8, 5, 0},
         {0, -1, 0},
         20,
         kAllLayers,
         false,
         &QueryScene::capsule,
         3.5f,
         {0, 1, 0}},
        {"diagonal",
         {3, 0, -1.5f},
         {1, 0, 1},
         20,
         1u,
         false,
         &QueryScene::box,
         std::sqrt(4.5f),
         {-1, 0, 0}},
    };
    for (const Case& c : cases) {
        RaycastHit hit;
        bool found = world.Raycast(c.origin, c.direction, c.length, c.mask, c.triggers, &hit);
        ASSERT_EQ(found, c.expected != nullptr) << c.name;
        // After a miss there is no hit to compare, so the checks below are skipped.
        if (!found) continue;
        EXPECT_EQ(hit.collider, this->*c.expected) << c.name;
        EXPECT_NEAR(hit.distance, c.distance, 1e-4f) << c.name;
        EXPECT_TRUE(ApproxEqual(hit.normal, c.normal, 1e-4f)) << c.name;
        EXPECT_TRUE(ApproxEqual(hit.point, c.origin + c.direction.Normalized() * c.distance, 1e-4f))
            << c.name;
    }
}

TEST_F(QueryScene, RaycastAllListsHitsNearestFirst) {
    std::vector<RaycastHit> hits;
    // The ground is missing from the expected list because the ray runs half a unit above its top.
    world.RaycastAll({0, 0, 0}, {1, 0, 0}, 100, kAllLayers, true, &hits);
    ASSERT_EQ(hits.size(), 3u);
    EXPECT_EQ(hits[0].collider, ball);
    EXPECT_EQ(hits[1].collider, box);
    EXPECT_EQ(hits[2].collider, capsule);
}

TEST_F(QueryScene, QueriesSeeChangesMadeSinceTheLastStep) {
    world.Step(kStep);
    // From here on there is no Step, so the query itself has to take in the changes. With the box
    // lifted off the ray, the new sphere's near side at x = 5.5 is the closest.
    world.SetPose(box, {5, 10, 0}, {});
    world.SetEnabled(capsule, false);
    ColliderId added = world.AddSphere({.centre = {6, 0, 0}}, 0.5f);
    RaycastHit hit;
    ASSERT_TRUE(world.Raycast({0, 0, 0}, {1, 0, 0}, 20, kAllLayers, false, &hit));
    EXPECT_EQ(hit.collider, added);
}

TEST_F(QueryScene, OverlapSphereHonoursMaskAndTriggers) {
    std::vector<ColliderId> found;
    // The trigger argument is left out here, and the ball is still expected: triggers count unless
    // the caller says otherwise. The probe reaches down to y = -0.4 and misses the ground's top at
    // -0.5. The ball is 1.118 away against radii that add up to 1.4.
    world.OverlapSphere({4, 0.5f, 0}, 0.9f, kAllLayers, &found);
    EXPECT_EQ(found, (std::vector<ColliderId>{ball, box}));
    // The same vector is passed again without being cleared. The call replaces its contents, or
    // the ball from the query before would still be in it.
    world.OverlapSphere({4, 0.5f, 0}, 0.9f, kAllLayers, &found, false);
    EXPECT_EQ(found, std::vector<ColliderId>{box});
    world.OverlapSphere({1, -0.3f, 0}, 0.3f, kAllLayers, &found);
    EXPECT_EQ(found, std::vector<ColliderId>{ground});
    world.OverlapSphere({4, 0, 0}, 100, ~(1u << 0), &found);
    EXPECT_EQ(found, (std::vector<ColliderId>{ball, capsule}));
}

// Dropped onto a ground box whose top is at y = 0.
struct DropCase {
    const char* name;
    ShapeCase shape;
    float restHeight;  // of the centre, when resting on the ground
};

void PrintTo(const DropCase& c, std::ostream* os) { *os << c.name; }

class Drop : public testing::TestWithParam<DropCase> {};

// Lets a body fall from a height of 3 for three seconds, then checks that it landed once, did not
// sink or slide, and came to rest neither too early nor too late.
TEST_P(Drop, FallsAndRestsOnTheGround) {
    const DropCase& c = GetParam();
    PhysicsWorld world;
    ColliderId ground = world.AddBox({.centre = {0, -0.5f, 0}}, {10, 0.5f, 10});
    BodyId body = world.AddBody({.position = {1, 3, 1}});
    // Collider centres are given in world space. Here the centre equals the body's position, so
    // Position(body).y can be compared directly with restHeight.
    ColliderId thing = Add(world, c.shape, {.centre = {1, 3, 1}, .body = body});

    int begins = 0, ends = 0;
    float lowest = INFINITY;
    bool restingEarly = false;
    // Time is worked out from the step number, so rounding errors do not add up, and the small
    // margin keeps step 150 in if 150 * kStep comes out slightly above 3. Landing at about 0.7 s
    // plus 2 s of rest gives 2.7 s, which leaves room before the end.
    for (int step = 1; step * kStep <= 3.0f + 1e-4f; ++step) {
        world.Step(kStep);
        lowest = std::min(lowest, world.Position(body).y);
        // Lands after about 0.7 s, so it cannot have rested 2 s by 2.4 s.
        if (step * kStep <= 2.4f) restingEarly |= world.IsResting(body);
        for (const PhysicsEvent& e : world.Events()) {
            ASSERT_EQ(e.a, ground);
            ASSERT_EQ(e.b, thing);
            if (e.kind == PhysicsEventKind::ContactBegin) ++begins;
            if (e.kind == PhysicsEventKind::ContactEnd) ++ends;
            if (e.kind != PhysicsEventKind::ContactEnd) {  // from the thing toward the ground
                EXPECT_TRUE(ApproxEqual(e.normal, Vector3::Down(), 1e-3f));
            }
        }
    }
    // One begin and no end over the whole run: the contact must not flicker while the push-out
    // settles the body.
    EXPECT_EQ(begins, 1);
    EXPECT_EQ(ends, 0);
    // The margin is tighter than one step of the fall. Falling 2.5 units in about 0.7 s means
    // landing at about 7 units per second, or 0.14 per step, so an impact that was not corrected
    // within its step could go past 0.05.
    EXPECT_GT(lowest, c.restHeight - 0.05f) << "sank into the ground";
    EXPECT_NEAR(world.Position(body).y, c.restHeight, 0.01f);
    EXPECT_NEAR(world.Position(body).x, 1, 1e-4f);
    EXPECT_FALSE(restingEarly);
    EXPECT_TRUE(world.IsResting(body));
    EXPECT_LT(world.Velocity(body).Length(), 1e-3f);
    // A resting body goes on reporting its contact, so the last step holds a stay and nothing
    // else.
    EXPECT_EQ(Kinds(world), std::vector<PhysicsEventKind>{PhysicsEventKind::ContactStay});
}

// The rest height is the distance from the centre to the lowest point: the radius, the half extent
// in y (a turn about y does not change it), or half the capsule's height. That 1.6 gives 0.8 shows
// that the height includes the round ends.
INSTANTIATE_TEST_SUITE_P(
    PhysicsWorld, Drop,
    testing::Values(DropCase{"Sphere", kBall, 0.5f},
                    DropCase{"Box", {ShapeKind::Box, {0.5f, 0.3f, 0.5f}, kYaw45}, 0.3f},
                    DropCase{"Capsule", {ShapeKind::Capsule, {0.3f, 1.6f, 0}, {}}, 0.8f}),
    [](const testing::TestParamInfo<DropCase>& info) { return info.param.name; });

// Both bodies share one world but are 40 units apart, so they cannot affect each other.
TEST(PhysicsWorld, FrozenAxesHoldUnderGravityAndPushOut) {
    PhysicsWorld world;
    BodyId falling = world.AddBody(
        {.position = {-20, 4, 0}, .velocity = {1, 0, 0}, .constraints = kFreezePositionY});
    world.AddSphere({.centre = {-20, 4, 0}, .body = falling}, 0.5f);
    // Overlaps a wall along x, which it may not leave along x.
    world.AddBox({.centre = {20.8f, 0, 0}}, {0.5f, 5, 5});
    // The wall begins at x = 20.3 and the ball reaches 20.5, an overlap of 0.2 that would be
    // resolved along x, the frozen axis. The position is compared exactly, so even a tiny push
    // fails.
    BodyId pinned = world.AddBody(
        {.position = {20, 0, 0}, .useGravity = false, .constraints = kFreezePositionX});
    world.AddSphere({.centre = {20, 0, 0}, .body = pinned}, 0.5f);
    for (int i = 0; i < 50; ++i) world.Step(kStep);
    EXPECT_FLOAT_EQ(world.Position(falling).y, 4);
    // Fifty steps are one second, and at speed 1 that takes the body from -20 to -19: freezing y
    // must leave motion along x alone.
    EXPECT_NEAR(world.Position(falling).x, -19, 1e-4f);
    EXPECT_EQ(world.Position(pinned), (Vector3{20, 0, 0}));
}

TEST(PhysicsWorld, DynamicBodiesAreKeptApartByMass) {
    PhysicsWorld world;
    BodyId light = world.AddBody({.position = {0, 0, 0}, .mass = 1, .useGravity = false});
    BodyId heavy = world.AddBody({.position = {0.6f, 0, 0}, .mass = 3, .useGravity = false});
    world.AddSphere({.centre = {0, 0, 0}, .body = light}, 0.5f);
    world.AddSphere({.centre = {0.6f, 0, 0}, .body = heavy}, 0.5f);
    world.Step(kStep);
    float gap = world.Position(heavy).x - world.Position(light).x;
    // The slop is read from the default settings, so the expected gap follows if that default is
    // changed.
    EXPECT_NEAR(gap, 1 - PhysicsSettings{}.contactSlop, 1e-4f);
    // The shares go by inverse mass: with masses 1 and 3 the light ball moves back three times as
    // far as the heavy one moves forward.
    EXPECT_NEAR(-world.Position(light).x, 3 * (world.Position(heavy).x - 0.6f), 1e-4f);
}

TEST(PhysicsWorld, KinematicMoveSetsVelocityAndCarriesColliders) {
    PhysicsWorld world;
    BodyId body = world.AddBody({.kind = BodyKind::Kinematic});
    ColliderId ball = world.AddSphere({.centre = {0, 1, 0}, .body = body}, 0.5f);
    world.MovePosition(body, {1, 0, 0});
    world.Step(kStep);
    // The move of 1 unit within a step of 0.02 s gives a speed of 50.
    EXPECT_TRUE(ApproxEqual(world.Velocity(body), {50, 0, 0}, 1e-3f));
    // The ball was added one unit above the body and keeps that offset when the body moves.
    EXPECT_EQ(world.GetShape(ball).centre, (Vector3{1, 1, 0}));
    world.Step(kStep);  // no target: stays, and is still
    EXPECT_EQ(world.Velocity(body), Vector3{});
    EXPECT_EQ(world.Position(body), (Vector3{1, 0, 0}));
}

// A busy little scene, run twice, must give identical events and positions.
TEST(PhysicsWorld, SameCallsGiveSameResults) {
    auto run = [] {
        PhysicsWorld world;
        uint32_t seed = 12345;
        auto random = [&](float lo, float hi) {
            // A small generator of its own, so the scene does not depend on a library's random
            // numbers. The unsigned arithmetic wraps by definition, and the upper 24 bits, which a
            // float holds exactly, divided by 2^24 give a fraction from 0 up to but not including
            // 1.
            seed = seed * 1664525u + 1013904223u;
            return lo + (hi - lo) * float(seed >> 8) / float(1 << 24);
        };
        world.AddBox({.centre = {0, -0.5f, 0}}, {20, 0.5f, 20});
        for (int i = 0; i < 20; ++i)
            world.AddBox({.centre = {random(-15, 15), 1, random(-15, 15)},
                          .rotation = Quaternion::Euler(0, random(0, 90), 0)},
                         {random(0.3f, 1.5f), 1, random(0.3f, 1.5f)});
        std::vector<std::pair<BodyId, Vector3>> movers;
        for (int i = 0; i < 60; ++i) {
            Vector3 at{random(-15, 15), 0.5f, random(-15, 15)};
            BodyId body = world.AddBody({.kind = BodyKind::Kinematic, .position = at});
            world.AddSphere({.centre = at, .isTrigger = true, .body = body}, 0.5f);
            movers.push_back({body, Vector3{random(-3, 3), 0, random(-3, 3)}});
        }
        std::vector<BodyId> dropped;
        for (int i = 0; i < 10; ++i) {
            Vector3 at{random(-5, 5), random(2, 6), random(-5, 5)};
            dropped.push_back(world.AddBody({.position = at}));
            world.AddCapsule({.centre = at, .body = dropped.back()}, 0.4f, 1.5f);
        }
        std::vector<float> trace;
        for (int step = 0; step < 150; ++step) {
            // A target lasts for one step, so each mover needs a new one every time. It is worked
            // out from the position the world reports, which feeds any difference between the runs
            // into the steps that follow.
            for (auto& [body, velocity] : movers)
                world.MovePosition(body, world.Position(body) + velocity * kStep);
            world.Step(kStep);
            for (const PhysicsEvent& e : world.Events())
                trace.insert(trace.end(), {float(e.kind), float(e.a.index), float(e.b.index)});
            for (BodyId body : dropped) trace.push_back(world.Position(body).y);
        }
        return trace;
    };
    std::vector<float> first = run();
    // The heights alone make 10 * 150 = 1500 entries, so a longer trace proves that events were
    // recorded as well.
    EXPECT_GT(first.size(), 1500u);
    // Compares floats exactly on purpose: the same calls must give the same bits, not just close
    // values.
    EXPECT_EQ(first, run());
}

using IndexPairs = std::vector<std::pair<uint32_t, uint32_t>>;

// What a test of every pair finds: the touching pairs among the movers and between movers
// and boxes, by index, in order.
IndexPairs TouchingPairs(const PhysicsWorld& world, const std::vector<ColliderId>& movers,
                         const std::vector<ColliderId>& boxes) {
    IndexPairs pairs;
    auto test = [&](ColliderId a, ColliderId b) {
        // The null pointer asks only whether the shapes touch, without contact details. The
        // smaller index goes first, as in the events, so the two lists can be compared directly.
        if (Collide(world.GetShape(a), world.GetShape(b), nullptr))
            pairs.push_back({std::min(a.index, b.index), std::max(a.index, b.index)});
    };
    for (size_t i = 0; i < movers.size(); ++i) {
        // Starting at i + 1 visits each pair of movers once. Boxes are not tested with one
        // another, since colliders without a body do not pair.
        for (size_t j = i + 1; j < movers.size(); ++j) test(movers[i], movers[j]);
        for (ColliderId box : boxes) test(movers[i], box);
    }
    // Sorted by first and then second index, the order in which the world is expected to report
    // its events.
    std::sort(pairs.begin(), pairs.end());
    return pairs;
}

// Many colliders crowded into one grid cell, far more candidate pairs than the pair search
// takes at a time: every touching pair enters once, as a test of every pair finds.
TEST(PhysicsWorld, CrowdedCellFindsEveryPairOnce) {
    PhysicsWorld world;
    uint32_t seed = 777;
    auto random = [&](float lo, float hi) {
        seed = seed * 1664525u + 1013904223u;
        return lo + (hi - lo) * float(seed >> 8) / float(1 << 24);
    };
    // Picks a centre in the cube from 0 to 2 on each axis. The margin is a little more than the
    // half size of the shape, 0.25 for 0.2 and 0.45 for 0.4, so the whole shape stays inside the
    // cell and does not spill into a neighbour.
    auto inCell = [&](float margin) {
        return Vector3{random(margin, 2 - margin), random(margin, 2 - margin),
                       random(margin, 2 - margin)};
    };
    std::vector<ColliderId> movers, boxes;
    for (int i = 0; i < 12; ++i)
        boxes.push_back(world.AddBox({.centre = inCell(0.25f)}, {0.2f, 0.2f, 0.2f}));
    // Sixty movers and twelve boxes make 60 * 59 / 2 + 60 * 12 = 2490 candidate pairs.
    for (int i = 0; i < 60; ++i) {
        Vector3 at = inCell(0.45f);
        BodyId body = world.AddBody({.kind = BodyKind::Kinematic, .position = at});
        movers.push_back(world.AddSphere({.centre = at, .isTrigger = true, .body = body}, 0.4f));
    }
    world.Step(kStep);
    // Worked out after the step from the world's own shapes. The bodies have no target and have
    // not moved, so these are the shapes the step tested.
    IndexPairs expected = TouchingPairs(world, movers, boxes), found;
    for (const PhysicsEvent& e : world.Events()) {
        EXPECT_EQ(e.kind, PhysicsEventKind::TriggerEnter);
        found.push_back({e.a.index, e.b.index});
    }
    // Makes sure that the scene is really crowded; with few touching pairs the comparison below
    // would prove little.
    EXPECT_GT(expected.size(), 600u);
    // found is not sorted first. A pair reported twice, with its sides swapped or out of order
    // fails here just as a missing one does.
    EXPECT_EQ(found, expected);
}

// A crowd of movers on three layers in one cell, two of the layers ignoring themselves or
// each other: the pairs found are exactly the touching pairs whose layers meet.
TEST(PhysicsWorld, CrowdedCellOnLayersThatIgnoreEachOtherFindsTheOthers) {
    PhysicsWorld world;
    // Layer 3 now meets neither itself nor layer 5, while layer 0 meets all three and 5 still
    // meets itself. With 30 movers on each layer that rules out 435 + 900 of the 4005 possible
    // pairs and leaves 2670 to be tested.
    world.SetLayerCollision(3, 3, false);
    world.SetLayerCollision(3, 5, false);
    uint32_t seed = 31;
    auto random = [&](float lo, float hi) {
        seed = seed * 1664525u + 1013904223u;
        return lo + (hi - lo) * float(seed >> 8) / float(1 << 24);
    };
    const int layers[] = {0, 3, 5};
    std::vector<ColliderId> movers;
    std::vector<int> layerOf;
    for (int i = 0; i < 90; ++i) {
        Vector3 at{random(0.45f, 1.55f), random(0.45f, 1.55f), random(0.45f, 1.55f)};
        BodyId body = world.AddBody({.kind = BodyKind::Kinematic, .position = at});
        layerOf.push_back(layers[i % 3]);
        movers.push_back(world.AddSphere(
            {.centre = at, .isTrigger = true, .layer = layerOf.back(), .body = body}, 0.4f));
    }
    world.Step(kStep);
    IndexPairs expected, found;
    for (size_t i = 0; i < movers.size(); ++i) {
        for (size_t j = i + 1; j < movers.size(); ++j) {
            // The layer check is why TouchingPairs is not used here: it looks at shapes alone. The
            // indices go in unswapped, which relies on a new world handing out rising indices.
            if (world.LayersCollide(layerOf[i], layerOf[j]) &&
                Collide(world.GetShape(movers[i]), world.GetShape(movers[j]), nullptr))
                expected.push_back({movers[i].index, movers[j].index});
        }
    }
    std::sort(expected.begin(), expected.end());
    for (const PhysicsEvent& e : world.Events()) found.push_back({e.a.index, e.b.index});
    EXPECT_GT(expected.size(), 300u);
    EXPECT_EQ(found, expected);
}

// Movers of several sizes converge on a few cells and scatter again, crossing cell edges on
// every axis and crowding buckets far past their usual load, under two range spheres too
// large for the grid and past a third that moves: every step, the trigger pairs are exactly
// those a test of every pair finds. Spread wide, the grid starts out hashed and turns to one
// bucket per cell as the movers gather.
class GatherAndScatter : public testing::TestWithParam<float> {};

TEST_P(GatherAndScatter, PairsMatchATestOfEveryPair) {
    const float spread = GetParam();
    constexpr int kGatherSteps = 60;
    PhysicsWorld world;
    uint32_t seed = 4242;
    auto random = [&](float lo, float hi) {
        seed = seed * 1664525u + 1013904223u;
        return lo + (hi - lo) * float(seed >> 8) / float(1 << 24);
    };
    std::vector<ColliderId> boxes, movers;
    for (int i = 0; i < 8; ++i)
        boxes.push_back(world.AddBox({.centre = {random(-4, 4), 0, random(-4, 4)}},
                                     {random(0.2f, 1), 1, random(0.2f, 1)}));
    // These two have no body, so they belong in the list of boxes: they pair with movers but not
    // with each other.
    for (Vector3 at : {Vector3{-3, 0, 2}, Vector3{4, 1, -1}})
        boxes.push_back(world.AddSphere({.centre = at, .isTrigger = true}, 6));
    std::vector<std::pair<BodyId, Vector3>> bodies;
    const Vector3 sweepFrom{-12, 0, -12};
    const BodyId sweep = world.AddBody({.kind = BodyKind::Kinematic, .position = sweepFrom});
    movers.push_back(world.AddSphere({.centre = sweepFrom, .isTrigger = true, .body = sweep}, 5));
    // Sixty steps take 1.2 s, so 12 units per axis need a speed of 10. The sphere is at the origin
    // halfway through and at (12, 0, 12) at the end.
    bodies.push_back({sweep, -sweepFrom / (kGatherSteps * kStep)});
    for (int i = 0; i < 80; ++i) {
        Vector3 at{random(-spread, spread), random(-1, 1), random(-spread, spread)};
        Vector3 meet{random(-1.5f, 1.5f), random(-0.5f, 0.5f), random(-1.5f, 1.5f)};
        BodyId body = world.AddBody({.kind = BodyKind::Kinematic, .position = at});
        movers.push_back(
            world.AddSphere({.centre = at, .isTrigger = true, .body = body}, random(0.3f, 0.9f)));
        // The speed brings each mover to its meeting point after 60 steps. It is never reversed,
        // so the mover goes straight on and scatters on the far side. With a spread of 400 that
        // can be about 333 units per second, or nearly 7 per step, which crosses several cells at
        // once.
        bodies.push_back({body, (meet - at) / (kGatherSteps * kStep)});
    }
    for (int step = 0; step < 2 * kGatherSteps; ++step) {
        for (auto& [body, velocity] : bodies)
            world.MovePosition(body, world.Position(body) + velocity * kStep);
        world.Step(kStep);
        IndexPairs found;
        // Enters and stays together are the pairs that touch now. Exits name pairs that have just
        // stopped touching, which the full test does not list.
        for (const PhysicsEvent& e : world.Events())
            if (e.kind != PhysicsEventKind::TriggerExit) found.push_back({e.a.index, e.b.index});
        // ASSERT stops at the first step that differs; later steps would mostly repeat the same
        // difference.
        ASSERT_EQ(found, TouchingPairs(world, movers, boxes)) << "step " << step;
    }
}

// The suffix must be unique for each value, as GoogleTest builds the test names from it.
INSTANTIATE_TEST_SUITE_P(Grids, GatherAndScatter, testing::Values(8.0f, 400.0f),
                         [](const testing::TestParamInfo<float>& info) {
                             return info.param < 100 ? "Dense" : "Hashed";
                         });

// Colliders come and go while movers travel: removed and added again, switched off and on,
// taken off their body (so they stand still) and put on one. Every step the trigger pairs
// are exactly those a test of every pair of live, switched-on colliders finds, and a sphere
// query between steps finds exactly the colliders it touches.
TEST(PhysicsWorld, CollidersThatComeAndGoPairAsATestOfEveryPair) {
    PhysicsWorld world;
    uint32_t seed = 99;
    auto random = [&](float lo, float hi) {
        seed = seed * 1664525u + 1013904223u;
        return lo + (hi - lo) * float(seed >> 8) / float(1 << 24);
    };
    struct Mover {
        ColliderId id;
        // Equal to BodyId{} while the collider has been taken off its body; the steps below use
        // that to tell standing movers from moving ones.
        BodyId body;
        bool on = true;
    };
    std::vector<ColliderId> boxes;
    for (int i = 0; i < 10; ++i)
        boxes.push_back(world.AddBox({.centre = {random(-5, 5), 0, random(-5, 5)}},
                                     {random(0.3f, 1), 1, random(0.3f, 1)}));
    std::vector<Mover> movers;
    auto add = [&](Vector3 at) {
        BodyId body = world.AddBody({.kind = BodyKind::Kinematic, .position = at});
        return Mover{world.AddSphere({.centre = at, .isTrigger = true, .body = body}, 0.5f), body};
    };
    for (int i = 0; i < 60; ++i) movers.push_back(add({random(-6, 6), 0, random(-6, 6)}));
    // Lists the switched-on colliders in two groups, those with a body and those without. Detached
    // movers join the boxes because two colliders without a body do not pair, and TouchingPairs
    // leaves out pairs within its second list.
    auto live = [&] {
        std::vector<ColliderId> on, still;
        for (const Mover& m : movers) {
            if (m.on) (m.body == BodyId{} ? still : on).push_back(m.id);
        }
        still.insert(still.end(), boxes.begin(), boxes.end());
        return std::pair{on, still};
    };
    for (int step = 0; step < 120; ++step) {
        for (Mover& m : movers) {
            // One roll picks at most one change per mover and step: 4% are replaced, 4% switched
            // on or off. From 0.08 to 0.1 a mover with a body loses it. A mover without one fails
            // that test and falls through, so it gets a body anywhere from 0.08 to 0.12.
            const float roll = random(0, 1);
            if (roll < 0.04f) {  // gone, and back somewhere else
                world.RemoveCollider(m.id);
                if (m.body != BodyId{}) world.RemoveBody(m.body);
                // The new entry starts switched on and with a body, whatever state the old one was
                // in.
                m = add({random(-6, 6), 0, random(-6, 6)});
            } else if (roll < 0.08f) {
                m.on = !m.on;
                world.SetEnabled(m.id, m.on);
            } else if (roll < 0.1f && m.body != BodyId{}) {
                world.AttachBody(m.id, {});
                m.body = {};
            } else if (roll < 0.12f && m.body == BodyId{}) {
                // The new body starts at the collider's centre, so the two positions agree when
                // the mover sets off from there.
                m.body = world.AddBody(
                    {.kind = BodyKind::Kinematic, .position = world.GetShape(m.id).centre});
                world.AttachBody(m.id, m.body);
            }
        }
        // Taken after the changes and used for both checks below. Step moves colliders but does
        // not change which of them are on or have a body, so the lists still hold after it.
        const auto [moving, still] = live();
        const Vector3 probe{random(-5, 5), 0, random(-5, 5)};
        std::vector<ColliderId> seen, touched;
        world.OverlapSphere(probe, 1.5f, kAllLayers, &seen);
        for (const auto* list : {&moving, &still}) {
            for (ColliderId id : *list) {
                if (Collide(MakeSphere(probe, 1.5f), world.GetShape(id), nullptr))
                    touched.push_back(id);
            }
        }
        // The list was built group by group, while the query returns its results by rising index.
        std::sort(touched.begin(), touched.end(),
                  [](ColliderId a, ColliderId b) { return a.index < b.index; });
        ASSERT_EQ(seen, touched) << "step " << step;
        // Gives every mover with a body a new target, even one that is switched off. Sine and
        // cosine keep the move within 3 * kStep = 0.06 per axis, so pairs form and part gradually
        // instead of by jumps.
        for (const Mover& m : movers) {
            if (m.body == BodyId{}) continue;
            const Vector3 p = world.Position(m.body);
            world.MovePosition(
                m.body,
                p + Vector3{std::sin(p.z + float(step) * 0.1f), 0, std::cos(p.x)} * (3 * kStep));
        }
        world.Step(kStep);
        IndexPairs found;
        for (const PhysicsEvent& e : world.Events())
            if (e.kind != PhysicsEventKind::TriggerExit) found.push_back({e.a.index, e.b.index});
        ASSERT_EQ(found, TouchingPairs(world, moving, still)) << "step " << step;
    }
}

// Checks the closed calculation against 4001 points along the segment, measuring each point's
// distance to the box in the box's own axes.
TEST(CollisionShapes, SegmentBoxDistanceMatchesDenseSampling) {
    uint32_t seed = 7;
    auto random = [&](float lo, float hi) {
        seed = seed * 1664525u + 1013904223u;
        return lo + (hi - lo) * float(seed >> 8) / float(1 << 24);
    };
    for (int i = 0; i < 300; ++i) {
        Shape box = MakeBox({random(-1, 1), random(-1, 1), random(-1, 1)},
                            Quaternion::Euler(random(0, 360), random(0, 360), random(0, 360)),
                            {random(0.1f, 2), random(0.1f, 2), random(0.1f, 2)});
        Vector3 a{random(-4, 4), random(-4, 4), random(-4, 4)};
        // Every tenth segment has no length, the case where dividing by its squared length would
        // go wrong.
        Vector3 b = i % 10 == 0 ? a : Vector3{random(-4, 4), random(-4, 4), random(-4, 4)};
        float best = INFINITY;
        for (int k = 0; k <= 4000; ++k) {
            Vector3 p = Lerp(a, b, k / 4000.0f);
            Vector3 local{Dot(p - box.centre, box.axes[0]), Dot(p - box.centre, box.axes[1]),
                          Dot(p - box.centre, box.axes[2])};
            // How far the point lies outside the box on each axis, or 0 within its extent; a point
            // inside the box therefore has distance 0.
            Vector3 e{std::max(std::fabs(local.x) - box.halfExtents.x, 0.0f),
                      std::max(std::fabs(local.y) - box.halfExtents.y, 0.0f),
                      std::max(std::fabs(local.z) - box.halfExtents.z, 0.0f)};
            best = std::min(best, e.Length());
        }
        float t = 0;
        float exact = std::sqrt(SegmentBoxDistanceSq(a, b, box, &t));
        // No sample can be closer than the true minimum, so the exact value may exceed the best
        // sample only by rounding.
        EXPECT_LE(exact, best + 1e-4f) << i;
        // The longest segment these ranges allow is 8 * sqrt(3) = 13.86, so samples are at most
        // 0.0035 apart and the best of them is well within 0.01 of the true distance.
        EXPECT_GE(exact, best - 0.01f) << i;  // sampling overestimates by at most a step
        ASSERT_GE(t, 0);
        ASSERT_LE(t, 1);
    }
}

}  // namespace
}  // namespace pf
