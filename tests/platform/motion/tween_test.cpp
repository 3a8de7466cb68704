// Tweens on small scenes built in code: exact ends for every ease and loop kind, delays,
// restart by identifier, playing backwards, destroyed targets, completion callbacks that
// make or kill tweens, and the TweenAnimation component.
#include "platform/motion/tween.h"

#include <gtest/gtest.h>

#include "platform/base/log.h"
#include "platform/render/render.h"

#include <cmath>
#include <string>

namespace {

using pf::Ease;
using pf::LoopType;
using pf::Vector3;

// Checks pf::Evaluate on its own, then pf::Tweens and the TweenAnimation component in scenes
// stepped frame by frame. A typical case places an object, chains settings onto a tween, runs some
// frames and compares the object's state, the completion count and whether the handle is still
// active. End values go through Exactly, since a finished tween has to land on the given number
// itself; values on the way go through Near, as they rest on summed frame times. Callbacks capture
// locals by reference, so a tween must be over before the scene is stepped without those locals.
std::string Str(Vector3 v) {
    return "(" + std::to_string(v.x) + ", " + std::to_string(v.y) + ", " + std::to_string(v.z) +
           ")";
}

::testing::AssertionResult Exactly(Vector3 got, Vector3 want) {
    if (got == want) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << Str(got) << " is not exactly " << Str(want);
}

::testing::AssertionResult Near(Vector3 got, Vector3 want, float tolerance = 1e-4f) {
    if (pf::ApproxEqual(got, want, tolerance)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << Str(got) << " is not " << Str(want);
}

constexpr float kFrame = 1.0f / 60.0f;

struct TweenScene : ::testing::Test {
    pf::Scene scene;
    // Needs scene to be declared first, as members are initialised in order of declaration.
    pf::Tweens& tweens = scene.Service<pf::Tweens>();

    pf::SceneObject& Object(Vector3 at = {}) {
        pf::SceneObject* o = scene.CreateObject("Box");
        o->SetPosition(at);
        return *o;
    }
    void Frames(int count, float dt = kFrame) {
        for (int i = 0; i < count; ++i) scene.Frame(dt);
    }
    // Rounds to whole frames, so 0.35 s is 21 frames even if the float quotient falls just short.
    void Seconds(float seconds) { Frames(int(std::lround(seconds / kFrame))); }
};

// ---------------------------------------------------------------------------------------
// Eases

TEST(Ease, EveryEaseStartsAtZeroAndEndsAtOneWithoutJumps) {
    for (int e = 0; e < pf::kEaseCount; ++e) {
        SCOPED_TRACE("ease " + std::to_string(e));
        const Ease ease = Ease(e);
        EXPECT_EQ(pf::Evaluate(ease, 0), 0.0f);
        EXPECT_EQ(pf::Evaluate(ease, 1), 1.0f);
        // Times outside 0 to 1 are held at the ends, also for eases that overshoot in between.
        EXPECT_EQ(pf::Evaluate(ease, -0.5f), 0.0f);
        EXPECT_EQ(pf::Evaluate(ease, 1.5f), 1.0f);
        // Continuous at both ends (the exponential eases differ from 0 and 1 by 2^-10 there).
        EXPECT_NEAR(pf::Evaluate(ease, 1e-4f), 0.0f, 2e-3f);
        EXPECT_NEAR(pf::Evaluate(ease, 1 - 1e-4f), 1.0f, 2e-3f);
    }
}

TEST(Ease, KnownPoints) {
    // Expected values follow from the formulas. InOutQuad at 0.25 is (2 * 0.25)^2 / 2 = 0.125;
    // InExpo at 0.5 is 2^(10 * (0.5 - 1)) = 1/32; InBack at 0.5 is 0.3377 - 0.4254 = -0.0877,
    // below the start. For InOutFlash the warp is 1 - 2 * (1 - t)^2, and 1 - t = sqrt(1/6) makes
    // that 2/3, where Flash is back at 0.
    struct Case {
        Ease ease;
        float t, want;
    } cases[] = {
        {Ease::Linear, 0.25f, 0.25f},
        {Ease::InSine, 0.5f, 1 - std::cos(pf::kPi / 4)},
        {Ease::OutSine, 0.5f, std::sin(pf::kPi / 4)},
        {Ease::InOutSine, 0.25f, (1 - std::cos(pf::kPi / 4)) / 2},
        {Ease::InQuad, 0.5f, 0.25f},
        {Ease::OutQuad, 0.5f, 0.75f},
        {Ease::InOutQuad, 0.25f, 0.125f},
        {Ease::InOutQuad, 0.75f, 0.875f},
        {Ease::InCubic, 0.5f, 0.125f},
        {Ease::OutCubic, 0.5f, 0.875f},
        {Ease::InOutCubic, 0.25f, 0.0625f},
        {Ease::InExpo, 0.5f, 1.0f / 32},
        {Ease::OutExpo, 0.5f, 1 - 1.0f / 32},
        {Ease::InOutExpo, 0.5f, 0.5f},
        {Ease::InBack, 0.5f, 2.70158f / 8 - 1.70158f / 4},  // dips below the start first
        {Ease::OutBack, 0.5f, 1 - 2.70158f / 8 + 1.70158f / 4},
        {Ease::InOutBack, 0.5f, 0.5f},
        {Ease::OutElastic, 0.075f, 1 + std::exp2(-0.75f) * 0},  // a zero of the sine
        {Ease::OutBounce, 1 / 2.75f, 1},                        // first touch of the end
        {Ease::InBounce, 1 - 1 / 2.75f, 0},
        {Ease::InOutBounce, 0.5f, 0.5f},
        {Ease::Flash, 1.0f / 3, 1},                      // two flashes: at the end at 1/3 ...
        {Ease::Flash, 2.0f / 3, 0},                      // ... back at the start at 2/3
        {Ease::InOutFlash, 1 - std::sqrt(1.0f / 6), 0},  // u = 2/3 through the in-out warp
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("ease " + std::to_string(int(c.ease)) + " at " + std::to_string(c.t));
        EXPECT_NEAR(pf::Evaluate(c.ease, c.t), c.want, 1e-5f);
    }
}

// The flash count: the value reaches the end n times and lies at the start in between.
TEST(Ease, FlashesReachTheEndTheGivenNumberOfTimes) {
    for (Ease ease : {Ease::Flash, Ease::InFlash, Ease::OutFlash, Ease::InOutFlash}) {
        for (int n : {1, 2, 3, 5}) {
            SCOPED_TRACE("ease " + std::to_string(int(ease)) + ", " + std::to_string(n));
            int atEnd = 0, atStart = 0;
            bool high = false, low = true;
            // Five flashes make 9 runs between 0 and 1, on average 0.00009 per step, so the 0.001
            // bands at both ends get sampled.
            for (int i = 0; i <= 100'000; ++i) {
                const float v = pf::Evaluate(ease, float(i) / 100'000, float(n));
                ASSERT_GE(v, 0.0f);
                ASSERT_LE(v, 1.0f);
                // Counts a visit once: after reaching one end the value must come within 0.001 of
                // the other before the first can count again. As low starts out true, the 0 at the
                // very beginning isn't counted, and three flashes give 3 ends and 2 starts.
                if (!high && v > 0.999f) ++atEnd, high = true, low = false;
                if (!low && v < 0.001f) ++atStart, low = true, high = false;
            }
            EXPECT_EQ(atEnd, n);
            EXPECT_EQ(atStart, n - 1);
            EXPECT_EQ(pf::Evaluate(ease, 1, float(n)), 1.0f);
        }
    }
}

// ---------------------------------------------------------------------------------------
// Ends, loops, delays

// Every ease lands exactly on the end, also when the frame time does not divide the
// duration, and completes once.
TEST_F(TweenScene, EveryEaseEndsExactlyOnItsEndValue) {
    const Vector3 from{0.1f, -2.3f, 7}, to{3.3f, -1.7f, 0.1f};
    // A frame of 1/60 s fits 0.7 s in 42 steps; 0.0333 s does not, so the last step goes past the
    // end: 21 frames make 0.6993 s, 22 make 0.7326 s.
    for (float dt : {kFrame, 0.0333f}) {
        for (int e = 0; e < pf::kEaseCount; ++e) {
            SCOPED_TRACE("ease " + std::to_string(e) + ", frame " + std::to_string(dt));
            pf::SceneObject& box = Object(from);
            int completed = 0;
            pf::DoMove(box, to, 0.7f).SetEase(Ease(e)).OnComplete([&] { ++completed; });
            Frames(int(0.7f / dt) + 2, dt);
            EXPECT_TRUE(Exactly(box.Position(), to));
            EXPECT_EQ(completed, 1);
        }
    }
}

TEST_F(TweenScene, LoopsEndExactlyOnTheirLastEnd) {
    struct Case {
        int loops;
        LoopType type;
        // Yoyo with an even number of loops finishes on the way back, at the start.
        bool endsAtStart;
    } cases[] = {
        {1, LoopType::Restart, false}, {3, LoopType::Restart, false}, {2, LoopType::Yoyo, true},
        {3, LoopType::Yoyo, false},    {0, LoopType::Yoyo, false},  // 0 counts as once
    };
    const Vector3 from{1, 2, 3}, to{-4.1f, 0.3f, 9.7f};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.loops) + " loops, type " + std::to_string(int(c.type)));
        pf::SceneObject& box = Object(from);
        int completed = 0;
        pf::Tween t = pf::DoMove(box, to, 0.45f)
                          .SetEase(Ease::InOutCubic)
                          .SetLoops(c.loops, c.type)
                          .OnComplete([&] { ++completed; });
        const int loops = std::max(1, c.loops);
        // Stops short of the end: three loops last 1.35 s, and 40 whole frames less one give 39 *
        // 0.0333 = 1.2987 s. Three more make 1.3986 s, past it.
        Frames(int(0.45f * loops / 0.0333f) - 1, 0.0333f);
        EXPECT_EQ(completed, 0);
        EXPECT_TRUE(t.IsActive());
        Frames(3, 0.0333f);
        EXPECT_TRUE(Exactly(box.Position(), c.endsAtStart ? from : to));
        EXPECT_EQ(completed, 1);
        EXPECT_FALSE(t.IsActive());
    }
}

