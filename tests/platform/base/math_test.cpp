// Rotations, interpolation and stepping of the math types, as tables of cases.
#include "platform/base/math.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ostream>

namespace pf {
// Readable failure messages.
void PrintTo(const Vector3& v, std::ostream* os) {
    *os << "(" << v.x << ", " << v.y << ", " << v.z << ")";
}
// Prints the angles in degrees, as the four components say little to a reader. gtest finds these
// printers by argument type, so they must stay in namespace pf beside the types.
void PrintTo(const Quaternion& q, std::ostream* os) {
    Vector3 e = q.EulerAngles();
    *os << "euler(" << e.x << ", " << e.y << ", " << e.z << ")";
}
}  // namespace pf

namespace {

using pf::Quaternion;
using pf::Vector2;
using pf::Vector3;

::testing::AssertionResult Near(Vector3 got, Vector3 want, float tolerance = 1e-5f) {
    // Returns an assertion result instead of a bool, so a failed EXPECT_TRUE prints both vectors.
    if (pf::ApproxEqual(got, want, tolerance)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << ::testing::PrintToString(got) << " is not " << ::testing::PrintToString(want);
}

::testing::AssertionResult SameRotation(const Quaternion& got, const Quaternion& want,
                                        float degrees = 1e-3f) {
    // Compares by the angle between the rotations and not by component, because q and -q are the
    // same rotation with opposite signs.
    float angle = pf::Angle(got, want);
    if (angle <= degrees) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << ::testing::PrintToString(got) << " is " << angle
                                         << " degrees from " << ::testing::PrintToString(want);
}

// A turn about the vertical axis, in degrees; most tables below need no other rotation.
Quaternion Yaw(float degrees) { return Quaternion::Euler(0, degrees, 0); }

TEST(Quaternion, EulerAnglesComeBackInRangeAndGiveTheSameRotation) {
    // The angles that go in, those that must come back, and how far each may be off.
    struct Case {
        Vector3 in, out;
        float tolerance = 2e-3f;  // degrees, for each angle
    };
    // Angles come back from 0 up to 360, so -30 returns as 330. A pitch of 100 returns as 80 with
    // yaw and roll turned by 180. At a pitch of 90 yaw and roll turn about the same line and only
    // their difference counts: 20 - 30 = -10, returned as yaw 350. At -90 it is their sum, 20 + 30
    // = 50.
    const Case cases[] = {
        {{0, 0, 0}, {0, 0, 0}},
        {{30, 45, 60}, {30, 45, 60}},
        {{-30, -45, -60}, {330, 315, 300}},
        {{0, -90, 0}, {0, 270, 0}},
        {{0, 360, 0}, {0, 0, 0}},
        {{0, 730, 0}, {0, 10, 0}},
        {{0, 0, -0.5f}, {0, 0, 359.5f}},
        {{100, 0, 0}, {80, 180, 180}},  // pitch past the pole comes back as its equivalent
        {{89.8f, 10, 30}, {89.8f, 10, 30}},
        {{-89.8f, 20, 30}, {270.2f, 20, 30}},
        // A float rotation this near the pole fixes yaw and roll only to a few hundredths.
        {{89.99f, 20, 30}, {89.99f, 20, 30}, 0.05f},
        {{90, 20, 30}, {90, 350, 0}},  // at the pole the roll folds into the yaw
        {{-90, 20, 30}, {270, 50, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.in));
        Quaternion q = Quaternion::Euler(c.in);
        Vector3 e = q.EulerAngles();
        for (float a : {e.x, e.y, e.z}) {
            EXPECT_GE(a, 0.0f);
            EXPECT_LT(a, 360.0f);
            EXPECT_FALSE(std::signbit(a));  // no "-0" in a dump
        }
        // The difference is taken round the circle, so a result of 359.999 is close to an expected
        // 0.
        EXPECT_NEAR(pf::DeltaAngle(e.x, c.out.x), 0.0f, c.tolerance) << e.x;
        EXPECT_NEAR(pf::DeltaAngle(e.y, c.out.y), 0.0f, c.tolerance) << e.y;
        EXPECT_NEAR(pf::DeltaAngle(e.z, c.out.z), 0.0f, c.tolerance) << e.z;
        // Whatever angles were chosen, feeding them back in must rebuild the rotation.
        EXPECT_TRUE(SameRotation(Quaternion::Euler(e), q));
    }
}

TEST(Quaternion, RotatesVectors) {
    struct Case {
        Vector3 euler, v, want;
    };
    // The {90, 90, 0} row fixes the order. Pitch first turns forward to {0, -1, 0}, which the yaw
    // then leaves alone; yaw first would turn it to {1, 0, 0}, which the pitch would leave alone.
    const Case cases[] = {
        {{0, 90, 0}, {0, 0, 1}, {1, 0, 0}},  // yaw 90 turns forward into right
        {{0, 90, 0}, {1, 0, 0}, {0, 0, -1}},
        {{0, -90, 0}, {0, 0, 1}, {-1, 0, 0}},
        {{0, 180, 0}, {1, 2, 3}, {-1, 2, -3}},
        {{90, 0, 0}, {0, 0, 1}, {0, -1, 0}},  // pitch 90 looks down
        {{0, 0, 90}, {1, 0, 0}, {0, 1, 0}},   // roll 90 turns right into up
        // z, then x, then y: roll first, yaw last.
        {{90, 90, 0}, {0, 0, 1}, {0, -1, 0}},
        {{0, 90, 90}, {0, 1, 0}, {0, 0, 1}},
        {{45, 0, 0}, {0, 0, 2}, {0, -1.41421356f, 1.41421356f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.euler) + " * " + ::testing::PrintToString(c.v));
        Quaternion q = Quaternion::Euler(c.euler);
        EXPECT_TRUE(Near(q * c.v, c.want));
        // The inverse must bring the rotated vector back to where it started.
        EXPECT_TRUE(Near(q.Inverse() * (q * c.v), c.v));
    }
    // AngleAxis takes degrees and must turn in the same direction as the Euler angles.
    EXPECT_TRUE(SameRotation(Quaternion::AngleAxis(90, Vector3::Up()), Yaw(90)));
    // Turns about one axis add up: 30 and 60 make 90.
    EXPECT_TRUE(SameRotation(Yaw(30) * Yaw(60), Yaw(90)));
}

TEST(Quaternion, LookRotationFacesForwardWithUpAsCloseAsPossible) {
    struct Case {
        Vector3 forward, up, euler;
    };
    const Case cases[] = {
        {{0, 0, 1}, {0, 1, 0}, {0, 0, 0}},     {{1, 0, 0}, {0, 1, 0}, {0, 90, 0}},
        {{2, 0, 0}, {0, 1, 0}, {0, 90, 0}},  // lengths do not matter
        {{0, 0, -1}, {0, 1, 0}, {0, 180, 0}},  {{0, -1, 1}, {0, 1, 0}, {45, 0, 0}},
        {{-1, 0, -1}, {0, 1, 0}, {0, 225, 0}}, {{3, 0, -3}, {0, 1, 0}, {0, 135, 0}},
        {{0, 0, 1}, {1, 0, 0}, {0, 0, 270}},  // up turned to the right is a roll
        {{1, 0, 0}, {0, 1, 1}, {0, 90, 45}},  // up not at a right angle to forward
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.forward) + " up " + ::testing::PrintToString(c.up));
        Quaternion q = Quaternion::LookRotation(c.forward, c.up);
        EXPECT_TRUE(SameRotation(q, Quaternion::Euler(c.euler)));
        // The up direction the rotation really gives. It must be at right angles to forward, lie
        // in the plane of forward and the requested up, and point to the same side as the request.
        // For forward {0, -1, 1} the requested {0, 1, 0} is not at right angles, so the result has
        // to tilt.
        Vector3 up = q * Vector3::Up();
        EXPECT_TRUE(Near(q * Vector3::Forward(), c.forward.Normalized()));
        EXPECT_NEAR(Dot(up, c.forward), 0.0f, 1e-5f);
        EXPECT_NEAR(Dot(up, Cross(c.forward, c.up)), 0.0f, 1e-5f);  // in the forward-up plane
        EXPECT_GT(Dot(up, c.up), 0.0f);
    }
    // Up along forward: any roll will do, but forward must still hold.
    for (Vector3 f : {Vector3::Up(), Vector3::Down()}) {
        // Forward and up lie on one line here, so their cross product is zero and gives no
        // sideways axis to build on.
        Quaternion q = Quaternion::LookRotation(f, Vector3::Up());
        EXPECT_TRUE(Near(q * Vector3::Forward(), f));
        // A unit length shows that no division by a zero length got into the result.
        EXPECT_NEAR(Dot(q, q), 1.0f, 1e-5f);
    }
    // A zero forward has no direction to face, and the result is exactly the identity.
    EXPECT_EQ(Quaternion::LookRotation(Vector3::Zero()), Quaternion::Identity());
}

