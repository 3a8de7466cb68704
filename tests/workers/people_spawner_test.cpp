// The queue of a place with workers joining and leaving, and the spawner's pace, cap and
// replacement of a worker gone home.
#include "workers/people_spawner.h"

#include <string>
#include <vector>

#include "yard.h"

namespace {

using PeopleSpawnerTest = Yard;

// A waiting worker's spot lies on the line from the place to the worker, as many units out as its
// index in the queue. The second comes from +z with index 1 and gets z + 1; the third comes from
// -z with index 2 and gets z - 2. When the first is done, the others move up one, so the third's
// spot becomes z - 1.
TEST_F(PeopleSpawnerTest, AQueueKeepsTheOrderOfJoiningAndItsSpotsBehindThePlace) {
    const AiTasks wait = Task(TasksTypes::Timer, 2, "Source");
    const pf::Vector3 place = Find("Source")->Position();
    AiMotor* first = Hire({wait}, Taskrepeat::None, place + pf::Vector3{3, 0, 0});
    AiMotor* second = Hire({wait}, Taskrepeat::None, place + pf::Vector3{0, 0, 4});
    AiMotor* third = Hire({wait}, Taskrepeat::None, place + pf::Vector3{0, 0, -4});
    auto* cue = Find("Source")->GetComponent<CueScript>();
    EXPECT_FALSE(first->ShouldTakeCue);
    EXPECT_TRUE(second->ShouldTakeCue);
    EXPECT_EQ(second->MyCuePosition, place + pf::Vector3(0, 0, 1)) << "one spot toward it";
    EXPECT_EQ(third->MyCuePosition, place + pf::Vector3(0, 0, -2)) << "two spots toward it";
    // For a worker already in the queue this returns its index, counted from 0, and leaves the
    // queue as it is.
    EXPECT_EQ(cue->CheckForCue(second), 1);
    EXPECT_EQ(cue->Ais.size(), 3u) << "asking again adds nobody";

    std::string started;
    std::vector<AiMotor*> workers = {first, second, third};
    std::vector<bool> working(3, false);
    auto track = [&] {
        for (size_t i = 0; i < workers.size(); ++i) {
            // Writes a worker's number, '1' to '3', at the moment it starts, so the string records
            // the order of starting and not how long each one worked.
            if (workers[i]->workingOnTask && !working[i]) started += char('1' + i);
            working[i] = workers[i]->workingOnTask;
        }
    };
    ASSERT_TRUE(RunUntil([&] {
        // Tracking runs inside both waits, so a start during either of them is recorded.
        track();
        return first->TaskDone;
    }));
    EXPECT_FALSE(second->ShouldTakeCue) << "the new first goes to the place";
    EXPECT_TRUE(third->ShouldTakeCue);
    EXPECT_EQ(third->AiCueIndex, 1);
    EXPECT_LT(pf::Distance(third->MyCuePosition, place + pf::Vector3(0, 0, -1)), 0.05f);

    ASSERT_TRUE(RunUntil([&] {
        track();
        return third->workingOnTask;
    }));
    EXPECT_EQ(started, "123");
}

TEST_F(PeopleSpawnerTest, AWorkerSwitchedOffLeavesItsQueue) {
    // The 30 s task far outlasts the 5 s allowed below, so the second worker can only get its turn
    // because the first one left the queue.
    const AiTasks wait = Task(TasksTypes::Timer, 30, "Shelf");
    AiMotor* first = Hire({wait}, Taskrepeat::None, {3, 0, 0});
    AiMotor* second = Hire({wait}, Taskrepeat::None, {3, 0, 2});
    ASSERT_TRUE(RunUntil([&] { return first->workingOnTask; }));
    first->Owner().SetActive(false);
    // No frame runs in between: switching the first worker off moves the queue up at once.
    EXPECT_FALSE(second->ShouldTakeCue);
    EXPECT_TRUE(RunUntil([&] { return second->workingOnTask; }, 5));
}

TEST_F(PeopleSpawnerTest, SpawnsEveryDelayUpToTheCapAndReplacesAWorkerGoneHome) {
    pf::SceneObject* site = Find("Spawner");
    auto* spawner = site->GetComponent<PeopleSpawner>();
    spawner->MaxAi = 3;
    // The cap and the tasks are set before the site is switched on, which is where the measured
    // time starts.
    spawner->_AiTasks = {Task(TasksTypes::Timer, 1, "A")};
    site->SetActive(true);
    const double on = Now();
    std::vector<double> spawned;
    double lastHome = -1;  // a worker home restarts the spawner's clock
    size_t alive = 0, most = 0;
    ASSERT_TRUE(RunUntil([&] {
        // AiIndex goes on counting every worker spawned, while SpawnedAi shrinks when one goes
        // home; a fourth spawn therefore shows although no more than 3 are alive.
        if (spawner->AiIndex > int(spawned.size())) spawned.push_back(Now() - on);
        if (spawner->SpawnedAi.size() < alive) lastHome = Now() - on;
        alive = spawner->SpawnedAi.size();
        most = std::max(most, alive);
        return spawned.size() == 4;
    }));
    EXPECT_EQ(most, 3u);
    // Each attempt comes on the first frame at or past Delay, so attempts drift by a frame.
    for (int i = 0; i < 3; ++i) {
        // With a delay of 0.5 the spawns are due at 0.5, 1.0 and 1.5 s, and the room allowed grows
        // from 2 frames to 4.
        EXPECT_NEAR(spawned[size_t(i)], 0.5 * (i + 1), (i + 2) * kFrame);
    }
    // The cap was reached before the last worker to go home left, so the fourth spawn is a
    // replacement, timed from that moment.
    ASSERT_GE(lastHome, spawned[2]);
    EXPECT_NEAR(spawned[3] - lastHome, 0.5, 2 * kFrame);
    for (const auto& ai : spawner->SpawnedAi) {
        EXPECT_EQ(ai->Spawner.Get(), spawner);
        EXPECT_LT(pf::Distance(ai->SpawnPosition, site->Position()), 0.5f);
    }
}

}  // namespace
