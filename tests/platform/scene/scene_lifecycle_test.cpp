// The scene's object lifecycle and frame order: which hook runs when, checked as whole call
// sequences recorded by probe components, plus the physics-step clock and template copies.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/base/log.h"
#include "platform/scene/field_codecs.h"
#include "platform/scene/scene.h"

namespace {

using Calls = std::vector<std::string>;
Calls gCalls;  // every hook of every probe, in call order

// Records each hook as "<label>.<Hook>"; the label defaults to the object's name. The
// optional actions run inside the hook, after it is recorded.
class Probe : public pf::Component {
public:
    Probe() = default;
    explicit Probe(std::string label) : label_(std::move(label)) {}

    std::function<void()> onFrame, onLate;

    void OnCreate() override { Note("Create"); }
    void OnEnable() override { Note("Enable"); }
    void OnFirstFrame() override { Note("FirstFrame"); }
    void OnFrame() override {
        // Recording comes before the action, so whatever the action triggers lands after this hook
        // in gCalls. When A's action disables B, the list reads A.Frame, then B.Disable.
        Note("Frame");
        if (onFrame) onFrame();
    }
    void OnLateFrame() override {
        Note("Late");
        if (onLate) onLate();
    }
    void OnPhysicsStep() override { Note("Physics"); }
    void OnDisable() override { Note("Disable"); }
    void OnDestroy() override { Note("Destroy"); }

    void Note(const std::string& what) {
        // The name is looked up at each call, not stored, so a copied object's probe reports under
        // the copy's own name. An explicit label wins, which lets several probes on one object be
        // told apart.
        gCalls.push_back((label_.empty() ? Owner().Name() : label_) + "." + what);
    }

    // One routine per wait point of the frame; each records when it resumes.
    pf::Routine AfterPhysicsStep() {
        // Waits for one step, not for the end of all the steps of a frame. With two steps due, the
        // resume is recorded between the two Physics calls.
        co_await pf::NextPhysicsStep{};
        Note("routine.physics");
    }
    pf::Routine AfterNextFrame() {
        co_await pf::NextFrame{};
        Note("routine.frame");
    }
    pf::Routine AfterSeconds(float seconds) {
        co_await pf::WaitSeconds{seconds};
        Note("routine.seconds");
    }
    pf::Routine AtEndOfFrame() {
        co_await pf::EndOfFrame{};
        Note("routine.endOfFrame");
    }

private:
    std::string label_;
};

// Only the goodbye hooks, to keep other sequences short.
class Mortal : public pf::Component {
public:
    void OnDisable() override { gCalls.push_back(Owner().Name() + ".Disable"); }
    void OnDestroy() override { gCalls.push_back(Owner().Name() + ".Destroy"); }
};

// The line is taken by value because the coroutine goes on after the caller's full expression has
// ended. A reference to the temporary made from "async" would dangle once the routine had
// suspended.
pf::Async NoteAfterYield(std::string line) {
    co_await pf::Yield{};
    gCalls.push_back(line);
}

class SceneTest : public ::testing::Test {
protected:
    void SetUp() override {
        pf::SetLogEcho(false);
        pf::ClearLog();
        // gCalls is global and outlives each fixture, so it is emptied here; otherwise an earlier
        // test's leftovers would show up in this test's first Take.
        gCalls.clear();
    }
    // Hands over the calls recorded so far and leaves the list empty, so each expectation covers
    // just the span since the previous Take. A bare Take() throws the setup calls away.
    static Calls Take() { return std::exchange(gCalls, {}); }

