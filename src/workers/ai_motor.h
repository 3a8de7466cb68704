// The worker motor: a character that walks the navigation mesh by itself through a list of
// tasks (wait, collect, drop, wait for a message), each at a place of its own, one after
// another; at the end of the list it walks home and disappears, or starts again (loop) or
// runs the list backwards (yoyo). It carries what it collects on the carried stack of its
// collector and unloads through that collector: the motor only steers, sets the stack's
// capacity and switches the collector on while collecting or dropping.
#pragma once

#include <string>
#include <vector>

#include "platform/base/math.h"
#include "platform/scene/component.h"
#include "platform/scene/field_codecs.h"
#include "platform/scene/scene_object.h"
#include "stacking/dynamic_collection.h"

class PeopleSpawner;
class PlayerCollecter;
namespace pf {
class Animator;
class NavAgent;
}  // namespace pf

enum class TasksTypes { Timer = 0, Collcet = 1, Drop = 2, Message = 3 };
PF_ENUM(TasksTypes, {"Timer", 0}, {"Collcet", 1}, {"Drop", 2}, {"Message", 3})

enum class Taskrepeat { None = 0, Loop = 1, Yoyo = 2 };
PF_ENUM(Taskrepeat, {"None", 0}, {"Loop", 1}, {"Yoyo", 2})

// One task of a worker's list.
struct AiTasks {
    TasksTypes Type = TasksTypes::Timer;
    int Value = 0;                   // seconds (Timer), elements to collect or to drop
    bool UseTrans = true;            // the place is PosTr; else the point Pos
    pf::Ref<pf::SceneObject> PosTr;  // may carry a CueScript (a queue)
    pf::Vector3 Pos;                 // also the centre of a Collcet task's search
    bool CantWait = false;           // give up after MaxWaitingTime without progress
    float MaxWaitingTime = 0;        // seconds

    static void Describe(pf::Describer<AiTasks>& d);
};

// Steers a navigation agent toward a goal asked for anew every frame and tells when the agent
// is there: within a distance, or stopped at the end of its path to that very goal (short by
// its stopping distance, or as near as the mesh lets it come).
class NavGoal {
public:
    void Steer(pf::NavAgent& agent, pf::Vector3 goal);
    bool Reached(const pf::NavAgent* agent, pf::Vector3 from, pf::Vector3 goal, float within) const;

private:
    pf::Vector3 last_;
    bool asked_ = false;
};

class AiMotor : public pf::Component {
public:
    pf::Ref<pf::NavAgent> AiAgent;  // added when missing
    pf::Ref<pf::Animator> Anim;     // "Speed" and "StackCount"
    pf::Ref<PeopleSpawner> Spawner;
    pf::Ref<DynamicCollection> Collect;  // entry 0 of the collector's stacks
    Debugging _Debug;
    pf::Ref<PlayerCollecter> Pc;
    bool TaskDone = false;  // the list has ended: the worker goes home
    std::string CurrentTargetTag;
    float Dist = 99;  // units to the current destination
    float Speed = 0;  // smoothed animation speed
    int AiCueIndex = 0;
    int TaskIndex = 0;
    int AmountToReach = 0;  // stack count that finishes a collect or drop task
    float TaskTimer = 0;    // seconds in a Timer task
    bool MessageReceived = false;
    pf::Vector3 TaskPosition;
    pf::Vector3 SpawnPosition;  // home
    float WaitingTime = 0;      // seconds without progress
    bool workingOnTask = false;
    bool ShouldTakeCue = false;  // waiting on a spot of a queue
    pf::Vector3 MyCuePosition;
    pf::Ref<pf::SceneObject> TargetDrop;
    AiTasks CurrentTask;
    pf::Ref<pf::SceneObject> TargetCollect;
    float StopDistance = 1;        // units
    float MoveSpeed = 7;           // units/s
    float MaxSearchDistance = 10;  // units
    float CueDistance = 1;         // units between queue spots
    float MinSearchDistance = 3;   // units, MaxSearchDistance × 0.3 after set-up
    bool Increase = true;          // the list is walked forwards
    Taskrepeat _TaskRepeat = Taskrepeat::None;
    std::vector<AiTasks> Tasks;
    pf::Ref<AiMotor> thisAi;

    void Initilize();
    void ResetValues();
    // The spawner's hand-over, which then completes the set-up from where the worker stands.
    void SetAi(const std::vector<AiTasks>& _Tasks, int RecieverIndex, PeopleSpawner* _Spawner,
               Taskrepeat Repeat);
    void SetTask(const AiTasks& task);
    void StartCurrentTask();
    void EndTask();
    void OnLoop();
    void OnYoyo();
    void GetMyCue(pf::SceneObject* Pos);
    void RemoveMyCue(pf::SceneObject* Pos);
    bool CheckForTimingTask(bool MainTaskTimer);
    bool CheckForCollectTask();
    bool CheckForDroppingTask();
    bool CheckForRecievingMessgae();
    bool checkForWaiting();
    void ResetWaitingTime() { WaitingTime = 0; }
    void CollectElementsOfTag(const std::vector<std::string>& Tags);
    void DroppingElementOfTag(const std::string& DropTo);
    pf::SceneObject* GetCloses(const std::vector<pf::SceneObject*>& Gos, float MaxDistance,
                               float MinDist) const;
    pf::SceneObject* GetClosestDrop(const std::string& DropTo);
    void CanCollectAndDrop(bool Can);
    // The message a Message task waits for.
    void AiFinishTask() { MessageReceived = true; }
    void DestroyAi();

    bool HasTask() const { return taskSet_; }
    int Carried() const;
    // Elements this worker has unloaded in its current life.
    int Unloaded() const { return unloaded_; }

    void OnEnable() override;
    void OnFirstFrame() override;
    // AiController: steering, the start of a task on arrival, the animation.
    void OnFrame() override;
    void OnLateFrame() override;
    void OnDisable() override;

    static void Describe(pf::Describer<AiMotor>& d);

private:
    void CheckForTaskDone();
    bool RunCheck();
    void SetUpAgent();
    void Animate();
    // The stack count's change since the last check; what a drop task unloaded counts.
    void NoteCount();
    // Progress for the give-up clock: the worker walks, or its stack count changed.
    bool MadeProgress() const;
    void SteerCheck(pf::Vector3 goal);
    bool WithinReach(pf::Vector3 point, float within) const;
    template <class... Parts>
    void Debug(const Parts&... parts) const;

    NavGoal goal_;
    bool checking_ = false;  // the task's check runs every frame
    bool finished_ = false;  // it found the task finished: the task ends on the next frame
    pf::Vector3 checkGoal_;  // where the running check steers this frame
    bool hasCheckGoal_ = false;
    bool taskSet_ = false;
    bool setUp_ = false;           // this life's set-up is complete (after a hand-over)
    float baseAngularSpeed_ = -1;  // the agent's own value, doubled by every set-up
    int lastCount_ = 0;            // stack count at the last check
    int countChange_ = 0;          // since the check before
    int unloaded_ = 0;
    std::vector<pf::SceneObject*> found_;  // search results, reused every frame
};
