// The camera rig (per-axis following, the zoom pose and its fall-back, the look-at dead
// zone, the phases) and the shake returning to rest.
#include "camera/camera_rig.h"
#include "../support/expect_near.h"

#include <gtest/gtest.h>

#include <cmath>

#include "platform/base/log.h"
#include "platform/scene/scene.h"

namespace {

constexpr float kFrame = 1.0f / 60;

using pf::Quaternion;
using pf::Vector3;

// Rig > Holder > Distance > {Cam, Zoom}; the followed target stands apart.
class CameraRigTest : public ::testing::Test {
protected:
    // The statics are reset before the rig is created, because the component registers itself in
    // one when it is added; the other way round the registration would be lost. Links and settings
    // are filled in afterwards but before the first frame, which is when the rig records the
    // camera's pose.
    void SetUp() override {
        pf::ResetStatics();
        pf::SetLogEcho(false);
        pf::ClearLog();
        pf::SceneObject* rig = scene.CreateObject("Rig");
        holder = scene.CreateObject("Holder", rig);
        distance = scene.CreateObject("Distance", holder);
        cam = scene.CreateObject("Cam", distance);
        cam->SetLocalPosition({0, 1, -2});
        cam->SetLocalEulerAngles({10, 0, 0});
        zoom = scene.CreateObject("Zoom", distance);
        // Zoom has the same parent as the camera, so their local poses can be compared directly.
        // The camera is expected to end at exactly these local values.
        zoom->SetLocalPosition({0, 3, -6});
        zoom->SetLocalEulerAngles({40, 0, 0});
        target = scene.CreateObject("Player");
        rigManager = rig->AddComponent<CameraManager>();
        CamControl& c = rigManager->camControl;
        c.MainCameraHolder = holder;
        c.CameraDistanceHolder = distance;
        c.MainCam = cam->AddComponent<pf::Camera>();
        c.CameraTarget = target;
        // A single slot, which the zoom test uses without setting an index.
        c.Targets = {zoom};
    }

    void Run(float seconds) {
        // Steps a whole number of frames. The added half rounds to the nearest count, as the
        // division may come out slightly under a whole number and would then lose a frame: 3
        // seconds must give 180 frames, not 179.
        for (int n = int(seconds / kFrame + 0.5f); n > 0; --n) scene.Frame(kFrame);
    }

    CamControl& Control() { return rigManager->camControl; }