    pf::Scene scene;
};

constexpr float kFrame = 1.0f / 60;

// ---- The frame ----------------------------------------------------------------------------

TEST_F(SceneTest, OneFrameRunsHooksRoutinesAndDestructionInOrder) {
    scene.SetDrawHook([] { gCalls.push_back("draw"); });
    auto* a = scene.CreateObject("A")->AddComponent<Probe>();
    pf::SceneObject* victim = scene.CreateObject("V");
    victim->AddComponent<Mortal>();
    // 0.04f is exactly twice 0.02f as a float, so both steps fall due with no remainder carried
    // into the next frame.
    const float frame = 0.04f;  // two physics steps of 0.02 s
    // This frame uses up A's first-frame hook, so that the measured frame shows A as a running
    // object and B as a new one.
    scene.Frame(frame);

    // B joins after the warm-up frame. Its FirstFrame therefore falls in the measured frame, after
    // the physics steps, which is why no B.Physics appears in the expected list.
    scene.CreateObject("B")->AddComponent<Probe>();
    a->StartRoutine(a->AfterPhysicsStep());
    a->StartRoutine(a->AfterNextFrame());
    // The wait is shorter than the 0.04 s frame, so it is over within the measured frame and its
    // resume can be placed in the sequence.
    a->StartRoutine(a->AfterSeconds(0.02f));
    a->StartRoutine(a->AtEndOfFrame());
    NoteAfterYield("async");
    // The action captures victim by reference and clears it, so Destroy is asked for once however
    // often the hook runs. Although this happens in A.Frame, V's goodbye hooks come last, after
    // the end-of-frame routine.
    a->onFrame = [&] {
        if (victim) victim->Destroy();
        victim = nullptr;
    };
    Take();

    scene.Frame(frame);
    EXPECT_EQ(Take(),
              (Calls{"A.Physics", "A.routine.physics", "A.Physics", "B.FirstFrame", "A.Frame",
                     "B.Frame", "A.routine.frame", "A.routine.seconds", "async", "A.Late", "B.Late",
                     "draw", "A.routine.endOfFrame", "V.Disable", "V.Destroy"}));
}

TEST_F(SceneTest, HookListsTolerateChangesDuringTheirPass) {
    auto* a = scene.CreateObject("A")->AddComponent<Probe>();
    auto* b = scene.CreateObject("B")->AddComponent<Probe>();
    scene.CreateObject("C")->AddComponent<Probe>();
    scene.Frame(kFrame);
    Take();

    // A switches B off before B's turn, then on again: a re-enabled hook joins the back.
    a->onFrame = [&] { b->SetEnabled(false); };
    // At 1/60 s a frame, the first frame is too short for a 0.02 s step. The next three hold one
    // each: the time due is about 0.033, then 0.030, then 0.027 s, with 0.02 s taken off each
    // time.
    scene.Frame(kFrame);
    EXPECT_EQ(Take(), (Calls{"A.Physics", "B.Physics", "C.Physics", "A.Frame", "B.Disable",
                             "C.Frame", "A.Late", "C.Late"}));
    // B.Enable is recorded inside A's hook and B still gets its Frame in the same pass, but behind
    // C. The second frame repeats the call on an enabled component, and no second B.Enable
    // follows.
    a->onFrame = [&] { b->SetEnabled(true); };
    scene.Frame(kFrame);
    scene.Frame(kFrame);
    EXPECT_EQ(Take(), (Calls{"A.Physics", "C.Physics", "A.Frame", "B.Enable", "C.Frame", "B.Frame",
                             "A.Late", "C.Late", "B.Late", "A.Physics", "C.Physics", "B.Physics",
                             "A.Frame", "C.Frame", "B.Frame", "A.Late", "C.Late", "B.Late"}));
}

// Services that make another service from inside their own step, as a first tween started
// from a trigger event does.
struct LateService : pf::SceneService {
    explicit LateService(pf::Scene&) {}
    int steps = 0;
    void StepPhysics(float) override { ++steps; }
};
template <int N>
struct MakingService : pf::SceneService {
    explicit MakingService(pf::Scene& s) : scene(s) {}
    pf::Scene& scene;
    void StepPhysics(float) override {
        // The compile-time condition ends the chain at MakingService<8>; with a plain if, the
        // compiler would have to instantiate the template without end. Nine of these services
        // exist after the step, which makes the list grow repeatedly while it is being walked.
        if constexpr (N < 8) scene.Service<MakingService<N + 1>>();
        // Every link of the chain asks for LateService, but the first request makes it and later
        // ones get the same object. The test relies on this when it reads the step count
        // afterwards.
        scene.Service<LateService>();
    }
};

TEST_F(SceneTest, AServiceMadeDuringAStepJoinsTheSameStep) {
    scene.Service<MakingService<0>>();
    scene.Frame(0.02f);  // each new service moves the list; none is read after it moved
    // The frame holds exactly one step. A count of 0 would mean the new service had to wait for
    // the next step, and 2 or more that the walk visited it again after the list had grown.
    EXPECT_EQ(scene.Service<LateService>().steps, 1);
}

// Counts physics steps and records the frame time each hook reads.
class StepCounter : public pf::Component {
public:
    int steps = 0;
    std::vector<float> physicsDelta;
    // Starts at a value no frame can give. Zero would not do, because a paused frame really reads
    // 0.
    float frameDelta = -1;
    void OnPhysicsStep() override {
        ++steps;
        // Inside a physics step DeltaTime reads the fixed step, not the frame's time. Every
        // reading is kept so that the test can compare all of them with 0.02f.
        physicsDelta.push_back(pf::Time::DeltaTime());
    }
    void OnFrame() override { frameDelta = pf::Time::DeltaTime(); }
};

struct StepCase {
    float frameTime;  // seconds, unscaled
    int frames;
    float timeScale;
    // The whole steps that fit in the scaled, capped time. One frame of 0.5 s is cut to 1/3 s, and
    // 0.333 / 0.02 = 16.7 gives 16. Six frames of 1/60 s make 0.1 s, exactly five steps, so
    // rounding must not lose the fifth.
    int steps;
    double scaledTime;  // seconds
};

TEST_F(SceneTest, PhysicsStepsFollowScaledAndCappedFrameTime) {
    const StepCase cases[] = {
        {1.0f / 60, 6, 1, 5, 0.1},     {1.0f / 20, 2, 1, 5, 0.1},
        {1.0f / 60, 60, 1, 50, 1.0},   {1.0f / 60, 12, 1, 10, 0.2},
        {1.0f / 60, 12, 0.5f, 5, 0.1}, {1.0f / 60, 10, 0, 0, 0.0},  // paused
        {0.5f, 1, 1, 16, 1.0 / 3},                                  // cut to 1/3 s
        {1.0f, 2, 1, 33, 2.0 / 3},
    };
    for (const StepCase& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.frames << " frames of " << c.frameTime << " s at scale " << c.timeScale);
        pf::Scene s;
        ASSERT_FLOAT_EQ(s.Clock().fixedDeltaTime, 0.02f);
        auto* counter = s.CreateObject("Counter")->AddComponent<StepCounter>();
        s.Frame(0);  // its first frame; physics hooks start after it
        // Set after the zero-length frame and before any time passes, so the scale applies to all
        // the time the case measures.
        s.Clock().timeScale = c.timeScale;
        for (int i = 0; i < c.frames; ++i) s.Frame(c.frameTime);

        EXPECT_EQ(counter->steps, c.steps);
        EXPECT_NEAR(s.Clock().time, c.scaledTime, 1e-6);
        // Unscaled time ignores both the scale and the cut to 1/3 s: two frames of 1 s add up to 2
        // s here, while the scaled clock shows 2/3 s.
        EXPECT_NEAR(s.Clock().unscaledTime, c.frames * double(c.frameTime), 1e-5);
        // Fixed time advances in whole steps and so trails the scaled clock by the part not yet
        // stepped: 16 steps give 0.32 s when the clock shows 0.333 s.
        EXPECT_NEAR(s.Clock().fixedTime, c.steps * 0.02, 1e-6);
        EXPECT_TRUE(std::all_of(counter->physicsDelta.begin(), counter->physicsDelta.end(),
                                [](float d) { return d == 0.02f; }));
        // Frame hooks read the cut and scaled time, while the clock's unscaled delta keeps the raw
        // one. For the 0.5 s frame these are 1/3 and 0.5.
        EXPECT_FLOAT_EQ(counter->frameDelta, std::min(c.frameTime, 1.0f / 3) * c.timeScale);
        EXPECT_FLOAT_EQ(s.Clock().unscaledDeltaTime, c.frameTime);
    }
}

