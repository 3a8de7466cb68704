// Rendering data: camera projections and the drawer's matrices, renderer world bounds,
// trails, particle emission, facing the camera, debug lines and the RenderWorld's lists.
#include "platform/render/render.h"
#include "../../support/expect_near.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/base/log.h"
#include "platform/base/random.h"

namespace {

// Runs rendering components inside real scenes and checks the state they expose, with no window
// involved. Most tests build objects through the fixture's scene, advance it with Frame at a
// sixtieth of a second, then read results from the component or from the scene's RenderWorld. The
// tests that depend on a seed, a clean effect list or a single camera make a local scene for each
// run instead. Expected numbers are worked out by hand from the sizes, rates and angles in each
// case, so a changed default or frame step can alter them.
constexpr float kFrame = 1.0f / 60;

class RenderTest : public ::testing::Test {
protected:
    // The log, the input state and the screen size are reached without a scene, so they outlive
    // each test. They are put back here because one test leaves the screen at 1 by 1 pixels, which
    // would shift every pixel expected by the next. Clearing the log means LogContains can match
    // only what the running test caused.
    void SetUp() override {
        pf::SetLogEcho(false);
        pf::ClearLog();
        pf::Inputs().Reset();
        pf::Screen::SetSize(pf::Screen::kDefaultWidth, pf::Screen::kDefaultHeight);
    }
    // The projection flag is set after the component is added, so it must be read when a
    // projection is asked for. The position and angles go on the owning object, because the camera
    // takes its view from there.
    pf::Camera* MakeCamera(pf::Vector3 at, pf::Vector3 euler, bool ortho = false) {
        pf::SceneObject* o = scene.CreateObject("Camera");
        o->SetPosition(at);
        o->SetEulerAngles(euler);
        auto* c = o->AddComponent<pf::Camera>();
        c->orthographic = ortho;
        return c;
    }
    // Returns the service of the fixture's scene only. A test that makes its own scene has to ask
    // that scene for its RenderWorld.
    pf::RenderWorld& World() { return scene.Service<pf::RenderWorld>(); }

