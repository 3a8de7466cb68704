// The carried stack: its first frame, acceptance and capacity, pick-up flights and the order
// they land in, the column and grid body, unloading by condition into areas, sites and plain
// targets, reactions and their pitch, the capacity pop-ups, and its saving neighbour.
#include "stacking/dynamic_collection.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "carry_scene.h"
#include "platform/base/random.h"
#include "platform/motion/spring_chain.h"
#include "platform/physics/physics.h"
#include "platform/scene/state_dump.h"
#include "stacking/build_site.h"

namespace {

// This tolerance suits values reached by one or two float operations. Checks that pass through
// rotations or world matrices use looser bounds such as 1e-3.
constexpr float kNear = 1e-4f;
// Flights aim this far above a follower rather than at the follower itself, so the expected flight
// targets below are Follower(n) + kLift.
const pf::Vector3 kLift{0, 1.5f, 0};  // StackingAnimationMaxUp

using DynamicCollectionTest = CarryScene;

TEST_F(DynamicCollectionTest, FirstFrameScalesTheChainRootAndListsTheAcceptedTags) {
    // The stack sets itself up on its first frame, so tests that change Settings or the follower
    // list do so before calling Frame().
    Frame();
    EXPECT_EQ(stack->BricksHolder.Get(), &stack->Owner());
    EXPECT_EQ(stack->Root.Get(), Find("Player/Stack/Root"));
    EXPECT_EQ(stack->Root->LocalScale(), (pf::Vector3{1, 0.2f, 1}));
    // The followers hang under the root, so its y scale of 0.2 sets the world distance between
    // neighbouring levels.
    EXPECT_NEAR(Follower(1).y - Follower(0).y, 0.2f, kNear);
    EXPECT_TRUE(stack->AvielableTag("Box"));
    EXPECT_TRUE(stack->AvielableTag("Crate"));
    // A tag joined with a state is a key for filing accepted elements. It is not known until an
    // element with that state has been accepted.
    EXPECT_FALSE(stack->AvielableTag("Box0"));
    EXPECT_FALSE(stack->AvielableTag("Untagged"));
}

// The two switches depend on each other. A chain is disabled when the tower is not dynamic, and
// the tower setting is turned off when there is no chain to sway it.
TEST_F(DynamicCollectionTest, SpringChainSwaysOnlyADynamicTowerWhoseElementsAreNotSnapped) {
    struct Case {
        bool chain, tower;
        bool enabled, towerAfter;
    };
    const Case cases[] = {
        {true, true, true, true},
        {true, false, false, false},
        {false, true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "chain " << c.chain << ", tower " << c.tower);
        Load();
        if (c.chain) stack->Owner().AddComponent<pf::SpringChain>();
        stack->Settings.DynamicTower = c.tower;
        Frame();
        EXPECT_EQ(bool(stack->Bone), c.chain);
        if (stack->Bone) {
            EXPECT_EQ(stack->Bone->Enabled(), c.enabled);
        }
        EXPECT_EQ(stack->Settings.DynamicTower, c.towerAfter);

        pf::SceneObject* box = Spawn("Box", {0, 0, 2});
        stack->AddBricks(box);
        while (stack->Bricks.empty()) Frame();
        // The frame of landing: the body has not moved it since.
        const float fromFollower = pf::Distance(box->Position(), Follower(0));
        // In a dynamic tower the element joins the list while still about 1.5 above its follower,
        // and the body brings it down afterwards. Otherwise it is put on the follower in the same
        // frame it lands.
        if (c.towerAfter) {
            EXPECT_NEAR(fromFollower, kLift.y, 0.1f + kNear);
        } else {
            EXPECT_NEAR(fromFollower, 0, kNear);
        }
    }
}

// Acceptance is complete when AddBricks returns. No frame runs inside the loop, so each check sees
// the effect of the call itself.
TEST_F(DynamicCollectionTest, AcceptedElementIsUntaggedAndLosesItsCollider) {
    stack->_Debugging._Debug = true;
    Frame();
    struct Case {
        const char* tag;
        int state;
        const char* key;
    };
    // The key is the tag followed by the state, so a Box in state 2 is filed under "Box2". A Crate
    // has no state and keeps its bare tag, and the 0 in its row has no effect.
    const Case cases[] = {{"Box", 0, "Box0"}, {"Box", 2, "Box2"}, {"Crate", 0, "Crate"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        pf::SceneObject* o = Spawn(c.tag, {0, 0, 2}, c.state);
        stack->AddBricks(o);
        // "Untagged" is not among the accepted tags, so an element that already belongs to the
        // stack does not qualify for collection again.
        EXPECT_EQ(o->Tag(), "Untagged");
        EXPECT_EQ(o->Parent(), &stack->Owner());
        EXPECT_FALSE(o->GetComponent<pf::SphereCollider>()->Enabled());
        EXPECT_TRUE(pf::LogContains(c.key));
        EXPECT_TRUE(stack->AvielableTag(c.key));
    }
    // Keys appear only for states that have arrived. States 0 and 2 did, state 1 did not.
    EXPECT_FALSE(stack->AvielableTag("Box1"));
    EXPECT_EQ(stack->CollectCount, 3);
}

// The landing place is not reserved on acceptance. Every flight aims above the follower whose
// index is the number of landed elements, so the order in Bricks comes from arrival and not from
// the order of touches.
TEST_F(DynamicCollectionTest, FlightsAimAboveTheLandedElementsAndLandInArrivalOrder) {
    Frame();
    const pf::Vector3 target0 = Follower(0) + kLift;
    pf::SceneObject* far = Spawn("Box", {0, 1, 6});
    pf::SceneObject* near = Spawn("Box", {0, 2.5f, 0.5f});
    pf::SceneObject* mid = Spawn("Box", {0, 1, 3});
    // This has to be measured before AddBricks, because that call already moves the element by one
    // step.
    const float farStart = pf::Distance(far->Position(), target0);
    // The touch order is far, near, mid, while the expected landing order is near, mid, far, so a
    // stack built in touch order would fail.
    for (pf::SceneObject* o : {far, near, mid}) stack->AddBricks(o);

    // Counted at once, landed later; the first step is taken inside the touch.
    EXPECT_EQ(stack->CollectCount, 3);
    EXPECT_TRUE(stack->Bricks.empty());
    // A flight covers 15 units a second, which makes one step 15 * kFrame.
    EXPECT_NEAR(pf::Distance(far->Position(), target0), farStart - 15 * kFrame, kNear);

    while (stack->Bricks.empty()) Frame();
    // Exactly one landing is required here, because the next target is worked out as follower 1.
    ASSERT_EQ(Bricks(), (std::vector<pf::SceneObject*>{near}));
    // The others now aim at the follower above the landed one.
    const pf::Vector3 before = mid->Position();
    Frame();
    EXPECT_TRUE(pf::ApproxEqual(mid->Position(),
                                pf::StepToward(before, Follower(1) + kLift, 15 * kFrame), kNear));

    Settle();
    ASSERT_EQ(Bricks(), (std::vector<pf::SceneObject*>{near, mid, far}));
    // At rest the lift is gone: each element sits on the follower with its own index.
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_TRUE(pf::ApproxEqual(stack->Bricks[i]->Position(), Follower(i), kNear)) << i;
    }
}

// An element counts from the moment it is accepted, so losing it in flight has to give its place
// back. Otherwise the count would stay at 2 with one element on the stack, and that place would be
// lost to later pick-ups.
TEST_F(DynamicCollectionTest, ElementDestroyedInFlightNoLongerCounts) {
    Frame();
    pf::SceneObject* gone = Spawn("Box", {0, 0, 5});
    stack->AddBricks(gone);
    stack->AddBricks(Spawn("Box", {0, 0, 2}));
    scene->Destroy(gone);
    Settle();
    EXPECT_EQ(stack->CollectCount, 1);
    EXPECT_EQ(stack->Bricks.size(), 1u);
}

TEST_F(DynamicCollectionTest, FullStackShowsMaxLoadAndLeavesTheElementWhereItIs) {
    struct Case {
        size_t followers;
        int maxStack, touches, accepted;
    };
    // Capacity is the smaller of the follower count and MaxStack: 6 followers with a limit of 10
    // hold 6, 6 with a limit of 2 hold 2, and no followers hold nothing. Each row makes one touch
    // more than fits.
    const Case cases[] = {{6, 10, 7, 6}, {6, 2, 3, 2}, {0, 10, 1, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.followers << " followers, MaxStack " << c.maxStack);
        Load();
        stack->DynamicFollowers.resize(c.followers);
        stack->Settings.MaxStack = c.maxStack;
        Frame();
        pf::SceneObject* last = nullptr;
        // No frame runs between the touches, so nothing has landed when the last one comes. The
        // refusal must therefore count elements still in flight.
        for (int i = 0; i < c.touches; ++i) {
            last = Spawn("Box", {float(i), 0, 3});
            stack->AddBricks(last);
        }
        EXPECT_EQ(stack->CollectCount, c.accepted);
        // A refused element keeps its tag, parent and collider, so it can still be picked up once
        // there is room.
        EXPECT_EQ(last->Tag(), "Box");
        EXPECT_EQ(last->Parent(), &pooler->Owner());
        EXPECT_TRUE(last->GetComponent<pf::SphereCollider>()->Enabled());
        Run(1);
        EXPECT_EQ(int(stack->Bricks.size()), c.accepted);
        // The last element was spawned at x = touches - 1 and must still be there after a second,
        // which shows that no flight was started for it.
        EXPECT_TRUE(pf::ApproxEqual(last->Position(), {float(c.touches - 1), 0, 3}));
        EXPECT_EQ(shown["MaxLoad"], 1);
        EXPECT_EQ(shown["MaxDrop"], 0);
    }
}

TEST_F(DynamicCollectionTest, CapacityPopUpShowsAtMostOnceASecond) {
    // With a limit of 0 every touch is refused, so the same box can ask for the pop-up repeatedly
    // without ever being collected.
    stack->Settings.MaxStack = 0;
    Frame();
    pf::SceneObject* box = Spawn("Box", {0, 0, 3});
    stack->AddBricks(box);  // shown
    // CanComment is true while the cooldown runs, that is, while further pop-ups are held back.
    EXPECT_TRUE(stack->CanComment);
    Run(0.6f);
    stack->AddBricks(box);  // within the second: dropped
    Run(0.5f);
    // This is 1.1 s after the first touch. Had the dropped touch at 0.6 s restarted the cooldown,
    // it would last until 1.6 s and the flag would still be set.
    EXPECT_FALSE(stack->CanComment);
    stack->AddBricks(box);  // shown again
    Run(1);
    EXPECT_EQ(shown["MaxLoad"], 2);
}

TEST_F(DynamicCollectionTest, DeactivatedStackCanShowItsPopUpAgainOnceBack) {
    stack->Settings.MaxStack = 0;
    Frame();
    pf::SceneObject* box = Spawn("Box", {0, 0, 3});
    stack->AddBricks(box);
    // Deactivation stops the one-second cooldown; it must not leave the pop-up blocked.
    Find("Player")->SetActive(false);
    // The wait is longer than the cooldown, so the second touch is due a pop-up by the clock as
    // well.
    Run(2);
    Find("Player")->SetActive(true);
    stack->AddBricks(box);
    Run(1);
    EXPECT_EQ(shown["MaxLoad"], 2);
}

// The first element fixes the state the stack accepts. The lock holds until the count is back to
// 0, and then the next element sets it anew.
TEST_F(DynamicCollectionTest, SameStateRefusesOtherStatesSilentlyUntilTheStackIsEmptied) {
    stack->Settings.SameState = true;
    Frame();
    Carry("Box", 2);
    EXPECT_EQ(stack->ElementState, 2);

    pf::SceneObject* red = Spawn("Box", {1, 0, 3}, 1);
    stack->AddBricks(red);
    EXPECT_EQ(stack->CollectCount, 1);
    EXPECT_EQ(red->Tag(), "Box");
    EXPECT_EQ(red->Parent(), &pooler->Owner());
    // A refusal for the wrong state does not start the pop-up cooldown, unlike a refusal for lack
    // of room.
    EXPECT_FALSE(stack->CanComment);

    Carry("Box", 2);
    Carry("Crate");  // without a state it is never refused
    EXPECT_EQ(stack->CollectCount, 3);

    pf::SceneObject* bin = Find("Bin");
    // Bin takes whatever is on top, and DropTo returns false once nothing is left, which ends the
    // loop.
    while (stack->DropTo(bin)) {
    }
    EXPECT_EQ(stack->CollectCount, 0);
    // The same box that was refused is now accepted, and its state 1 replaces the earlier 2.
    stack->AddBricks(red);
    EXPECT_EQ(stack->CollectCount, 1);
    EXPECT_EQ(stack->ElementState, 1);
    Run(1);
    EXPECT_EQ(shown["MaxLoad"], 0);
}

// The search runs from the top down and stops at the first match, so an element may be taken from
// the middle. Those above it move down one index and the rest keep their order.
TEST_F(DynamicCollectionTest, DropTakesTheTopmostElementTheAreaAccepts) {
    // Bottom to top: states 2, 1, 0 and an element without a state.
    struct Case {
        const char* target;
        DropCondition condition;
        int index;
        int taken;  // index in the stack, -1: none
    };
    // MoreThan 0 matches states 2 and 1 at indices 0 and 1, and the higher one, index 1, is taken.
    // LessThan 1 takes the state 0 box at index 2, passing over the Crate on top, which has no
    // state to compare. Any does take the Crate. In the Bin row the condition is set on Sorter, so
    // it does not bind Bin, which gets the top element.
    const Case cases[] = {
        {"Sorter", DropCondition::Any, 0, 3},      {"Sorter", DropCondition::EqualTo, 1, 1},
        {"Sorter", DropCondition::MoreThan, 0, 1}, {"Sorter", DropCondition::LessThan, 1, 2},
        {"Sorter", DropCondition::EqualTo, 5, -1}, {"Sorter", DropCondition::NoDrop, 0, -1},
        {"Bin", DropCondition::NoDrop, 0, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.target << " condition " << int(c.condition) << " " << c.index);
        Load();
        DropArea* sorter = Area("Sorter");
        sorter->DropAreaSettings.Condition = c.condition;
        sorter->DropAreaSettings.DropIndex = c.index;
        Frame();
        for (int state : {2, 1, 0}) Carry("Box", state);
        Carry("Crate");
        // The expected remainder is copied before the drop, since DropTo changes the stack's own
        // list.
        std::vector<pf::SceneObject*> rest = Bricks();
        pf::SceneObject* taken = c.taken < 0 ? nullptr : rest[size_t(c.taken)];
        if (taken) rest.erase(rest.begin() + c.taken);

        EXPECT_EQ(stack->DropTo(Find(c.target)), taken != nullptr);
        EXPECT_EQ(Bricks(), rest);
        EXPECT_EQ(stack->CollectCount, int(rest.size()));
        if (taken) {
            EXPECT_EQ(taken->Parent(), &pooler->Owner());
        }
        // Finding no matching element is not a capacity problem, so it does not start the pop-up
        // cooldown.
        EXPECT_FALSE(stack->CanComment);
        // The elements above the taken one sink onto the follower below.
        Run(1);
        for (size_t i = 0; i < rest.size(); ++i) {
            EXPECT_TRUE(pf::ApproxEqual(rest[i]->Position(), Follower(i), kNear)) << i;
        }
    }
}

TEST_F(DynamicCollectionTest, DroppedElementJoinsTheAreaAndEndsUnderThePoolsObject) {
    DropArea* shelf = Area("Shelf");
    int dropEvents = 0;
    shelf->Events.DropEvent.Add([&] { ++dropEvents; });
    Frame();
    pf::SceneObject* box = Carry("Box");
    int dropActions = 0;
    box->GetComponent<ElementScript>()->DropAction.Add([&] { ++dropActions; });

    // The hand-over is complete when DropTo returns: lists, count, parent, events and haptics are
    // all checked before another frame runs. Only the flight to the slot takes time.
    ASSERT_TRUE(stack->DropTo(&shelf->Owner()));
    EXPECT_TRUE(stack->Bricks.empty());
    EXPECT_EQ(stack->CollectCount, 0);
    EXPECT_EQ(shelf->Bricks.size(), 1u);
    EXPECT_EQ(shelf->Bricks[0].Get(), box);
    EXPECT_EQ(box->Parent(), &pooler->Owner());
    EXPECT_EQ(shelf->DropSettings.DropSpeed, 20);  // this stack's, not the area's
    EXPECT_EQ(dropEvents, 1);
    EXPECT_EQ(dropActions, 1);
    EXPECT_EQ(pf::HapticsService().Requests().back().preset, 8);

    Run(2);
    // The area's positions are asked for from 1, so the first element rests at GetBrickPosition(1)
    // although it is Bricks[0].
    EXPECT_TRUE(pf::ApproxEqual(box->Position(), shelf->GetBrickPosition(1), kNear));
}

// The landing hook runs where the element comes to rest: once at the end of the flight onto
// the stack (not on acceptance, not while it rides there), once on its slot in an area.
TEST_F(DynamicCollectionTest, LandActionRunsOnceAtTheEndOfEachFlight) {
    DropArea* shelf = Area("Shelf");
    Frame();
    pf::SceneObject* box = Spawn("Box", {0, 0, 2});
    int landings = 0;
    // The position is recorded inside the hook, so the test also proves that the element is
    // already in its final place when the hook runs.
    pf::Vector3 landedAt;
    box->GetComponent<ElementScript>()->LandAction.Add([&] {
        ++landings;
        landedAt = box->Position();
    });
    stack->AddBricks(box);
    // AddBricks takes the first flight step itself, yet that step must not count as a landing.
    EXPECT_EQ(landings, 0);
    Settle();
    EXPECT_EQ(landings, 1);
    EXPECT_TRUE(pf::ApproxEqual(landedAt, Follower(0), kNear));
    Run(1);
    EXPECT_EQ(landings, 1);

    ASSERT_TRUE(stack->DropTo(&shelf->Owner()));
    // Leaving the stack is not a landing either. The second call comes only when the element
    // reaches its slot in the area.
    EXPECT_EQ(landings, 1);
    Run(2);
    EXPECT_EQ(landings, 2);
    EXPECT_TRUE(pf::ApproxEqual(landedAt, shelf->GetBrickPosition(1), kNear));
}

TEST_F(DynamicCollectionTest, FullAreaShowsMaxDropAndNothingLeaves) {
    DropArea* shelf = Area("Shelf");  // holds 2
    Frame();
    for (int i = 0; i < 3; ++i) Carry("Box");
    EXPECT_TRUE(stack->DropTo(&shelf->Owner()));
    EXPECT_TRUE(stack->DropTo(&shelf->Owner()));
    // The two drops took the upper elements, so the one that remains is the first one carried.
    pf::SceneObject* left = stack->Bricks[0].Get();
    // Both refusals fall within one cooldown, so the two of them produce a single MaxDrop pop-up.
    EXPECT_FALSE(stack->DropTo(&shelf->Owner()));
    EXPECT_FALSE(stack->DropTo(&shelf->Owner()));
    EXPECT_EQ(Bricks(), (std::vector<pf::SceneObject*>{left}));
    EXPECT_EQ(stack->CollectCount, 1);
    Run(1);
    EXPECT_EQ(shown["MaxDrop"], 1);
}

// Payment is booked when DropTo is called, not when the element arrives, so Payed rises by one per
// call although no frame runs in between.
TEST_F(DynamicCollectionTest, BuildSiteTakesOneElementPerUnitUntilItIsPaid) {
    BuildScript* site = Find("Site")->GetComponent<BuildScript>();  // costs 3
    Frame();
    std::vector<pf::SceneObject*> boxes;
    for (int i = 0; i < 4; ++i) boxes.push_back(Carry("Box"));
    for (int paid = 1; paid <= 3; ++paid) {
        EXPECT_TRUE(stack->DropTo(&site->Owner()));
        EXPECT_EQ(site->Payed, paid);
    }
    EXPECT_TRUE(site->Building.Owned);
    // A site that is paid off refuses silently: the element stays on the stack and, unlike with a
    // full area, no MaxDrop is shown.
    EXPECT_FALSE(stack->DropTo(&site->Owner()));
    // Elements leave from the top, so boxes 3, 2 and 1 paid for the site and box 0 is left.
    EXPECT_EQ(Bricks(), (std::vector<pf::SceneObject*>{boxes[0]}));
    Run(3);
    // Elements spent on the site are inactive once their flights are over, whereas those dropped
    // into an area stay visible on their slots.
    for (int i = 1; i < 4; ++i) EXPECT_FALSE(boxes[size_t(i)]->ActiveSelf()) << i;
    EXPECT_EQ(shown["MaxDrop"], 0);
}

// The caller names the element here, so position and drop conditions play no part: the middle one
// goes and its neighbours close up in order. A null target is allowed.
TEST_F(DynamicCollectionTest, EmediatDropToTakesTheGivenElementAtOnce) {
    Frame();
    pf::SceneObject* a = Carry("Box");
    pf::SceneObject* b = Carry("Box");
    pf::SceneObject* c = Carry("Box");
    // AfterCollect follows a landing by 0.2 s. Waiting 0.5 s keeps those late reactions out of the
    // spark count taken next.
    Run(0.5f);
    const size_t sparks = ActiveSparks().size();

    stack->EmediatDropTo(b, nullptr);
    EXPECT_EQ(Bricks(), (std::vector<pf::SceneObject*>{a, c}));
    EXPECT_EQ(stack->CollectCount, 2);
    ASSERT_EQ(ActiveSparks().size(), sparks + 1);  // the BeforeCollect effect, at the top

    // An element that is not on the stack, or none (a link whose object is gone), changes
    // nothing.
    stack->EmediatDropTo(b, nullptr);
    stack->EmediatDropTo(Find("Bin"), nullptr);
    stack->EmediatDropTo(nullptr, nullptr);
    EXPECT_FALSE(stack->DropTo(nullptr));
    stack->AddBricks(nullptr);
    EXPECT_EQ(stack->CollectCount, 2);
    EXPECT_EQ(ActiveSparks().size(), sparks + 1);
}

TEST_F(DynamicCollectionTest, ReactionsFireOnTouchOnLandingAndShortlyAfter) {
    Frame();
    pf::SceneObject* box = Spawn("Box", {0, 0, 3});
    stack->AddBricks(box);
    // BeforeCollect: an effect where the stack is, since nothing has landed yet.
    ASSERT_EQ(ActiveSparks().size(), 1u);
    EXPECT_TRUE(pf::ApproxEqual(ActiveSparks()[0], stack->Owner().Position(), kNear));
    // Pitch holds the value for the next sound. Only a sound advances it, and BeforeCollect has
    // played none.
    EXPECT_EQ(stack->Pitch, 1);

    while (stack->Bricks.empty()) Frame();
    // WhileCollect: an effect on the landed element and the sound at pitch 1.
    ASSERT_EQ(ActiveSparks().size(), 2u);
    EXPECT_TRUE(pf::ApproxEqual(ActiveSparks()[1], box->Position(), kNear));
    EXPECT_EQ(AudioSystem::init->AS->pitch, 1);
    // The sound went out at 1 and the stored pitch then moved up by 0.05, ready for the next one.
    EXPECT_FLOAT_EQ(stack->Pitch, 1.05f);
    // Only 0.1 s has passed since the landing, so the delayed reaction must not have come yet. The
    // next run brings the total to 0.25 s, just past its 0.2 s.
    Run(0.1f);
    EXPECT_FLOAT_EQ(stack->Pitch, 1.05f);
    Run(0.15f);
    // AfterCollect, 0.2 s later: the next sound, a step higher.
    EXPECT_FLOAT_EQ(AudioSystem::init->AS->pitch, 1.05f);
    EXPECT_FLOAT_EQ(stack->Pitch, 1.1f);
}

TEST_F(DynamicCollectionTest, ReactionPitchClimbsInSinglePrecisionAndWrapsTo0_7) {
    Frame();
    stack->PlaySound("");
    stack->PlayEffect("");
    EXPECT_EQ(stack->Pitch, 1);
    EXPECT_TRUE(ActiveSparks().empty());

    std::vector<float> played;
    for (int i = 0; i < 20; ++i) {
        stack->PlaySound("Pop");
        played.push_back(AudioSystem::init->AS->pitch);
    }
    // 1, 1.05, ... while the single-precision sum stays at or below 1.8, then 0.7, 0.75, ...
    float expected = 1;
    // This is the index of the first sound played at 0.7, with 0 meaning that no wrap has happened
    // yet.
    size_t wrap = 0;
    for (size_t i = 0; i < played.size(); ++i) {
        EXPECT_FLOAT_EQ(played[i], expected) << i;
        // The sum is built up step by step, as the stack does it, because 1 + i * 0.05f would
        // round differently. Sixteen steps reach about 1.8, where rounding decides whether the
        // wrap comes at index 16 or 17, hence the range checked below.
        expected += 0.05f;
        if (expected > 1.8f && wrap == 0) wrap = i + 1;
        if (expected > 1.8f) expected = 0.7f;
    }
    EXPECT_GE(wrap, 16u);  // the wrap came within the 20 sounds, after 1.75
    EXPECT_LT(wrap, 20u);
}

// The position is chased at 6 units a second, while the rotation is taken over within a single
// frame.
TEST_F(DynamicCollectionTest, ColumnBodyChasesTheFollowersAtBodyFollowSpeed) {
    stack->Settings.RotationOffset = {0, 45, 0};
    Frame();
    Carry("Box");
    Carry("Box");
    // The elements ride with the stack's object; the chain moving under it is what they chase.
    pf::SceneObject* root = Find("Player/Stack/Root");
    // The root is moved only after the boxes have landed, so that there is a gap for them to
    // close.
    root->SetLocalPosition({2, 0, 0});
    root->SetLocalEulerAngles({0, 90, 0});
    const std::vector<pf::Vector3> before = {stack->Bricks[0]->Position(),
                                             stack->Bricks[1]->Position()};
    Frame();
    for (size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        pf::SceneObject* b = stack->Bricks[i].Get();
        // Together the two distance checks prove a straight path: the element moved one full step,
        // and its gap to the follower shrank by that same full step.
        EXPECT_NEAR(pf::Distance(b->Position(), before[i]), 6 * kFrame, kNear);
        EXPECT_NEAR(pf::Distance(b->Position(), Follower(i)),
                    pf::Distance(before[i], Follower(i)) - 6 * kFrame, kNear);
        // The chain's 90 degrees and the 45 of RotationOffset add up to 135.
        EXPECT_NEAR(b->EulerAngles().y, 135, 1e-3f);
    }
    // At 6 units a second a gap of 2 units closes in a third of a second, so one second leaves
    // ample time.
    Run(1);
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_TRUE(pf::ApproxEqual(stack->Bricks[i]->Position(), Follower(i), kNear)) << i;
    }
}