TEST_F(SceneTest, PhysicsStepsPerFrameAreCappedAndTheRestDropped) {
    constexpr int kCapped = 3 * pf::Scene::kMaxPhysicsSteps;
    const struct {
        float step;
        float frameTime;
        // In the first row 0.333 / 0.005 is about 67 steps a frame, so 200 in three frames. In the
        // second, 0.0167 / 0.0001 is about 167 a frame, more than the cap allows. For 1e-40 the
        // quotient is around 1.7e38, far beyond what an int can hold.
        int steps;  // in three frames
    } cases[] = {
        {0.005f, 1.0f / 3, 200},  // a fine step and the longest frames stay under the cap
        {1e-4f, 1.0f / 60, kCapped},
        {1e-7f, 1.0f / 60, kCapped},
        {1e-40f, 1.0f / 60, kCapped},  // a float below the normal range
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.step);
        // The number of log lines is checked per case, so lines from the previous case have to go
        // first.
        pf::ClearLog();
        pf::Scene s;
        s.Clock().fixedDeltaTime = c.step;
        auto* counter = s.CreateObject("Counter")->AddComponent<StepCounter>();
        s.Frame(0);
        for (int i = 0; i < 3; ++i) s.Frame(c.frameTime);
        EXPECT_EQ(counter->steps, c.steps);
        // Dropping steps does not slow the scene clock: it still moves by the full frame time.
        EXPECT_NEAR(s.Clock().time, 3 * c.frameTime, 1e-6);
        // Whatever was not stepped is discarded, leaving less than one step of lag. Without that
        // the backlog would grow each frame and keep every later frame at the cap. The factor
        // leaves room for rounding.
        EXPECT_LT(s.Clock().physicsLag, c.step * 1.0001);
        // All three frames of a capped case go over the limit, yet one line is expected. Each case
        // has its own scene, so the message is due again in each.
        EXPECT_EQ(pf::CapturedLog().size(), c.steps == kCapped ? 1u : 0u);
        if (c.step == 1e-4f) {
            EXPECT_TRUE(
                pf::LogContains("Physics step 0.0001 s: a frame was due more than 100 "
                                "steps; the time beyond them is dropped (logged once)"));
        }
    }
    pf::ClearLog();
}