    pf::Scene scene;
    // Plain pointers to objects that belong to the scene above; they are valid while the scene
    // lives and the object has not been destroyed.
    pf::SceneObject *holder, *distance, *cam, *zoom, *target;
    CameraManager* rigManager;
};

// The two parts happen at different times: the static is already set before any frame has run,
// while the pose is only there after the first one.
TEST_F(CameraRigTest, RegistersAndRecordsTheCameraPoseOnTheFirstFrame) {
    EXPECT_EQ(CameraManager::cm.Get(), rigManager);
    scene.Frame(kFrame);
    ExpectNear(Control().CamInitPosition, {0, 1, -2});
    EXPECT_TRUE(pf::ApproxEqual(Control().CamInitRotation, Quaternion::Euler(10, 0, 0)));
}

// The goal is the target's position times the axis factor, plus the offset. With the target at (5,
// 3, 7) that is (5, 0 + 10, 7 - 8) = (5, 10, -1). The factor scales the target's coordinate, not
// the speed, so height still eases toward 10 but ignores the target.
TEST_F(CameraRigTest, HolderEasesPerAxisAndAZeroFactorPinsItToTheOffset) {
    Control().AxesFolloweSpeed = {1, 0, 1};
    Control().CameraOffset = {0, 10, -8};
    holder->SetPosition({0, 0, 0});
    target->SetPosition({5, 3, 7});
    scene.Frame(kFrame);
    // The share covered in one frame is 10 / 60, a sixth of the way, so the holder's height is
    // about 1.67 after the first frame.
    const float t = 10 * kFrame;  // CameraFollowSpeed 10
    ExpectNear(holder->Position(), Vector3{5, 10, -1} * t);

    // Each frame leaves five sixths of the distance, so after 180 frames the remainder is far
    // below the tolerance.
    Run(3);
    ExpectNear(holder->Position(), {5, 10, -1});
    // The target's height jumps to 50 and the holder's must stay at 10, while x and z follow to -4
    // and 2 - 8 = -6.
    target->SetPosition({-4, 50, 2});
    Run(3);
    ExpectNear(holder->Position(), {-4, 10, -6});
}

// A rate of 1000 would give a share of 1000 / 60, about 16.7, and throw the holder far past the
// target. Limited to 1 it lands on the goal in one frame, and the tolerance of 0 asks for exactly
// that. The distance, which is the local z of its holder, eases by the same limited share.
TEST_F(CameraRigTest, EasingClampsSoAFastRateLandsWithoutOvershoot) {
    Control().CameraFollowSpeed = 1000;
    Control().CameraDistance = -12;
    target->SetPosition({3, 0, 4});
    scene.Frame(kFrame);
    ExpectNear(holder->Position(), {3, 0, 4}, 0);
    ExpectNear(distance->LocalPosition(), {0, 0, -12}, 0);
}

// The first frame has to run before the flag is set, since the pose recorded in it is the one the
// camera returns to later.
TEST_F(CameraRigTest, ZoomPoseEasesInAndClearingTheFlagEasesBackToTheFirstFramePose) {
    scene.Frame(kFrame);
    Control().TargetZoom = true;
    scene.Frame(kFrame);
    // The share is 4 / 60, about 0.067, so the first step moves the camera from (0, 1, -2) to
    // about (0, 1.13, -2.27).
    const float t = 4 * kFrame;  // cameraTransactionSpeed 4
    ExpectNear(cam->LocalPosition(), Vector3{0, 1, -2} + Vector3{0, 2, -4} * t);
    Run(5);
    ExpectNear(cam->LocalPosition(), {0, 3, -6}, 1e-3f);
    EXPECT_TRUE(pf::ApproxEqual(cam->LocalRotation(), Quaternion::Euler(40, 0, 0), 0.05f));

    Control().TargetZoom = false;
    Run(5);
    ExpectNear(cam->LocalPosition(), {0, 1, -2}, 1e-3f);
    EXPECT_TRUE(pf::ApproxEqual(cam->LocalRotation(), Quaternion::Euler(10, 0, 0), 0.05f));
}

TEST_F(CameraRigTest, AZoomSlotOutOfRangeOrEmptyHoldsTheCameraWhereItIs) {
    // The reference is made while the object is alive. After the following frame it reads as null,
    // which the ASSERT confirms, so slot 2 really tests a destroyed object and not just an empty
    // one.
    pf::Ref<pf::SceneObject> gone = scene.CreateObject("Gone");
    gone->Destroy();
    scene.Frame(kFrame);
    ASSERT_FALSE(gone);
    struct Case {
        const char* what;
        int index;
    };
    const Case cases[] = {{"index == size", 3},
                          {"far beyond", 40},
                          {"negative", -1},
                          {"empty slot", 1},
                          {"destroyed slot", 2}};
    // Three slots, so index 3 is the first one beyond the end. Only slot 0 could be used, and no
    // case selects it.
    Control().Targets = {zoom, nullptr, gone};
    Control().TargetZoom = true;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Control().TargetIndex = c.index;
        // This pose is neither the recorded one nor the zoom pose. Half a second of easing toward
        // either would move the camera visibly, so the check also rules out a fall-back to the
        // recorded pose while the flag is set.
        cam->SetLocalPosition({2, 2, 2});
        cam->SetLocalEulerAngles({0, 30, 0});
        Run(0.5f);
        ExpectNear(cam->LocalPosition(), {2, 2, 2});
        EXPECT_TRUE(pf::ApproxEqual(cam->LocalRotation(), Quaternion::Euler(0, 30, 0), 0.01f));
    }
}

// Without a follow target the holder stays at the origin, so the distance to the look-at object is
// set by that object's position alone.
TEST_F(CameraRigTest, HolderFacesTheLookAtTargetOnlyBeyondOneUnit) {
    Control().CameraTarget = nullptr;
    pf::SceneObject* look = scene.CreateObject("Look");
    Control().LookAtTarget = look;
    holder->SetPosition({0, 0, 0});

    look->SetPosition({0.6f, 0, 0.6f});  // 0.85 away
    Run(0.2f);
    EXPECT_TRUE(pf::ApproxEqual(holder->Rotation(), Quaternion::Identity()));

    look->SetPosition({3, 0, 0});
    // One frame is enough, because the holder turns to the target at once instead of easing toward
    // it.
    scene.Frame(kFrame);
    ExpectNear(holder->Forward(), {1, 0, 0});
    ExpectNear(holder->Up(), {0, 1, 0});
}

