// The converter on a belt of four waypoints between two areas (converter_belt.json): each
// kind of conversion and where on the belt it happens, the pause between two elements, a full
// output that holds the machine, results that leave the output when a stack takes them, and a
// machine switched off with an element on the belt.
#include "stacking/converter.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "../support/fresh_state.h"
#include "core/object_pooler.h"
#include "platform/physics/physics.h"
#include "platform/scene/scene.h"
#include "stacking/drop_area.h"
#include "stacking/dynamic_collection.h"
#include "stacking/stack_element.h"

namespace {

constexpr float kFrame = 1.0f / 60;

// Each test feeds ores into the input area, steps the scene frame by frame until the machine
// reaches some state, then compares the output area's list with the expected objects by pointer.
// The raw pointers belong to the scene, so a repeated SetUp has to look all of them up again.
class ConverterTest : public ::testing::Test {
protected:
    void SetUp() override {
        FreshProcessState();
        scene = std::make_unique<pf::Scene>();
        std::string error;
        ASSERT_TRUE(scene->LoadFile(FIXTURES_DIR "/converter_belt.json", &error)) << error;
        // Read after the load, because the pooler comes from the scene file.
        pooler = ObjectPooler::Instance.Get();
        machine = scene->Find("Machine")->GetComponent<ExchangeElements>();
        in = scene->Find("In")->GetComponent<DropArea>();
        out = scene->Find("Out")->GetComponent<DropArea>();
        Frame();
    }

    void Frame() { scene->Frame(kFrame); }
    // The condition is tested before each frame and once more after the last, so one that already
    // holds runs no frame. Callers rely on this to sample values in the condition once per frame.
    bool RunUntil(const std::function<bool()>& condition, float limit = 10) {
        for (int n = int(limit / kFrame); n > 0; --n) {
            if (condition()) return true;
            Frame();
        }
        return condition();
    }
    double Now() const { return scene->Clock().time; }

    // An ore in that state dropped into the input area.
    pf::SceneObject* Feed(int state = 0) {
        pf::SceneObject* ore = pooler->Instantiat("Ore", {0, 0, -2});
        ore->GetComponent<ElementScript>()->SetState(state);
        in->DropElement(ore, nullptr);
        return ore;
    }

    // The gems the pool handed out last, in hand-out order.
    std::vector<pf::SceneObject*> LastGems(size_t n) const {
        // Handing out moves an object to the back of the queue, so the last n entries are the
        // newest. With 8 gems and n = 3 these are entries 5, 6 and 7; n = 0 gives an empty list. A
        // larger n than the pool holds would wrap the unsigned start index.
        const PoolQueue& q = pooler->poolDictionary.at("Gem");
        std::vector<pf::SceneObject*> gems;
        for (size_t i = q.Size() - n; i < q.Size(); ++i) gems.push_back(q.At(i).Get());
        return gems;
    }
    // Counts gems wherever they are, on the belt, in an area or in a stack, because it looks
    // through the pool and not through the areas.
    std::vector<pf::SceneObject*> ActiveGems() const {
        std::vector<pf::SceneObject*> gems;
        const PoolQueue& q = pooler->poolDictionary.at("Gem");
        for (size_t i = 0; i < q.Size(); ++i) {
            if (q.At(i)->ActiveSelf()) gems.push_back(q.At(i).Get());
        }
        return gems;
    }
    std::vector<pf::SceneObject*> Held(const DropArea* area) const {
        std::vector<pf::SceneObject*> held;
        for (const auto& b : area->Bricks) held.push_back(b.Get());
        return held;
    }