// ---- First frames -------------------------------------------------------------------------

TEST_F(SceneTest, FirstFrameHookPrecedesEveryOtherPerFrameHook) {
    scene.CreateObject("A")->AddComponent<Probe>();
    scene.Frame(kFrame);
    scene.Frame(kFrame);  // the first physics step falls in this frame
    EXPECT_EQ(Take(), (Calls{"A.Create", "A.Enable", "A.FirstFrame", "A.Frame", "A.Late",
                             "A.Physics", "A.Frame", "A.Late"}));
}

TEST_F(SceneTest, ObjectMadeDuringAFrameStartsInTheNextFrame) {
    auto* spawner = scene.CreateObject("S")->AddComponent<Probe>();
    bool spawned = false;
    spawner->onFrame = [&] {
        // Create and Enable run inside AddComponent, so they appear between S.Frame and S.Late. N
        // gets no Late in this frame, since its per-frame hooks wait for its first-frame hook in
        // the next one.
        if (!spawned) scene.CreateObject("N")->AddComponent<Probe>();
        spawned = true;
    };
    scene.Frame(kFrame);
    EXPECT_EQ(Take(), (Calls{"S.Create", "S.Enable", "S.FirstFrame", "S.Frame", "N.Create",
                             "N.Enable", "S.Late"}));
    scene.Frame(kFrame);
    EXPECT_EQ(Take(),
              (Calls{"S.Physics", "N.FirstFrame", "S.Frame", "N.Frame", "S.Late", "N.Late"}));
}