TEST_F(CameraRigTest, SettersWriteTheSettingsAndSetCameraFollowsItsSecondArgument) {
    pf::SceneObject* a = scene.CreateObject("A");
    pf::SceneObject* b = scene.CreateObject("B");
    // The first argument has no effect on whom the rig follows; passing the same two objects in
    // both orders shows it.
    rigManager->SetCamera(a, b);
    EXPECT_EQ(Control().CameraTarget.Get(), b);
    rigManager->SetCamera(b, a, 3.5f);
    EXPECT_EQ(Control().CameraTarget.Get(), a);
    EXPECT_FLOAT_EQ(Control().CameraFollowSpeed, 3.5f);
    rigManager->SetCameraDistance(-9);
    EXPECT_FLOAT_EQ(Control().CameraDistance, -9);

    const pf::OperationInfo* op = pf::TypeOf<CameraManager>().FindOperation("SetCameraFollowType");
    ASSERT_NE(op, nullptr);
    // Passes a plain number, as a callback entry may, and expects it to become the enumerator.
    // LateFrame therefore has to keep the value 2.
    op->Invoke(rigManager, std::vector<pf::CallArg>{pf::CallArg{2}});
    EXPECT_EQ(Control().CameraFollowType, FollowType::LateFrame);
}

TEST_F(CameraRigTest, ThePhaseChoosesWhenTheRigMovesAndWhichTimeStepItUses) {
    // Frames of 1/60 s against physics steps of 0.02 s: the first frame has no step, the
    // second has one.
    struct Case {
        FollowType type;
        float afterFirst, afterSecond;  // share of the way to the goal
    };
    const float f = 10 * kFrame;
    const Case cases[] = {{FollowType::Frame, f, 1 - (1 - f) * (1 - f)},
                          {FollowType::PhysicsStep, 0, 10 * 0.02f},
                          {FollowType::LateFrame, f, 1 - (1 - f) * (1 - f)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.type));
        // Needs a new scene for each case, as the time left over from earlier frames would shift
        // the frame in which the first physics step falls.
        pf::Scene local;
        pf::SceneObject* h = local.CreateObject("Holder");
        pf::SceneObject* goal = local.CreateObject("Goal");
        goal->SetPosition({10, 0, 0});
        auto* m = local.CreateObject("Rig")->AddComponent<CameraManager>();
        m->camControl.MainCameraHolder = h;
        m->camControl.CameraTarget = goal;
        m->SetCameraFollowType(c.type);
        local.Frame(kFrame);
        EXPECT_NEAR(h->Position().x, 10 * c.afterFirst, 1e-4f);
        local.Frame(kFrame);
        EXPECT_NEAR(h->Position().x, 10 * c.afterSecond, 1e-4f);
    }
}

// Each link is taken away in turn. Without a camera the holder must go on following; without a
// holder the rig must get through its frames and log nothing.
TEST_F(CameraRigTest, RunsWithoutACameraOrHolderLinked) {
    Control().MainCam = nullptr;
    Control().LookAtTarget = target;
    target->SetPosition({5, 0, 0});
    Run(0.5f);
    EXPECT_GT(holder->Position().x, 1);
    Control().MainCameraHolder = nullptr;
    Run(0.5f);
    EXPECT_TRUE(pf::CapturedLog().empty());
}

// ---- Shake ----------------------------------------------------------------------------

class CameraShakeTest : public ::testing::Test {
protected:
    // The seed makes the random noise of the shakes repeatable. The object stays at the local
    // origin, so its local position is also its displacement. One frame runs here so that each
    // shake starts on a component that has been through a frame.
    void SetUp() override {
        pf::ResetStatics();
        pf::SetLogEcho(false);
        pf::ClearLog();
        scene.Seed(7);
        shaken = scene.CreateObject("Shaken");
        shake = shaken->AddComponent<CameraShake>();
        scene.Frame(kFrame);
    }

    // What one shake did while it was watched, measured after each frame. The step that a shake
    // takes directly when it is started is not part of the longest move.
    struct Run {
        float seconds = 0;  // until the shake ended, or the limit
        float widest = 0;   // largest distance from rest
        float longest = 0;  // largest move in one frame
    };
    // Counts simulated time, so a shake that never ends makes the caller's check on the seconds
    // fail instead of hanging the test. If nothing shakes, all results stay 0.
    Run RunToEnd(float limit) {
        Run run;
        while (shake->IsShaking() && run.seconds < limit) {
            Vector3 before = shaken->LocalPosition();
            scene.Frame(kFrame);
            run.seconds += kFrame;
            run.widest = std::max(run.widest, shaken->LocalPosition().Length());
            run.longest = std::max(run.longest, pf::Distance(before, shaken->LocalPosition()));
        }
        return run;
    }

