// Navigation world: mesh building from boxes, agents walking around obstacles to their
// destinations, arrival, remaining distance, unreachable goals, turning, handles.
#include "platform/navigation/navigation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace pf {
namespace {

// Tests the navigation world directly, without scenes: boxes go in, a mesh is built, agents are
// added by handle and the world is advanced in steps of 1/60 s. A destination is accepted or
// refused at once, but its path is found during an update, so remaining distances are read after
// one. Most walks go through one helper that steps until the path is gone and records length,
// clearance and estimates along the way. A successful build drops the agents of the previous one,
// while a failed build leaves mesh and agents as they were.
constexpr float kDt = 1.0f / 60.0f;

// A 60 x 60 ground whose top is at y = 0.
NavBox Ground() { return {{0, -0.5f, 0}, {60, 1, 60}, {}}; }

// Fields not set here keep their defaults, so a test changes just the one it is about.
NavBuildInput Level(std::vector<NavBox> obstacles = {}) {
    NavBuildInput in;
    in.ground = {Ground()};
    in.obstacles = std::move(obstacles);
    return in;
}

// Also used to rebuild a world that already has a mesh, which makes earlier agent handles invalid.
NavWorld& Built(NavWorld& world, const NavBuildInput& in) {
    std::string error;
    EXPECT_TRUE(world.Build(in, &error)) << error;
    return world;
}

float DistanceToBox(Vector3 p, const NavBox& box) {
    // The conjugate equals the inverse only for a unit quaternion, hence the normalizing first.
    Quaternion q = box.rotation.Normalized();
    Vector3 local = q.Conjugate() * (p - box.center);
    Vector3 half = box.size * 0.5f;
    Vector3 clamped{Clamp(local.x, -half.x, half.x), Clamp(local.y, -half.y, half.y),
                    Clamp(local.z, -half.z, half.z)};
    return (local - clamped).Length();
}

// Closest the agent's body axis (from its feet to its height) comes to the box.
float Clearance(Vector3 feet, const NavBox& box) {
    // Samples five heights instead of solving for the exact distance. The lowest, at 0.05, lies
    // within the height of a slab 0.3 high, so low obstacles are measured sideways too.
    float best = 1e9f;
    for (float up : {0.05f, 0.5f, 1.0f, 1.5f, 1.95f}) {
        best = std::min(best, DistanceToBox(feet + Vector3{0, up, 0}, box));
    }
    return best;
}

struct Walk {
    bool arrived = false;
    float walked = 0;          // metres travelled
    float firstRemaining = 0;  // after the first update
    float worstRise = 0;       // largest frame-to-frame growth of the remaining distance
    float clearance = 1e9f;    // closest approach to the watched obstacle
};

Walk WalkUntilArrived(NavWorld& world, NavAgentHandle agent, const NavBox* watched = nullptr,
                      float seconds = 30) {
    Walk walk;
    Vector3 last = world.Position(agent);
    // Starting from "no path" means the first frame cannot count as a rise; growth is measured
    // from the second update on.
    float lastRemaining = NavWorld::kNoPath;
    // 30 seconds make 1800 frames. If they run out, arrived stays false, which callers assert on.
    for (int frame = 0; frame < seconds / kDt && !walk.arrived; ++frame) {
        world.Update(kDt);
        Vector3 p = world.Position(agent);
        walk.walked += Distance(p, last);
        last = p;
        float remaining = world.RemainingDistance(agent);
        if (frame == 0) walk.firstRemaining = remaining;
        // A reading without a path would make the difference meaningless, so just pairs of finite
        // readings are compared.
        if (std::isfinite(lastRemaining) && std::isfinite(remaining)) {
            walk.worstRise = std::max(walk.worstRise, remaining - lastRemaining);
        }
        lastRemaining = remaining;
        if (watched) walk.clearance = std::min(walk.clearance, Clearance(p, *watched));
        // Arrival is taken to be the moment the path disappears. A path dropped for another reason
        // looks the same here, so the end position needs its own check.
        walk.arrived = !world.HasPath(agent);
    }
    return walk;
}

TEST(NavWorld, BuildRejectsBadInputAndKeepsTheWorld) {
    struct Case {
        const char* name;
        // A plain function pointer is enough because the lambdas capture nothing. Each one damages
        // a fresh, valid level in a single way, so the error can have just one cause.
        void (*spoil)(NavBuildInput&);
        const char* mentions;
    };
    // The first cases break one value, the middle ones exceed what the grid can hold, and the last
    // ones are valid boxes that leave nowhere to stand. Among those, the cover reaches 1 m past
    // the ground on each side, and a strip 0.8 wide is narrower than a body of radius 0.5.
    const Case cases[] = {
        {"no ground", [](NavBuildInput& in) { in.ground.clear(); }, "no ground"},
        {"flat box", [](NavBuildInput& in) { in.ground[0].size.y = 0; }, "ground[0]: size"},
        {"nan centre",
         [](NavBuildInput& in) {
             in.obstacles.push_back({{NAN, 0, 0}, {1, 1, 1}, {}});
         },
         "obstacles[0]: centre"},
        {"zero rotation",
         [](NavBuildInput& in) {
             in.ground[0].rotation = {0, 0, 0, 0};
         },
         "ground[0]: rotation"},
        {"negative radius", [](NavBuildInput& in) { in.agentRadius = -1; }, "agentRadius"},
        {"zero cell", [](NavBuildInput& in) { in.cellSize = 0; }, "cellSize"},
        {"no agents", [](NavBuildInput& in) { in.maxAgents = 0; }, "maxAgents"},
        {"level too large",
         [](NavBuildInput& in) {
             in.ground[0].size = {5000, 1, 5000};
         },
         "raise cellSize"},
        // Sizes and positions far beyond any int count of cells.
        {"huge obstacle",
         [](NavBuildInput& in) {
             // 1e19 does not even fit a signed 64-bit integer, so the size has to be checked
             // before it is converted to a cell count.
             in.obstacles.push_back({{0, 1, 0}, {1e19f, 2, 1}, {}});
         },
         "raise cellSize"},
        {"far obstacle",
         [](NavBuildInput& in) {
             // The box is small but its position is past the 32-bit range of about 2.1e9, so
             // checking sizes alone would not catch it.
             in.obstacles.push_back({{3e9f, 1, 0}, {1, 2, 1}, {}});
         },
         "raise cellSize"},
        {"tall obstacle",
         [](NavBuildInput& in) {
             // Height has its own limit and its own advice: the message must name cellHeight here,
             // not cellSize.
             in.obstacles.push_back({{0, 1, 0}, {1, 1e19f, 1}, {}});
         },
         "raise cellHeight"},
        {"obstacle far above",
         [](NavBuildInput& in) {
             in.obstacles.push_back({{0, 2e3f, 0}, {1, 1, 1}, {}});
         },
         "raise cellHeight"},
        {"covered ground",
         [](NavBuildInput& in) {
             in.obstacles.push_back({{0, 1, 0}, {62, 2, 62}, {}});
         },
         "no walkable area"},
        {"steep ground",
         [](NavBuildInput& in) { in.ground[0].rotation = Quaternion::Euler(60, 0, 0); },
         "no walkable area"},
        {"ground narrower than agent", [](NavBuildInput& in) { in.ground[0].size.x = 0.8f; },
         "no walkable area"},
    };
    NavWorld world;
    Built(world, Level());
    // Added before the bad builds, and used after each of them to show that the old world is still
    // in place.
    NavAgentHandle agent = world.AddAgent({1, 0, 2});
    ASSERT_TRUE(agent);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NavBuildInput in = Level();
        c.spoil(in);
        std::string error;
        EXPECT_FALSE(world.Build(in, &error));
        EXPECT_NE(error.find(c.mentions), std::string::npos) << error;
        // The error text is optional: a null pointer must give the same refusal.
        EXPECT_FALSE(world.Build(in, nullptr));
        EXPECT_TRUE(world.IsValid(agent));
        // A valid handle alone would not prove that the mesh survived; finding a point on it does.
        EXPECT_TRUE(world.SetDestination(agent, {5, 0, 5}));
    }
}