struct SwitchCase {
    const char* what;
    // Plain function pointers are enough because the lambdas in the table capture nothing; each
    // gets the probe as its argument.
    void (*off)(Probe&);
    void (*on)(Probe&);
};

TEST_F(SceneTest, SwitchedOffBeforeItsFirstFrameWaitsUntilSwitchedOn) {
    const SwitchCase cases[] = {
        {"component", [](Probe& p) { p.SetEnabled(false); }, [](Probe& p) { p.SetEnabled(true); }},
        {"object", [](Probe& p) { p.Owner().SetActive(false); },
         [](Probe& p) { p.Owner().SetActive(true); }},
    };
    for (const SwitchCase& c : cases) {
        SCOPED_TRACE(c.what);
        pf::Scene s;
        // Drops whatever the previous case, including the end of its scene, may have recorded.
        Take();
        auto* p = s.CreateObject("A")->AddComponent<Probe>();
        c.off(*p);
        s.Frame(kFrame);
        s.Frame(kFrame);
        // Create and Enable ran while the probe was still switched on. The two frames after it was
        // switched off add nothing, not even a FirstFrame.
        EXPECT_EQ(Take(), (Calls{"A.Create", "A.Enable", "A.Disable"}));

        // Off and on again between frames still gives one first frame.
        c.on(*p);
        c.off(*p);
        c.on(*p);
        s.Frame(kFrame);
        // A physics step is due in this frame as well, but it comes before the first-frame hook,
        // so A.Physics is absent.
        EXPECT_EQ(Take(), (Calls{"A.Enable", "A.Disable", "A.Enable", "A.FirstFrame", "A.Frame",
                                 "A.Late"}));
    }
}

// ---- Creation and activation --------------------------------------------------------------

TEST_F(SceneTest, ComponentsOfAnInactiveTreeAreCreatedOnItsFirstActivation) {
    pf::SceneObject* parent = scene.CreateObject("P");
    parent->SetActive(false);
    parent->AddComponent<Probe>("P1");
    parent->AddComponent<Probe>("P2");
    // Disabled before it was ever created: activation still gives it Create, but no Enable, and
    // later no Disable either.
    parent->AddComponent<Probe>("P3")->SetEnabled(false);
    scene.CreateObject("C", parent)->AddComponent<Probe>();
    pf::SceneObject* off = scene.CreateObject("D", parent);
    off->SetActive(false);
    off->AddComponent<Probe>();
    EXPECT_EQ(Take(), Calls{});

    // Activation goes through the parent's components in the order they were added, each getting
    // Create and Enable before the next, and then on to the children. D stays out because its own
    // switch is off.
    parent->SetActive(true);
    EXPECT_EQ(Take(), (Calls{"P1.Create", "P1.Enable", "P2.Create", "P2.Enable", "P3.Create",
                             "C.Create", "C.Enable"}));
    parent->AddComponent<Probe>("P4");  // on an active object: at once
    EXPECT_EQ(Take(), (Calls{"P4.Create", "P4.Enable"}));

    parent->SetActive(false);
    EXPECT_EQ(Take(), (Calls{"P1.Disable", "P2.Disable", "P4.Disable", "C.Disable"}));
    EXPECT_FALSE(scene.Find("P/C")->ActiveInHierarchy());
    EXPECT_TRUE(scene.Find("P/C")->ActiveSelf());
    // Create belongs to the first activation alone, so this second one brings back just the Enable
    // hooks.
    parent->SetActive(true);
    EXPECT_EQ(Take(), (Calls{"P1.Enable", "P2.Enable", "P4.Enable", "C.Enable"}));
    off->SetActive(true);
    EXPECT_EQ(Take(), (Calls{"D.Create", "D.Enable"}));
}