TEST_F(TweenScene, LinearMoveIsHalfWayAtHalfTime) {
    pf::SceneObject& box = Object({0, 1, 0});
    pf::DoMove(box, {10, 1, -4}, 1).SetEase(Ease::Linear);
    Seconds(0.5f);
    EXPECT_TRUE(Near(box.Position(), {5, 1, -2}));
}

TEST_F(TweenScene, YoyoComesBackAndEndlessLoopsKeepRunning) {
    pf::SceneObject& box = Object();
    pf::Tween t =
        pf::DoMove(box, {4, 0, 0}, 0.5f).SetEase(Ease::Linear).SetLoops(-1, LoopType::Yoyo);
    Seconds(0.75f);  // half way back
    EXPECT_TRUE(Near(box.Position(), {2, 0, 0}));
    Seconds(100.25f);  // 201 loops: on the way back, at the start
    EXPECT_TRUE(Near(box.Position(), {0, 0, 0}, 1e-3f));
    EXPECT_TRUE(t.IsActive());
}

// The delay holds the tween; the start is read when the delay has passed, so a move made
// during the delay is where the tween starts from.
TEST_F(TweenScene, DelayHoldsTheTweenAndTheStartIsReadAfterIt) {
    pf::SceneObject& box = Object();
    pf::DoMove(box, {10, 0, 0}, 1).SetEase(Ease::Linear).SetDelay(0.5f);
    Seconds(0.25f);
    EXPECT_TRUE(Exactly(box.Position(), {0, 0, 0}));
    box.SetPosition({2, 0, 0});
    Seconds(0.25f);
    EXPECT_TRUE(Near(box.Position(), {2, 0, 0}));
    Seconds(0.5f);
    // Half of the way from 2 to 10. A start read when the tween was made would give 5.
    EXPECT_TRUE(Near(box.Position(), {6, 0, 0}));
}