TEST(Quaternion, SlerpAndLerpHalfwayTakeTheShortWay) {
    struct Case {
        Quaternion a, b, half;
    };
    const Quaternion yaw90 = Yaw(90);
    const Quaternion negated{-yaw90.x, -yaw90.y, -yaw90.z, -yaw90.w};  // same rotation
    // The negated yaw 90 has a negative dot product with the identity, so blending it without a
    // change of sign would go the long way round. From 10 to 350 the short way is 20 degrees
    // through 0, not 340 through 180.
    const Case cases[] = {
        {Quaternion::Identity(), yaw90, Yaw(45)},
        {Quaternion::Identity(), negated, Yaw(45)},
        {Yaw(10), Yaw(350), Yaw(0)},
        {Quaternion::Euler(0, 0, 0), Quaternion::Euler(80, 0, 0), Quaternion::Euler(40, 0, 0)},
        {Yaw(20), Yaw(20.01f), Yaw(20.005f)},  // nearly equal: the linear branch
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.a) + " to " + ::testing::PrintToString(c.b));
        EXPECT_TRUE(SameRotation(pf::Slerp(c.a, c.b, 0.5f), c.half));
        // At one half both ends weigh the same, so the linear blend lands on the same rotation as
        // Slerp.
        EXPECT_TRUE(SameRotation(pf::Lerp(c.a, c.b, 0.5f), c.half));
    }
    // Off the middle only Slerp keeps a constant angular speed.
    EXPECT_TRUE(SameRotation(pf::Slerp(Quaternion::Identity(), yaw90, 0.25f), Yaw(22.5f)));
    // The fraction is held between 0 and 1: 2 gives the end rotation, and -1 below gives the
    // start.
    EXPECT_TRUE(SameRotation(pf::Slerp(Quaternion::Identity(), yaw90, 2.0f), yaw90));
    EXPECT_TRUE(
        SameRotation(pf::Lerp(Quaternion::Identity(), yaw90, -1.0f), Quaternion::Identity()));
}