    // Rest is the local origin without rotation, the pose the object was created with.
    void ExpectAtRest() {
        EXPECT_FALSE(shake->IsShaking());
        ExpectNear(shaken->LocalPosition(), {0, 0, 0}, 1e-6f);
        EXPECT_TRUE(pf::ApproxEqual(shaken->LocalRotation(), Quaternion::Identity()));
    }

    pf::Scene scene;
    pf::SceneObject* shaken;
    CameraShake* shake;
};

TEST_F(CameraShakeTest, ConstructorTakesOneSpeedAndClampsThePercentages) {
    CameraShake::Properties p(30, 2, 8, 0.5f, 1.5f, -0.2f, 0.4f);
    EXPECT_FLOAT_EQ(p.maxSpeed, 8);
    EXPECT_FLOAT_EQ(p.minSpeed, 0);
    EXPECT_FLOAT_EQ(p.noisePercent, 1);
    EXPECT_FLOAT_EQ(p.dampingPercent, 0);
    EXPECT_FLOAT_EQ(p.rotationPercent, 0.4f);
    EXPECT_EQ(CameraShake::init.Get(), shake);
}

TEST_F(CameraShakeTest, EveryShakeReturnsToRestAndEnds) {
    // Once fully damped a shake swings back at minSpeed; with no minSpeed it uses its start
    // speed, and with no speed at all each swing is made in one frame.
    struct Case {
        const char* what;
        float minSpeed, maxSpeed, duration;
    };
    const Case cases[] = {
        {"half a second, slow at the end", 2, 20, 0.5f},
        {"minSpeed 0", 0, 20, 0.5f},
        {"minSpeed 0, slow start", 0, 3, 0.5f},
        {"minSpeed 0, first swing outlasting the shake", 0, 1, 0.2f},
        {"negative minSpeed", -5, 20, 0.5f},
        {"no speed at all", 0, 0, 0.5f},
        {"duration 0", 2, 20, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CameraShake::Properties p(20, 1, c.maxSpeed, c.duration, 0.5f, 0.5f, 1);
        // The constructor has no argument for the minimum speed, so it is written afterwards; this
        // is also how a negative one gets in.
        p.minSpeed = c.minSpeed;
        shake->StartShake(p);
        Run run = RunToEnd(30);
        EXPECT_LT(run.seconds, 30) << "still shaking";
        EXPECT_GT(run.widest, 0.05f) << "never moved";
        if (c.maxSpeed > 0) {
            // At speed 20 one frame may move the object by at most a third of a unit, and the
            // small factor allows for rounding. With no speed the limit would be 0 although each
            // swing is then made in one frame, so that case is left out.
            EXPECT_LE(run.longest, c.maxSpeed * kFrame * 1.001f) << "jumped";
        }
        ExpectAtRest();
    }
}

// A weaker shake leaves a stronger one running; once that one has damped below it, or when
// nothing shakes, it starts.
TEST_F(CameraShakeTest, AStrongerShakeIsNotCutShortByAWeakerOne) {
    // Angle 0 without noise moves the object along x only, which is why the lambda reads just that
    // coordinate. Both shakes have the same speed and differ in strength, 1 against 0.2.
    const CameraShake::Properties strong(0, 1, 10, 1, 0, 0, 0);
    const CameraShake::Properties weak(0, 0.2f, 10, 0.2f, 0, 0, 0);
    auto widest = [&](int frames) {
        float out = 0;
        for (int i = 0; i < frames; ++i) {
            scene.Frame(kFrame);
            out = std::max(out, std::fabs(shaken->LocalPosition().x));
        }
        return out;
    };
    shake->StartStrongerShake(strong);
    scene.Frame(kFrame);
    // The strong shake has only just begun, so this call must change nothing. In the next 20
    // frames a displacement above 0.5 can only come from the strong one.
    shake->StartStrongerShake(weak);
    EXPECT_GT(widest(20), 0.5f) << "the weak shake took over";

    widest(25);  // about 0.77 s in: the strong one has damped well below 0.2
    // The strong shake must still be running here; otherwise the next call would start from idle
    // and say nothing about replacing a faded shake.
    ASSERT_TRUE(shake->IsShaking());
    shake->StartStrongerShake(weak);
    EXPECT_GT(widest(10), 0.15f) << "the faded shake kept running";
    RunToEnd(30);
    ExpectAtRest();
}

TEST_F(CameraShakeTest, APausedShakeHoldsStillAndEndsOnceTimeRuns) {
    pf::Time::SetTimeScale(0);
    scene.Frame(kFrame);  // frame time 0 from here on
    // Strength 0 has to end even while time stands still, as it does not depend on any time
    // passing.
    shake->StartShake(CameraShake::Properties(0, 0, 10, 0.5f, 0, 0, 0));
    scene.Frame(kFrame);
    ExpectAtRest();  // a shake without strength has nothing to do

    // A duration of 0 does not end this one early: with a strength it still has a swing to make,
    // and without frame time it can neither move nor finish. Once time runs it must swing out past
    // 0.5 before it returns.
    shake->StartShake(CameraShake::Properties(0, 1, 10, 0, 0, 0, 0));
    for (int i = 0; i < 10; ++i) scene.Frame(kFrame);
    EXPECT_TRUE(shake->IsShaking());
    ExpectNear(shaken->LocalPosition(), {0, 0, 0}, 0);

    pf::Time::SetTimeScale(1);
    Run run = RunToEnd(30);
    EXPECT_LT(run.seconds, 30);
    EXPECT_GT(run.widest, 0.5f);
    ExpectAtRest();
}

TEST_F(CameraShakeTest, SwingsAlternateSidesAndShrinkBeforeTheEnd) {
    // Without noise every swing runs along the angle's line, to alternating sides.
    shake->StartShake(CameraShake::Properties(0, 1, 10, 1, 0, 0, 0));
    float lastX = 0, peak = 0;
    std::vector<float> peaks;
    while (shake->IsShaking()) {
        scene.Frame(kFrame);
        float x = shaken->LocalPosition().x;
        EXPECT_NEAR(shaken->LocalPosition().y, 0, 1e-6f);
        // A change of sign closes the swing on the old side and records its peak. The test for a
        // peak other than 0 keeps the first frame from recording a side on which nothing has
        // happened yet.
        if (std::signbit(x) != std::signbit(lastX) && peak != 0) {
            peaks.push_back(peak);
            peak = 0;
        }
        // The peak keeps its sign, because the checks below compare the sides as well as the
        // sizes.
        if (std::fabs(x) > std::fabs(peak)) peak = x;
        lastX = x;
    }
    ASSERT_GE(peaks.size(), 3u);
    // The first swing is planned before any time has passed, so it is not damped and reaches the
    // full strength.
    EXPECT_NEAR(peaks[0], 1, 1e-5f);
    for (size_t i = 1; i < peaks.size(); ++i) {
        EXPECT_NE(std::signbit(peaks[i]), std::signbit(peaks[i - 1]));
        EXPECT_LT(std::fabs(peaks[i]), std::fabs(peaks[i - 1]));
    }
    ExpectAtRest();
}

TEST_F(CameraShakeTest, EachSwingIsScaledByTheDampingCurveAndTiltsTowardItsPoint) {
    // The routine takes its first step when started; at speed 7 over a length of 1 the ninth
    // step lands the first swing, so the second is planned with completion 9 frames / duration.
    // Percentages outside 0..1 can come from the scene, past the constructor's clamp.
    struct Case {
        float angle, dampingPercent, rotationPercent, exponent;
    };
    // The exponent is 2 - 1.75 * damping share: 2 for 0, 1.125 for 0.5 and 0.25 for 1. The last
    // two rows expect the same values as 0 and 1, so the share must be limited again where it is
    // used.
    const Case cases[] = {{0, 0, 1, 2},
                          {90, 0.5f, 0.5f, 1.125f},
                          {180, 1, 0.2f, 0.25f},
                          {0, -0.5f, 1, 2},
                          {90, 1.5f, 1, 0.25f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.angle << " " << c.dampingPercent);
        // The damping share is written after construction, as the constructor would limit it and
        // the last two rows would test nothing new.
        CameraShake::Properties p(c.angle, 1, 7, 1, 0, 0, c.rotationPercent);
        p.dampingPercent = c.dampingPercent;
        shake->StartShake(p);
        const float a = c.angle * pf::kDeg2Rad;
        const Vector3 line{std::cos(a), std::sin(a), 0};
        // The tilt swaps the two coordinates of the line: a swing along x turns the object about
        // y, and one along y about x. At full displacement it is 10 degrees times the rotation
        // share, so 5 degrees for the row with 90 and 0.5.
        const Vector3 tilt{line.y, line.x, 0};
        // Together with the step taken at the start these are nine steps of 7 / 60. Eight would
        // reach 0.93, nine would pass 1, so the swing is cut off exactly at its end point.
        for (int i = 0; i < 8; ++i) scene.Frame(kFrame);
        ExpectNear(shaken->LocalPosition(), line, 1e-5f);
        EXPECT_TRUE(pf::ApproxEqual(shaken->LocalRotation(),
                                    Quaternion::Euler(tilt * (c.rotationPercent * 10)), 0.01f));

        // For exponent 2 the completion of 0.15 gives (1 - 0.0225) cubed, about 0.934; for
        // exponent 0.25 only about 0.054. The second swing goes to the opposite side by that
        // share.
        const float damping = std::pow(1 - std::pow(9 * kFrame, c.exponent), 3.0f);
        const Vector3 second = line * -damping;
        // How many frames the second swing takes depends on the damping, so the loop waits until
        // the object is at the expected point. The limit of 600 frames turns a missed point into a
        // failed check below.
        for (int i = 0; i < 600 && pf::Distance(shaken->LocalPosition(), second) > 1e-5f; ++i)
            scene.Frame(kFrame);
        ExpectNear(shaken->LocalPosition(), second, 1e-4f);
        EXPECT_TRUE(pf::ApproxEqual(shaken->LocalRotation(),
                                    Quaternion::Euler(tilt * -(c.rotationPercent * damping * 10)),
                                    0.01f));
        // Lets the shake return to rest, since the next row expects its first swing to start from
        // there.
        RunToEnd(30);
    }
}

TEST_F(CameraShakeTest, ANewShakeReplacesTheRunningOneFromItsCurrentPose) {
    shake->StartShake(CameraShake::Properties(90, 1, 4, 5, 0, 0, 0));  // along y
    scene.Frame(kFrame);
    scene.Frame(kFrame);
    Vector3 start = shaken->LocalPosition();
    ASSERT_GT(start.y, 0.05f);

    // The new swing has to begin at the current position, about 0.2 up the y axis, and run
    // straight to (1, 0, 0). It is much slower than the first, so a jump or a leftover pull from
    // the old shake would stand out.
    shake->StartShake(CameraShake::Properties(0, 1, 1, 5, 0, 0, 0));  // toward (1, 0, 0)
    Vector3 goal{1, 0, 0};
    Vector3 line = (goal - start).Normalized();
    float along = 0;
    for (int i = 0; i < 10; ++i) {
        scene.Frame(kFrame);
        Vector3 offset = shaken->LocalPosition() - start;
        // The cross product with the unit direction is the distance from the swing's line. It
        // would grow if the first shake still moved the object along y.
        EXPECT_NEAR(pf::Cross(offset, line).Length(), 0, 1e-5f) << "left the new swing's line";
        EXPECT_GT(pf::Dot(offset, line), along);
        along = pf::Dot(offset, line);
    }
    // Eleven steps at speed 1 cover about 0.18, so the new speed is in use and the first swing is
    // far from done.
    EXPECT_LT(along, 0.5f);

    // The first shake is gone: once the second ends, nothing moves the object any more.
    RunToEnd(30);
    ExpectAtRest();
    // Both shakes were given 5 seconds. Half a second of further frames would show a first shake
    // that had only been hidden and went on writing the position.
    for (int i = 0; i < 30; ++i) scene.Frame(kFrame);
    ExpectAtRest();
}

TEST_F(CameraShakeTest, TheBoundShakeUsesTheSceneProperties) {
    // Calling the operation without arguments must take these values. The strength of 0.5 is
    // therefore the limit for the widest displacement, noise included.
    shake->ShakeProper = CameraShake::Properties(45, 0.5f, 10, 0.3f, 0.2f, 0.5f, 0.5f);
    const pf::OperationInfo* op = pf::TypeOf<CameraShake>().FindOperation("Shake");
    ASSERT_NE(op, nullptr);
    op->Invoke(shake, {});
    // No frame has run since the call, so the shake has to be active as soon as the operation
    // returns.
    EXPECT_TRUE(shake->IsShaking());
    Run run = RunToEnd(30);
    EXPECT_LT(run.seconds, 30);
    EXPECT_GT(run.widest, 0.05f);
    EXPECT_LE(run.widest, 0.5f + 1e-5f);
    ExpectAtRest();
}

}  // namespace