TEST_F(TweenScene, ZeroDurationEndsAtTheFirstFrame) {
    pf::SceneObject& box = Object();
    int completed = 0;
    // Loops without length could never use up any time, so an endless tween of duration 0 has to
    // complete once rather than spin.
    pf::DoScale(box, 3, 0).SetLoops(-1).OnComplete([&] { ++completed; });
    Frames(2);
    EXPECT_TRUE(Exactly(box.LocalScale(), {3, 3, 3}));
    EXPECT_EQ(completed, 1);
}

// ---------------------------------------------------------------------------------------
// Restart, backwards, kill

TEST_F(TweenScene, RestartByIdRestartsEveryMatchingTweenWithItsDelay) {
    pf::SceneObject& a = Object();
    pf::SceneObject& b = Object({0, 5, 0});
    pf::SceneObject& other = Object();
    // Auto-kill is off so that the finished tweens are still there for Restart to find by
    // identifier.
    pf::DoMove(a, {1, 0, 0}, 0.5f).SetId("Pop").SetDelay(0.2f).SetAutoKill(false);
    pf::DoMove(b, {1, 5, 0}, 0.5f).SetId("Pop").SetDelay(0.4f).SetAutoKill(false);
    pf::DoMove(other, {1, 0, 0}, 2).SetId("Other").SetEase(Ease::Linear);
    Seconds(1);  // both "Pop" tweens complete and stay
    EXPECT_TRUE(Exactly(a.Position(), {1, 0, 0}));
    EXPECT_TRUE(Exactly(b.Position(), {1, 5, 0}));

    tweens.Restart("Pop");
    EXPECT_TRUE(Exactly(a.Position(), {0, 0, 0}));  // back at the start at once
    EXPECT_TRUE(Exactly(b.Position(), {0, 5, 0}));
    EXPECT_TRUE(Near(other.Position(), {0.5f, 0, 0}));
    Seconds(0.3f);  // a is moving, b still waits
    EXPECT_GT(a.Position().x, 0.0f);
    EXPECT_TRUE(Exactly(b.Position(), {0, 5, 0}));
    // One second since the restart, two since the start, so other reaches the end of its 2 s run
    // as well.
    Seconds(0.7f);
    EXPECT_TRUE(Exactly(a.Position(), {1, 0, 0}));
    EXPECT_TRUE(Exactly(b.Position(), {1, 5, 0}));
    EXPECT_TRUE(Near(other.Position(), {1, 0, 0}));  // its own run, never restarted
}