    std::unique_ptr<pf::Scene> scene;
    ObjectPooler* pooler = nullptr;
    ExchangeElements* machine = nullptr;
    DropArea* in = nullptr;
    DropArea* out = nullptr;
};

TEST_F(ConverterTest, EachKindConvertsAtItsWaypointAndDropsTheResultsInOrder) {
    struct Case {
        const char* name;
        ExchangeType type;
        int applyAt;
        int count;
        int value;
        float changeX;  // x of the belt where the new elements appear; unused without new ones
    };
    // An applyAt of 10 lies beyond the belt's four waypoints and must come down to 4, while 2
    // stays as it is.
    const Case cases[] = {
        {"passed through", ExchangeType::none, 10, 1, 0, 0},
        {"state set at the second waypoint", ExchangeType::SeteElementValue, 2, 1, 2, 0},
        {"three new at the second waypoint", ExchangeType::NewObject, 2, 3, 0, 4},
        {"two new with a state, past the last waypoint", ExchangeType::NewObject_SetValue, 10, 2, 1,
         8},
        {"none made", ExchangeType::NewObject, 2, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Loads the scene again, so that neither the settings nor the elements of the previous
        // case carry over.
        SetUp();
        machine->ChangeType = c.type;
        machine->ApplayChangeAt = c.applyAt;
        machine->DroppedCount = c.count;
        machine->NewElementValue = c.value;
        pf::SceneObject* ore = Feed();
        ASSERT_TRUE(RunUntil([&] { return machine->isExchanging; }));
        EXPECT_FALSE(ElementCollider(*ore)->Enabled()) << "nothing touches it on the belt";
        EXPECT_LE(machine->ApplayChangeAt, 4) << "clamped to the waypoints";
        // Negative means no gem seen yet; the expected places, 4 and 8, are both positive.
        float seenAt = -1;
        ASSERT_TRUE(RunUntil([&] {
            // Sampled before the return below, so a gem that appears in the very frame the
            // exchange ends is still recorded.
            if (seenAt < 0 && !ActiveGems().empty()) seenAt = ActiveGems().front()->Position().x;
            return !machine->isExchanging;
        }));
        if (machine->NewEl()) {
            EXPECT_FALSE(ore->ActiveSelf()) << "replaced: back in its pool";
            EXPECT_EQ(Held(out), LastGems(size_t(c.count))) << "dropped in creation order";
            // With no gems made, seenAt is still -1 and there is no place to compare.
            if (c.count > 0) {
                EXPECT_NEAR(seenAt, c.changeX, 0.25f);
            }
            for (pf::SceneObject* gem : Held(out)) {
                EXPECT_EQ(gem->GetComponent<ElementScript>()->GetState(), c.value);
                EXPECT_TRUE(ElementCollider(*gem)->Enabled());
            }
        } else {
            ASSERT_EQ(Held(out), std::vector<pf::SceneObject*>{ore});
            EXPECT_TRUE(ElementCollider(*ore)->Enabled()) << "touchable again";
            auto* el = ore->GetComponent<ElementScript>();
            EXPECT_EQ(el->GetState(), c.value);
            // The state is also the index of the object that shows it: state 2 needs entry 2
            // active and entry 0 off.
            EXPECT_EQ(el->StateObjects[size_t(c.value)]->ActiveSelf(), true);
            if (c.value != 0) {
                EXPECT_FALSE(el->StateObjects[0]->ActiveSelf());
            }
        }
        EXPECT_TRUE(in->Bricks.empty());
    }
}

TEST_F(ConverterTest, TakesTheNextElementNoSoonerThanDelayAfterTheLastDrop) {
    Feed();
    Feed();
    double dropped = -1, taken = -1;
    ASSERT_TRUE(RunUntil([&] {
        // Two ores wait, so a count of 0 marks the taking of the second one, while the first drop
        // brings the output to 1.
        if (dropped < 0 && out->GetStackedCount() == 1) dropped = Now();
        if (taken < 0 && in->GetStackedCount() == 0) taken = Now();
        return taken >= 0;
    }));
    // If the second ore were taken before any drop, dropped would still be -1 and the difference
    // would come out a second too large, which could hide a missing pause.
    ASSERT_GE(dropped, 0);
    EXPECT_GE(taken - dropped, machine->Delay);
    // The slack of three frames allows for both moments being seen only at frame boundaries.
    EXPECT_LE(taken - dropped, machine->Delay + 3 * kFrame);
}

TEST_F(ConverterTest, AFullOutputHoldsTheMachineAndTakenResultsLeaveIt) {
    machine->ChangeType = ExchangeType::NewObject;
    machine->DroppedCount = 3;
    Feed();
    Feed();
    // Two ores at three gems each make six. Waiting for the exchange to end as well keeps the
    // check below from mistaking the second exchange for a third.
    ASSERT_TRUE(RunUntil([&] { return out->GetStackedCount() == 6 && !machine->isExchanging; }));
    pf::SceneObject* waiting = Feed();
    // 90 frames are 1.5 s, during which the third ore has to stay in the input.
    for (int i = 0; i < 90; ++i) Frame();
    EXPECT_FALSE(machine->isExchanging) << "three more would not fit";
    EXPECT_EQ(Held(in), std::vector<pf::SceneObject*>{waiting});

    auto* hands = scene->Find("Hands")->GetComponent<DynamicCollection>();
    // The three last gems are picked before any is taken, because the area's list shrinks with
    // each taking and index 5 would no longer exist after the first.
    const std::vector<pf::SceneObject*> taken = {Held(out)[5], Held(out)[4], Held(out)[3]};
    for (pf::SceneObject* gem : taken) hands->AddBricks(gem);
    for (pf::SceneObject* gem : taken) {
        // No frame runs between the taking and this check, so the area must drop the gems from its
        // list within the call.
        EXPECT_EQ(std::count(out->Bricks.begin(), out->Bricks.end(), gem), 0)
            << "the area let go of what the stack took";
    }
    // The taking left three gems, so a count of six is reached again only when the waiting ore has
    // been converted: 6 - 3 + 3.
    ASSERT_TRUE(RunUntil([&] { return out->GetStackedCount() == 6 && in->Bricks.empty(); }));
    EXPECT_EQ(ActiveGems().size(), 9u) << "six in the area, three carried, none twice";
    // Counts gems made, not ores used: three ores at three each, including those already carried
    // away.
    EXPECT_EQ(machine->Produced(), 9);
}

TEST_F(ConverterTest, SwitchedOffOnTheWayItPutsItsLoadThroughAndWorksOnAfterwards) {
    pf::SceneObject* ore = Feed();
    ASSERT_TRUE(RunUntil([&] { return machine->isExchanging; }));
    Frame();
    // The checks that follow run without another frame, so switching off must itself finish the
    // exchange and deliver the ore.
    machine->SetEnabled(false);
    EXPECT_FALSE(machine->isExchanging);
    EXPECT_EQ(Held(out), std::vector<pf::SceneObject*>{ore});
    EXPECT_TRUE(ElementCollider(*ore)->Enabled());

    machine->SetEnabled(true);
    // A second ore shows that the cut-off exchange left nothing behind that blocks the next one;
    // it must land after the first in the list.
    pf::SceneObject* next = Feed();
    ASSERT_TRUE(RunUntil([&] { return out->GetStackedCount() == 2; }));
    EXPECT_EQ(Held(out).back(), next);
}

}  // namespace