    pf::Scene scene;
};

// ---- Camera -------------------------------------------------------------------------------

struct Pose {
    pf::Vector3 position;
    // Angles in degrees, applied through SetEulerAngles.
    pf::Vector3 euler;
    bool orthographic;
};

// Takes each point from the world to the screen and back by three routes: the inverse call, a ray
// through the pixel, and the matrices used for drawing. All three must agree, or picking and
// drawing would disagree about where an object is.
TEST_F(RenderTest, WorldToScreenAndBackRoundTripsAndRaysPassThroughThePoint) {
    const Pose poses[] = {
        {{0, 0, 0}, {0, 0, 0}, false},
        {{0, 12, -10}, {50, 0, 0}, false},  // the game's tilted follow camera
        {{5, 3, 2}, {20, 135, 10}, false},
        {{0, 20, 0}, {90, 0, 0}, true},  // straight down, orthographic
        {{-4, 8, -6}, {35, 45, 0}, true},
    };
    // Each z is positive, which keeps the points in front of the camera. A point behind it would
    // have no meaningful pixel in perspective.
    const pf::Vector3 points[] = {{0, 0, 5}, {1, 2, 8}, {-3, 0.5f, 4}, {2, -1, 3}};
    for (const Pose& pose : poses) {
        // A new scene per pose keeps cameras from earlier poses out of the way.
        pf::Scene s;
        pf::SceneObject* o = s.CreateObject("Camera");
        o->SetPosition(pose.position);
        o->SetEulerAngles(pose.euler);
        auto* camera = o->AddComponent<pf::Camera>();
        camera->orthographic = pose.orthographic;
        for (pf::Vector3 local : points) {
            // Points given in front of the camera, in its own frame.
            const pf::Vector3 world = o->TransformPoint(local);
            SCOPED_TRACE(testing::Message()
                         << "camera euler " << pose.euler.x << "," << pose.euler.y << " ortho "
                         << pose.orthographic << " point " << local.x << "," << local.y << ","
                         << local.z);
            const pf::Vector3 screen = camera->WorldToScreenPoint(world);
            // Screen z is the distance along the camera's forward axis, not the straight-line
            // distance. For the local point {1, 2, 8} it is 8, and ScreenToWorldPoint needs
            // exactly that depth to find the point again.
            EXPECT_NEAR(screen.z, local.z, 1e-4f);
            ExpectNear(camera->ScreenToWorldPoint(screen), world, 1e-3f);

            const pf::Ray ray = camera->ScreenPointToRay({screen.x, screen.y});
            EXPECT_NEAR(ray.direction.Length(), 1, 1e-5f);
            // The direction has unit length, so this dot product is the distance along the ray to
            // the spot nearest the point. If the ray really passes through the point, GetPoint at
            // that distance returns it.
            const float along = pf::Dot(world - ray.origin, ray.direction);
            EXPECT_GT(along, 0);
            ExpectNear(ray.GetPoint(along), world, 1e-3f);
            // Rays start on the near plane rather than at the camera's position, in perspective
            // and orthographic views alike.
            EXPECT_NEAR(camera->WorldToScreenPoint(ray.origin).z, camera->nearClip, 1e-4f);

            // The drawer's matrices put the point on the same pixel.
            const pf::Vector3 ndc =
                (camera->ProjectionMatrix() * camera->ViewMatrix()).MultiplyPoint(world);
            // Maps the -1..1 range to pixels: an x of 0 gives (0 + 1) * 0.5 * width, the middle of
            // the screen. The tolerance is a twentieth of a pixel, looser than above because two
            // separate calculations are compared.
            EXPECT_NEAR((ndc.x + 1) * 0.5f * pf::Screen::Width(), screen.x, 0.05f);
            EXPECT_NEAR((ndc.y + 1) * 0.5f * pf::Screen::Height(), screen.y, 0.05f);
            // Strictly between -1 and 1 means that the point lies between the near and far planes
            // and would not be clipped.
            EXPECT_GT(ndc.z, -1);
            EXPECT_LT(ndc.z, 1);
        }
    }
}

// The screen is twice as wide as it is high. With a 90 degree vertical field of view, the view at
// distance 10 reaches 10 up and 20 sideways, so {-20, -10, 10} lands on pixel (0, 0), the bottom
// left corner. Pixel y grows upwards.
TEST_F(RenderTest, ScreenEdgesFollowFieldOfViewAspectAndOrthographicSize) {
    pf::Screen::SetSize(800, 400);
    pf::Camera* camera = MakeCamera({0, 0, 0}, {0, 0, 0});
    camera->fieldOfView = 90;  // the top edge at distance d is d above the axis
    ExpectNear(camera->WorldToScreenPoint({0, 0, 10}), {400, 200, 10}, 1e-3f);
    ExpectNear(camera->WorldToScreenPoint({0, 10, 10}), {400, 400, 10}, 1e-3f);
    ExpectNear(camera->WorldToScreenPoint({-20, -10, 10}), {0, 0, 10}, 1e-3f);

    camera->orthographic = true;
    // This is half the visible height. With the 2:1 aspect the half width is 6, so {6, 3} is the
    // top right corner at any depth, here 50.
    camera->orthographicSize = 3;
    ExpectNear(camera->WorldToScreenPoint({6, 3, 50}), {800, 400, 50}, 1e-3f);

    // Sizes below one are raised to one, which keeps the aspect ratio from dividing by zero.
    pf::Screen::SetSize(0, -5);  // a minimised window
    EXPECT_EQ(pf::Screen::Width(), 1);
    EXPECT_EQ(pf::Screen::Height(), 1);
}

// Three ways to be passed over are covered: the main flag is off, the owning object is inactive,
// or the component is disabled. With no candidate left the result is null, so callers have to
// check it.
TEST_F(RenderTest, MainIsTheFirstEnabledCameraMarkedMain) {
    pf::Camera* side = MakeCamera({}, {});
    side->main = false;
    pf::Camera* first = MakeCamera({}, {});
    pf::Camera* second = MakeCamera({}, {});
    EXPECT_EQ(pf::Camera::Main(), first);
    first->Owner().SetActive(false);
    EXPECT_EQ(pf::Camera::Main(), second);
    second->SetEnabled(false);
    EXPECT_EQ(pf::Camera::Main(), nullptr);
}

// ---- Bounds -------------------------------------------------------------------------------

struct BoundsCase {
    const char* name;
    pf::PrimitiveShape shape;
    // Size is the shape's full extent before scaling; scale belongs to the object.
    pf::Vector3 size, euler, scale;
    // Expected half sizes along the world axes.
    pf::Vector3 extents;
};

// The bounds have to fit the actual shape, not the turned box around it. A unit sphere scaled by 2
// keeps extents of 1 at 45 degrees, where a box of the same size grows to about 1.41.
TEST_F(RenderTest, WorldBoundsFitTheShapeUnderRotationAndScale) {
    using S = pf::PrimitiveShape;
    const float d = 0.70710678f;  // cos 45°
    // How the less obvious numbers arise: the ellipsoid at 45 degrees has half axes 1 and 0.5,
    // giving sqrt(0.5 * 1 + 0.5 * 0.25) = 0.79. The tilted cylinder adds its half height, 1 * d,
    // to the edge of its disc, 0.5 * d. The tilted capsule has a core of half length 1, giving 1 *
    // d, plus its radius of 0.5, which no rotation changes.
    const BoundsCase cases[] = {
        {"box turned a quarter", S::Box, {2, 1, 1}, {0, 90, 0}, {1, 1, 1}, {0.5f, 0.5f, 1}},
        {"box at 45 degrees, scaled", S::Box, {1, 1, 1}, {0, 45, 0}, {2, 2, 2}, {2 * d, 1, 2 * d}},
        {"box scaled then turned", S::Box, {1, 1, 1}, {0, 90, 0}, {4, 1, 1}, {0.5f, 0.5f, 2}},
        {"sphere at 45 degrees stays round",
         S::Sphere,
         {1, 1, 1},
         {0, 45, 0},
         {2, 2, 2},
         {1, 1, 1}},
        {"ellipsoid on its side", S::Sphere, {2, 1, 1}, {0, 0, 90}, {1, 1, 1}, {0.5f, 1, 0.5f}},
        {"ellipsoid at 45 degrees",
         S::Sphere,
         {2, 1, 1},
         {0, 0, 45},
         {1, 1, 1},
         {0.7905694f, 0.7905694f, 0.5f}},
        {"cylinder lying along z", S::Cylinder, {1, 2, 1}, {90, 0, 0}, {1, 1, 1}, {0.5f, 0.5f, 1}},
        {"cylinder tilted 45",
         S::Cylinder,
         {1, 2, 1},
         {0, 0, 45},
         {1, 1, 1},
         {d + 0.5f * d, d + 0.5f * d, 0.5f}},
        {"capsule lying along x", S::Capsule, {1, 3, 1}, {0, 0, 90}, {1, 1, 1}, {1.5f, 0.5f, 0.5f}},
        {"capsule tilted 45",
         S::Capsule,
         {1, 3, 1},
         {0, 0, 45},
         {1, 1, 1},
         {d + 0.5f, d + 0.5f, 0.5f}},
        {"plane stood up", S::Plane, {10, 1, 10}, {90, 0, 0}, {1, 1, 1}, {5, 5, 0}},
    };
    for (const BoundsCase& c : cases) {
        SCOPED_TRACE(c.name);
        pf::SceneObject* o = scene.CreateObject(c.name);
        // Away from the origin, so that bounds which ignore the position would fail on the centre.
        o->SetPosition({3, 1, -2});
        o->SetEulerAngles(c.euler);
        o->SetLocalScale(c.scale);
        auto* r = o->AddComponent<pf::MeshRenderer>();
        r->shape = c.shape;
        r->size = c.size;
        const pf::Bounds b = r->WorldBounds();
        ExpectNear(b.center, {3, 1, -2}, 1e-5f);
        ExpectNear(b.extents, c.extents, 1e-4f);
        ExpectNear(b.Max() - b.Min(), c.extents * 2, 1e-4f);
    }
}

TEST_F(RenderTest, BoundsAndShapeMatrixFollowTheShapeCentreAndTheParent) {
    pf::SceneObject* parent = scene.CreateObject("Parent");
    parent->SetPosition({10, 0, 0});
    parent->SetLocalScale({2, 2, 2});
    pf::SceneObject* o = scene.CreateObject("Crate", parent);
    o->SetLocalPosition({1, 0, 0});
    auto* r = o->AddComponent<pf::MeshRenderer>();
    r->center = {0, 0.5f, 0};
    const pf::Bounds b = r->WorldBounds();
    ExpectNear(b.center, {12, 1, 0}, 1e-5f);
    ExpectNear(b.extents, {1, 1, 1}, 1e-5f);
    ExpectNear(r->ShapeMatrix().MultiplyPoint({0.5f, 0.5f, 0.5f}), b.Max(), 1e-5f);
}

TEST_F(RenderTest, AShapeUnderAnUnevenlyScaledParentIsDrawnWhereItsCornersAre) {
    // A child turned under a parent stretched along x is sheared; a matrix of its world
    // position, rotation and scale alone would draw it as an unsheared box.
    pf::SceneObject* parent = scene.CreateObject("Parent");
    parent->SetLocalScale({3, 1, 1});
    pf::SceneObject* o = scene.CreateObject("Crate", parent);
    o->SetLocalPosition({1, 0, 2});
    o->SetLocalEulerAngles({0, 45, 0});
    auto* r = o->AddComponent<pf::MeshRenderer>();
    const pf::Bounds b = r->WorldBounds();
    // The range starts inside out, so the first corner replaces both ends.
    pf::Vector3 lo{1e9f, 1e9f, 1e9f}, hi = lo * -1;
    for (float x : {-0.5f, 0.5f}) {
        for (float y : {-0.5f, 0.5f}) {
            for (float z : {-0.5f, 0.5f}) {
                // With the default size and centre the shape's corners are simply these local
                // points, so TransformPoint, which goes through the whole parent chain, serves as
                // the reference.
                const pf::Vector3 corner = o->TransformPoint({x, y, z});
                ExpectNear(r->ShapeMatrix().MultiplyPoint({x, y, z}), corner, 1e-5f);
                lo = {std::min(lo.x, corner.x), std::min(lo.y, corner.y), std::min(lo.z, corner.z)};
                hi = {std::max(hi.x, corner.x), std::max(hi.y, corner.y), std::max(hi.z, corner.z)};
            }
        }
    }
    // The bounds must be exactly as tight as the sheared corners, neither cutting one off nor
    // leaving a gap.
    ExpectNear(b.Min(), lo, 1e-5f);
    ExpectNear(b.Max(), hi, 1e-5f);
}

TEST_F(RenderTest, MaterialStartsFromTheRendererFieldsAndIsItsOwn) {
    pf::SceneObject* a = scene.CreateObject("A");
    pf::SceneObject* b = scene.CreateObject("B");
    // Inactive while the fields are set, because the material takes its colour and render type
    // from them when the renderer becomes active. Set on an active object they would come too late
    // for this check.
    a->SetActive(false);
    auto* ra = a->AddComponent<pf::MeshRenderer>();
    ra->color = pf::Color::Red();
    ra->renderType = "Transparent";
    a->SetActive(true);
    auto* rb = b->AddComponent<pf::MeshRenderer>();
    EXPECT_EQ(ra->material.color, pf::Color::Red());
    EXPECT_EQ(ra->material.renderType, "Transparent");
    // Changing one material must leave the other alone, so the two cannot share one object.
    rb->material.color = pf::Color::Blue();
    EXPECT_EQ(ra->material.color, pf::Color::Red());
}

// ---- Lists --------------------------------------------------------------------------------

TEST_F(RenderTest, ListsKeepEnableOrderAcrossLeavingAndReturning) {
    std::vector<pf::MeshRenderer*> r;
    for (const char* name : {"A", "B", "C", "D"}) {
        r.push_back(scene.CreateObject(name)->AddComponent<pf::MeshRenderer>());
    }
    r[1]->SetEnabled(false);
    r[2]->Owner().SetActive(false);
    EXPECT_EQ(World().meshRenderers.Items(), (std::vector{r[0], r[3]}));
    r[2]->Owner().SetActive(true);
    r[1]->SetEnabled(true);
    EXPECT_EQ(World().meshRenderers.Items(), (std::vector{r[0], r[3], r[2], r[1]}));
    scene.Destroy(&r[3]->Owner());
    // The list is read after a full frame, by which time the destroyed object must be gone from
    // it.
    scene.Frame(kFrame);
    EXPECT_EQ(World().meshRenderers.Items(), (std::vector{r[0], r[2], r[1]}));
}

// ---- Trails -------------------------------------------------------------------------------

TEST_F(RenderTest, TrailPointsAgeOutAfterTheTrailTime) {
    pf::SceneObject* o = scene.CreateObject("Bullet");
    auto* trail = o->AddComponent<pf::TrailRenderer>();
    // 0.26 seconds is 15.6 frames. A point aged 15 frames (0.25 s) stays and one aged 16 (0.267 s)
    // goes, so ages 0 to 15 make 16 points.
    trail->time = 0.26f;  // off the frame grid, so rounding cannot decide a point's fate
    for (int i = 0; i < 60; ++i) {
        o->SetPosition({float(i), 0, 0});
        scene.Frame(kFrame);
    }
    const auto& points = trail->Points();
    ASSERT_EQ(points.size(), 16u);  // sampled every frame, each living 16 frames
    EXPECT_EQ(points.back().position, (pf::Vector3{59, 0, 0}));
    EXPECT_FLOAT_EQ(points.back().age, 0);
    // The oldest survivor was sampled 15 frames before position 59, hence 44. Points are stored
    // oldest first.
    EXPECT_EQ(points.front().position, (pf::Vector3{44, 0, 0}));
    EXPECT_NEAR(points.front().age, 15 * kFrame, 1e-5f);

    // Standing still adds nothing; the trail drains.
    for (int i = 0; i < 15; ++i) scene.Frame(kFrame);
    // The newest point is now 15 frames old and still inside the limit; the next frame takes it
    // out.
    EXPECT_EQ(trail->Points().size(), 1u);
    scene.Frame(kFrame);
    EXPECT_TRUE(trail->Points().empty());

    // Not emitting: no points, even while moving.
    trail->emitting = false;
    o->SetPosition({100, 0, 0});
    scene.Frame(kFrame);
    EXPECT_TRUE(trail->Points().empty());

    // A pooled object comes back without the streak from where it was.
    trail->emitting = true;
    scene.Frame(kFrame);
    o->SetActive(false);
    o->SetPosition({-50, 0, 0});
    o->SetActive(true);
    // Read before another frame runs, so ageing plays no part in emptying the trail.
    EXPECT_TRUE(trail->Points().empty());
}

// ---- Particles ----------------------------------------------------------------------------

struct EmissionCase {
    const char* name;
    // Rate is particles per second; lifetime and duration are in seconds. Duration is the length
    // of one emission cycle, not how long a particle lives.
    float rate, lifetime, duration;
    int burst, maxParticles;
    bool loop;
    // Simulated time before the counts are read.
    float seconds;
    size_t alive;
    bool playing;
};

// An effect set up before it is enabled, as scene loading does.
pf::ParticleEffect* MakeEffect(pf::Scene& s,
                               const std::function<void(pf::ParticleEffect&)>& setUp) {
    pf::SceneObject* o = s.CreateObject("Fx");
    o->SetActive(false);
    auto* fx = o->AddComponent<pf::ParticleEffect>();
    setUp(*fx);
    // Activation starts the effect, so emission is timed from the first frame after this call.
    o->SetActive(true);
    return fx;
}

// Counts are rate times time plus one burst per cycle started. One cycle of 0.5 s at 20 per second
// with a burst of 3 gives 13. Looping bursts of 4 start at 0, 0.5 and 1.0 s, giving 12; the run
// lasts slightly over a second so that rounding cannot drop the third. At a rate of 3e38 a single
// frame's share is far beyond any integer type, and the result must still be the cap of 50.
TEST_F(RenderTest, ParticleCountsFollowRateBurstLifetimeAndDuration) {
    const EmissionCase cases[] = {
        {"rate only", 10, 100, 100, 0, 1000, true, 1, 10, true},
        {"burst and rate", 10, 100, 100, 5, 1000, true, 1, 15, true},
        // One particle every other frame, each living 31 frames.
        {"steady state", 30, 0.505f, 100, 0, 1000, true, 2, 16, true},
        {"one cycle, then done", 20, 100, 0.5f, 3, 1000, false, 2, 13, false},
        {"looping bursts once per cycle", 0, 100, 0.5f, 4, 1000, true, 1.01f, 12, true},
        {"cap", 1000, 100, 100, 0, 50, true, 1, 50, true},
        {"rate beyond any count", 3e38f, 100, 100, 0, 50, true, 1, 50, true},
        {"short-lived one-shot ends", 20, 0.2f, 0.5f, 0, 1000, false, 1, 0, false},
    };
    for (const EmissionCase& c : cases) {
        SCOPED_TRACE(c.name);
        pf::Scene s;
        pf::ParticleEffect* fx = MakeEffect(s, [&](pf::ParticleEffect& e) {
            e.emissionRate = c.rate;
            e.lifetime = c.lifetime;
            e.duration = c.duration;
            e.burstCount = c.burst;
            e.maxParticles = c.maxParticles;
            e.loop = c.loop;
        });
        // Rounds to the nearest frame: 1.01 s is 60.6 frames and becomes 61.
        const int frames = int(c.seconds * 60 + 0.5f);
        for (int i = 0; i < frames; ++i) s.Frame(kFrame);
        EXPECT_EQ(fx->Particles().size(), c.alive);
        EXPECT_EQ(fx->IsPlaying(), c.playing);
        // An effect with nothing left to do leaves the simulation.
        EXPECT_EQ(s.Service<pf::RenderWorld>().awakeParticles.Items().empty(), !fx->IsAlive());
    }
}

TEST_F(RenderTest, ParticlesRepeatWithTheSeedAndMoveAtTheirSpeed) {
    auto run = [](uint64_t seed) {
        pf::Scene s;
        // Seeded before the effect exists, so that everything the effect draws follows from the
        // seed.
        s.Seed(seed);
        pf::ParticleEffect* fx = MakeEffect(s, [](pf::ParticleEffect& e) {
            e.Owner().SetPosition({1, 2, 3});
            e.startSpeed = 3;
            e.lifetime = 100;
            e.emissionRate = 0;
            e.burstCount = 8;
        });
        for (int i = 0; i < 30; ++i) s.Frame(kFrame);
        std::vector<pf::Vector3> at;
        for (const pf::Particle& p : fx->Particles()) {
            // Speed 3 for 30 frames, half a second, puts each particle 1.5 units from where it
            // started, whatever its direction.
            EXPECT_NEAR(pf::Distance(p.position, {1, 2, 3}), 3 * 0.5f, 1e-3f);
            at.push_back(p.position);
        }
        return at;
    };
    EXPECT_EQ(run(7), run(7));
    EXPECT_NE(run(7), run(8));
}

// What only shows draws from a generator of its own: a burst leaves the game's sequence
// where it was.
TEST_F(RenderTest, ParticlesLeaveTheScenesRandomSequenceAlone) {
    // Returns the scene's next random number, either straight after seeding or after half a second
    // of an emitting effect. Equal results mean the particles took nothing from the sequence.
    auto nextDraw = [](bool withBurst) {
        pf::Scene s;
        s.Seed(5);
        if (withBurst) {
            MakeEffect(s, [](pf::ParticleEffect& e) {
                e.emissionRate = 30;
                e.burstCount = 20;
            });
            for (int i = 0; i < 30; ++i) s.Frame(kFrame);
        }
        // The range holds over a billion values, so a match by chance is very unlikely.
        return s.Rng().Range(0, 1 << 30);
    };
    EXPECT_EQ(nextDraw(true), nextDraw(false));
}

// Stop ends emission but lets living particles finish, so an effect can be alive without playing.
// Deactivating the owner drops them at once, with no frame needed.
TEST_F(RenderTest, StoppedParticlesLiveOutAndDisablingClearsThem) {
    pf::ParticleEffect* fx = MakeEffect(scene, [](pf::ParticleEffect& e) {
        e.lifetime = 0.49f;
        e.emissionRate = 20;
    });
    EXPECT_TRUE(fx->IsPlaying());  // plays on enable
    for (int i = 0; i < 30; ++i) scene.Frame(kFrame);
    fx->Stop();
    const size_t before = fx->Particles().size();
    // 20 per second over half a second gives 10, and the oldest, about 0.45 s old, has not yet
    // reached its 0.49 s.
    ASSERT_EQ(before, 10u);
    scene.Frame(kFrame);
    EXPECT_FALSE(fx->IsPlaying());
    EXPECT_TRUE(fx->IsAlive());
    // Together with the frame above this makes 30 frames, or 0.5 s, longer than even the newest
    // particle can live.
    for (int i = 0; i < 29; ++i) scene.Frame(kFrame);
    EXPECT_TRUE(fx->Particles().empty());  // all lived out, none came after them
    EXPECT_FALSE(fx->IsAlive());

    fx->Play();
    scene.Frame(kFrame);
    fx->Owner().SetActive(false);
    EXPECT_TRUE(fx->Particles().empty());
    EXPECT_FALSE(fx->IsAlive());
    fx->Play();  // ignored while inactive
    EXPECT_FALSE(fx->IsPlaying());
}

// ---- Facing the camera, debug lines ---------------------------------------------------------

TEST_F(RenderTest, FaceCameraTurnsEveryLateFrame) {
    pf::Camera* camera = MakeCamera({0, 10, -10}, {45, 0, 0});
    pf::SceneObject* label = scene.CreateObject("Label");
    label->SetPosition({4, 0, 3});
    label->AddComponent<pf::FaceCamera>();
    pf::SceneObject* post = scene.CreateObject("Post");
    post->AddComponent<pf::FaceCamera>()->mode = pf::FaceMode::LookAt;
    scene.Frame(kFrame);
    EXPECT_TRUE(pf::ApproxEqual(label->Rotation(), camera->Owner().Rotation()));
    // The post stands at the origin, so the direction to the camera is the camera's own position,
    // normalised.
    ExpectNear(post->Forward(), camera->Owner().Position().Normalized(), 1e-5f);

    // Turning the camera after the first frame shows that the rotation is copied again and not
    // just once.
    camera->Owner().SetEulerAngles({30, 20, 0});
    scene.Frame(kFrame);
    EXPECT_TRUE(pf::ApproxEqual(label->Rotation(), camera->Owner().Rotation()));
}

// Draws one line in each frame hook; disabling the component stops it.
class LineDrawer : public pf::Component {
public:
    void OnFrame() override { pf::DebugLine({0, 0, 0}, {1, 0, 0}, pf::Color::Red()); }
};

TEST_F(RenderTest, DebugLinesShowForTheFrameTheyWereDrawnIn) {
    auto* drawer = scene.CreateObject("Drawer")->AddComponent<LineDrawer>();
    std::vector<size_t> seen;
    // The hook runs inside Frame, after the frame hooks and before the lines are dropped, so it is
    // the place to count them. Seeing 1, 1, 0 shows that lines neither pile up nor linger.
    scene.SetDrawHook([&] { seen.push_back(World().DebugLines().size()); });
    scene.Frame(kFrame);
    scene.Frame(kFrame);
    drawer->SetEnabled(false);
    scene.Frame(kFrame);
    EXPECT_EQ(seen, (std::vector<size_t>{1, 1, 0}));
    EXPECT_TRUE(World().DebugLines().empty());
}

// World space is the default, so the object's position has no effect until useWorldSpace is turned
// off; then {0, 1, 0} moves by 5 along x.
TEST_F(RenderTest, LinePositionsInLocalOrWorldSpace) {
    pf::SceneObject* o = scene.CreateObject("Cable");
    o->SetPosition({5, 0, 0});
    auto* line = o->AddComponent<pf::LineRenderer>();
    line->SetPositionCount(3);
    line->SetPosition(2, {0, 1, 0});
    line->startWidth = 0.2f;
    line->endWidth = 0.6f;
    EXPECT_EQ(line->WorldPosition(2), (pf::Vector3{0, 1, 0}));
    line->useWorldSpace = false;
    EXPECT_EQ(line->WorldPosition(2), (pf::Vector3{5, 1, 0}));
    // Index 1 of 3 is halfway along, so the width is halfway from 0.2 to 0.6.
    EXPECT_FLOAT_EQ(line->WidthAt(1), 0.4f);

    // An index past the end is logged and ignored; the line does not grow to make room.
    line->SetPosition(3, {});
    EXPECT_TRUE(pf::LogContains(
        "LineRenderer on Cable: position index 3 is outside 0..2; set the position count first"));
    EXPECT_EQ(line->PositionCount(), 3);
}

}  // namespace