TEST(Quaternion, AngleBetweenRotations) {
    struct Case {
        Quaternion a, b;
        float degrees, tolerance;
    };
    const Quaternion yaw90 = Yaw(90);
    // The small angles are the hard ones. At 0.05 degrees the dot product of the two quaternions
    // is only about 1e-7 below 1, close to the spacing of floats there, so an arc cosine of it
    // alone could not meet the 1e-4 tolerance. Equal and negated rotations must give exactly 0.
    const Case cases[] = {
        {Quaternion::Identity(), yaw90, 90, 1e-3f},
        {Yaw(10), Yaw(350), 20, 1e-3f},
        {yaw90, {-yaw90.x, -yaw90.y, -yaw90.z, -yaw90.w}, 0, 0},
        {Quaternion::Identity(), Yaw(180), 180, 1e-3f},
        {Quaternion::Euler(30, 0, 0), Quaternion::Euler(30, 0, 0), 0, 0},
        {Quaternion::Identity(), Quaternion::AngleAxis(0.5f, {1, 2, 3}), 0.5f, 1e-4f},
        {Quaternion::Identity(), Quaternion::AngleAxis(0.05f, {0, 1, 0}), 0.05f, 1e-4f},
        {Quaternion::Identity(), Quaternion::AngleAxis(179.9f, {0, 0, 1}), 179.9f, 1e-3f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.degrees);
        EXPECT_NEAR(pf::Angle(c.a, c.b), c.degrees, c.tolerance);
        // The angle must not depend on the order of the arguments.
        EXPECT_NEAR(pf::Angle(c.b, c.a), c.degrees, c.tolerance);
    }
}