TEST_F(TweenScene, RestartMidwayGoesBackToTheStartValues) {
    pf::SceneObject& box = Object({1, 1, 1});
    pf::Tween t = pf::DoScale(box, 2, 1).SetEase(Ease::Linear).SetId("Grow");
    Seconds(0.5f);
    tweens.Restart(t);
    EXPECT_TRUE(Exactly(box.LocalScale(), {1, 1, 1}));
    Seconds(0.5f);
    // Half way from 1 to 2. Had the restart taken the scale of 1.5 as its new start, this would be
    // 1.75.
    EXPECT_TRUE(Near(box.LocalScale(), {1.5f, 1.5f, 1.5f}));
}

TEST_F(TweenScene, PlayingBackwardsReturnsExactlyToTheStart) {
    struct Case {
        int loops;
        LoopType type;
        float forward;  // seconds played before turning back
    } cases[] = {{1, LoopType::Restart, 0.35f},
                 {3, LoopType::Restart, 1.3f},
                 {3, LoopType::Yoyo, 1.3f},
                 {-1, LoopType::Yoyo, 0.8f}};
    const Vector3 from{0.3f, 0.7f, -1.1f}, to{2.9f, -3.3f, 4.4f};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.loops) + " loops, type " + std::to_string(int(c.type)));
        pf::SceneObject& box = Object(from);
        int completed = 0;
        pf::Tween t = pf::DoMove(box, to, 0.5f)
                          .SetEase(Ease::OutBack)
                          .SetLoops(c.loops, c.type)
                          .SetId("Back")
                          .OnComplete([&] { ++completed; });
        // 1.3 s is 2.6 loops, so the tween turns back inside its third loop and must unwind the
        // earlier ones too; 0.8 s of the endless one is 1.6 loops.
        Seconds(c.forward);
        tweens.PlayBackwards("Back");
        // Goes back with longer frames than it came, so the steps don't retrace each other; the
        // two extra frames make sure of arriving, as 12 * 0.0333 = 0.3996 s does for 0.35 s.
        Frames(int(c.forward / 0.0333f) + 2, 0.0333f);
        EXPECT_TRUE(Exactly(box.Position(), from));
        EXPECT_TRUE(t.IsActive());  // paused at the start, not complete
        EXPECT_FALSE(tweens.IsPlaying(t));
        EXPECT_EQ(completed, 0);
        // Paused tweens stay active. Left alive, this one would answer to the same identifier in
        // the next case, and its callback would refer to a completed counter that is gone.
        t.Kill();
    }
}

