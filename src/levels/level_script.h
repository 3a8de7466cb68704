// The level's task list and its guide line. LevelScript walks the player through ordered
// tasks (build this site, empty that money pile); build sites, money piles and drop areas
// report when they are built or emptied, and a report that matches the current task
// completes it, counts it in the stored settings and sets up the next. TutorialDirection
// draws the guide line from the player to the current task's target.
//
// The list reads build sites, money piles and the player, so it lives above them; they
// report through its base, LevelTasks (core/level_tasks.h).
#pragma once

#include <vector>

#include "core/level_tasks.h"
#include "platform/render/render.h"
#include "platform/scene/callbacks.h"
#include "platform/scene/component.h"
#include "platform/scene/describer.h"
#include "platform/scene/routine.h"
#include "platform/scene/scene_object.h"

class BuildScript;
class CollectMoneyArea;
class TutorialDirection;

struct PlayerTask {
    TaskTargetType type = TaskTargetType::BuildMachine;
    pf::Ref<BuildScript> Bulding;                      // target of a BuildMachine task
    pf::Ref<CollectMoneyArea> MoneyArea;               // target of a CollectMoney task
    float ShowLineDelay = 2;                           // seconds before the line points here
    std::vector<pf::Ref<pf::SceneObject>> ShowOnDone;  // active once the task is done
    // Called once when the task is done, after the next task is set up (the last task's list
    // is where a level is won).
    pf::CallbackList OnDone;

    static void Describe(pf::Describer<PlayerTask>& d);
};

class LevelScript : public LevelTasks {
public:
    pf::Ref<TutorialDirection> Tuto;
    std::vector<PlayerTask> Tasks;
    int CurrentTask = -1;                 // index into Tasks of the task in progress; -1: none
    pf::Ref<pf::SceneObject> TaskTarget;  // the current task's site or pile

    // Reports that match neither the current task's kind nor its target are ignored; with no
    // current task a report completes the tutorial.
    void TaskDone(TaskTargetType type, pf::SceneObject* Tr) override;
    // Sets up the task at the stored index; tasks already satisfied are completed at once.
    void SetTask();
    // Tasks below the stored index show their ShowOnDone objects, the others hide them.
    void ShowObjects();
    void CompletTutorial();
    void ReachGoal() {}
    // After t seconds the guide line runs From → To.
    pf::Routine ShowLine(float t, pf::Ref<pf::SceneObject> From, pf::Ref<pf::SceneObject> To);

    // The level is won: no task is current, the line goes, and the level's sites, piles and
    // sources forget what they stored.
    void LevelWon();

    // The list in the scene, or null.
    static LevelScript* Instance();

    void OnCreate() override { init = this; }
    void OnEnable() override;
    void OnDisable() override;
    void OnFirstFrame() override;

    static void Describe(pf::Describer<LevelScript>& d);

private:
    // The target of a task and whether the task is already satisfied.
    pf::SceneObject* TargetOf(const PlayerTask& task, bool* satisfied) const;
    // Counts the current task as done (steps shared by a report and a satisfied task).
    void Advance();
    // Sets up tasks from the stored index on, adding the satisfied ones to done_.
    void SetUpFromStored();
    // Shows the done tasks' objects and calls their lists.
    void AfterDone();
    pf::Routine SetUpLater();
    void ForgetLevel();

    std::vector<int> done_;  // tasks completed by the current call, in order
};

class TutorialDirection : public pf::Component {
public:
    pf::Ref<pf::SceneObject> From;  // the player
    pf::Ref<pf::SceneObject> To;    // the task target
    pf::Ref<pf::LineRenderer> Lr;   // two points; its material's offset shifts the pattern
    float Height = 0;               // units above From and To at which the line runs

    void OnFirstFrame() override;
    void OnFrame() override;

    static void Describe(pf::Describer<TutorialDirection>& d);
};
