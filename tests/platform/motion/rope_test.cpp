// Rope: a cable hung between two objects, advanced frame by frame with the physics step.
#include "platform/motion/rope.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <span>
#include <string>

#include "platform/base/log.h"

namespace {

// Steps a real scene at a fixed 1/60 s and checks the points that pf::Rope leaves behind. Most
// cases build a Hung, which sets up two ends and a cable and runs one frame; they may then change
// fields, run further frames and read Points(), Length() or a height. Settings changed at that
// stage reach a rope that already has its points. Simulated shapes are held to tolerances, while
// pinned ends and repeated runs are compared for equality.
constexpr float kFrame = 1.0f / 60;

struct Hung {
    pf::Scene scene;
    pf::SceneObject* a = nullptr;
    pf::SceneObject* b = nullptr;
    pf::Rope* rope = nullptr;

    // Ends at a and b; rest length `length` (0: their distance).
    Hung(pf::Vector3 pa, pf::Vector3 pb, float length, bool collisions = true) {
        a = scene.CreateObject("Station");
        b = scene.CreateObject("Connector");
        a->SetPosition(pa);
        b->SetPosition(pb);
        rope = scene.CreateObject("Cable")->AddComponent<pf::Rope>();
        rope->start = a;
        rope->end = b;
        rope->length = length;
        rope->collisions = collisions;
        scene.Frame(kFrame);
    }
    void Run(float seconds) {
        // Rounds to the nearest frame, so that a quotient a hair under 360 for 6 s isn't cut to
        // 359.
        for (int i = 0; i < int(seconds / kFrame + 0.5f); ++i) scene.Frame(kFrame);
    }
    float LowestPoint() const {
        float low = 1e9f;
        for (pf::Vector3 p : rope->Points()) low = std::min(low, p.y);
        return low;
    }
    // Index size / 2 is the true middle for an odd count only: 13 points give index 6, with six on
    // either side.
    pf::Vector3 Middle() const { return rope->Points()[rope->Points().size() / 2]; }
};

class RopeTest : public ::testing::Test {
protected:
    void SetUp() override {
        pf::SetLogEcho(false);
        pf::ClearLog();
    }
};

struct SagCase {
    float length;  // as set; 0 takes the distance of the ends
    float rest;
    float minimumSag;  // how far the middle hangs below the ends, at least
};

TEST_F(RopeTest, HangsPinnedBetweenItsEndsSaggingAtAboutItsRestLength) {
    // With length 0 the rope is as long as its 4-unit span, so it can sag only by stretching; the
    // 3% length tolerance below grants it 0.12.
    const SagCase cases[] = {{5, 5, 1.0f}, {0, 4, 0.05f}, {8, 8, 2.0f}};
    for (const SagCase& c : cases) {
        SCOPED_TRACE(c.length);
        Hung h({0, 4, 0}, {4, 4, 0}, c.length);
        ASSERT_EQ(h.rope->Points().size(), 13u);
        EXPECT_FLOAT_EQ(h.rope->RestLength(), c.rest);
        h.Run(6);

        EXPECT_EQ(h.rope->Points().front(), h.a->Position());
        EXPECT_EQ(h.rope->Points().back(), h.b->Position());
        EXPECT_LT(h.Middle().y, 4 - c.minimumSag);
        EXPECT_NEAR(h.Middle().x, 2, 0.05f);
        for (size_t i = 1; i + 1 < h.rope->Points().size(); ++i) {
            EXPECT_LT(h.rope->Points()[i].y, 4.0f) << i;
        }
        EXPECT_NEAR(h.rope->Length(), c.rest, 0.03f * c.rest);
    }
}

TEST_F(RopeTest, MovingAnEndDragsTheRopeAndRunsRepeatExactly) {
    auto dragged = [] {
        Hung h({0, 4, 0}, {4, 4, 0}, 5);
        h.Run(3);
        const pf::Vector3 before = h.Middle();
        for (int i = 0; i < 60; ++i) {
            // Sixty steps of 3 / 60 = 0.05 carry b 3 units along z. The last point must be on b
            // after the same frame, without lag.
            h.b->SetPosition(h.b->Position() + pf::Vector3{0, 0, 3 * kFrame});
            h.scene.Frame(kFrame);
            EXPECT_EQ(h.rope->Points().back(), h.b->Position());
        }
        h.Run(3);
        EXPECT_GT(h.Middle().z - before.z, 0.8f);
        EXPECT_GT(h.rope->Points()[11].z, h.Middle().z) << "nearer the moved end, moved more";
        EXPECT_NEAR(h.rope->Length(), 5, 0.15f);
        return std::vector<pf::Vector3>(h.rope->Points().begin(), h.rope->Points().end());
    };
    // Each call builds a scene of its own, so equality without tolerance also shows that no state
    // leaks from one run into the next.
    EXPECT_EQ(dragged(), dragged());
}

struct GroundCase {
    bool collisions;
    float groundHeight;
};

TEST_F(RopeTest, WithCollisionsNoPointEverSinksBelowTheGround) {
    const GroundCase cases[] = {{true, 0}, {true, 0.3f}, {false, 0}};
    for (const GroundCase& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "collisions " << c.collisions << " at " << c.groundHeight);
        // Slack enough to hang 2.5 below its ends if nothing stopped it.
        Hung h({0, 0.5f, 0}, {2, 0.5f, 0}, 6, c.collisions);
        h.rope->groundHeight = c.groundHeight;
        float lowest = 1e9f;
        for (int i = 0; i < 240; ++i) {
            h.scene.Frame(kFrame);
            // Keeps the minimum over all 240 frames, so a dip lasting one frame counts, also one
            // caused by b's jump at frame 120.
            lowest = std::min(lowest, h.LowestPoint());
            if (i == 120) h.b->SetPosition({1, 0.5f, 1});  // drags it along the ground
        }
        if (c.collisions) {
            EXPECT_GE(lowest, c.groundHeight + h.rope->margin - 1e-5f);
            EXPECT_LT(lowest, c.groundHeight + h.rope->margin + 0.01f) << "it lies on the ground";
        } else {
            EXPECT_LT(lowest, -1.0f);
        }
    }
}