TEST_F(TweenScene, ForwardAgainAfterBackwardsCompletesOnce) {
    pf::SceneObject& box = Object();
    int completed = 0;
    pf::Tween t = pf::DoMove(box, {3, 0, 0}, 0.5f).OnComplete([&] { ++completed; });
    Seconds(0.25f);
    tweens.PlayBackwards(t);
    // 0.25 s forward less 0.1 s back leaves 0.15 s played, so 0.35 s remain and the last 0.5 s
    // covers them.
    Seconds(0.1f);
    tweens.PlayForward(t);
    Seconds(0.5f);
    EXPECT_TRUE(Exactly(box.Position(), {3, 0, 0}));
    EXPECT_EQ(completed, 1);
    EXPECT_FALSE(t.IsActive());
}

TEST_F(TweenScene, KillCompletesOnlyWhenAsked) {
    pf::SceneObject& a = Object();
    pf::SceneObject& b = Object();
    int completedA = 0, completedB = 0;
    pf::Tween ta = pf::DoMove(a, {2, 0, 0}, 1).SetDelay(0.5f).OnComplete([&] { ++completedA; });
    pf::Tween tb = pf::DoMove(b, {2, 0, 0}, 1).SetId("B").OnComplete([&] { ++completedB; });
    Seconds(0.25f);
    tweens.Kill(ta, true);  // still in its delay: completes all the same
    EXPECT_TRUE(Exactly(a.Position(), {2, 0, 0}));
    EXPECT_EQ(completedA, 1);
    // Kill by identifier returns how many it stopped; without the second argument the object stays
    // where it is and no callback runs.
    EXPECT_EQ(tweens.Kill("B"), 1);
    const Vector3 stopped = b.Position();
    Seconds(1);
    EXPECT_TRUE(Exactly(b.Position(), stopped));
    EXPECT_EQ(completedB, 0);
    EXPECT_FALSE(tb.IsActive());
    EXPECT_EQ(tweens.ActiveCount(), 0u);
}

TEST_F(TweenScene, KillAllStopsEveryTweenOfTheTargetOnly) {
    pf::SceneObject& box = Object();
    pf::SceneObject& other = Object();
    pf::DoMove(box, {1, 0, 0}, 1);
    pf::DoScale(box, 2, 1);
    float value = 0;
    // The first argument ties the value tween to box, though the setter just writes a local;
    // KillAll counts it as the third.
    pf::DoValue(box, 0, 1, 1, [&](float v) { value = v; });
    pf::Tween kept = pf::DoMove(other, {1, 0, 0}, 1);
    EXPECT_EQ(tweens.KillAll(box), 3);
    EXPECT_TRUE(kept.IsActive());
    EXPECT_EQ(tweens.ActiveCount(), 1u);
}

// The target is destroyed at the end of a frame; the tween ends without its completion.
TEST_F(TweenScene, DestroyedTargetEndsTheTweenSilently) {
    pf::SceneObject& box = Object();
    int completed = 0;
    pf::Tween t = pf::DoMove(box, {5, 0, 0}, 1).OnComplete([&] { ++completed; });
    float value = 0;
    pf::Tween v =
        pf::DoValue(box, 0, 1, 1, [&](float x) { value = x; }).OnComplete([&] { ++completed; });
    Seconds(0.25f);
    // The object goes at the end of a frame. Two more seconds would have finished both tweens, so
    // a count of 0 shows that they were dropped and not completed.
    box.Destroy();
    Seconds(2);
    EXPECT_FALSE(t.IsActive());
    EXPECT_FALSE(v.IsActive());
    EXPECT_EQ(completed, 0);
    EXPECT_LT(value, 1.0f);
}