// ---- Destruction --------------------------------------------------------------------------

TEST_F(SceneTest, DestroyedObjectLastsUntilTheEndOfTheFrame) {
    auto* killer = scene.CreateObject("K")->AddComponent<Probe>();
    pf::SceneObject* victim = scene.CreateObject("V");
    auto* part = victim->AddComponent<Probe>();
    pf::SceneObject* child = scene.CreateObject("VC", victim);
    child->AddComponent<Probe>();
    // Refs can be tested after their objects are gone, which the raw pointers cannot; the checks
    // after the destroying frame use these.
    pf::Ref<pf::SceneObject> victimRef = victim, childRef = child;
    pf::Ref<Probe> partRef = part;
    const size_t objects = scene.ObjectCount();
    scene.Frame(kFrame);
    Take();

    killer->onFrame = [&] {
        if (victim) victim->Destroy();
        // The hook runs again in the later frame, when the object has been freed, so the pointer
        // must not be used a second time.
        victim = nullptr;
    };
    std::string seenInLateFrame;
    killer->onLate = [&] {
        // In the late pass the refs still resolve although both objects are marked destroyed. The
        // child is marked too, though Destroy was called on its parent alone.
        if (victimRef && partRef && childRef && victimRef->IsDestroyed() && childRef->IsDestroyed())
            seenInLateFrame = victimRef->Name() + "/" + childRef->Name();
    };
    scene.Frame(kFrame);
    EXPECT_EQ(seenInLateFrame, "V/VC");
    // V and VC keep their Frame and Late hooks in the frame that destroys them. At its end the
    // whole tree gets Disable before any part of it gets Destroy.
    EXPECT_EQ(Take(), (Calls{"K.Physics", "V.Physics", "VC.Physics", "K.Frame", "V.Frame",
                             "VC.Frame", "K.Late", "V.Late", "VC.Late", "V.Disable", "VC.Disable",
                             "V.Destroy", "VC.Destroy"}));
    EXPECT_FALSE(victimRef);
    EXPECT_FALSE(childRef);
    EXPECT_FALSE(partRef);
    EXPECT_EQ(scene.ObjectCount(), objects - 2);
    EXPECT_EQ(scene.Find("V"), nullptr);
    EXPECT_EQ(scene.Roots().size(), 1u);

    scene.Frame(kFrame);
    EXPECT_EQ(Take(), (Calls{"K.Physics", "K.Frame", "K.Late"}));

    // New objects take the freed slots, and the old refs never name them.
    pf::SceneObject* reborn = scene.CreateObject("R");
    auto* rebornPart = reborn->AddComponent<Probe>();
    const pf::SceneObject* rebornChild = scene.CreateObject("RC", reborn);
    for (const pf::Ref<pf::SceneObject>& gone : {victimRef, childRef}) {
        EXPECT_TRUE(gone == nullptr);
        EXPECT_FALSE(gone == reborn);
        EXPECT_FALSE(gone == rebornChild);
    }
    EXPECT_FALSE(partRef == rebornPart);
}