struct ObstacleCase {
    const char* what;
    bool isTrigger;
    int layer;
    bool stops;
};

TEST_F(RopeTest, SolidCollidersOfItsLayersHoldTheRopeUp) {
    const ObstacleCase cases[] = {
        {"solid box", false, 0, true},
        {"trigger box", true, 0, false},
        {"box on a layer it ignores", false, 3, false},
    };
    for (const ObstacleCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Comes before Hung so that it is destroyed after the rope that gets its address.
        pf::PhysicsWorld world;
        pf::ColliderDesc desc;
        desc.centre = {0, 1, 0};
        desc.rotation = pf::Quaternion::Euler(0, 30, 0);
        desc.isTrigger = c.isTrigger;
        desc.layer = c.layer;
        const pf::ColliderId box = world.AddBox(desc, {1, 1, 1});  // top at y = 2

        Hung h({-3, 2.5f, 0}, {3, 2.5f, 0}, 8);
        // Every bit but bit 3 is set: layer 0 is collided with, layer 3 passed through.
        h.rope->collisionLayers = ~(1 << 3);
        h.rope->SetCollisionWorld(&world);
        float deepest = 0;  // how far a point went inside the box
        for (int i = 0; i < 300; ++i) {
            h.scene.Frame(kFrame);
            for (pf::Vector3 p : h.rope->Points()) {
                pf::Contact contact;
                // A sphere of radius 0 tests the bare point, so the depth leaves out the rope's
                // margin.
                if (pf::Collide(pf::MakeSphere(p, 0), world.GetShape(box), &contact)) {
                    deepest = std::max(deepest, contact.depth);
                }
            }
        }
        if (c.stops) {
            EXPECT_LT(deepest, 1e-4f);
            EXPECT_GE(h.Middle().y, 2 + h.rope->margin - 1e-3f) << "draped over the top";
        } else {
            EXPECT_GT(deepest, 0.5f);
        }
    }
}

// Collisions are off because 5 units of rope hung from height 4 reach down to -1, below a ground
// at 0.
TEST_F(RopeTest, AnEndWithoutItsObjectHangsFree) {
    Hung h({0, 4, 0}, {4, 4, 0}, 5, false);
    h.Run(1);
    h.b->Destroy();
    h.Run(4);
    EXPECT_EQ(h.rope->Points().front(), h.a->Position());
    EXPECT_NEAR(h.rope->Points().back().x, 0, 0.3f) << "it swings under its pinned end";
    EXPECT_LT(h.rope->Points().back().y, 4 - 4.5f);
}