// ---------------------------------------------------------------------------------------
// Completion callbacks

TEST_F(TweenScene, CallbacksMayStartKillAndRestartTweens) {
    pf::SceneObject& box = Object();
    pf::SceneObject& other = Object();
    std::string calls;
    pf::Tween doomed = pf::DoMove(other, {9, 0, 0}, 2).OnComplete([&] { calls += "doomed "; });
    // Finishes at 0.25 s and starts the second move from inside the callback, which then ends at
    // about 0.5 s, within the second that is run. Killing, adding and starting all happen while
    // this tween's completion is still being handled.
    pf::DoMove(box, {1, 0, 0}, 0.25f).OnComplete([&] {
        calls += "first ";
        tweens.Kill(doomed);
        // Enough tweens to move the record array while this callback runs.
        for (int i = 0; i < 100; ++i) pf::DoMove(other, {0, float(i), 0}, 5).SetId("Many");
        pf::DoMove(box, {1, 2, 0}, 0.25f).OnComplete([&] { calls += "second "; });
    });
    Seconds(1);
    EXPECT_EQ(calls, "first second ");
    EXPECT_TRUE(Exactly(box.Position(), {1, 2, 0}));
    // All 100 are still running, as they last 5 s and only about 0.75 s have passed for them.
    EXPECT_EQ(tweens.Kill("Many"), 100);
}

TEST_F(TweenScene, ValueTweensHandTheirValueToTheSetter) {
    float f = 0;
    pf::Color c;
    Vector3 v;
    int frames = 0;
    tweens.Value(2.0f, 4.5f, 0.5f, [&](float x) {
        f = x;
        ++frames;
    });
    tweens.Value(pf::Color::Clear(), pf::Color::White(), 0.5f, [&](pf::Color x) { c = x; });
    tweens.Value(Vector3{1, 2, 3}, Vector3{3, 2, 1}, 0.5f, [&](Vector3 x) { v = x; })
        .From();  // from (3, 2, 1) to (1, 2, 3)
    Seconds(0.25f);
    EXPECT_GT(f, 2.0f);
    EXPECT_LT(f, 4.5f);
    Seconds(0.5f);
    EXPECT_EQ(f, 4.5f);
    EXPECT_TRUE(c == pf::Color::White());
    EXPECT_TRUE(Exactly(v, {1, 2, 3}));
    EXPECT_EQ(frames, 30);  // one call per frame, none after the end
}

TEST_F(TweenScene, RelativeEulerTurnsBeyond360AndQuaternionsTakeTheShortWay) {
    pf::SceneObject& spin = Object();
    pf::SceneObject& turn = Object();
    // Relative angles are taken as Euler numbers, so 360 is a full turn: 180 at half time, back at
    // identity in the end. As a quaternion target it would be no turn at all.
    pf::DoRotate(spin, Vector3{0, 360, 0}, 1).SetEase(Ease::Linear).SetRelative();
    pf::DoRotate(turn, Vector3{0, 270, 0}, 1).SetEase(Ease::Linear);  // = -90, the short way
    Seconds(0.5f);
    EXPECT_TRUE(pf::ApproxEqual(spin.Rotation(), pf::Quaternion::Euler(0, 180, 0)));
    // 270 is the same orientation as -90, so half way is -45 and not 135.
    EXPECT_TRUE(pf::ApproxEqual(turn.Rotation(), pf::Quaternion::Euler(0, -45, 0)));
    Seconds(0.5f);
    EXPECT_TRUE(pf::ApproxEqual(spin.Rotation(), pf::Quaternion::Identity()));
    EXPECT_TRUE(turn.Rotation() == pf::Quaternion::Euler(0, 270, 0).Normalized());
}

TEST_F(TweenScene, FromJumpsToTheGivenValueAtOnce) {
    pf::SceneObject& box = Object({1, 0, 0});
    // With true, the value counts as an offset: the start is (1, 0, 0) + (0, 0, 2) = (1, 0, 2) and
    // the end is where the box stood. The jump happens during the call, ahead of the delay.
    pf::DoMove(box, {0, 0, 2}, 0.5f).SetDelay(0.5f).From(true);  // from (1, 0, 2)
    EXPECT_TRUE(Exactly(box.Position(), {1, 0, 2}));
    Seconds(1.1f);
    EXPECT_TRUE(Exactly(box.Position(), {1, 0, 0}));
}