TEST_F(SceneTest, DestroyedComponentLeavesItsObjectAndNeverCreatedOnesGetNoGoodbye) {
    pf::SceneObject* a = scene.CreateObject("A");
    auto* gone = a->AddComponent<Probe>("gone");
    auto* kept = a->AddComponent<Probe>("kept");
    pf::SceneObject* dormant = scene.CreateObject("D");
    dormant->SetActive(false);
    dormant->AddComponent<Probe>();
    pf::Ref<Probe> goneRef = gone;
    scene.Frame(kFrame);
    Take();

    // Destroyed between frames, the component still runs one complete frame before its goodbye.
    // That also keeps the raw pointer usable for the checks that follow.
    scene.Destroy(gone);
    dormant->Destroy();
    EXPECT_TRUE(gone->IsDestroyed());
    EXPECT_EQ(a->GetComponent<Probe>(), kept);  // look-ups skip it at once
    scene.Frame(kFrame);
    // Nothing from D is listed: its probe never got Create, so it gets neither Disable nor
    // Destroy.
    EXPECT_EQ(Take(), (Calls{"gone.Physics", "kept.Physics", "gone.Frame", "kept.Frame",
                             "gone.Late", "kept.Late", "gone.Disable", "gone.Destroy"}));
    EXPECT_FALSE(goneRef);
    EXPECT_EQ(a->Components().size(), 1u);
    EXPECT_EQ(scene.Find("D"), nullptr);
}

// A scene keeps the log's clock while it lives; a line logged after it is gone must not read
// the freed clock.
TEST(SceneLogClock, LogAfterTheSceneIsGoneReadsNoFreedClock) {
    auto scene = std::make_unique<pf::Scene>();
    // Moves the clock off zero, so a stamp still taken from this scene would differ from the
    // expected 0.000.
    scene->Frame(1.5f);
    scene.reset();
    pf::SetLogEcho(true);
    testing::internal::CaptureStderr();
    pf::Log("after the scene");
    std::string echoed = testing::internal::GetCapturedStderr();
    pf::SetLogEcho(false);
    EXPECT_EQ(echoed, "[0.000] after the scene\n");
}

// ---- Template copies ----------------------------------------------------------------------

class Linker : public Probe {
public:
    pf::Ref<pf::SceneObject> inside, outside, self;
    pf::Ref<Probe> part;
    int value = 0;
    // Extends Probe, so a copy's hooks are recorded as well as its links compared. The fields
    // named here are the ones the test expects a copy to carry.
    static void Describe(pf::Describer<Linker>& d) {
        d.PF_FIELD(inside).PF_FIELD(outside).PF_FIELD(self).PF_FIELD(part).PF_FIELD(value);
    }
};

TEST_F(SceneTest, InstantiateCopiesATreeWithLinksInsideRemapped) {
    pf::SceneObject* outside = scene.CreateObject("O");
    pf::SceneObject* original = scene.CreateObject("T");
    // Switched off before any component is added, so neither the original nor its copy runs a hook
    // until the test activates the copy.
    original->SetActive(false);
    auto* linker = original->AddComponent<Linker>();
    pf::SceneObject* head = scene.CreateObject("Head", original);
    auto* headProbe = head->AddComponent<Probe>();
    linker->inside = head;
    linker->outside = outside;
    linker->self = original;
    linker->part = headProbe;
    linker->value = 7;

    pf::SceneObject* copy = scene.Instantiate(*original);
    EXPECT_EQ(Take(), Calls{});  // an inactive copy waits, like its original
    ASSERT_NE(copy, original);
    EXPECT_FALSE(copy->ActiveSelf());
    pf::SceneObject* copyHead = copy->Find("Head");
    ASSERT_NE(copyHead, nullptr);
    ASSERT_NE(copyHead, head);
    auto* copied = copy->GetComponent<Linker>();
    ASSERT_NE(copied, nullptr);
    // Links to objects within the copied tree, the root included, now point at their counterparts
    // in the copy. The link to O, which lies outside the tree, is left as it was.
    EXPECT_EQ(copied->inside, copyHead);
    EXPECT_EQ(copied->self, copy);
    EXPECT_EQ(copied->part, copyHead->GetComponent<Probe>());
    EXPECT_EQ(copied->outside, outside);
    EXPECT_EQ(copied->value, 7);
    EXPECT_EQ(linker->inside, head);  // the original keeps its own links
    EXPECT_EQ(linker->part, headProbe);

    copy->SetActive(true);
    EXPECT_EQ(Take(), (Calls{"T.Create", "T.Enable", "Head.Create", "Head.Enable"}));
    scene.Frame(kFrame);
    EXPECT_EQ(Take(), (Calls{"T.FirstFrame", "Head.FirstFrame", "T.Frame", "Head.Frame", "T.Late",
                             "Head.Late"}));
    EXPECT_FALSE(original->ActiveInHierarchy());
}