// Whether segments i and j, seen from above, cross each other.
bool CrossFromAbove(std::span<const pf::Vector3> p, size_t i, size_t j) {
    // Cross product in the xz plane; its sign says on which side of the line a-b the point c lies.
    auto side = [](pf::Vector3 a, pf::Vector3 b, pf::Vector3 c) {
        return (b.x - a.x) * (c.z - a.z) - (b.z - a.z) * (c.x - a.x);
    };
    const pf::Vector3 a = p[i], b = p[i + 1], c = p[j], d = p[j + 1];
    // Each segment must have the other's ends on opposite sides. The strict test makes touching or
    // collinear segments, with a product of 0, count as not crossing.
    return side(a, b, c) * side(a, b, d) < 0 && side(c, d, a) * side(c, d, b) < 0;
}

// A cable much longer than the distance of its ends (a station's, with the free end parked
// beside it) comes to lie on the ground in a loop: whole segments, none crossing another,
// not a star of segments folded through the short line between the ends.
TEST_F(RopeTest, SlackBetweenNearEndsLiesOnTheGroundInALoop) {
    for (float apart : {0.0f, 0.6f, 3.0f}) {
        SCOPED_TRACE(apart);
        Hung h({0, 0.4f, 0}, {apart, 0.4f, 0}, 14);
        h.rope->segmentCount = 16;
        // The points were laid out with the default count in Hung's first frame; this lays them
        // out anew with 16 segments.
        h.rope->Rebuild();
        h.Run(3);
        const auto points = h.rope->Points();
        int onGround = 0;
        for (size_t i = 0; i + 1 < points.size(); ++i) {
            EXPECT_NEAR(pf::Distance(points[i], points[i + 1]), 14.0f / 16, 0.05f) << i;
            onGround += points[i].y < h.rope->margin + 0.01f;
            // Starts at i + 2, since neighbouring segments share a point.
            for (size_t j = i + 2; j + 1 < points.size(); ++j) {
                EXPECT_FALSE(CrossFromAbove(points, i, j)) << i << " crosses " << j;
            }
        }
        // Counts the first points of the 16 segments; four may be off the ground, where the cable
        // climbs to its ends at 0.4.
        EXPECT_GE(onGround, 12);
    }
}

TEST_F(RopeTest, SegmentCountBelowOneIsReportedAndTakenAsOne) {
    pf::Scene scene;
    auto* rope = scene.CreateObject("Cable")->AddComponent<pf::Rope>();
    rope->segmentCount = 0;
    scene.Frame(kFrame);
    EXPECT_TRUE(pf::LogContains("Rope on Cable: segmentCount 0 is below 1; using 1"));
    EXPECT_EQ(rope->Points().size(), 2u);
    scene.Frame(kFrame);
}

// Pulses are set in scene data like the rest of the material, and fade by pulseFade per
// second unless renewed.
TEST_F(RopeTest, APulseFromTheSceneFileFadesAtItsRate) {
    pf::Scene scene;
    std::string error;
    ASSERT_TRUE(scene.LoadJson(R"({"format": 1, "objects": [
        {"name": "A"}, {"name": "B", "position": [3, 0, 0]},
        {"name": "Cable", "components": [{"type": "Rope", "start": "@A", "end": "@B",
          "groundFriction": 0.8, "material": {"color": "#3b4f66", "width": 0.2, "pulse": 1,
          "pulseSpeed": 6, "pulseSpacing": 3, "pulseFade": 2}}]}]})",
                               "cable.json", &error))
        << error;
    pf::Rope* rope = scene.Find("Cable")->GetComponent<pf::Rope>();
    ASSERT_TRUE(rope->material);
    const pf::RopeMaterial& m = *rope->material;
    EXPECT_FLOAT_EQ(rope->groundFriction, 0.8f);
    EXPECT_FLOAT_EQ(m.pulseSpeed, 6);
    EXPECT_FLOAT_EQ(m.pulseSpacing, 3);
    for (int i = 0; i < 15; ++i) scene.Frame(kFrame);
    // 15 frames are 0.25 s, which at 2 per second take 0.5 off the pulse of 1.
    EXPECT_NEAR(m.pulse, 0.5f, 0.01f);
    for (int i = 0; i < 30; ++i) scene.Frame(kFrame);
    // The next 30 frames would take off 1 more, so the pulse has to stop at 0 and not go negative.
    EXPECT_EQ(m.pulse, 0);
}

}  // namespace
