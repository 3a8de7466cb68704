// Physics components: trigger and contact events as components hear them, silence when a
// collider leaves, delivery to the body's object, ray casts, a body coming to rest, kinematic
// moves, layers, the rope meeting scene colliders, and loading the components from a file.
#include "platform/physics/physics.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <initializer_list>
#include <limits>
#include <string>
#include <vector>

#include "platform/base/log.h"
#include "platform/motion/rope.h"
#include "platform/scene/field_codecs.h"
#include "platform/scene/state_dump.h"

namespace {

constexpr float kStep = 0.02f;  // frames of one physics step each

// Shared by the recorders of whichever scene is running, and global, so notes outlive the scene
// that made them. SetUp empties it between tests; a test that runs several cases has to clear it
// itself.
std::vector<std::string> gEvents;

// Notes every event as "<label>.<Event>(<other object>)"; may switch an object off, or
// destroy a component, when it hears of an enter.
class Recorder : public pf::Component {
public:
    // Left empty, the owner's name is used instead. A label is needed to tell two recorders on the
    // same object apart.
    std::string label;
    pf::Ref<pf::SceneObject> deactivateOnEnter;
    pf::Ref<pf::Component> destroyOnEnter;
    // Overwritten by begin, stay and end alike, so it holds what the latest contact event carried.
    pf::Collision lastContact;

    void OnTriggerEnter(pf::Collider& other) override {
        // Noted before the reactions below, so the enter is on record even when this handler
        // switches off its own object.
        Note("Enter", other);
        if (deactivateOnEnter) deactivateOnEnter->SetActive(false);
        if (destroyOnEnter) GetScene().Destroy(destroyOnEnter.Get());
    }
    void OnTriggerStay(pf::Collider& other) override { Note("Stay", other); }
    void OnTriggerExit(pf::Collider& other) override { Note("Exit", other); }
    void OnContactBegin(const pf::Collision& c) override { Contact("Begin", c); }
    void OnContactStay(const pf::Collision& c) override { Contact("Stay", c); }
    void OnContactEnd(const pf::Collision& c) override { Contact("End", c); }

private:
    void Note(const char* what, const pf::Collider& other) {
        gEvents.push_back((label.empty() ? Owner().Name() : label) + "." + what + "(" +
                          other.Owner().Name() + ")");
    }
    void Contact(const char* what, const pf::Collision& c) {
        // Kept as a copy, so a test can look at the contact after the step that reported it is
        // over.
        lastContact = c;
        Note(what, *c.collider);
    }
};

std::vector<std::string> EventsOf(const std::string& label) {
    // Picks the notes of one hearer and keeps their order. The dot belongs to the prefix, so
    // "Hand" does not also pick up notes made by "Handle"; rfind with position 0 tests the start
    // of the string alone.
    std::vector<std::string> out;
    for (const std::string& e : gEvents) {
        if (e.rfind(label + ".", 0) == 0) out.push_back(e);
    }
    return out;
}

// The notes `label` should have made of `other`, one per event named.
std::vector<std::string> Heard(const std::string& label, const std::string& other,
                               std::initializer_list<const char*> events) {
    // Heard("Trigger", "Mover", {"Enter", "Exit"}) gives "Trigger.Enter(Mover)" and
    // "Trigger.Exit(Mover)", spelled exactly as Recorder::Note spells them, so the two lists can
    // be compared directly.
    std::vector<std::string> out;
    for (const char* e : events) out.push_back(label + "." + e + "(" + other + ")");
    return out;
}

enum class Kind { Sphere, Box, Capsule };
const char* Name(Kind k) {
    return k == Kind::Sphere ? "sphere" : k == Kind::Box ? "box" : "capsule";
}

// Which object carries a rigid body, and of which kind: Trigger and Other get a kinematic one,
// OtherDynamic gets one that the simulation moves. Crossing knows all four values; Landing adds a
// body for the last two alone.
enum class BodyOn { None, Trigger, Other, OtherDynamic };

// A scene whose frames and physics steps coincide, with helpers to fill it. Tests count events per
// step, so they rely on one Step() being exactly one round of events.
struct World {
    pf::Scene scene;