TEST(Vector3, AngleBetweenVectors) {
    struct Case {
        Vector3 a, b;
        float degrees, tolerance;
    };
    // The cosine of 0.01 degrees is about 1.5e-8 below 1 and rounds to 1 as a float. In the two
    // rows that use this angle it is therefore the sine that sets the vectors apart from a
    // straight line.
    const float small = 0.01f * pf::kDeg2Rad;
    // Lengths must cancel out. In the 135 degree row the dot product is -15 and the lengths are 3
    // and about 7.07, which gives a cosine of about -0.707.
    const Case cases[] = {
        {{1, 0, 0}, {0, 1, 0}, 90, 1e-4f},
        {{1, 0, 0}, {-1, 0, 0}, 180, 1e-4f},
        {{1, 0, 0}, {2, 0, 0}, 0, 1e-4f},
        {{1, 0, 0}, {1, 1, 0}, 45, 1e-4f},
        {{0, 0, 3}, {0, 5, -5}, 135, 1e-4f},
        {{1, 0, 0}, {0, 0, 0}, 0, 0},  // zero vectors have no angle
        {{1, 0, 0}, {std::cos(small), std::sin(small), 0}, 0.01f, 1e-4f},
        {{1, 0, 0}, {-std::cos(small), std::sin(small), 0}, 179.99f, 1e-4f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.a) + " " + ::testing::PrintToString(c.b));
        EXPECT_NEAR(pf::Angle(c.a, c.b), c.degrees, c.tolerance);
    }
}