TEST_F(TweenScene, UnscaledTweensIgnoreTheTimeScale) {
    pf::SceneObject& scaled = Object();
    pf::SceneObject& unscaled = Object();
    scene.Clock().timeScale = 0;
    pf::DoMove(scaled, {1, 0, 0}, 0.5f);
    pf::DoMove(unscaled, {1, 0, 0}, 0.5f).SetUnscaled();
    Seconds(1);
    EXPECT_TRUE(Exactly(scaled.Position(), {0, 0, 0}));
    EXPECT_TRUE(Exactly(unscaled.Position(), {1, 0, 0}));
}

// ---------------------------------------------------------------------------------------
// TweenAnimation

struct TweenAnimationScene : TweenScene {
    pf::SceneObject* popup = scene.CreateObject("Popup");
    // Inactive while set up, as a loaded scene would be.
    pf::TweenAnimation& Animation(pf::TweenAnimationType type, Vector3 endValue) {
        // Activation is what starts the component, so the tests can still change fields through
        // the returned reference before they call SetActive(true).
        popup->SetActive(false);
        auto* a = popup->AddComponent<pf::TweenAnimation>();
        a->animationType = type;
        a->endValue = endValue;
        a->duration = 0.5f;
        a->ease = Ease::Linear;
        return *a;
    }
};

TEST_F(TweenAnimationScene, DescribesItsFieldsAndOperationsByName) {
    const pf::TypeInfo* type = pf::FindType("TweenAnimation");
    ASSERT_NE(type, nullptr);
    for (const char* field : {"animationType", "endValue", "duration", "delay", "ease", "loops",
                              "loopType", "id", "autoPlay", "autoKill", "isRelative", "isFrom"}) {
        EXPECT_NE(type->FindField(field), nullptr) << field;
    }
    for (const char* op : {"DoPlay", "DoRestart", "DoPlayBackwards", "DoKill"}) {
        EXPECT_NE(type->FindOperation(op), nullptr) << op;
    }
}

TEST_F(TweenAnimationScene, PlaysOnEnableAndRestartsByIdAfterItWasReleased) {
    pf::TweenAnimation& a = Animation(pf::TweenAnimationType::LocalMove, {0, 3, 0});
    a.id = "MaxLoad";
    a.delay = 0.25f;
    popup->SetActive(true);
    Seconds(0.2f);
    EXPECT_TRUE(Exactly(popup->LocalPosition(), {0, 0, 0}));
    Seconds(0.65f);
    EXPECT_TRUE(Exactly(popup->LocalPosition(), {0, 3, 0}));
    EXPECT_FALSE(tweens.IsActive(a.Handle()));  // autoKill released it

    // The tween itself has been released by now, yet the identifier still reaches the component's
    // animation and puts the position back at once.
    tweens.Restart("MaxLoad");
    EXPECT_TRUE(Exactly(popup->LocalPosition(), {0, 0, 0}));
    Seconds(0.2f);  // in its delay again
    EXPECT_TRUE(Exactly(popup->LocalPosition(), {0, 0, 0}));
    // 0.5 s since the restart, of which 0.25 s are delay: half of the motion to 3 is 1.5.
    Seconds(0.3f);
    EXPECT_TRUE(Near(popup->LocalPosition(), {0, 1.5f, 0}));
    Seconds(0.5f);
    EXPECT_TRUE(Exactly(popup->LocalPosition(), {0, 3, 0}));
}

TEST_F(TweenAnimationScene, FromScaleJumpsAtEnableAndPlaysBackwardsByMessage) {
    pf::TweenAnimation& a = Animation(pf::TweenAnimationType::Scale, {0, 0, 0});
    // Turns the meaning round: endValue 0 becomes the start and the scale of 2 found at activation
    // becomes the end.
    a.isFrom = true;
    a.autoKill = false;
    popup->SetLocalScale({2, 2, 2});
    popup->SetActive(true);
    EXPECT_TRUE(Exactly(popup->LocalScale(), {0, 0, 0}));
    Seconds(1);
    EXPECT_TRUE(Exactly(popup->LocalScale(), {2, 2, 2}));
    popup->SendMessage("DoPlayBackwards");
    Seconds(1);
    EXPECT_TRUE(Exactly(popup->LocalScale(), {0, 0, 0}));
    popup->SendMessage("DoPlay");
    Seconds(1);
    EXPECT_TRUE(Exactly(popup->LocalScale(), {2, 2, 2}));
}