// The agent starts on one side of the obstacle and is sent to the other side.
TEST(NavWorld, WalksAroundObstaclesAndStopsAtTheStoppingDistance) {
    struct Case {
        const char* name;
        NavBox obstacle;
        float stoppingDistance;
    };
    // Each obstacle lies across the straight line from z = -10 to z = 10. The slab is low enough
    // to step on, yet as an obstacle it must be walked round. The last case repeats a wall with a
    // stopping distance of 2.5, where the agent has to end between 2.4 and 2.56 m from the goal.
    const Case cases[] = {
        {"turned wall", {{0, 1, 0}, {10, 2, 1}, Quaternion::Euler(0, 20, 0)}, 0},
        {"slab lower than the climb", {{0, 0.15f, 0}, {12, 0.3f, 4}, {}}, 0},
        {"tilted block", {{1, 1, 0}, {8, 2, 3}, Quaternion::Euler(25, 30, 10)}, 0},
        {"wall, stopping early", {{0, 1, 0}, {10, 2, 1}, {}}, 2.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NavWorld world;
        Built(world, Level({c.obstacle}));
        NavAgentParams params;
        params.stoppingDistance = c.stoppingDistance;
        const Vector3 start{0, 0, -10}, goal{0, 0, 10};
        NavAgentHandle agent = world.AddAgent(start, params);
        ASSERT_TRUE(agent);
        ASSERT_TRUE(world.SetDestination(agent, goal));

        Walk walk = WalkUntilArrived(world, agent, &c.obstacle);
        ASSERT_TRUE(walk.arrived);
        Vector3 end = world.Position(agent);
        // The body (radius 0.5) may graze the box by less than half a cell.
        EXPECT_GT(walk.clearance, 0.35f);
        EXPECT_LE(Distance(end, goal), c.stoppingDistance + 0.06f);
        EXPECT_GE(Distance(end, goal), c.stoppingDistance - 0.1f);
        // Going round costs more than the straight line, and the first estimate was the walk.
        EXPECT_GT(walk.firstRemaining, Distance(start, goal) + 0.5f);
        // Remaining distance runs to the goal itself, while the walk ends short of it, so the
        // stopping distance is added back. For a walk of 20 m the first estimate may be off by 2
        // m.
        EXPECT_NEAR(walk.firstRemaining, walk.walked + c.stoppingDistance, 0.1f * walk.walked);
        // The remaining distance should shrink steadily. A jump upwards would mean that the
        // estimate had left out part of the way round.
        EXPECT_LT(walk.worstRise, 0.1f);
        EXPECT_LE(world.RemainingDistance(agent), c.stoppingDistance + 0.06f);

        for (int i = 0; i < 60; ++i) world.Update(kDt);
        EXPECT_TRUE(ApproxEqual(world.Position(agent), end, 1e-4f));
        EXPECT_EQ(world.Velocity(agent), Vector3::Zero());
    }
}

// A standing agent near the goal pushes a walker away while it slows down to arrive; the
// walker must still get there.
TEST(NavWorld, AnAgentStandingNearTheGoalDoesNotHoldTheWalkerOff) {
    NavWorld world;
    Built(world, Level());
    NavAgentParams params;
    // Two bodies of 0.4 need 0.8 m between their centres and the standing agent is 2 m from the
    // goal, so the goal itself is free. What is tested is the push while passing, not a blocked
    // place.
    params.radius = 0.4f;
    const Vector3 goal{0, 0, 0};
    ASSERT_TRUE(world.AddAgent({2, 0, 0}, params));
    NavAgentHandle walker = world.AddAgent({3, 0, -5}, params);
    ASSERT_TRUE(world.SetDestination(walker, goal));
    ASSERT_TRUE(WalkUntilArrived(world, walker, nullptr, 10).arrived);
    EXPECT_LT(Distance(world.Position(walker), goal), 0.06f);
}

TEST(NavWorld, RemainingDistanceIsInfiniteWithoutAPathAndZeroOnArrival) {
    NavWorld world;
    Built(world, Level());
    NavAgentHandle agent = world.AddAgent({0, 0, 0});
    // An agent that was never sent anywhere reports no path, even though it stands still just like
    // one that has arrived.
    EXPECT_EQ(world.RemainingDistance(agent), NavWorld::kNoPath);
    EXPECT_FALSE(world.HasPath(agent));

    ASSERT_TRUE(world.SetDestination(agent, {6, 0, 8}));
    EXPECT_TRUE(world.HasPath(agent));
    // Between the call and the next update the agent has a path but no route yet, so the remaining
    // distance is still unknown. Code that waits for arrival must not take this state for the end.
    EXPECT_TRUE(world.PathPending(agent));
    EXPECT_EQ(world.RemainingDistance(agent), NavWorld::kNoPath);
    world.Update(kDt);
    EXPECT_FALSE(world.PathPending(agent));
    // 6 and 8 are the sides of a right triangle with a long side of 10, the straight way over open
    // ground.
    EXPECT_NEAR(world.RemainingDistance(agent), 10.0f, 0.1f);

    ASSERT_TRUE(WalkUntilArrived(world, agent).arrived);
    // After arrival the distance stays readable and close to 0, although HasPath is false. Only
    // ResetPath, further down, brings back kNoPath.
    EXPECT_LT(world.RemainingDistance(agent), 0.06f);
    EXPECT_TRUE(ApproxEqual(world.Destination(agent), {6, 0, 8}, 0.01f));

    ASSERT_TRUE(world.SetDestination(agent, {-6, 0, 0}));
    world.Update(kDt);
    world.ResetPath(agent);
    EXPECT_FALSE(world.HasPath(agent));
    EXPECT_EQ(world.RemainingDistance(agent), NavWorld::kNoPath);
}

// Obstacle at the centre, a separate island of ground 10 m east of the main ground.
TEST(NavWorld, UnreachableDestinationsAreSnappedOrRefused) {
    // Covers -2 to 2 in x and z, so the first destination lies well inside it.
    const NavBox block{{0, 1, 0}, {4, 2, 4}, {}};
    NavBuildInput in = Level({block});
    in.ground.push_back({{45, -0.5f, 0}, {8, 1, 8}, {}});  // x from 41 to 49
    NavWorld world;
    Built(world, in);
    NavAgentHandle agent = world.AddAgent({-10, 0, 0});
    ASSERT_TRUE(agent);

    // Inside the obstacle: snapped to the nearest walkable point beside it.
    ASSERT_TRUE(world.SetDestination(agent, {0, 1, 0.5f}));
    ASSERT_TRUE(WalkUntilArrived(world, agent).arrived);
    Vector3 beside = world.Position(agent);
    // The upper bound matters as well: the agent must end right beside the block, not merely
    // somewhere outside it.
    EXPECT_GT(Clearance(beside, block), 0.25f);
    EXPECT_LT(Clearance(beside, block), 1.5f);

    // Too far from any mesh, or not a point at all: refused, the current path kept.
    ASSERT_TRUE(world.SetDestination(agent, {-10, 0, 10}));
    EXPECT_FALSE(world.SetDestination(agent, {100, 0, 100}));
    EXPECT_FALSE(world.SetDestination(agent, {NAN, 0, 0}));
    EXPECT_FALSE(world.SetDestination(NavAgentHandle{}, {0, 0, 5}));
    // Arriving at (-10, 0, 10) proves that the three refused calls did not disturb the path
    // accepted before them.
    ASSERT_TRUE(WalkUntilArrived(world, agent).arrived);
    EXPECT_LT(Distance(world.Position(agent), {-10, 0, 10}), 0.06f);

    // On the island: the agent walks to the closest point it can reach, and stops there.
    ASSERT_TRUE(world.SetDestination(agent, {45, 0, 0}));
    ASSERT_TRUE(WalkUntilArrived(world, agent).arrived);
    Vector3 edge = world.Position(agent);
    // The main ground ends at x = 30 and a body of radius 0.5 has to keep back from the edge,
    // which puts the agent near 29.5.
    EXPECT_GT(edge.x, 28.5f);
    EXPECT_LT(edge.x, 30.0f);
    EXPECT_NEAR(edge.z, 0, 1.0f);
}

TEST(NavWorld, NothingWorksWithoutAMesh) {
    NavWorld world;
    std::string error;
    // Failure shows as a handle that tests false, with the reason in the error text.
    EXPECT_FALSE(world.AddAgent({0, 0, 0}, {}, &error));
    EXPECT_NE(error.find("no navigation mesh"), std::string::npos) << error;
    Vector3 out;
    EXPECT_FALSE(world.SamplePosition({0, 0, 0}, &out));
    // Updating a world without a mesh is allowed and has nothing to do.
    world.Update(kDt);

    Built(world, Level());
    // The mesh now exists, so the same call must fail for a different reason: the point is 170 m
    // past the edge.
    EXPECT_FALSE(world.AddAgent({0, 0, 200}, {}, &error));
    EXPECT_NE(error.find("not near the navigation mesh"), std::string::npos) << error;
}

TEST(NavWorld, AngularSpeedLimitsTurning) {
    for (float angularSpeed : {90.0f, 360.0f}) {
        SCOPED_TRACE(angularSpeed);
        NavWorld world;
        Built(world, Level());
        NavAgentParams params;
        params.angularSpeed = angularSpeed;
        NavAgentHandle agent = world.AddAgent({0, 0, 0}, params);
        // The heading is set explicitly so that the goal is exactly behind and a turn of half a
        // circle is needed.
        world.SetRotation(agent, Quaternion::Euler(0, 0, 0));
        ASSERT_TRUE(world.SetDestination(agent, {0, 0, -20}));  // right behind it

        Quaternion last = world.Rotation(agent);
        float turned = 0;
        // Two seconds are just enough for the slow case: 1.5 degrees a frame gives 180 in 120
        // frames. To pass 170, the agent has to turn at nearly full rate for about 113 of them.
        for (int frame = 0; frame < 120; ++frame) {
            world.Update(kDt);
            Quaternion now = world.Rotation(agent);
            float step = Angle(last, now);
            EXPECT_LE(step, angularSpeed * kDt + 0.01f) << "frame " << frame;
            turned += step;
            last = now;
        }
        EXPECT_GT(turned, 170.0f);
        Vector3 forward = world.Rotation(agent) * Vector3::Forward();
        // By the end the body must also face the way it moves, so a turn of the right size in the
        // wrong direction fails.
        EXPECT_LT(Angle(forward, world.Velocity(agent)), 2.0f);
    }
}

TEST(NavWorld, PositionsSitOnTheGroundBoxes) {
    NavBuildInput in = Level();
    // As high as the slab that agents walk round in an earlier test, but given as ground, so this
    // one is climbed. It spans x from 6 to 14, and the goal is in its middle.
    in.ground.push_back({{10, 0.15f, 0}, {8, 0.3f, 8}, {}});  // a step up to y = 0.3
    NavWorld world;
    Built(world, in);
    NavAgentHandle agent = world.AddAgent({-5, 0, 0});
    EXPECT_NEAR(world.Position(agent).y, 0.0f, 0.01f);
    ASSERT_TRUE(world.SetDestination(agent, {10, 0, 0}));
    ASSERT_TRUE(WalkUntilArrived(world, agent).arrived);
    EXPECT_NEAR(world.Position(agent).y, 0.3f, 0.01f);

    NavBuildInput ramp;
    ramp.ground = {{{0, 0, 0}, {20, 1, 20}, Quaternion::Euler(-10, 0, 0)}};
    Built(world, ramp);
    // The rebuild removed the first agent, so a new one is added. Its y of 0 is about 0.55 above
    // the ramp at z = -6, and the agent is still placed on the surface.
    agent = world.AddAgent({0, 0, -6});
    ASSERT_TRUE(world.SetDestination(agent, {0, 0, 6}));
    // Half the thickness of 1, measured straight up through the tilted box instead of along its
    // normal: about 0.508.
    float top = 0.5f / std::cos(10 * kDeg2Rad);
    for (int frame = 0; frame < 200; ++frame) {
        world.Update(kDt);
        Vector3 p = world.Position(agent);
        // The ramp climbs by 0.176 per metre, so the expected height goes from about -0.55 at z =
        // -6 to 1.57 at z = 6. Each frame is checked, since the height must be right along the way
        // and not just at the ends.
        ASSERT_NEAR(p.y, top + p.z * std::tan(10 * kDeg2Rad), 0.01f) << "at z " << p.z;
    }
}

TEST(NavWorld, StopHoldsTheAgentAndResumeWalksOn) {
    NavWorld world;
    Built(world, Level());
    NavAgentHandle agent = world.AddAgent({0, 0, -10});
    ASSERT_TRUE(world.SetDestination(agent, {0, 0, 10}));
    for (int i = 0; i < 60; ++i) world.Update(kDt);

    world.Stop(agent);
    EXPECT_TRUE(world.IsStopped(agent));
    // A second to brake: stopping is not required to be instant. The position is taken only after
    // that, so the next second can demand exact equality.
    for (int i = 0; i < 60; ++i) world.Update(kDt);
    Vector3 held = world.Position(agent);
    for (int i = 0; i < 60; ++i) world.Update(kDt);
    EXPECT_EQ(world.Position(agent), held);
    EXPECT_EQ(world.Velocity(agent), Vector3::Zero());
    // Stopping pauses the path without dropping it, which is why Resume needs no new destination.
    EXPECT_TRUE(world.HasPath(agent));

    world.Resume(agent);
    EXPECT_FALSE(world.IsStopped(agent));
    ASSERT_TRUE(WalkUntilArrived(world, agent).arrived);
    EXPECT_LT(Distance(world.Position(agent), {0, 0, 10}), 0.06f);
}

// Game code sets the same destination every frame; the path being walked is kept, so a
// goal far round a wall is still reached.
TEST(NavWorld, SettingTheSameDestinationEveryFrameKeepsThePath) {
    // 30 m wide on a ground of 60, so the way round leads far from the straight line and lasts for
    // many frames.
    const NavBox wall{{0, 1, 0}, {30, 2, 1}, {}};
    NavWorld world;
    Built(world, Level({wall}));
    NavAgentHandle agent = world.AddAgent({-2, 0, -20});
    bool arrived = false;
    int pendingFrames = 0;
    for (int frame = 0; frame < 30 * 60 && !arrived; ++frame) {
        // Set before the update, as game code would do. If each call started a new search, the
        // path would be pending in every frame.
        ASSERT_TRUE(world.SetDestination(agent, {2, 0, 20}));
        pendingFrames += world.PathPending(agent);
        world.Update(kDt);
        arrived = !world.HasPath(agent);
    }
    EXPECT_TRUE(arrived);
    // Counted over the whole walk: a few frames for the first search are allowed, but not a number
    // that grows with its length.
    EXPECT_LE(pendingFrames, 3);
}

TEST(NavWorld, WarpMovesAtOnceAndKeepsTheDestination) {
    const NavBox wall{{0, 1, 0}, {20, 2, 1}, {}};
    NavWorld world;
    Built(world, Level({wall}));
    NavAgentHandle agent = world.AddAgent({0, 0, -10});
    ASSERT_TRUE(world.SetDestination(agent, {0, 0, 10}));
    for (int i = 0; i < 30; ++i) world.Update(kDt);

    // The target is off the mesh, so the warp is refused and the walk goes on. Moving over 0.01 m
    // in one frame means more than 0.6 m/s, which is no leftover drift.
    EXPECT_FALSE(world.Warp(agent, {0, 0, 300}));
    Vector3 before = world.Position(agent);
    world.Update(kDt);
    EXPECT_GT(Distance(world.Position(agent), before), 0.01f) << "still walking";

    ASSERT_TRUE(world.Warp(agent, {3, 0.2f, 6}));  // past the wall
    // The height of 0.2 is dropped: a warp lands on the mesh surface, not at the exact point
    // given.
    EXPECT_TRUE(ApproxEqual(world.Position(agent), {3, 0, 6}, 1e-3f));
    EXPECT_EQ(world.Velocity(agent), Vector3::Zero());
    Walk walk = WalkUntilArrived(world, agent, &wall);
    ASSERT_TRUE(walk.arrived);
    // From (3, 0, 6) to the goal is a straight 5 m. Following the old route back round the wall
    // would be far longer than 6.
    EXPECT_LT(walk.walked, 6.0f);
    EXPECT_LT(Distance(world.Position(agent), {0, 0, 10}), 0.06f);
}

TEST(NavWorld, HandlesOutliveTheirAgentsSafely) {
    NavBuildInput in = Level();
    in.maxAgents = 2;
    NavWorld world;
    Built(world, in);
    NavAgentHandle a = world.AddAgent({0, 0, 0});
    NavAgentHandle b = world.AddAgent({3, 0, 0});
    std::string error;
    EXPECT_FALSE(world.AddAgent({6, 0, 0}, {}, &error));
    EXPECT_NE(error.find("all 2 agent slots"), std::string::npos) << error;

    world.RemoveAgent(a);
    // Removing twice must do nothing the second time; otherwise the count would fall to 0 although
    // b is still there.
    world.RemoveAgent(a);
    EXPECT_EQ(world.AgentCount(), 1);
    NavAgentHandle c = world.AddAgent({-4, 0, 0});
    ASSERT_TRUE(c);
    // The freed slot is used again, so a and c share an index. The handle has to carry more than
    // that to tell them apart.
    EXPECT_EQ(c.index, a.index);
    EXPECT_FALSE(world.IsValid(a));
    EXPECT_FALSE(world.SetDestination(a, {5, 0, 5}));
    // Calls through the old handle must have no effect on c, which now occupies the slot. Reading
    // a position through it gives zero, not the position of c.
    world.Stop(a);
    EXPECT_FALSE(world.IsStopped(c));
    EXPECT_EQ(world.Position(a), Vector3::Zero());
    EXPECT_TRUE(ApproxEqual(world.Position(c), {-4, 0, 0}, 1e-3f));

    // A successful rebuild ends all agents, even with identical input.
    Built(world, in);
    EXPECT_FALSE(world.IsValid(b));
    EXPECT_FALSE(world.IsValid(c));
    EXPECT_EQ(world.AgentCount(), 0);
}

// Twenty agents crossing through each other around an obstacle, run twice.
TEST(NavWorld, CrowdRunsAreRepeatable) {
    // The world is created anew inside, so nothing carries over from the first run to the second.
    auto run = [] {
        NavWorld world;
        Built(world, Level({{{0, 1, 0}, {6, 2, 2}, Quaternion::Euler(0, 45, 0)}}));
        std::vector<NavAgentHandle> agents;
        for (int i = 0; i < 20; ++i) {
            // x runs from -9.5 to 9.5 and the goal is mirrored through the centre: agent 0 goes
            // from (-9.5, 12) to (9.5, -12) while agent 1 comes from the opposite side. All the
            // straight lines meet at the obstacle, which forces constant avoidance.
            float x = -9.5f + i;
            agents.push_back(world.AddAgent({x, 0, i % 2 ? -12.0f : 12.0f}));
            world.SetDestination(agents.back(), {-x, 0, i % 2 ? 12.0f : -12.0f});
        }
        // Five seconds, whether or not the agents have arrived by then.
        for (int frame = 0; frame < 300; ++frame) world.Update(kDt);
        std::vector<Vector3> positions;
        for (NavAgentHandle a : agents) positions.push_back(world.Position(a));
        return positions;
    };
    // Compared exactly, without a tolerance, since even a tiny difference would show that a run
    // depends on something other than its input.
    EXPECT_EQ(run(), run());
}

}  // namespace
}  // namespace pf
