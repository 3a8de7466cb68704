// The stack element: which variant its state shows, the state it takes when enabled, what
// being spawned, stacked and dropped does (spawn slot, collider, tag, callbacks, haptics),
// and the flight to a build site.
#include "stacking/stack_element.h"

#include <gtest/gtest.h>

#include <vector>

#include "carry_scene.h"
#include "platform/physics/physics.h"
#include "stacking/money_pile.h"

namespace {

using ElementScriptTest = CarryScene;

// Gives one flag per slot of StateObjects, in slot order. An unset slot counts as not shown, so
// the result keeps the list's length and a test can compare it whole.
std::vector<bool> Shown(const ElementScript& el) {
    std::vector<bool> out;
    for (const auto& v : el.StateObjects) out.push_back(v && v->ActiveSelf());
    return out;
}

TEST_F(ElementScriptTest, StateShowsExactlyItsVariant) {
    Frame();
    ElementScript* el = Spawn("Box", {0, 0, 3})->GetComponent<ElementScript>();
    struct Case {
        int state;
        std::vector<bool> shown;
    };
    // The cases run in turn on one element, so each also checks that the variant left by the case
    // before is hidden. Three variants give the indexes 0 to 2; 5 and -1 match none, which hides
    // all three while GetState still returns the number given.
    const Case cases[] = {{1, {false, true, false}},
                          {2, {false, false, true}},
                          {0, {true, false, false}},
                          {5, {false, false, false}},
                          {-1, {false, false, false}}};
    for (const Case& c : cases) {
        el->SetState(c.state);
        EXPECT_EQ(el->GetState(), c.state);
        EXPECT_EQ(Shown(*el), c.shown) << c.state;
    }
    EXPECT_EQ(el->GetElementName(), "Ammo");
}

TEST_F(ElementScriptTest, UnsetVariantsAreSkippedAndNoVariantsOnlyRecordTheState) {
    pf::SceneObject* a = scene->CreateObject("A");
    pf::SceneObject* c = scene->CreateObject("C");
    auto* el = scene->CreateObject("Element")->AddComponent<ElementScript>();
    // The gap sits between two set slots, so state 1 lands on the empty one and state 2 must still
    // reach C: a state counts slots, not the variants that are set.
    el->StateObjects = {a, nullptr, c};
    el->SetState(1);
    EXPECT_FALSE(a->ActiveSelf());
    EXPECT_FALSE(c->ActiveSelf());
    el->SetState(2);
    EXPECT_TRUE(c->ActiveSelf());

    auto* bare = scene->CreateObject("Bare")->AddComponent<ElementScript>();
    bare->SetState(3);
    EXPECT_EQ(bare->GetState(), 3);
}

TEST_F(ElementScriptTest, FirstEnablingAppliesTheInitialValueOnceThenEveryEnablingResets) {
    pf::SceneObject* o = scene->CreateObject("Gem");
    // Inactive while it is built, so that the first enabling finds the variants and ItialValue
    // already in place.
    o->SetActive(false);
    std::vector<pf::Ref<pf::SceneObject>> variants;
    for (const char* name : {"Plain", "Red", "Gold"})
        variants.push_back(scene->CreateObject(name, o));
    auto* el = o->AddComponent<ElementScript>();
    el->StateObjects = variants;
    el->_Initilized = false;
    el->ItialValue = 2;

    o->SetActive(true);
    EXPECT_EQ(el->GetState(), 2);
    EXPECT_EQ(Shown(*el), (std::vector<bool>{false, false, true}));
    EXPECT_TRUE(el->_Initilized);
    // Two rounds show that the reset is not a one-time step. SetState(1) comes first because the
    // state would otherwise already be 0 in the second round, and the reset could not be seen.
    for (int i = 0; i < 2; ++i) {
        el->SetState(1);
        o->SetActive(false);
        o->SetActive(true);
        EXPECT_EQ(el->GetState(), 0);
        EXPECT_EQ(Shown(*el), (std::vector<bool>{true, false, false}));
    }
}

TEST_F(ElementScriptTest, SpawnRecordsTheAreaBeforeItsCallbacksRun) {
    Frame();
    DropArea* shelf = Area("Shelf");
    ElementScript* el = Spawn("Box", {0, 0, 3})->GetComponent<ElementScript>();
    DropArea* seen = nullptr;
    int seenIndex = -1;
    // The callback copies the fields while Spawn is still running; reading them after the call
    // could not tell whether they were set before or after the callbacks.
    el->SpawnAction.Add([&] {
        seen = el->InitArea.Get();
        seenIndex = el->SpawnIndex;
    });
    el->Spawn(shelf, 4);
    EXPECT_EQ(seen, shelf);
    EXPECT_EQ(seenIndex, 4);
}

TEST_F(ElementScriptTest, StackingFreesTheSpawnSlotOfTheAreaThatMadeIt) {
    Frame();
    DropArea* source = Area("Source");  // spawned three on its first frame
    ASSERT_EQ(source->Bricks.size(), 3u);
    // Picking the middle brick makes the freed slot differ from both ends. The pointer is taken
    // before stacking, which removes the brick from Bricks.
    pf::SceneObject* middle = source->Bricks[1].Get();
    ElementScript* el = middle->GetComponent<ElementScript>();
    ASSERT_EQ(el->InitArea.Get(), source);
    ASSERT_EQ(el->SpawnIndex, 1);
    int stackActions = 0;
    el->StackAction.Add([&] { ++stackActions; });

    stack->AddBricks(middle);
    // UsedPlaces keeps its three entries and gets a hole at 1, while Bricks shrinks to two. From
    // then on a brick's SpawnIndex need not be its position in Bricks: slot 2 is still used, but
    // Bricks has no entry 2.
    EXPECT_EQ(source->SpawnSetting.UsedPlaces, (std::vector<bool>{true, false, true}));
    EXPECT_EQ(source->Bricks.size(), 2u);
    EXPECT_EQ(el->InitArea.Get(), source);  // kept until the next spawn
    EXPECT_FALSE(el->ObjectCollider->Enabled());
    EXPECT_EQ(middle->Tag(), "Untagged");
    EXPECT_EQ(stackActions, 1);
    EXPECT_EQ(pf::HapticsService().Requests().back().preset, 4);

    // An element no area spawned touches no area.
    ElementScript* loose = Spawn("Box", {0, 0, 3})->GetComponent<ElementScript>();
    // Without an InitArea there is no slot to free, so the source's hole and its two bricks must
    // stay as the first stacking left them.
    ASSERT_FALSE(loose->InitArea);
    loose->Stack();
    EXPECT_EQ(source->SpawnSetting.UsedPlaces, (std::vector<bool>{true, false, true}));
    EXPECT_EQ(source->Bricks.size(), 2u);
}

TEST_F(ElementScriptTest, DropRunsItsCallbacksThenTheSoftHaptic) {
    Frame();
    ElementScript* el = Spawn("Box", {0, 0, 3})->GetComponent<ElementScript>();
    // 99 stands for a callback that never ran; starting from 0 would let the test pass without
    // one.
    size_t requestsDuringCallbacks = 99;
    el->DropAction.Add([&] { requestsDuringCallbacks = pf::HapticsService().Requests().size(); });
    el->Drop();
    EXPECT_EQ(requestsDuringCallbacks, 0u);
    ASSERT_EQ(pf::HapticsService().Requests().size(), 1u);
    EXPECT_EQ(pf::HapticsService().Requests()[0].preset, 8);
}

TEST_F(ElementScriptTest, AnimateFliesOnlyThroughAFlightComponent) {
    Frame();
    pf::SceneObject* site = Find("Site");
    pf::SceneObject* box = Spawn("Box", {0, 0, 3});
    ElementScript* el = box->GetComponent<ElementScript>();
    // With no Animation set the call does nothing: a second later the box is still active, in its
    // place and without a target.
    el->Animate(site);
    Run(1);
    EXPECT_TRUE(box->ActiveSelf());
    EXPECT_TRUE(pf::ApproxEqual(box->Position(), {0, 0, 3}));
    EXPECT_FALSE(el->GotToTarget);

    auto* flight = box->AddComponent<MoneyAnimationScript>();
    // Animate reaches the flight through this field. The target and isMoving are checked with no
    // frame in between, so the call itself has to set them.
    el->Animation = flight;
    el->Animate(site);
    EXPECT_EQ(el->GotToTarget.Get(), site);
    EXPECT_TRUE(flight->isMoving);
    EXPECT_EQ(flight->Target.Get(), site);
}

}  // namespace