TEST_F(TweenAnimationScene, WaitsForDoPlayWithoutAutoPlayAndKillsWithItsObject) {
    pf::TweenAnimation& a = Animation(pf::TweenAnimationType::Rotate, {0, 90, 0});
    a.autoPlay = false;
    a.isRelative = true;
    // Endless, so that the tween can't run out by itself and the count drops to 0 through
    // destroying the object.
    a.loops = -1;
    a.loopType = LoopType::Yoyo;
    popup->SetActive(true);
    Seconds(0.5f);
    EXPECT_TRUE(popup->Rotation() == pf::Quaternion::Identity());
    a.DoPlay();
    // Half of a 0.5 s loop: 45 of the 90 degrees, counted from DoPlay and not from the 0.5 s of
    // waiting.
    Seconds(0.25f);
    EXPECT_TRUE(pf::ApproxEqual(popup->Rotation(), pf::Quaternion::Euler(0, 45, 0)));
    EXPECT_EQ(tweens.ActiveCount(), 1u);
    popup->Destroy();
    // Destruction takes effect at the end of a frame, so one has to pass before counting.
    Frames(1);
    EXPECT_EQ(tweens.ActiveCount(), 0u);
}

// Set up in scene data: a fade that flashes a renderer out, then calls its callback list.
TEST(TweenAnimationLoad, FadesARendererFromSceneDataAndCallsItsList) {
    pf::Scene scene;
    std::string error;
    ASSERT_TRUE(scene.LoadJson(R"({"format": 1, "objects": [
        {"name": "Door"},
        {"name": "Full", "components": [
          {"type": "MeshRenderer"},
          {"type": "TweenAnimation", "animationType": "Fade", "endAlpha": 0, "duration": 0.5,
           "ease": "InOutFlash", "overshoot": 3, "id": "MaxBox", "autoKill": false,
           "onComplete": [{"target": "@Door", "call": "SetActive", "arg": false}]}]}]})",
                               "fade.json", &error))
        << error;
    pf::Tweens& tweens = scene.Service<pf::Tweens>();
    const pf::Color& color = scene.Find("Full")->GetComponent<pf::MeshRenderer>()->material.color;
    // Ten frames are a third of the 0.5 s, with the fade on its way; 25 more bring it to 0.583 s,
    // past the end.
    for (int i = 0; i < 10; ++i) scene.Frame(kFrame);
    EXPECT_GT(color.a, 0.0f);
    EXPECT_LT(color.a, 1.0f);
    for (int i = 0; i < 25; ++i) scene.Frame(kFrame);
    EXPECT_EQ(color.a, 0.0f);
    EXPECT_FALSE(scene.Find("Door")->ActiveSelf());

    // Active again, so that the second run has to call the list anew for the last check to hold.
    scene.Find("Door")->SetActive(true);
    tweens.Restart("MaxBox");
    EXPECT_EQ(color.a, 1.0f);
    for (int i = 0; i < 31; ++i) scene.Frame(kFrame);
    EXPECT_EQ(color.a, 0.0f);
    EXPECT_FALSE(scene.Find("Door")->ActiveSelf());
}

TEST(TweenAnimationLoad, FadeWithoutAColouredComponentSaysSo) {
    pf::Scene scene;
    pf::ClearLog();
    pf::SceneObject* o = scene.CreateObject("Bare");
    o->SetActive(false);
    o->AddComponent<pf::TweenAnimation>()->animationType = pf::TweenAnimationType::Fade;
    // The message is due on activation; no frame runs before the check.
    o->SetActive(true);
    EXPECT_TRUE(pf::LogContains("TweenAnimation on Bare: Fade needs a MeshRenderer or an Image"));
}

}  // namespace
