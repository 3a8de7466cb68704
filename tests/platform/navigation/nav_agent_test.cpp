// NavAgent in scenes: walking around an obstacle from a scene file, which boxes the mesh is
// built from, leaving and re-entering the crowd, following what other code changes, errors.
#include "platform/navigation/nav_agent.h"

#include <gtest/gtest.h>

#include <cmath>

#include "platform/base/log.h"
#include "platform/physics/physics.h"

namespace pf {
namespace {

// Runs navigation agents as components inside whole scenes, stepping each scene at 60 frames a
// second and reading the result from the object's own position. Scenes come from a file, from JSON
// text or from code; stepping the scene updates the mesh and the crowd, and the agent carries its
// object along. The tests also act from the other side: they switch, move, turn or retune the
// object and its agent, then check that the crowd and the path follow. Failures are read from the
// log and from refused destinations.
constexpr float kDt = 1.0f / 60.0f;

float HorizontalDistance(Vector3 a, Vector3 b) { return std::hypot(a.x - b.x, a.z - b.z); }

// Distance from a point to a box given by its centre, full size and rotation.
float DistanceToBox(Vector3 p, const NavBox& box) {
    // Undoing the rotation turns the box into an axis-aligned one around the origin, so each axis
    // can be clamped on its own. A point inside clamps to itself and gives distance 0.
    Vector3 local = box.rotation.Inverse() * (p - box.center);
    Vector3 half = box.size * 0.5f;
    Vector3 clamped{Clamp(local.x, -half.x, half.x), Clamp(local.y, -half.y, half.y),
                    Clamp(local.z, -half.z, half.z)};
    return (local - clamped).Length();
}

// The name given here is the one log messages start with, which the empty.json case relies on. A
// failed load is reported but the scene is still returned, because ASSERT macros need a function
// returning void.
Scene& Loaded(Scene& scene, const std::string& json, const char* name = "nav.json") {
    std::string error;
    EXPECT_TRUE(scene.LoadJson(json, name, &error)) << error;
    return scene;
}

// Ground 40 x 40 with its top at y = 0, made in code: a static box collider, no marker.
SceneObject& CodeGround(Scene& scene) {
    SceneObject* ground = scene.CreateObject("Ground");
    // Half the height of 1 below zero, so agents stand at y = 0. The ground reaches 20 m from the
    // origin in x and z.
    ground->SetPosition({0, -0.5f, 0});
    ground->AddComponent<BoxCollider>()->size = {40, 1, 40};
    return *ground;
}

TEST(NavAgent, WalksAroundTheObstacleOfASceneFileAndStopsAtItsStoppingDistance) {
    Scene scene;
    std::string error;
    ASSERT_TRUE(scene.LoadFile(std::string(FIXTURES_DIR) + "/nav_walk.json", &error)) << error;
    SceneObject* walker = scene.Find("Walker");
    SceneObject* goal = scene.Find("Goal");
    auto* agent = walker->GetComponent<NavAgent>();
    ASSERT_TRUE(agent->IsOnNavMesh());
    EXPECT_NEAR(walker->Position().y, 0.0f, 0.01f) << "placed on the ground";

    // The destination goes in by message name with an object reference, not through a typed call
    // on the agent.
    walker->SendMessage("SetDestination", Ref<SceneObject>(goal));
    // Clearance is measured against this box, written out by hand, so it has to match the wall
    // that the scene file places.
    const NavBox wall{{0, 1, 0}, {10, 2, 1}, Quaternion::Euler(0, 15, 0)};
    float walked = 0, clearance = 1e9f;
    Vector3 last = walker->Position();
    // At most 1200 frames, 20 simulated seconds. Losing the path ends the loop early, and the
    // assertion after it tells arrival from running out of time.
    for (int frame = 0; frame < 20 * 60 && agent->HasPath(); ++frame) {
        scene.Frame(kDt);
        walked += Distance(walker->Position(), last);
        last = walker->Position();
        // Half a metre above the feet lies within the wall's height of 0 to 2, so the distance
        // found is purely sideways.
        clearance = std::min(clearance, DistanceToBox(last + Vector3{0, 0.5f, 0}, wall));
    }
    ASSERT_FALSE(agent->HasPath()) << "arrived";
    const float left = HorizontalDistance(walker->Position(), goal->Position());
    EXPECT_LE(left, 1.5f + 0.06f);
    EXPECT_GE(left, 1.5f - 0.1f);
    EXPECT_GT(clearance, 0.35f) << "kept its radius from the wall";
    // The start is written out because the walker has moved by now. If the straight line were 16
    // m, the walk to the stopping distance would be 14.5 m, and anything up to 15 m would fail as
    // not having gone round.
    EXPECT_GT(walked, Distance({0, 0, -8}, goal->Position()) - 1.5f + 0.5f) << "went round";

    // Half a second more must neither creep nor drift: an agent that has arrived is at rest, with
    // a velocity of exactly zero.
    const Vector3 end = walker->Position();
    for (int i = 0; i < 30; ++i) scene.Frame(kDt);
    EXPECT_TRUE(ApproxEqual(walker->Position(), end, 1e-4f));
    EXPECT_EQ(agent->Velocity(), Vector3::Zero());
}

TEST(NavService, TakesGroundAndObstaclesFromMarkersOrElseFromStaticBoxes) {
    struct Case {
        const char* name;
        const char* objects;
        std::vector<NavBox> ground, obstacles;
    };
    // With an active, enabled NavSurface present, only marked objects count, so Loose is left out
    // although it has a box. Without one, static boxes become ground, except triggers, boxes below
    // a RigidBody parent such as Bed, and those marked as obstacles. Deck shows that a flat plane
    // becomes a slab 0.1 thick hung below its surface: centre at -0.05, top still at 0.
    const Case cases[] = {
        {"markers",
         R"({"name": "Floor", "position": [0, -0.5, 0], "components": [
               {"type": "BoxCollider", "size": [20, 1, 20]}, {"type": "NavSurface"}]},
             {"name": "Deck", "position": [30, 0, 0], "scale": [4, 1, 4], "components": [
               {"type": "MeshRenderer", "shape": "Plane"}, {"type": "NavSurface"}]},
             {"name": "Crate", "position": [2, 0.5, 2], "scale": [2, 1, 1],
              "components": [{"type": "NavObstacle"}]},
             {"name": "Hidden", "active": false, "components": [{"type": "NavSurface"}]},
             {"name": "Off", "components": [{"type": "NavSurface", "enabled": false}]},
             {"name": "Loose", "components": [{"type": "BoxCollider"}]})",
         {{{0, -0.5f, 0}, {20, 1, 20}, {}}, {{30, -0.05f, 0}, {4, 0.1f, 4}, {}}},
         {{{2, 0.5f, 2}, {2, 1, 1}, {}}}},
        {"static boxes",
         R"({"name": "Floor", "position": [0, -0.5, 0], "components": [
               {"type": "BoxCollider", "size": [20, 1, 20]}]},
             {"name": "Zone", "components": [{"type": "BoxCollider", "isTrigger": true}]},
             {"name": "Cart", "components": [{"type": "RigidBody", "isKinematic": true}],
              "children": [{"name": "Bed", "components": [{"type": "BoxCollider"}]}]},
             {"name": "Pillar", "position": [3, 1, 0], "components": [
               {"type": "BoxCollider", "size": [1, 2, 1]}, {"type": "NavObstacle"}]})",
         {{{0, -0.5f, 0}, {20, 1, 20}, {}}},
         {{{3, 1, 0}, {1, 2, 1}, {}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scene scene;
        Loaded(scene, std::string(R"({"format": 1, "objects": [)") + c.objects + "]}");
        const NavBuildInput in = scene.Service<NavService>().CollectInput();
        // Boxes are matched by index, so the order in which they are collected is part of what is
        // expected. Comparing the counts first keeps want[i] in range.
        auto same = [](const std::vector<NavBox>& got, const std::vector<NavBox>& want) {
            if (got.size() != want.size()) return false;
            for (size_t i = 0; i < got.size(); ++i) {
                if (!ApproxEqual(got[i].center, want[i].center, 1e-4f) ||
                    !ApproxEqual(got[i].size, want[i].size, 1e-4f)) {
                    return false;
                }
            }
            return true;
        };
        EXPECT_TRUE(same(in.ground, c.ground));
        EXPECT_TRUE(same(in.obstacles, c.obstacles));
    }
}