TEST_F(DynamicCollectionTest, GridLevelsSitCentredAroundTheirFollowerAndTurnWithIt) {
    stack->Settings.Ranging = {2, 2};
    stack->Settings.RangingGap = {0.5f, 0.5f};
    Frame();
    for (int i = 0; i < 5; ++i) Carry("Box");
    Run(2);
    struct Slot {
        float dx, dz;
        size_t level;
    };
    // A level holds 2 x 2 elements, filled along x first and then along z. With a gap of 0.5,
    // centring puts them at -0.25 and +0.25. Element 3 is column 1, row 1 of level 0, and element
    // 4 opens level 1 at the first corner again.
    const Slot slots[] = {{-0.25f, -0.25f, 0},
                          {0.25f, -0.25f, 0},
                          {-0.25f, 0.25f, 0},
                          {0.25f, 0.25f, 0},
                          {-0.25f, -0.25f, 1}};
    auto check = [&](pf::Quaternion heading) {
        for (size_t i = 0; i < 5; ++i) {
            const pf::Vector3 offset = heading * pf::Vector3{slots[i].dx, 0, slots[i].dz};
            EXPECT_TRUE(pf::ApproxEqual(stack->Bricks[i]->Position(),
                                        Follower(slots[i].level) + offset, 1e-3f))
                << i;
        }
    };
    check(pf::Quaternion::Identity());
    Find("Player/Stack/Root")->SetLocalEulerAngles({0, 90, 0});
    // A quarter turn moves each corner by 0.5 units, and one frame has to be enough. Grid elements
    // are thus placed directly, not chased at 6 units a second as in a column.
    Frame();
    check(pf::Quaternion::Euler(0, 90, 0));
}