    World() {
        // Must equal the frame time Step() passes in. With a longer fixed step some frames would
        // run no physics, and the counts of Stay events would no longer match.
        scene.Clock().fixedDeltaTime = kStep;
        // The static pf::Physics calls in the tests name no scene, so the one they are meant for
        // has to be the current one.
        scene.MakeCurrent();
    }
    void Step(int steps = 1) {
        for (int i = 0; i < steps; ++i) scene.Frame(kStep);
    }
    // Places the object in world space even when it has a parent, and gives it a Recorder. Tests
    // that want no notes create their objects through the scene directly.
    pf::SceneObject* Object(const char* name, pf::Vector3 at, pf::SceneObject* parent = nullptr) {
        pf::SceneObject* o = scene.CreateObject(name, parent);
        o->SetPosition(at);
        o->AddComponent<Recorder>();
        return o;
    }
    // Unit-sized shapes: sphere and capsule of radius 0.5 (capsule 2 tall), box of edge 1.
    static pf::Collider* Shape(pf::SceneObject* o, Kind kind, bool trigger) {
        // The sizes come from the components' defaults; a test that needs another size sets it on
        // the collider returned.
        pf::Collider* c = nullptr;
        switch (kind) {
            case Kind::Sphere:
                c = o->AddComponent<pf::SphereCollider>();
                break;
            case Kind::Box:
                c = o->AddComponent<pf::BoxCollider>();
                break;
            case Kind::Capsule:
                c = o->AddComponent<pf::CapsuleCollider>();
                break;
        }
        c->SetTrigger(trigger);
        return c;
    }
    static pf::RigidBody* Body(pf::SceneObject* o, bool kinematic) {
        auto* b = o->AddComponent<pf::RigidBody>();
        b->isKinematic = kinematic;
        // Without gravity a dynamic body stays where the test puts it, so its events come from the
        // moves the test makes and not from falling.
        b->useGravity = false;
        return b;
    }
};

class PhysicsTest : public ::testing::Test {
protected:
    // Both the log and the event list outlive a single test. Without clearing them, LogContains or
    // an expected list of events could match what an earlier test left behind.
    void SetUp() override {
        pf::SetLogEcho(false);
        pf::ClearLog();
        gEvents.clear();
    }
};

// A trigger at the origin, and a solid collider that comes over to touch it and leaves.
struct Crossing : World {
    pf::SceneObject* trigger;
    pf::SceneObject* mover;