// Copies its target as it is created: a tree holding one copies itself without end.
class Replicator : public pf::Component {
public:
    pf::Ref<pf::SceneObject> target;
    static void Describe(pf::Describer<Replicator>& d) { d.PF_FIELD(target); }
    void OnCreate() override {
        // Runs during creation, so an active copy whose tree holds another Replicator asks for its
        // own copy before this call returns. That nesting is what the scene has to cut off.
        if (target) GetScene().Instantiate(*target, {0, 0, 0}, pf::Quaternion::Identity());
    }
};

TEST_F(SceneTest, ACopyAskedForByItsOwnCreationIsRefused) {
    // Directly: the copy's link to itself is remapped to the copy, which asks for itself.
    pf::SceneObject* self = scene.CreateObject("Self");
    self->SetActive(false);
    self->AddComponent<Replicator>()->target = self;
    pf::SceneObject* copy = scene.Instantiate(*self);
    ASSERT_NE(copy, nullptr);
    copy->SetActive(true);  // hooks run here, outside any copy: the first copy is made
    // Self, the copy, and the one copy made when that copy was activated. The third object's own
    // request is the one refused.
    EXPECT_EQ(scene.ObjectCount(), 3u);
    EXPECT_EQ(pf::CapturedLog().size(), 1u);
    EXPECT_TRUE(pf::LogContains(
        "Copy of Self refused: it holds Self, whose creation asked for it, so copying would "
        "never end"));

    // Through others: A copies B, B's copy copies A again.
    pf::SceneObject* shelf = scene.CreateObject("Shelf");
    shelf->SetActive(false);
    pf::SceneObject* a = scene.CreateObject("A", shelf);
    pf::SceneObject* b = scene.CreateObject("B", shelf);
    a->AddComponent<Replicator>()->target = b;
    b->AddComponent<Replicator>()->target = a;
    const size_t before = scene.ObjectCount();
    // The shelf is inactive, so A and B themselves never run; this copy has no parent and starts
    // at once. It copies B, and B's copy asks for A again, which is refused: two new objects.
    ASSERT_NE(scene.Instantiate(*a, {0, 0, 0}, pf::Quaternion::Identity()), nullptr);
    EXPECT_EQ(scene.ObjectCount(), before + 2);
    EXPECT_TRUE(pf::LogContains(
        "Copy of A refused: it holds A, whose creation asked for it, so copying would never "
        "end"));

    // A chain of different trees, each copying the next, stops at the nesting limit.
    std::vector<pf::SceneObject*> chain;
    for (int i = 0; i < 40; ++i) chain.push_back(scene.CreateObject("C", shelf));
    // The last object has no Replicator, so the chain would end by itself after 40 copies.
    // Stopping at kMaxNestedCopies is therefore the limit's doing.
    for (int i = 0; i + 1 < 40; ++i) chain[i]->AddComponent<Replicator>()->target = chain[i + 1];
    const size_t start = scene.ObjectCount();
    scene.Instantiate(*chain[0], {0, 0, 0}, pf::Quaternion::Identity());
    EXPECT_EQ(scene.ObjectCount(), start + pf::Scene::kMaxNestedCopies);
    EXPECT_TRUE(pf::LogContains("Copy of C refused: copies made on creation nest 32 deep already"));
}

}  // namespace