TEST_F(DynamicCollectionTest, BodyPlacesInWorldSpaceUnderAScaledTurnedCharacter) {
    for (bool grid : {false, true}) {
        SCOPED_TRACE(grid ? "grid" : "column");
        Load();
        pf::SceneObject* player = Find("Player");
        // The uneven scale would distort offsets computed in the character's local space. The 0.25
        // expected along x below must remain 0.25 in world units and not become 0.5.
        player->SetLocalScale({2, 1, 0.5f});
        player->SetEulerAngles({0, 30, 0});
        if (grid) {
            stack->Settings.Ranging = {2, 1};
            stack->Settings.RangingGap = {0.5f, 0.5f};
        }
        stack->Settings.RotationOffset = {0, 0, 90};
        Frame();
        for (int i = 0; i < 3; ++i) Carry("Box");
        Find("Player/Stack/Root/F0")->SetLocalEulerAngles({0, 0, 20});
        Run(3);
        for (size_t i = 0; i < 3; ++i) {
            SCOPED_TRACE(i);
            // With two elements to a level, elements 0 and 1 share level 0 and element 2 is on
            // level 1. In a column each element has its own level.
            const size_t level = grid ? i / 2 : i;
            pf::SceneObject* f = stack->DynamicFollowers[level].Get();
            const pf::Vector3 e = f->EulerAngles();
            pf::Vector3 want = f->Position();
            if (grid) {
                const pf::Vector3 q = want + pf::Vector3{i % 2 ? 0.25f : -0.25f, 0, 0};
                // Only the follower's heading turns the offset. The 20 degree tilt given to F0
                // shows in the rotation of its elements but not in their positions.
                want = DynamicCollection::RotatePointAroundPivot(q, want, {0, e.y, 0});
            }
            EXPECT_TRUE(pf::ApproxEqual(stack->Bricks[i]->Position(), want, 1e-3f));
            // The offset is added to the follower's Euler angles before the quaternion is built,
            // so a follower at z 20 gives an element at z 110.
            EXPECT_TRUE(pf::ApproxEqual(stack->Bricks[i]->Rotation(),
                                        pf::Quaternion::Euler(e + pf::Vector3{0, 0, 90}), 0.01f));
        }
    }
}

