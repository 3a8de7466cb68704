// The worker motor in the yard: what finishes each kind of task, the give-up clock, the three
// repeat modes, and a worker that ends its list with a load.
#include "workers/ai_motor.h"

#include <string>
#include <vector>

#include "platform/base/log.h"
#include "platform/navigation/nav_agent.h"
#include "platform/physics/physics.h"
#include "yard.h"

namespace {

// Puts one worker at a time through short task lists in the yard and checks when each task ends
// and what the worker then carries. A test hires a worker, may load it, and hands over tasks
// through Hire or SetAi; RunUntil then runs frames until a flag such as workingOnTask or TaskDone
// turns. UntilWorking marks the start of a task's check, so durations measured from it leave out
// the walk.
class AiMotorTest : public Yard {
protected:
    // Runs until the worker starts its current task's check; the time it did.
    double UntilWorking(AiMotor* ai) {
        // EXPECT and not ASSERT, since gtest's fatal assertions cannot be used in a function that
        // returns a value.
        EXPECT_TRUE(RunUntil([&] { return ai->workingOnTask; }));
        return Now();
    }
};

TEST_F(AiMotorTest, ACollectTaskTakesValueMoreAndCapsTheStackMeanwhile) {
    AiMotor* ai = Hire({}, Taskrepeat::None, {-2, 0, 0});
    // The load counts towards the goal: 2 carried + 5 asked for = 7, which also becomes the
    // stack's limit while the task runs.
    Load(ai, 2);
    ai->SetAi({Task(TasksTypes::Collcet, 5, "Source")}, 0, nullptr, Taskrepeat::None);
    // The goal is read only after the check has started, not straight after SetAi.
    UntilWorking(ai);
    EXPECT_EQ(ai->AmountToReach, 7);
    EXPECT_EQ(ai->Collect->Settings.MaxStack, 7);
    ASSERT_TRUE(RunUntil([&] { return ai->TaskDone; }));
    EXPECT_EQ(ai->Carried(), 7);
    // The area still has boxes to give, so it is the goal that stops the worker and not an empty
    // source.
    EXPECT_EQ(Area("Source")->GetStackedCount(), 3);
    EXPECT_FALSE(ai->Pc->Enabled()) << "the collector is off once the task is done";
    EXPECT_TRUE(pf::LogContains("SkipTask False"));
}

TEST_F(AiMotorTest, ACollectTaskAsksNoMoreThanTheFollowersCarry) {
    AiMotor* ai = Hire({}, Taskrepeat::None, {-2, 0, 0});
    Load(ai, 4);
    ai->SetAi({Task(TasksTypes::Collcet, 20, "Source")}, 0, nullptr, Taskrepeat::None);
    UntilWorking(ai);
    // 4 carried + 20 asked for would be 24; the goal is cut to the 10 that the followers can hold.
    EXPECT_EQ(ai->AmountToReach, 10) << "ten followers";
    ASSERT_TRUE(RunUntil([&] { return ai->TaskDone; }));
    EXPECT_EQ(ai->Carried(), 10);
}

TEST_F(AiMotorTest, ADropTaskUnloadsValueOrAllThereIs) {
    AiMotor* ai = Hire({}, Taskrepeat::None, {3, 0, 0});
    Load(ai, 4);
    ai->SetAi({Task(TasksTypes::Drop, 10, "Shelf")}, 0, nullptr, Taskrepeat::None);
    UntilWorking(ai);
    // 4 carried - 10 to drop would be -6; the goal stops at 0, so the task ends once the stack is
    // empty.
    EXPECT_EQ(ai->AmountToReach, 0);
    ASSERT_TRUE(RunUntil([&] { return ai->TaskDone; }));
    EXPECT_EQ(ai->Carried(), 0);
    EXPECT_EQ(Area("Shelf")->GetStackedCount(), 4);
    EXPECT_EQ(ai->TargetDrop.Get(), Find("Shelf"));
    EXPECT_EQ(ai->Unloaded(), 4);
}

TEST_F(AiMotorTest, ATimerTaskHoldsTheWorkerAtItsPlaceWithTheCollectorOff) {
    AiMotor* ai = Hire({Task(TasksTypes::Timer, 3, "A")}, Taskrepeat::None, {0, 0, 3});
    const double start = UntilWorking(ai);
    // Taken as the check starts, because a worker whose list is finished walks off home.
    const pf::Vector3 at = ai->Owner().Position();
    bool collectorOn = false;
    ASSERT_TRUE(RunUntil([&] {
        // Looked at on each step and remembered, so a collector that came on only briefly during
        // the wait is caught too.
        collectorOn = collectorOn || ai->Pc->Enabled();
        return ai->TaskDone;
    }));
    EXPECT_NEAR(Now() - start, 3.0, 3 * kFrame);
    EXPECT_FALSE(collectorOn);
    EXPECT_LT(pf::Distance(at, Find("A")->Position()), ai->StopDistance * 1.3f);
}

// CantWait tasks give up after MaxWaitingTime without progress; a Message task's clock runs
// at twice the pace; a message that comes in time ends the task at once.
TEST_F(AiMotorTest, TheGiveUpClockCountsTimeWithoutProgress) {
    struct Case {
        const char* name;
        AiTasks task;
        int carrying;
        bool fullShelf;
        float messageAt;  // seconds into the task; negative: none
        double lasts;     // seconds from the start of the check
    };
    // The last argument of Task is the limit in seconds. Collect and drop use up 2 at normal pace,
    // so they last 2 s; a message uses up 4 at double pace, which is also 2 s. The message sent at
    // 1 s comes before that, and the one without a limit is still waited for at 3 s.
    const Case cases[] = {
        {"collect with nothing in reach", Task(TasksTypes::Collcet, 3, "C", true, 2), 0, false, -1,
         2},
        {"drop into a full area", Task(TasksTypes::Drop, 3, "Shelf", true, 2), 3, true, -1, 2},
        {"message that never comes", Task(TasksTypes::Message, 0, "A", true, 4), 0, false, -1, 2},
        {"message in time", Task(TasksTypes::Message, 0, "A", true, 4), 0, false, 1, 1},
        {"message without a limit", Task(TasksTypes::Message, 0, "A"), 0, false, 3, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Sets the fixture up again for each case, because the cases change it: one leaves the
        // shelf with no room.
        SetUp();
        // A limit of 0 makes the shelf full without putting any box on it.
        if (c.fullShelf) Area("Shelf")->StackingSettgins.MaxStack = 0;
        AiMotor* ai = Hire({}, Taskrepeat::None, c.task.Pos + pf::Vector3{0, 0, -3});
        Load(ai, c.carrying);
        ai->SetAi({c.task}, 0, nullptr, Taskrepeat::None);
        const double start = UntilWorking(ai);
        ASSERT_TRUE(RunUntil([&] {
            // With no limit set, this call is the only thing that ends the last case.
            if (c.messageAt >= 0 && Now() - start >= c.messageAt) ai->AiFinishTask();
            return ai->TaskDone;
        }));
        EXPECT_NEAR(Now() - start, c.lasts, 4 * kFrame);
        // Giving up or getting a message moves no boxes: the full-shelf worker still has its 3.
        EXPECT_EQ(ai->Carried(), c.carrying);
    }
}

TEST_F(AiMotorTest, TheRepeatModesWalkTheListOnceRoundAndBackAndHome) {
    struct Case {
        Taskrepeat repeat;
        std::string order;  // places in the order their tasks started
        bool home;          // walked home and gone
    };
    const Case cases[] = {
        {Taskrepeat::None, "ABC", true},
        {Taskrepeat::Loop, "ABCABCAB", false},
        {Taskrepeat::Yoyo, "ABCCBAAB", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.order);
        SetUp();
        const pf::Vector3 home{0, 0, 1};
        AiMotor* ai = Hire({Task(TasksTypes::Timer, 0, "A"), Task(TasksTypes::Timer, 0, "B"),
                            Task(TasksTypes::Timer, 0, "C")},
                           c.repeat, home);
        std::string order;
        bool working = false;
        RunUntil([&] {
            // Adds a letter only when workingOnTask goes from false to true, so a task that lasts
            // several frames counts once.
            if (ai->workingOnTask && !working) order += ai->CurrentTask.PosTr->Name();
            working = ai->workingOnTask;
            // Waits for one start more than is compared. In the None case a fourth start would end
            // the run with the worker still active, and the check for home would then fail.
            return order.size() >= c.order.size() + 1 || !ai->Owner().ActiveSelf();
        });
        EXPECT_EQ(order.substr(0, c.order.size()), c.order);
        EXPECT_EQ(!ai->Owner().ActiveSelf(), c.home);
        if (c.home) {
            EXPECT_LE(pf::Distance(ai->Owner().Position(), home), 1.0f);
        }
    }
}

TEST_F(AiMotorTest, AWorkerEndingWithALoadTakesItAlongAndComesBackEmpty) {
    const pf::Vector3 home{-2, 0, 3};
    AiMotor* ai = Hire({Task(TasksTypes::Collcet, 3, "Source")}, Taskrepeat::None, home);
    ASSERT_TRUE(RunUntil([&] { return ai->Carried() == 3; }));
    // The boxes are noted while they are still carried, because the stack's own list is empty once
    // the worker is home.
    std::vector<pf::SceneObject*> load;
    for (const auto& box : ai->Collect->Bricks) load.push_back(box.Get());
    ASSERT_TRUE(RunUntil([&] { return !ai->Owner().ActiveSelf(); }));
    for (pf::SceneObject* box : load) EXPECT_FALSE(box->ActiveSelf()) << "back in the pool";
    EXPECT_EQ(ai->Collect->CollectCount, 0);
    EXPECT_TRUE(ai->Collect->Bricks.empty());

    AiMotor* again = nullptr;
    // The pool may hand out other workers first, so up to four are hired until the same one turns
    // up.
    for (int i = 0; i < 4 && again != ai; ++i) {
        again = Hire({Task(TasksTypes::Timer, 1, "A")}, Taskrepeat::None, {4, 0, -2});
    }
    ASSERT_EQ(again, ai) << "the pool hands the same worker out again";
    EXPECT_EQ(again->Carried(), 0);
    EXPECT_EQ(again->SpawnPosition, (pf::Vector3{4, 0, -2}));
    // The pooled worker keeps its agent between lives; a second doubling would give 480 here.
    EXPECT_FLOAT_EQ(again->AiAgent->angularSpeed, 240) << "doubled once, not once per life";
}

}  // namespace