TEST(Quaternion, RotateTowardsTurnsByAtMostTheStep) {
    struct Case {
        Quaternion from, to;
        float maxDegrees;
        Quaternion want;
    };
    // From 10 to 350 a step of 5 goes down to 5, since the short way leads through 0. A step
    // larger than the angle left ends on the target.
    const Case cases[] = {
        {Quaternion::Identity(), Yaw(90), 30, Yaw(30)},
        {Quaternion::Identity(), Yaw(90), 90, Yaw(90)},
        {Quaternion::Identity(), Yaw(90), 120, Yaw(90)},  // never overshoots
        {Quaternion::Identity(), Yaw(90), 0, Quaternion::Identity()},
        {Yaw(10), Yaw(350), 5, Yaw(5)},  // the short way round
        {Yaw(40), Yaw(40), 5, Yaw(40)},
        {Quaternion::Euler(0, 0, 0), Quaternion::Euler(60, 0, 0), 15, Quaternion::Euler(15, 0, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.maxDegrees);
        EXPECT_TRUE(SameRotation(pf::RotateTowards(c.from, c.to, c.maxDegrees), c.want));
    }
    // Small steps add up to the whole turn and then stay there.
    Quaternion q = Quaternion::Identity();
    // The steps come to 100 degrees, so the target is reached after about 180 of them and the rest
    // must not move past it.
    for (int i = 0; i < 200; ++i) q = pf::RotateTowards(q, Yaw(90), 0.5f);
    EXPECT_TRUE(SameRotation(q, Yaw(90)));
}

// "if a = b, or step >= 0 and |b - a| <= step, the result is b;
//  otherwise a + (b - a) / |b - a| * step"
TEST(StepToward, FloatReachesBExactlyOrMovesByTheStep) {
    struct Case {
        float a, b, step, want;
    };
    // Being at b already wins over the sign of the step, so {5, 5, -1} stays at 5. Otherwise a
    // negative step moves away from b: from 0 towards -10 by -2 gives -1 * -2 = 2.
    const Case cases[] = {
        {0, 10, 3, 3},         {10, 0, 3, 7},
        {0, 10, 10, 10},       {0, 10, 12, 10},
        {2, 2.5f, 0.5f, 2.5f}, {0.5f, 0.25f, 0.25f, 0.25f},  // just within reach: b itself
        {5, 5, -1, 5},         {0, 10, -2, -2},
        {0, -10, -2, 2},       {0, 1, 0, 0},
    };
    for (const Case& c : cases) {
        // Compared exactly, which works because all the values in the table have exact float
        // forms.
        EXPECT_EQ(pf::StepToward(c.a, c.b, c.step), c.want)
            << "StepToward(" << c.a << ", " << c.b << ", " << c.step << ")";
    }
}

TEST(StepToward, VectorsReachBExactlyOrMoveByTheStepAlongTheLine) {
    struct Case {
        Vector3 a, b;
        float step;
        Vector3 want;
    };
    const Vector3 far{3, 4, 0};  // 5 away from the origin
    // The distance to far is 5, so a step of 1 covers a fifth of the way: {3 / 5, 4 / 5, 0}. Steps
    // of 5 and 6 both end on far itself.
    const Case cases[] = {
        {{0, 0, 0}, far, 1, {0.6f, 0.8f, 0}},
        {{0, 0, 0}, far, 5, far},
        {{0, 0, 0}, far, 6, far},
        {{0, 0, 0}, far, 0, {0, 0, 0}},
        {{0, 0, 0}, far, -1, {-0.6f, -0.8f, 0}},  // a negative step moves away
        {far, far, -1, far},
        {{1, 1, 1}, {1, 1, 1.25f}, 0.25f, {1, 1, 1.25f}},
        {{0.1f, 0.2f, 0.3f}, {0.4f, 0.5f, 0.6f}, 1, {0.4f, 0.5f, 0.6f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.a) + " to " + ::testing::PrintToString(c.b) +
                     " by " + std::to_string(c.step));
        Vector3 got = pf::StepToward(c.a, c.b, c.step);
        // Rows that should arrive are told apart by their wanted value being b, and for them a
        // near match is not enough.
        if (c.want == c.b) {
            EXPECT_EQ(got, c.b);  // exactly, so a flight can test for arrival with ==
        } else {
            EXPECT_TRUE(Near(got, c.want));
        }
        // The flat version must agree with x and y of the full one. That holds only because each
        // row here either keeps z unchanged or reaches b. A row that stops partway with a change
        // in z would fail, since the flat distance is shorter and the same step goes further in x
        // and y.
        Vector2 flat = pf::StepToward(Vector2{c.a.x, c.a.y}, Vector2{c.b.x, c.b.y}, c.step);
        EXPECT_TRUE(Near({flat.x, flat.y, 0}, {got.x, got.y, 0}));
    }
}

TEST(Affine, ComposesAsAppliedInTurnAndInvertsUnlessFlat) {
    // Both transforms move, turn and scale unevenly, so applying the parts or the two transforms
    // in the wrong order changes the result.
    const pf::Affine outer = pf::Affine::TRS({1, 2, 3}, Quaternion::Euler(10, 40, -20), {2, 1, 3});
    const pf::Affine inner = pf::Affine::TRS({-1, 0.5f, 2}, Yaw(90), {1, 0.5f, 1});
    // The scale of inner halves y alone, which turns this point into the {0.3, -1, 1.5} used below
    // before it is rotated.
    const Vector3 p{0.3f, -2, 1.5f};
    // TRS scales, then rotates, then moves.
    EXPECT_TRUE(Near(inner.Apply(p), Vector3{-1, 0.5f, 2} + Yaw(90) * Vector3{0.3f, -1, 1.5f}));
    // In a product the right-hand transform is applied first. The tolerance is wider than the
    // default because rounding adds up over the two steps.
    EXPECT_TRUE(Near((outer * inner).Apply(p), outer.Apply(inner.Apply(p)), 1e-4f));
    EXPECT_TRUE(Near((outer * inner).Linear(p), outer.Linear(inner.Linear(p)), 1e-4f));

    pf::Affine inverse;
    // A fatal check, because without an inverse the next comparison would mean nothing.
    ASSERT_TRUE((outer * inner).Invert(&inverse));
    EXPECT_TRUE(Near(inverse.Apply((outer * inner).Apply(p)), p, 1e-4f));

    // A y scale of 0 presses all points into a plane, so different points land on the same spot
    // and no inverse exists.
    const pf::Affine flat = pf::Affine::TRS({1, 2, 3}, Yaw(30), {1, 0, 1});
    // Starts as a copy of outer, so a failed Invert that wrote to its output would show in the
    // comparison of t.
    pf::Affine untouched = outer;
    EXPECT_FALSE(flat.Invert(&untouched));
    EXPECT_EQ(untouched.t, outer.t);
}

}  // namespace