// A count of 0 is treated as 1. Taken literally, 2 x 0 would leave no places on a level. Here each
// level holds two elements in one row centred on the follower, so the third goes to level 1.
TEST_F(DynamicCollectionTest, GridWithAZeroCountIsOneRowOrColumnWide) {
    stack->Settings.Ranging = {2, 0};
    stack->Settings.RangingGap = {0.5f, 0.5f};
    Frame();
    for (int i = 0; i < 3; ++i) Carry("Box");
    Run(2);
    const pf::Vector3 want[] = {Follower(0) + pf::Vector3{-0.25f, 0, 0},
                                Follower(0) + pf::Vector3{0.25f, 0, 0},
                                Follower(1) + pf::Vector3{-0.25f, 0, 0}};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_TRUE(pf::ApproxEqual(stack->Bricks[i]->Position(), want[i], 1e-3f)) << i;
    }
}

TEST_F(DynamicCollectionTest, DynamicRotationDecidesWhetherAGridLevelTiltsWithItsFollower) {
    for (int tilt : {0, 1}) {
        SCOPED_TRACE(tilt);
        Load();
        stack->Settings.Ranging = {2, 2};
        stack->Settings.RangingGap = {0.5f, 0.5f};
        stack->Settings.DynamicRotation = tilt;
        Frame();
        for (int i = 0; i < 4; ++i) Carry("Box");
        Find("Player/Stack/Root/F0")->SetLocalEulerAngles({30, 0, 0});
        Run(2);
        const float front = stack->Bricks[0]->Position().y;  // row 0, z -0.25
        const float back = stack->Bricks[2]->Position().y;   // row 1, z +0.25
        // Elements 0 and 1 differ only in x, and a turn about the x axis leaves their heights
        // equal whichever setting is used.
        EXPECT_NEAR(stack->Bricks[1]->Position().y, front, kNear);
        if (tilt == 0) {
            EXPECT_NEAR(front, Follower(0).y, 1e-3f);
            EXPECT_NEAR(back, Follower(0).y, 1e-3f);
        } else {
            // Turning +z by +30 degrees about x lowers it.
            EXPECT_GT(front - back, 0.2f);
        }
    }
}