// Deactivating or disabling takes the agent out of the crowd and drops its path; coming
// back puts it in again where its object stands.
TEST(NavAgent, LeavesTheCrowdWhenDisabledAndReentersWhereItsObjectIs) {
    Scene scene;
    CodeGround(scene);
    SceneObject* walker = scene.CreateObject("Walker");
    walker->SetPosition({-5, 0, 0});
    auto* agent = walker->AddComponent<NavAgent>();
    // No frame has run yet, so there is no mesh to search. The request is accepted and stays
    // pending.
    EXPECT_TRUE(agent->SetDestination({5, 0, 0})) << "kept until the mesh is built";
    EXPECT_TRUE(agent->PathPending());
    NavWorld& world = scene.Service<NavService>().World();
    for (int i = 0; i < 30; ++i) scene.Frame(kDt);
    ASSERT_EQ(world.AgentCount(), 1);
    EXPECT_GT(walker->Position().x, -4.5f);

    walker->SetActive(false);
    // Checked without a frame in between: the crowd slot is given up inside SetActive itself, not
    // at the next update.
    EXPECT_EQ(world.AgentCount(), 0);
    EXPECT_FALSE(agent->HasPath());
    const Vector3 held = walker->Position();
    for (int i = 0; i < 10; ++i) scene.Frame(kDt);
    EXPECT_EQ(walker->Position(), held);

    // Moved while inactive, so coming back has to read the object's position anew instead of
    // reusing the last one in the crowd. The old path does not come back with it.
    walker->SetPosition({0, 0, 6});
    walker->SetActive(true);
    EXPECT_EQ(world.AgentCount(), 1);
    EXPECT_FALSE(agent->HasPath());
    EXPECT_TRUE(ApproxEqual(walker->Position(), {0, 0, 6}, 1e-3f));

    agent->SetEnabled(false);
    EXPECT_EQ(world.AgentCount(), 0);
    // A disabled agent refuses a destination, unlike one that merely waits for the mesh. Once
    // enabled it accepts the same point at once.
    EXPECT_FALSE(agent->SetDestination({0, 0, 0}));
    agent->SetEnabled(true);
    EXPECT_TRUE(agent->SetDestination({0, 0, 0}));
    for (int i = 0; i < 5 * 60 && agent->HasPath(); ++i) scene.Frame(kDt);
    EXPECT_LT(HorizontalDistance(walker->Position(), {0, 0, 0}), 0.06f);
}