    // Builds the pair 5 units apart and runs one step, so both colliders have been through a step
    // without touching before Enter() brings them together.
    Crossing(Kind a, Kind b, BodyOn body) {
        trigger = Object("Trigger", {0, 0, 0});
        mover = Object("Mover", {5, 0, 0});
        Shape(trigger, a, true);
        Shape(mover, b, false);
        if (body == BodyOn::Trigger) Body(trigger, true);
        if (body == BodyOn::Other) Body(mover, true);
        if (body == BodyOn::OtherDynamic) Body(mover, false);
        Step();
    }
    // Half extents along x are 0.5 for all three shapes, so they touch below a distance of 1. At
    // 0.6 each pair of shapes overlaps by 0.4.
    void Enter() { mover->SetPosition({0.6f, 0, 0}); }
    void Leave() { mover->SetPosition({5, 0, 0}); }
};

TEST_F(PhysicsTest, TriggerEventsBetweenEveryShapePairNeedARigidBodyOnOneSide) {
    const Kind kinds[] = {Kind::Sphere, Kind::Box, Kind::Capsule};
    const std::pair<BodyOn, const char*> bodies[] = {{BodyOn::None, "no body"},
                                                     {BodyOn::Trigger, "body on the trigger"},
                                                     {BodyOn::Other, "body on the other"},
                                                     {BodyOn::OtherDynamic, "dynamic other"}};
    for (Kind a : kinds) {
        for (Kind b : kinds) {
            for (auto [body, what] : bodies) {
                SCOPED_TRACE(std::string(Name(a)) + " trigger, " + Name(b) + ", " + what);
                // The list still holds the notes of the previous combination, since the fixture
                // clears it once per test.
                gEvents.clear();
                Crossing w(a, b, body);
                w.Enter();
                // Three overlapping steps give Enter, Stay, Stay. Of the two steps after Leave()
                // the first gives Exit, and the second shows that nothing follows it.
                w.Step(3);
                w.Leave();
                w.Step(2);
                if (body == BodyOn::None) {
                    EXPECT_TRUE(gEvents.empty());
                    continue;
                }
                EXPECT_EQ(EventsOf("Trigger"),
                          Heard("Trigger", "Mover", {"Enter", "Stay", "Stay", "Exit"}));
                EXPECT_EQ(EventsOf("Mover"),
                          Heard("Mover", "Trigger", {"Enter", "Stay", "Stay", "Exit"}));
            }
        }
    }
}

TEST_F(PhysicsTest, ACollidersLeavingIsSilentAndItsReturnANewEnter) {
    struct Case {
        const char* what;
        // A plain function pointer is enough because the lambdas in the table capture nothing and
        // get the scene as an argument.
        void (*set)(Crossing& w, bool on);
    };
    const Case cases[] = {
        {"trigger's object deactivated", [](Crossing& w, bool on) { w.trigger->SetActive(on); }},
        {"mover's object deactivated", [](Crossing& w, bool on) { w.mover->SetActive(on); }},
        {"trigger collider disabled",
         [](Crossing& w, bool on) { w.trigger->GetComponent<pf::Collider>()->SetEnabled(on); }},
        {"mover collider disabled",
         [](Crossing& w, bool on) { w.mover->GetComponent<pf::Collider>()->SetEnabled(on); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Crossing w(Kind::Sphere, Kind::Sphere, BodyOn::Other);
        w.Enter();
        // The pair must already be touching and its Enter heard; otherwise the silence checked
        // below would prove nothing about leaving.
        w.Step(2);
        gEvents.clear();
        c.set(w, false);
        w.Step(3);
        // The streamed front() is evaluated only when the expectation fails, which is when the
        // list has an element to show.
        EXPECT_TRUE(gEvents.empty()) << gEvents.front();
        c.set(w, true);
        // The mover has not changed place, so the overlap is back at once. A single step must
        // bring Enter and not Stay, which shows that the pair was forgotten while the collider was
        // away.
        w.Step();
        // Sorted because the test does not care which of the two sides is told first.
        std::sort(gEvents.begin(), gEvents.end());
        EXPECT_EQ(gEvents,
                  (std::vector<std::string>{"Mover.Enter(Trigger)", "Trigger.Enter(Mover)"}));
    }
}

// A ball sunk a little into a ground box, with the body asked for (none, kinematic or
// dynamic; no gravity).
struct Landing : World {
    pf::SceneObject* ground;
    pf::SceneObject* ball;

    // The ground's top lies at y = 0 (centre -0.5, height 1) and the ball's lowest point at 0.45 -
    // 0.5 = -0.05, so they overlap from the start. No step is run here, unlike in Crossing, so the
    // test's first step is the one that reports Begin.
    explicit Landing(BodyOn body) {
        ground = Object("Ground", {0, -0.5f, 0});
        // The cast holds because Kind::Box makes Shape() add a BoxCollider.
        static_cast<pf::BoxCollider*>(Shape(ground, Kind::Box, false))->SetSize({10, 1, 10});
        ball = Object("Ball", {0, 0.45f, 0});
        Shape(ball, Kind::Sphere, false);
        if (body == BodyOn::Other) Body(ball, true);
        if (body == BodyOn::OtherDynamic) Body(ball, false);
    }
};

TEST_F(PhysicsTest, ContactEventsNeedADynamicBodyAndCarryTheOtherSide) {
    const std::pair<BodyOn, const char*> bodies[] = {
        {BodyOn::None, "no body"}, {BodyOn::Other, "kinematic"}, {BodyOn::OtherDynamic, "dynamic"}};
    for (auto [body, what] : bodies) {
        SCOPED_TRACE(what);
        gEvents.clear();
        Landing w(body);
        pf::SceneObject* ground = w.ground;
        pf::SceneObject* ball = w.ball;
        w.Step(3);
        // A dynamic ball is pushed out of the ground and rests on it.
        EXPECT_NEAR(ball->Position().y, body == BodyOn::OtherDynamic ? 0.5f : 0.45f, 0.01f);
        // Lifts the ball well clear of the ground. The first step after this reports End, and the
        // second must add nothing.
        ball->SetPosition({0, 5, 0});
        w.Step(2);
        // Neither a bare collider nor a kinematic body gets contact events here, although both
        // stay 0.05 deep in the ground for three steps.
        if (body != BodyOn::OtherDynamic) {
            EXPECT_TRUE(gEvents.empty());
            continue;
        }
        EXPECT_EQ(EventsOf("Ball"), Heard("Ball", "Ground", {"Begin", "Stay", "Stay", "End"}));
        EXPECT_EQ(EventsOf("Ground"), Heard("Ground", "Ball", {"Begin", "Stay", "Stay", "End"}));
        // The last event heard was End, so this checks that even an ending contact still names the
        // other collider and its body.
        const pf::Collision& seenByGround = ground->GetComponent<Recorder>()->lastContact;
        EXPECT_EQ(seenByGround.collider, ball->GetComponent<pf::Collider>());
        EXPECT_EQ(seenByGround.rigidBody, ball->GetComponent<pf::RigidBody>());
    }
}

TEST_F(PhysicsTest, ContactNormalsPointFromTheOtherSideTowardTheHearer) {
    Landing w(BodyOn::OtherDynamic);
    w.Step();
    const pf::Collision& ballSide = w.ball->GetComponent<Recorder>()->lastContact;
    const pf::Collision& groundSide = w.ground->GetComponent<Recorder>()->lastContact;
    // The ball lies above the ground, so it hears a normal pointing up and the ground hears the
    // same one reversed. The contact point is shared by both sides.
    EXPECT_TRUE(pf::ApproxEqual(ballSide.normal, {0, 1, 0}, 1e-4f));
    EXPECT_TRUE(pf::ApproxEqual(groundSide.normal, {0, -1, 0}, 1e-4f));
    EXPECT_EQ(groundSide.point, ballSide.point);
    // The ground has no rigid body, so the ball is handed a null one; a handler has to allow for
    // that.
    EXPECT_EQ(ballSide.rigidBody, nullptr);
}

TEST_F(PhysicsTest, EventsReachTheCollidersObjectAndItsBodysObject) {
    World w;
    pf::SceneObject* body = w.Object("Body", {0, 0, 0});
    World::Body(body, true);
    // The hand has the collider and its parent the body. The sphere reaches from x = 0.5 to 1.5
    // and the wall from 1 to 2, so they overlap in the first step.
    pf::SceneObject* hand = w.Object("Hand", {1, 0, 0}, body);
    World::Shape(hand, Kind::Sphere, true);
    // A second recorder on the hand, disabled before the first step. If it were told of the event,
    // "Off.Enter(Wall)" would turn up in the list below.
    auto* off = hand->AddComponent<Recorder>();
    off->label = "Off";
    off->SetEnabled(false);
    pf::SceneObject* wall = w.Object("Wall", {1.5f, 0, 0});
    World::Shape(wall, Kind::Box, false);
    w.Step();
    std::sort(gEvents.begin(), gEvents.end());
    // The hand's event goes to its own object and to the body's object. The wall hears once, and
    // what it hears names the hand that holds the collider, not the body above it.
    EXPECT_EQ(gEvents, (std::vector<std::string>{"Body.Enter(Wall)", "Hand.Enter(Wall)",
                                                 "Wall.Enter(Hand)"}));
    EXPECT_EQ(hand->GetComponent<pf::Collider>()->AttachedRigidBody(),
              body->GetComponent<pf::RigidBody>());
    EXPECT_EQ(wall->GetComponent<pf::Collider>()->AttachedRigidBody(), nullptr);
}

TEST_F(PhysicsTest, AReceiverSwitchedOffByAnEarlierHandlerHearsNothingMore) {
    struct Case {
        const char* what;
        // What the hand's first recorder does on hearing the enter: switch off its own object,
        // switch off the parent with the body, or destroy the recorder next to it.
        bool deactivateHand, deactivateBody, destroySecond;
        std::vector<std::string> heard;  // by the body and the hand's two recorders
    };
    const Case cases[] = {
        {"hand deactivated", true, false, false, {"Body.Enter(Wall)", "First.Enter(Wall)"}},
        {"body deactivated", false, true, false, {"First.Enter(Wall)"}},
        {"second destroyed", false, false, true, {"Body.Enter(Wall)", "First.Enter(Wall)"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        gEvents.clear();
        World w;
        pf::SceneObject* body = w.Object("Body", {0, 0, 0});
        World::Body(body, true);
        pf::SceneObject* hand = w.Object("Hand", {1, 0, 0}, body);
        World::Shape(hand, Kind::Sphere, true);
        // Fetched before the second recorder is added, so this is the one that Object() made.
        auto* first = hand->GetComponent<Recorder>();
        first->label = "First";
        auto* second = hand->AddComponent<Recorder>();
        second->label = "Second";
        // The expected lists depend on the order of delivery: the hand's recorders come before the
        // body's object. With the hand off, Second misses the event but Body still hears it; with
        // the body off, neither does.
        if (c.deactivateHand) first->deactivateOnEnter = hand;
        if (c.deactivateBody) first->deactivateOnEnter = body;
        if (c.destroySecond) first->destroyOnEnter = second;
        World::Shape(w.Object("Wall", {1.5f, 0, 0}), Kind::Box, false);
        w.Step();
        std::vector<std::string> heard;
        for (const std::string& e : gEvents) {
            // The wall's notes are checked on their own below, so they are left out of this list.
            if (e.rfind("Wall.", 0) != 0) heard.push_back(e);
        }
        std::sort(heard.begin(), heard.end());
        EXPECT_EQ(heard, c.heard);
        // The other side hears the same event even when its hand has just been switched off.
        EXPECT_EQ(EventsOf("Wall"), std::vector<std::string>{"Wall.Enter(Hand)"});
        gEvents.clear();
        w.Step();
        // Destroying a recorder leaves the collider in place, so the pair goes on with a Stay. In
        // the other two cases the hand is no longer active, and the pair ends without an Exit on
        // either side.
        if (c.destroySecond) {
            EXPECT_TRUE(EventsOf("Second").empty());
            EXPECT_EQ(EventsOf("First"), std::vector<std::string>{"First.Stay(Wall)"});
        } else {
            EXPECT_TRUE(gEvents.empty()) << gEvents.front();
        }
    }
}

TEST_F(PhysicsTest, RaysAndOverlapsHonourMasksLengthsAndTriggers) {
    World w;
    // Along the ray from the origin the trigger's surface is at 2 - 0.5 = 1.5, the near box's face
    // at 4.5 and the far one's at 7.5. These are the distances in the table.
    pf::SceneObject* trigger = w.Object("Trigger", {2, 0, 0});
    World::Shape(trigger, Kind::Sphere, true);
    pf::SceneObject* near = w.Object("Near", {5, 0, 0});
    World::Shape(near, Kind::Box, false);
    pf::SceneObject* far = w.Object("Far", {8, 0, 0});
    // A layer apart from the other two objects, so that the mask 1u << 3 lets the ray pass through
    // Near and reach this box.
    far->SetLayer(3);
    World::Shape(far, Kind::Box, false);
    w.Step();
    struct Case {
        const char* what;
        float length;
        uint32_t mask;
        bool triggers;
        const char* hit;  // null: nothing
        float distance;
    };
    const Case cases[] = {
        {"solid first", 100, pf::kAllLayers, false, "Near", 4.5f},
        {"endless", std::numeric_limits<float>::infinity(), pf::kAllLayers, false, "Near", 4.5f},
        {"triggers asked for", 100, pf::kAllLayers, true, "Trigger", 1.5f},
        {"layer 0 masked out", 100, 1u << 3, false, "Far", 7.5f},
        {"too short", 4, pf::kAllLayers, false, nullptr, 0},
        {"empty mask", 100, 0, true, nullptr, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        pf::RayHit hit;
        const bool found =
            pf::Physics::Raycast({0, 0, 0}, {1, 0, 0}, c.length, &hit, c.mask, c.triggers);
        // An assertion and not an expectation, because the lines below read hit.collider and
        // c.hit, which mean something only when the ray hit as expected.
        ASSERT_EQ(found, c.hit != nullptr);
        if (!found) continue;
        EXPECT_EQ(hit.collider->Owner().Name(), c.hit);
        EXPECT_NEAR(hit.distance, c.distance, 1e-4f);
        // The normal faces back along the ray, for the sphere too, since the ray runs through its
        // centre.
        EXPECT_TRUE(pf::ApproxEqual(hit.normal, {-1, 0, 0}, 1e-4f));
    }
    auto& physics = w.scene.Service<pf::PhysicsService>();
    std::vector<pf::Collider*> found;
    // The sphere covers x from 2.3 to 4.7. The trigger ends at 2.5 and Near begins at 4.5, so both
    // are just inside, while Far at 7.5 is out of reach. Triggers are included unless the caller
    // turns them off.
    physics.OverlapSphere({3.5f, 0, 0}, 1.2f, &found);
    ASSERT_EQ(found.size(), 2u);
    // The same vector is passed again with two entries in it. A size of 1 afterwards shows that
    // the call replaces the contents and does not append.
    physics.OverlapSphere({3.5f, 0, 0}, 1.2f, &found, pf::kAllLayers, /*hitTriggers=*/false);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0], near->GetComponent<pf::Collider>());
}

TEST_F(PhysicsTest, ADynamicBodyFallsOntoTheGroundAndSleepsAfterTwoSecondsAtRest) {
    World w;
    pf::SceneObject* ground = w.scene.CreateObject("Ground");
    ground->SetPosition({0, -0.5f, 0});
    ground->AddComponent<pf::BoxCollider>()->size = {60, 1, 60};
    pf::SceneObject* ball = w.scene.CreateObject("Ball");
    ball->SetPosition({0, 3, 0});
    ball->AddComponent<pf::SphereCollider>();
    auto* body = ball->AddComponent<pf::RigidBody>();
    // Shorter than the physics step of 0.02, so some frames run no step. Times are therefore read
    // from fixedTime, which counts simulated time, and not from the number of frames.
    constexpr float kFrame = 1.0f / 60;
    // Negative means not yet: stillSince is the start of the current slow spell, sleptAt the time
    // the body was first found asleep.
    double stillSince = -1, sleptAt = -1;
    // Gives up after 6 simulated seconds. Falling from 3 to 0.5 takes about 0.7 s and the rest
    // before sleep 2 s, so there is time to spare.
    for (int i = 0; i < 6 * 60 && sleptAt < 0; ++i) {
        w.scene.Frame(kFrame);
        const double now = w.scene.Clock().fixedTime;
        // A speed of 0.05 or more starts the wait over, so a bounce after the first touch does not
        // count as rest.
        if (body->Velocity().Length() >= 0.05f)
            stillSince = -1;
        else if (stillSince < 0)
            stillSince = now;
        if (body->IsSleeping()) sleptAt = now;
        // At time 0 no step has run and the body has no speed yet. The ball reaches the ground at
        // about 0.7 s, so up to 0.5 s it must still be falling.
        if (now > 0 && now < 0.5) {
            EXPECT_FALSE(body->IsSleeping());
            EXPECT_LT(body->Velocity().y, 0) << "falling at " << now;
        }
    }
    ASSERT_GE(sleptAt, 0) << "never slept";
    EXPECT_NEAR(sleptAt - stillSince, 2.0, 0.05);
    EXPECT_NEAR(ball->Position().y, 0.5f, 0.01f);
    EXPECT_EQ(ball->Position(), body->Position());
}

TEST_F(PhysicsTest, BodyFieldsSetByCodeTakeEffectAtTheNextStep) {
    struct Case {
        const char* what;
        void (*set)(pf::RigidBody& body);
        bool falls;
    };
    const Case cases[] = {
        {"gravity off", [](pf::RigidBody& b) { b.useGravity = false; }, false},
        {"height frozen", [](pf::RigidBody& b) { b.SetConstraints(pf::kFreezePositionY); }, false},
        {"made kinematic", [](pf::RigidBody& b) { b.SetKinematic(true); }, false},
        {"gravity on again",
         [](pf::RigidBody& b) {
             // Runs a frame with gravity off before turning it on, so the change has to reach a
             // body that has already been simulated.
             b.useGravity = false;
             b.GetScene().Frame(kStep);
             b.useGravity = true;
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        World w;
        pf::SceneObject* ball = w.Object("Ball", {0, 10, 0});
        World::Shape(ball, Kind::Sphere, false);
        auto* body = ball->AddComponent<pf::RigidBody>();
        c.set(*body);
        const float before = ball->Position().y;
        w.Step(10);
        // Ten steps are 0.2 s, in which a free fall covers about 0.2 units. The 0.1 threshold lies
        // halfway between falling and holding still.
        EXPECT_EQ(ball->Position().y < before - 0.1f, c.falls) << ball->Position().y;
    }
}

TEST_F(PhysicsTest, AColliderMovesWithTheNearestEnabledBodyAbove) {
    World w;
    pf::SceneObject* outer = w.Object("Outer", {0, 0, 0});
    pf::SceneObject* inner = w.Object("Inner", {0, 0, 0}, outer);
    // Starts with no parent and no body, so the hand can later be moved out from under both
    // bodies.
    pf::SceneObject* loose = w.Object("Loose", {0, 0, 0});
    pf::SceneObject* hand = w.Object("Hand", {1, 0, 0}, inner);
    auto* collider = World::Shape(hand, Kind::Sphere, true);
    pf::RigidBody* innerBody = nullptr;
    pf::RigidBody* outerBody = nullptr;
    const pf::PhysicsWorld& world = w.scene.Service<pf::PhysicsService>().World();
    struct Stage {
        const char* what;
        std::function<void()> change;
        // Points at the variable and not at the body, because innerBody and outerBody are still
        // null when the table is built and are filled in by the stages themselves.
        pf::RigidBody** expected;  // null: no body
    };
    const Stage stages[] = {
        {"no body yet", [] {}, nullptr},
        {"inner body added", [&] { innerBody = World::Body(inner, true); }, &innerBody},
        {"outer body added", [&] { outerBody = World::Body(outer, true); }, &innerBody},
        {"inner body disabled", [&] { innerBody->SetEnabled(false); }, &outerBody},
        {"inner body back", [&] { innerBody->SetEnabled(true); }, &innerBody},
        {"inner body off and on in one frame",
         [&] {
             // No step runs between the two calls, so the physics may see no net change at all.
             // The collider must still end up attached to the inner body.
             innerBody->SetEnabled(false);
             innerBody->SetEnabled(true);
         },
         &innerBody},
        {"hand moved under an object without a body", [&] { hand->SetParent(loose); }, nullptr},
        {"that object moved under the outer body", [&] { loose->SetParent(outer); }, &outerBody},
    };
    // Each stage builds on the one before, so their order cannot be changed without working out
    // the expected bodies again.
    for (const Stage& stage : stages) {
        SCOPED_TRACE(stage.what);
        stage.change();
        w.Step();
        pf::RigidBody* expected = stage.expected ? *stage.expected : nullptr;
        EXPECT_EQ(collider->AttachedRigidBody(), expected);
        // The component's answer and the physics world's own record have to agree; a default
        // BodyId stands for no body.
        EXPECT_EQ(world.Body(collider->Id()), expected ? expected->Id() : pf::BodyId{});
    }

    // It moves with that body, and its events reach the body's object.
    gEvents.clear();
    // By now the hand hangs under Loose, which hangs under Outer, so moving the outer body by 4
    // along z takes the hand to (1, 0, 4). The wall reaches from z = 3.5 + 0.5 = 4 to 5 and so
    // overlaps the sphere there.
    outerBody->MovePosition({0, 0, 4});
    World::Shape(w.Object("Wall", {1, 0, 4.5f}), Kind::Box, false);
    w.Step();
    EXPECT_TRUE(pf::ApproxEqual(hand->Position(), {1, 0, 4}, 1e-5f));
    EXPECT_EQ(EventsOf("Outer"), std::vector<std::string>{"Outer.Enter(Wall)"});
    // Inner still has an enabled body, but it is no longer above the hand and must not hear of it.
    EXPECT_TRUE(EventsOf("Inner").empty());
}

// Moves its kinematic body from the frame hook, as the player controller does.
class Walker : public pf::Component {
public:
    pf::Vector3 speed{2, 0, 0};
    void OnFrame() override {
        auto* body = GetComponent<pf::RigidBody>();
        // Starts from where the body is and not from the last target, so the targets follow on
        // from each other only if a step has carried out the previous one.
        body->MovePosition(body->Position() + speed * GetScene().Clock().deltaTime);
    }
};

TEST_F(PhysicsTest, AKinematicBodyFollowsMovePositionAtTheNextStep) {
    World w;
    pf::SceneObject* player = w.Object("Player", {0, 1, 0});
    World::Shape(player, Kind::Capsule, false);
    auto* body = World::Body(player, true);
    body->MovePosition({0, 1, 3});
    EXPECT_EQ(player->Position(), (pf::Vector3{0, 1, 0})) << "applied before a step";
    w.Step();
    EXPECT_EQ(player->Position(), (pf::Vector3{0, 1, 3}));
    // The velocity of a kinematic body is worked out from its move: 3 units in one step of 0.02 s
    // is 150 units/s.
    EXPECT_TRUE(pf::ApproxEqual(body->Velocity(), {0, 0, 3 / kStep}, 1e-2f));

    player->AddComponent<Walker>();
    w.Step(50);
    // 50 frames of 2 * 0.02 = 0.04 units make 2. The tolerance of 0.08 is two frames of travel,
    // which leaves room for a last move that is not yet carried out.
    EXPECT_NEAR(player->Position().x, 2.0f, 2 * kStep * 2);
    EXPECT_TRUE(pf::ApproxEqual(body->Velocity(), {2, 0, 0}, 1e-3f));
    // Compared exactly: the collider must have moved in the same step as the object, with no lag
    // of a frame. The capsule's radius is 0.5.
    EXPECT_EQ(player->GetComponent<pf::Collider>()->WorldBounds().min.x,
              player->Position().x - 0.5f);
}

// Putting the object elsewhere by code wins over a target set before it; a target set after
// the move is followed from the new place.
TEST_F(PhysicsTest, AnObjectPutElsewhereByCodeDropsTheTargetSetBefore) {
    World w;
    pf::SceneObject* player = w.Object("Player", {0, 1, 0});
    World::Shape(player, Kind::Capsule, false);
    auto* body = World::Body(player, true);
    w.Step();
    body->MovePosition({0, 1, 1});
    // Comes after MovePosition and before the step, so the pending target is dropped instead of
    // pulling the player back to (0, 1, 1).
    player->SetPosition({5, 1, 5});
    w.Step();
    EXPECT_EQ(player->Position(), (pf::Vector3{5, 1, 5}));
    // The same two calls in the other order: now the target is the later one and has to be
    // followed.
    player->SetPosition({-5, 1, 0});
    body->MovePosition({-5, 1, 2});
    w.Step();
    EXPECT_EQ(player->Position(), (pf::Vector3{-5, 1, 2}));
}

TEST_F(PhysicsTest, IgnoredLayerPairsStaySilentUntilAnObjectChangesLayer) {
    Crossing w(Kind::Sphere, Kind::Sphere, BodyOn::Other);
    // The trigger stays on the default layer 0. The pair is blocked before the mover comes over,
    // so no Enter can slip out first.
    pf::Physics::IgnoreLayerCollision(0, 5);
    w.mover->SetLayer(5);
    w.Enter();
    w.Step(2);
    EXPECT_TRUE(gEvents.empty());
    // The mover stays where it is, already overlapping. The change of layer alone must make the
    // pair count as a new one and bring an Enter.
    w.mover->SetLayer(1);
    w.Step();
    EXPECT_EQ(EventsOf("Trigger"), std::vector<std::string>{"Trigger.Enter(Mover)"});

    // 32 is one past the highest layer. The call reports this in the log and returns, so the
    // message is what the test looks for.
    pf::Physics::IgnoreLayerCollision(0, 32);
    EXPECT_TRUE(
        pf::LogContains("Physics.IgnoreLayerCollision: layers must lie in 0..31, got 0 and 32"));
}

TEST_F(PhysicsTest, CollidersTakeTheirObjectsScaleAndRotation) {
    World w;
    pf::SceneObject* parent = w.scene.CreateObject("Parent");
    parent->SetLocalScale({2, 2, 2});
    // A quarter turn about y takes +x to -z. With the parent's scale of 2, the child's local (1,
    // 0, 0) lands at (0, 0, -2).
    parent->SetRotation(pf::Quaternion::Euler(0, 90, 0));
    pf::SceneObject* o = w.scene.CreateObject("Child", parent);
    o->SetLocalPosition({1, 0, 0});  // world (0, 0, -2)
    auto* sphere = o->AddComponent<pf::SphereCollider>();
    sphere->center = {0, 1, 0};  // scaled: 2 up
    sphere->radius = 0.5f;       // scaled: 1
    auto* box = o->AddComponent<pf::BoxCollider>();
    box->size = {1, 2, 4};  // scaled and turned a quarter: x 8, y 4, z 2
    w.Step();
    // The sphere's centre is 2 above the child, at (0, 2, -2), and its radius is 1, which gives
    // the corners below.
    const pf::Aabb s = sphere->WorldBounds();
    EXPECT_TRUE(pf::ApproxEqual(s.min, {-1, 1, -3}, 1e-4f));
    EXPECT_TRUE(pf::ApproxEqual(s.max, {1, 3, -1}, 1e-4f));
    // Half of 8, 4 and 2 on either side of (0, 0, -2) gives x from -4 to 4, y from -2 to 2 and z
    // from -3 to -1.
    const pf::Aabb b = box->WorldBounds();
    EXPECT_TRUE(pf::ApproxEqual(b.min, {-4, -2, -3}, 1e-4f));
    EXPECT_TRUE(pf::ApproxEqual(b.max, {4, 2, -1}, 1e-4f));
}

TEST_F(PhysicsTest, ARopeKeepsOutOfTheScenesSolidCollidersUnasked) {
    World w;
    pf::SceneObject* block = w.scene.CreateObject("Block");
    block->SetPosition({0, 1, 0});
    block->AddComponent<pf::BoxCollider>()->size = {2, 2, 2};  // top at y = 2
    pf::SceneObject* a = w.scene.CreateObject("A");
    a->SetPosition({-3, 2.5f, 0});
    pf::SceneObject* b = w.scene.CreateObject("B");
    b->SetPosition({3, 2.5f, 0});
    // The rope is given its two ends and a length, and is told nothing about the block. At 8 units
    // over a span of 6 it has slack to sag, and the block's top is just 0.5 below the ends.
    auto* rope = w.scene.CreateObject("Cable")->AddComponent<pf::Rope>();
    rope->start = a;
    rope->end = b;
    rope->length = 8;
    // Five seconds of simulated time for the rope to swing out and settle.
    for (int i = 0; i < 300; ++i) w.scene.Frame(1.0f / 60);
    float lowestOverBlock = 1e9f;
    for (pf::Vector3 p : rope->Points()) {
        // The block reaches from x = -1 to 1. Points near its edges are left out, since the rope
        // bends down past the sides there.
        if (std::abs(p.x) < 0.9f) lowestOverBlock = std::min(lowestOverBlock, p.y);
    }
    // The rope keeps its margin above the surface, not just its centre line out of the box; the
    // small slack allows for the solver's error.
    EXPECT_GE(lowestOverBlock, 2 + rope->margin - 1e-3f) << "draped over the block";
}

// The crate's body is on layer 4, and the handle below it has a collider but no body of its own,
// so the test can check the attachment through the parent.
constexpr const char* kLevel = R"({"format": 1,
  "physics": {"gravity": [0, -5, 0], "ignoreLayerCollisions": [[4, 4], [4, 9]]},
  "objects": [
    {"name": "Ground", "components": [
      {"type": "BoxCollider", "center": [0, -0.5, 0], "size": [60, 1, 60], "isTrigger": false}]},
    {"name": "Crate", "layer": 4, "components": [
      {"type": "RigidBody", "isKinematic": true, "useGravity": false, "mass": 2.5, "drag": 0.5,
       "constraints": ["FreezeRotation", "FreezePositionY"]},
      {"type": "SphereCollider", "center": [0, 1, 0], "radius": 0.75, "isTrigger": true}],
     "children": [{"name": "Handle", "components": [
      {"type": "CapsuleCollider", "center": [1, 0, 0], "radius": 0.25, "height": 3,
       "isTrigger": false}]}]}]})";

TEST_F(PhysicsTest, SceneFilesDescribeTheFourComponents) {
    pf::Scene scene;
    std::string error;
    // Asserted, because the lines below dereference what Find and GetComponent return.
    ASSERT_TRUE(scene.LoadJson(kLevel, "level.json", &error)) << error;
    auto* box = scene.Find("Ground")->GetComponent<pf::BoxCollider>();
    EXPECT_EQ(box->center, (pf::Vector3{0, -0.5f, 0}));
    EXPECT_EQ(box->size, (pf::Vector3{60, 1, 60}));
    auto* body = scene.Find("Crate")->GetComponent<pf::RigidBody>();
    EXPECT_TRUE(body->isKinematic);
    EXPECT_FALSE(body->useGravity);
    EXPECT_EQ(body->mass, 2.5f);
    EXPECT_EQ(body->drag, 0.5f);
    // The list of names is combined into one set of bits.
    EXPECT_EQ(int(body->constraints), pf::kFreezeRotation | pf::kFreezePositionY);
    auto* sphere = scene.Find("Crate")->GetComponent<pf::SphereCollider>();
    EXPECT_TRUE(sphere->isTrigger);
    EXPECT_EQ(sphere->radius, 0.75f);
    auto* capsule = scene.Find("Crate/Handle")->GetComponent<pf::CapsuleCollider>();
    EXPECT_EQ(capsule->height, 3.0f);
    EXPECT_EQ(capsule->AttachedRigidBody(), body);
    const pf::PhysicsWorld& world = scene.Service<pf::PhysicsService>().World();
    EXPECT_EQ(world.Gravity(), (pf::Vector3{0, -5, 0}));
    EXPECT_FALSE(world.LayersCollide(4, 4));
    // The file lists this pair as [4, 9]; asking in the other order shows that the rule holds both
    // ways.
    EXPECT_FALSE(world.LayersCollide(9, 4));
    EXPECT_TRUE(world.LayersCollide(4, 0));

    const nlohmann::json dump = pf::DumpState(scene);
    // Entry 1 is the crate. Its components are in file order, so 0 is the rigid body and 1 the
    // sphere.
    const nlohmann::json& crate = dump["objects"][1]["components"];
    // The dump writes constraints as names again, in the form the file used, not as a number.
    EXPECT_EQ(crate[0]["constraints"], nlohmann::json({"FreezeRotation", "FreezePositionY"}));
    EXPECT_EQ(crate[1]["radius"], 0.75);
    // Handles given out at run time say nothing about the scene's state and must stay out of the
    // dump.
    for (const char* runtime : {"id", "Id", "slot"}) EXPECT_FALSE(crate[0].contains(runtime));
}

TEST_F(PhysicsTest, BadPhysicsFieldsStopTheLoadWithTheirPath) {
    // Messages are compared whole, so a change to the wording, the path or the list of constraint
    // names in the loader has to be repeated here.
    struct Case {
        const char* component;
        const char* message;
    };
    const Case cases[] = {
        {R"({"type": "SphereCollider", "radus": 1})",
         R"(bad.json: objects[0].components[0] (SphereCollider): unknown field "radus")"},
        {R"({"type": "RigidBody", "constraints": ["FreezeRotation", "FreezeUp"]})",
         "bad.json: objects[0].components[0] (RigidBody).constraints[1]: expected a constraint "
         "name (FreezeAll, FreezePosition, FreezeRotation, FreezePositionX, FreezePositionY, "
         "FreezePositionZ, FreezeRotationX, FreezeRotationY, FreezeRotationZ, None), got "
         "\"FreezeUp\""},
        {R"({"type": "RigidBody", "constraints": 112})",
         "bad.json: objects[0].components[0] (RigidBody).constraints: constraint bits must lie "
         "in 0..63, got 112"},
        {R"({"type": "RigidBody", "constraints": true})",
         "bad.json: objects[0].components[0] (RigidBody).constraints: expected a list of "
         "constraint names, a name or a number, got a bool"},
        {R"({"type": "CapsuleCollider", "height": "tall"})",
         "bad.json: objects[0].components[0] (CapsuleCollider).height: expected a number, got "
         "a string"},
    };
    for (const Case& c : cases) {
        pf::Scene scene;
        std::string error;
        // Wraps the component in the smallest scene that can hold it, one object with one
        // component, which is why each expected path starts with objects[0].components[0].
        const std::string text =
            std::string(R"({"format": 1, "objects": [{"name": "A", "components": [)") +
            c.component + "]}]}";
        EXPECT_FALSE(scene.LoadJson(text, "bad.json", &error));
        EXPECT_EQ(error, c.message);
    }
}

}  // namespace