TEST_F(DynamicCollectionTest, DumpListsTheAcceptedElementsUnderTheirKeys) {
    Frame();
    pf::SceneObject* box = Carry("Box", 1);
    const nlohmann::json dump = pf::DumpState(*scene);
    const nlohmann::json* fields = nullptr;
    // Both loops must iterate by reference, because fields keeps a pointer into dump that is used
    // after they end.
    for (const auto& o : dump["objects"]) {
        if (o["path"] != "Player/Stack") continue;
        for (const auto& c : o["components"]) {
            if (c["type"] == "DynamicCollection") fields = &c;
        }
    }
    ASSERT_NE(fields, nullptr);
    const nlohmann::json& collected = (*fields)["CollectedElements"];
    // The bare tag is listed from the start and stays empty, since the box is filed under tag and
    // state.
    EXPECT_EQ(collected["Box"], nlohmann::json::array());
    EXPECT_EQ(collected["Box1"], nlohmann::json::array({"@" + scene->PathOf(*box)}));
}

TEST_F(DynamicCollectionTest, AcceptedElementsLoadAsLinkListsAndAnythingElseIsRefused) {
    auto sceneWith = [](const std::string& collected) {
        return R"({"format": 1, "objects": [{"name": "Bin"}, {"name": "Stack", "components":
            [{"type": "DynamicCollection", "CollectedElements": )" +
               collected + "}]}]}";
    };
    struct Case {
        const char* value;
        bool loads;
    };
    // The value must be an object whose entries are lists of links that can be resolved. The
    // failing rows break one rule each: a number in place of the object, a bare link in place of a
    // list, and a link to an object that is not in the scene.
    const Case cases[] = {{R"({"Box0": ["@Bin"]})", true},
                          {"3", false},
                          {R"({"Box0": "@Bin"})", false},
                          {R"({"Box0": ["@Nowhere"]})", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        pf::Scene s;
        std::string error;
        EXPECT_EQ(s.LoadJson(sceneWith(c.value), "stack.json", &error), c.loads) << error;
        if (c.loads) {
            auto* loaded = s.Find("Stack")->GetComponent<DynamicCollection>();
            EXPECT_EQ(loaded->CollectedElements.at("Box0").front().Get(), s.Find("Bin"));
        } else {
            // The error has to name the field, so that a broken scene file can be traced to the
            // entry at fault.
            EXPECT_NE(error.find("CollectedElements"), std::string::npos) << error;
        }
    }
}

TEST_F(DynamicCollectionTest, SetRandomIdNamesTheKeyOnlyWhenSavingIsEnabled) {
    for (bool enabled : {true, false}) {
        SCOPED_TRACE(enabled);
        auto* saving = Find("Shelf")->AddComponent<DynamicSaving>();
        saving->EnableSaving = enabled;
        // Known old values make both outcomes visible: replaced when saving is enabled, and still
        // joined as "Old1" when it is not.
        saving->SaveHash = "Old";
        saving->ID = "1";
        saving->SetRandomId();
        if (enabled) {
            EXPECT_EQ(saving->SaveHash, "Shelf");
            ASSERT_EQ(saving->ID.size(), 7u);
            const int id = std::stoi(saving->ID);
            // The lower bound is what guarantees seven digits, so the ID has a fixed length
            // without padding.
            EXPECT_GE(id, 1000000);
            EXPECT_LT(id, 9999999);
            EXPECT_EQ(saving->Prefix(), "Shelf" + saving->ID);
        } else {
            EXPECT_EQ(saving->Prefix(), "Old1");
        }
    }
}

}  // namespace