// Game code writes the agent's fields and moves its object directly.
TEST(NavAgent, FollowsFieldChangesAndMovesOfItsObject) {
    Scene scene;
    CodeGround(scene);
    SceneObject* walker = scene.CreateObject("Walker");
    auto* agent = walker->AddComponent<NavAgent>();
    agent->speed = 2;
    // High enough to reach 2 m/s in 0.02 s, so distance after one second is practically speed
    // times time and the narrow tolerance holds.
    agent->acceleration = 100;
    agent->SetDestination({0, 0, 15});
    for (int i = 0; i < 60; ++i) scene.Frame(kDt);
    EXPECT_NEAR(walker->Position().z, 2, 0.15f);

    agent->speed = 6;
    const float before = walker->Position().z;
    for (int i = 0; i < 60; ++i) scene.Frame(kDt);
    EXPECT_NEAR(walker->Position().z - before, 6, 0.3f);

    // At 6 m/s one frame covers 0.1 m, so landing within 0.2 m of the new place shows that the
    // agent took it over. The destination survives: the remaining 4.1 m to (0, 0, 15) fit easily
    // into two seconds.
    walker->SetPosition({4, 0, 14});  // a warp: it walks on from there
    scene.Frame(kDt);
    EXPECT_LT(HorizontalDistance(walker->Position(), {4, 0, 14}), 0.2f);
    for (int i = 0; i < 2 * 60 && agent->HasPath(); ++i) scene.Frame(kDt);
    EXPECT_FALSE(agent->HasPath());
    EXPECT_LT(HorizontalDistance(walker->Position(), {0, 0, 15}), 0.06f);

    // With no path left, the agent must not write its own heading over a rotation set by other
    // code.
    walker->SetRotation(Quaternion::Euler(0, 90, 0));
    scene.Frame(kDt);
    EXPECT_TRUE(ApproxEqual(walker->Rotation(), Quaternion::Euler(0, 90, 0)));
}

TEST(NavAgent, SaysWhyItCannotWalk) {
    {
        Scene scene;
        // Cleared in each block, so a message found later cannot come from an earlier scene.
        ClearLog();
        CodeGround(scene);
        SceneObject* walker = scene.CreateObject("Walker");
        // 80 m beyond the edge of the ground, too far to be snapped onto the mesh.
        walker->SetPosition({0, 0, 100});
        auto* agent = walker->AddComponent<NavAgent>();
        scene.Frame(kDt);
        EXPECT_TRUE(
            LogContains("Walker: navigation agent: (0, 0, 100) is not near the "
                        "navigation mesh"));
        EXPECT_FALSE(agent->IsOnNavMesh());
        // The target is a good point on the mesh; it is refused because the agent itself has no
        // place there.
        EXPECT_FALSE(agent->SetDestination({0, 0, 0}));
        EXPECT_FALSE(agent->HasPath());
    }
    {
        Scene scene;
        ClearLog();
        Loaded(scene, R"({"format": 1, "objects": [
            {"name": "Walker", "components": [{"type": "NavAgent"}]}]})",
               "empty.json");
        // The message must already be there before the first frame. The agent then stays usable:
        // it refuses destinations and leaves its object where it was.
        EXPECT_TRUE(
            LogContains("empty.json: navigation build: no ground boxes: nothing to walk on"));
        auto* agent = scene.Find("Walker")->GetComponent<NavAgent>();
        EXPECT_FALSE(agent->SetDestination({0, 0, 1}));
        scene.Frame(kDt);
        EXPECT_EQ(scene.Find("Walker")->Position(), Vector3::Zero());
    }
}

}  // namespace
}  // namespace pf
