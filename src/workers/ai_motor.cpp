// The worker motor. Every frame AiController steers: to the worker's spot while it waits in a
// queue, home once its list has ended, otherwise to the current task's place, and on arrival
// it starts the task's check, which runs once per frame after the frame's hooks until the
// task is finished. A collect or drop check may steer the worker on to an element or to its
// drop target; AiController applies that goal on the next frame, so the agent is sent to
// one destination per frame.
//
// Arrival: a worker is at a place when it stands within the place's distance, or when its
// agent has stopped at the end of its path there, which it does StopDistance × 1.2 short of
// it (or as near as the mesh allows). Without the second rule a worker would stop for good
// just outside the distance it tests.
//
// The give-up clock of a CantWait task counts time without progress, and progress is the
// stack count changing or the worker walking: standing at a full area, at an element its
// stack refuses or at a place it cannot reach runs the clock out, where a clock reset on
// every frame near the target would have let it wait for ever. A collect task asks for no
// more than the stack's followers can carry.
//
// A worker lets go of everything when it stops: its queue place on being switched off, and
// its load, used up, when it disappears (so a pooled worker never comes back with elements
// that have meanwhile gone elsewhere). A spawned worker forgets its list when it is switched
// off; its spawner hands it one again, and that hand-over completes the set-up from where
// the spawner placed it.
#include "workers/ai_motor.h"

#include <algorithm>

#include "platform/base/log.h"
#include "platform/navigation/nav_agent.h"
#include "platform/physics/character.h"
#include "platform/physics/physics.h"
#include "platform/render/animator.h"
#include "platform/scene/scene.h"
#include "player/player_manager.h"
#include "stacking/player_collecter.h"
#include "stacking/stack_element.h"
#include "workers/people_spawner.h"

namespace {

constexpr float kHomeReach = 1;           // units from home at which a worker disappears
constexpr float kHomeStop = 0.9f;         // units: the agent's stopping distance at home
constexpr float kDropReach = 1.5f;        // × StopDistance: close enough to a drop target
constexpr float kAgentStop = 1.2f;        // × StopDistance: the agent's stopping distance
constexpr float kSpotReach = 0.1f;        // units: standing on a queue spot
constexpr float kSearchShare = 0.3f;      // MinSearchDistance as a share of the maximum
constexpr float kAnimationRate = 7;       // per second, the smoothing of "Speed"
constexpr float kStillSpeed = 0.1f;       // animation speed below which it reads 0
constexpr float kWalkingSpeedSq = 0.04f;  // squared units/s above which a worker walks
constexpr float kNoDistance = 99;         // units: farther than any search
constexpr int kMostElements = 999;
constexpr float kSamePlace = 1e-5f;  // units: a worker this close to a place has no direction

}  // namespace

void AiTasks::Describe(pf::Describer<AiTasks>& d) {
    d.PF_FIELD(Type)
        .PF_FIELD(Value)
        .PF_FIELD(UseTrans)
        .PF_FIELD(PosTr)
        .PF_FIELD(Pos)
        .PF_FIELD(CantWait)
        .PF_FIELD(MaxWaitingTime);
}

// ---------------------------------------------------------------------------------------
// NavGoal

void NavGoal::Steer(pf::NavAgent& agent, pf::Vector3 goal) {
    // A goal off the mesh cannot be walked to: asking counts, so Reached reports the worker
    // as near as it gets rather than leave it waiting.
    agent.SetDestination(goal);
    last_ = goal;
    asked_ = true;
}

bool NavGoal::Reached(const pf::NavAgent* agent, pf::Vector3 from, pf::Vector3 goal,
                      float within) const {
    if (pf::Distance(from, goal) <= within) return true;
    return agent && asked_ && pf::ApproxEqual(last_, goal, 0.01f) && !agent->HasPath() &&
           !agent->PathPending();
}

// ---------------------------------------------------------------------------------------
// Set-up

void AiMotor::OnEnable() { Initilize(); }

// The first frame completes a set-up the enabling could not finish; run again after a
// hand-over it would only send the worker to the back of its queue.
void AiMotor::OnFirstFrame() {
    if (!setUp_) Initilize();
}

void AiMotor::Initilize() {
    // Set up again while it had a task (a worker taken over by a spawner), it leaves that
    // task's queue, or the queue would wait for it for ever.
    if (taskSet_) RemoveMyCue(CurrentTask.PosTr.Get());
    taskSet_ = setUp_ = checking_ = false;
    hasCheckGoal_ = false;
    thisAi = this;
    ResetValues();
    PlayerManager* player = GetComponent<PlayerManager>();
    if (player) player->SetEnabled(false);
    if (auto* walker = GetComponent<pf::CharacterWalker>()) walker->SetEnabled(false);
    Pc = GetComponent<PlayerCollecter>();
    if (!Anim && player) Anim = player->CharacterAnimatore;
    SpawnPosition = Owner().Position();
    Collect = Pc && !Pc->DynamicCollectHolder.empty() ? Pc->DynamicCollectHolder[0] : nullptr;
    lastCount_ = Carried();
    // A pooled worker is enabled before its spawner hands it a list; the hand-over (or the
    // first frame) completes the set-up.
    if (Tasks.empty()) return;
    SetTask(Tasks[size_t(TaskIndex)]);
    SetUpAgent();
    MinSearchDistance = MaxSearchDistance * kSearchShare;
    setUp_ = true;
}

void AiMotor::SetUpAgent() {
    pf::NavAgent* agent = GetComponent<pf::NavAgent>();
    if (!agent) agent = Owner().AddComponent<pf::NavAgent>();
    AiAgent = agent;
    // Doubled from the agent's own value: doubling what the last set-up left would grow it
    // on every reuse of a pooled worker.
    if (baseAngularSpeed_ < 0) baseAngularSpeed_ = agent->angularSpeed;
    agent->angularSpeed = baseAngularSpeed_ * 2;
    agent->stoppingDistance = StopDistance * kAgentStop;
    agent->speed = MoveSpeed;
}

void AiMotor::ResetValues() {
    TaskDone = false;
    CurrentTargetTag.clear();
    WaitingTime = 0;
    workingOnTask = false;
    ShouldTakeCue = false;
    AiCueIndex = 0;
    TaskIndex = 0;
    AmountToReach = 0;
    TaskTimer = 0;
    Dist = kNoDistance;
    MessageReceived = false;
}

void AiMotor::SetAi(const std::vector<AiTasks>& _Tasks, int RecieverIndex, PeopleSpawner* _Spawner,
                    Taskrepeat Repeat) {
    Tasks = _Tasks;
    AiCueIndex = RecieverIndex;
    Spawner = _Spawner;
    _TaskRepeat = Repeat;
    Initilize();
}

int AiMotor::Carried() const { return Collect ? int(Collect->Bricks.size()) : 0; }

// ---------------------------------------------------------------------------------------
// Sequencing

void AiMotor::SetTask(const AiTasks& task) {
    workingOnTask = false;
    hasCheckGoal_ = false;
    CurrentTask = task;
    taskSet_ = true;
    pf::Vector3 place = task.Pos;
    if (task.UseTrans) {
        if (task.PosTr) place = task.PosTr->Position();
        GetMyCue(task.PosTr.Get());
    }
    TaskPosition = {place.x, Owner().Position().y, place.z};
}

void AiMotor::StartCurrentTask() {
    if (!workingOnTask) CheckForTaskDone();
}

// The check of a task runs once per frame after the frame's hooks, the first time on the
// frame the worker arrives; the frame after the check that finds the task finished, the task
// ends. It is a step of the after-frame hook rather than a routine of its own, so that
// starting a task costs no allocation.
void AiMotor::CheckForTaskDone() {
    workingOnTask = true;
    checking_ = true;
    finished_ = false;
    TaskTimer = 0;
    MessageReceived = false;
    WaitingTime = 0;
    const int count = Carried();
    if (CurrentTask.Type == TasksTypes::Drop) {
        AmountToReach = std::clamp(count - CurrentTask.Value, 0, kMostElements);
        // Each drop task unloads at the target nearest to its own place.
        TargetDrop.Reset();
    } else if (CurrentTask.Type == TasksTypes::Collcet) {
        // More than the followers carry would never be reached.
        const int room = Collect ? int(Collect->DynamicFollowers.size()) : 0;
        AmountToReach = std::clamp(count + CurrentTask.Value, 0, std::min(kMostElements, room));
        if (Collect) Collect->Settings.MaxStack = AmountToReach;
    }
    lastCount_ = count;
}

void AiMotor::OnLateFrame() {
    if (!checking_) return;
    if (finished_) {
        checking_ = finished_ = false;
        EndTask();
        return;
    }
    if (ShouldTakeCue) return;
    Debug("Start Task ", Owner().Name());
    finished_ = RunCheck();
}

bool AiMotor::RunCheck() {
    hasCheckGoal_ = false;
    switch (CurrentTask.Type) {
        case TasksTypes::Timer:
            return CheckForTimingTask(true);
        case TasksTypes::Collcet:
            return CheckForCollectTask();
        case TasksTypes::Drop:
            return CheckForDroppingTask();
        case TasksTypes::Message:
            return CheckForRecievingMessgae();
    }
    return true;
}

void AiMotor::EndTask() {
    RemoveMyCue(CurrentTask.PosTr.Get());
    hasCheckGoal_ = false;
    TaskIndex += Increase ? 1 : -1;
    switch (_TaskRepeat) {
        case Taskrepeat::Yoyo:
            OnYoyo();
            break;
        case Taskrepeat::Loop:
            OnLoop();
            break;
        case Taskrepeat::None:
            Increase = true;
            break;
    }
    if (TaskIndex >= 0 && TaskIndex < int(Tasks.size())) {
        SetTask(Tasks[size_t(TaskIndex)]);
    } else {
        TaskDone = true;
    }
}

void AiMotor::OnLoop() {
    Increase = true;
    if (TaskIndex >= int(Tasks.size())) TaskIndex = 0;
}

void AiMotor::OnYoyo() {
    if (TaskIndex >= int(Tasks.size())) {
        TaskIndex -= 1;
        Increase = !Increase;
    } else if (TaskIndex < 0) {
        TaskIndex += 1;
        Increase = !Increase;
    }
}

// ---------------------------------------------------------------------------------------
// Steering

void AiMotor::OnFrame() {
    pf::NavAgent* agent = AiAgent.Get();
    if (!taskSet_ || !agent) return;
    const pf::Vector3 at = Owner().Position();
    bool steer = false;
    pf::Vector3 goal;
    if (ShouldTakeCue) {
        agent->stoppingDistance = 0;
        Debug("Cue waiting ", Owner().Name());
        steer = !goal_.Reached(agent, at, MyCuePosition, kSpotReach);
        goal = MyCuePosition;
    } else {
        // Home is within kHomeReach: the agent stops no farther out than that there.
        agent->stoppingDistance =
            TaskDone ? std::min(StopDistance * kAgentStop, kHomeStop) : StopDistance * kAgentStop;
        goal = TaskDone ? SpawnPosition : TaskPosition;
        Dist = pf::Distance(at, goal);
        steer = !goal_.Reached(agent, at, goal, TaskDone ? kHomeReach : StopDistance);
        if (!steer && TaskDone) {
            DestroyAi();
            return;
        }
        if (!steer) StartCurrentTask();
        // The running check's goal is the later setting; it wins.
        if (workingOnTask && hasCheckGoal_ && !TaskDone) {
            goal = checkGoal_;
            steer = true;
        }
    }
    if (steer) goal_.Steer(*agent, goal);
    Animate();
}

void AiMotor::Animate() {
    const pf::NavAgent& agent = *AiAgent;
    const float pace = agent.speed > 0 ? agent.Velocity().Length() / agent.speed : 0;
    Speed = pf::StepToward(Speed, pace, kAnimationRate * pf::Time::DeltaTime());
    if (Speed < kStillSpeed) Speed = 0;
    if (pf::Animator* anim = Anim.Get()) {
        anim->SetFloat("Speed", Speed);
        anim->SetFloat("StackCount", float(Carried()));
    }
}

void AiMotor::SteerCheck(pf::Vector3 goal) {
    checkGoal_ = goal;
    hasCheckGoal_ = true;
}

bool AiMotor::WithinReach(pf::Vector3 point, float within) const {
    return goal_.Reached(AiAgent.Get(), Owner().Position(), point, within);
}

template <class... Parts>
void AiMotor::Debug(const Parts&... parts) const {
    _Debug.Write(parts...);
}

// ---------------------------------------------------------------------------------------
// Checks

bool AiMotor::CheckForTimingTask(bool MainTaskTimer) {
    const float limit = MainTaskTimer ? float(CurrentTask.Value) : CurrentTask.MaxWaitingTime;
    if (TaskTimer < limit) {
        TaskTimer += pf::Time::DeltaTime();
        CanCollectAndDrop(false);
        return false;
    }
    return true;
}

bool AiMotor::checkForWaiting() {
    if (WaitingTime < CurrentTask.MaxWaitingTime) {
        WaitingTime += pf::Time::DeltaTime();
        return false;
    }
    return true;
}

void AiMotor::NoteCount() {
    const int count = Carried();
    countChange_ = count - lastCount_;
    lastCount_ = count;
    if (CurrentTask.Type == TasksTypes::Drop && countChange_ < 0) unloaded_ -= countChange_;
}

bool AiMotor::MadeProgress() const {
    const pf::NavAgent* agent = AiAgent.Get();
    return countChange_ != 0 || (agent && agent->Velocity().SqrLength() > kWalkingSpeedSq);
}

bool AiMotor::CheckForCollectTask() {
    NoteCount();
    const bool expired = CurrentTask.CantWait ? checkForWaiting() : false;
    // Written on every check whatever _Debug says, as a debug line: captured, not echoed.
    pf::LogDebug(expired ? "SkipTask True" : "SkipTask False");
    if (Collect && Carried() < AmountToReach && !expired) {
        CollectElementsOfTag(Collect->Tags);
        CanCollectAndDrop(true);
        return false;
    }
    CanCollectAndDrop(false);
    return true;
}

void AiMotor::CollectElementsOfTag(const std::vector<std::string>& Tags) {
    pf::SceneObject* target = TargetCollect.Get();
    if (target && target->ActiveInHierarchy()) {
        SteerCheck(target->Position());
        if (!target->CompareTag(CurrentTargetTag)) {
            TargetCollect.Reset();
        } else if (Pc && Pc->Enabled() &&
                   WithinReach(target->Position(), StopDistance * kDropReach)) {
            // Standing at it is touching it, even where the worker's collider already overlapped
            // the element while its collector was off (no new trigger entry comes then).
            Pc->Offer(*target);
        }
        if (MadeProgress()) WaitingTime = 0;
        return;
    }
    TargetCollect.Reset();
    // Elements still flying onto the stack fill it; touching more would only be refused.
    if (Collect->CollectCount >= AmountToReach) {
        if (MadeProgress()) WaitingTime = 0;
        return;
    }
    for (const std::string& tag : Tags) {
        GetScene().FindAllWithTag(tag, &found_);
        // An element nobody can touch (carried along a belt) is no target.
        std::erase_if(found_, [](const pf::SceneObject* o) {
            const pf::Collider* collider = ElementCollider(*o);
            return collider && !collider->Enabled();
        });
        if (pf::SceneObject* o = GetCloses(found_, MaxSearchDistance, MinSearchDistance)) {
            CurrentTargetTag = tag;
            TargetCollect = o;
            return;
        }
    }
}

pf::SceneObject* AiMotor::GetCloses(const std::vector<pf::SceneObject*>& Gos, float MaxDistance,
                                    float MinDist) const {
    pf::SceneObject* best = nullptr;
    float bestDistance = kNoDistance;
    for (pf::SceneObject* o : Gos) {
        const float d = pf::Distance(o->Position(), CurrentTask.Pos);
        if (d < MinDist) return o;
        if (d <= MaxDistance && d < bestDistance) {
            best = o;
            bestDistance = d;
        }
    }
    return best;
}

bool AiMotor::CheckForDroppingTask() {
    NoteCount();
    const bool expired = CurrentTask.CantWait ? checkForWaiting() : false;
    if (Pc && !Pc->DropSettings.Drops.empty() && Carried() > AmountToReach && !expired) {
        DroppingElementOfTag(Pc->DropSettings.Drops.front().DropTo);
        CanCollectAndDrop(true);
        return false;
    }
    CanCollectAndDrop(false);
    return true;
}

void AiMotor::DroppingElementOfTag(const std::string& DropTo) {
    pf::SceneObject* target = TargetDrop.Get();
    if (!target || !target->ActiveInHierarchy()) {
        TargetDrop = GetClosestDrop(DropTo);
        return;
    }
    const bool far =
        pf::Distance(Owner().Position(), target->Position()) > StopDistance * kDropReach;
    if (far) SteerCheck(target->Position());
    Debug(far ? "going to drop" : "Dropping");
    if (MadeProgress()) WaitingTime = 0;
}

pf::SceneObject* AiMotor::GetClosestDrop(const std::string& DropTo) {
    GetScene().FindAllWithTag(DropTo, &found_);
    pf::SceneObject* best = nullptr;
    float bestDistance = kNoDistance;
    for (pf::SceneObject* o : found_) {
        const float d = pf::Distance(o->Position(), Owner().Position());
        if (d < bestDistance) {
            best = o;
            bestDistance = d;
        }
    }
    return best;
}

bool AiMotor::CheckForRecievingMessgae() {
    const bool finished = (CurrentTask.CantWait && checkForWaiting()) || MessageReceived;
    if (!finished) checkForWaiting();
    return finished;
}

void AiMotor::CanCollectAndDrop(bool Can) {
    if (PlayerCollecter* collector = Pc.Get(); collector && collector->Enabled() != Can) {
        collector->SetEnabled(Can);
    }
}

// ---------------------------------------------------------------------------------------
// Queues

void AiMotor::GetMyCue(pf::SceneObject* Pos) {
    ShouldTakeCue = false;
    CueScript* cue = Pos ? Pos->GetComponent<CueScript>() : nullptr;
    if (!cue) return;
    AiCueIndex = cue->CheckForCue(this);
    if (AiCueIndex == 0) return;
    ShouldTakeCue = true;
    const pf::Vector3 place = Pos->Position();
    pf::Vector3 d = Owner().Position() - place;
    const float length = d.Length();
    d = length > kSamePlace ? d / length : pf::Vector3::Zero();
    MyCuePosition = place + d * (CueDistance * float(AiCueIndex));
}

void AiMotor::RemoveMyCue(pf::SceneObject* Pos) {
    if (CueScript* cue = Pos ? Pos->GetComponent<CueScript>() : nullptr) cue->RemoveAi(this);
}

// ---------------------------------------------------------------------------------------
// The end

void AiMotor::DestroyAi() {
    // What it still carries (a drop that gave up at a full area) goes with it, used up. Left
    // on its stack it would come back with the pooled worker while the pool hands the same
    // elements out elsewhere; set down at home it would pile up for as long as the area
    // stays full.
    if (Pc) {
        for (const pf::Ref<DynamicCollection>& stack : Pc->DynamicCollectHolder) {
            if (stack && stack->CollectCount > 0) stack->UseUpAll();
        }
    }
    if (PeopleSpawner* spawner = Spawner.Get()) spawner->DestroyAi(this);
    unloaded_ = 0;
    Owner().SetActive(false);
    TaskDone = false;
}

void AiMotor::OnDisable() {
    // A worker that stops while in a queue would hold up everyone behind it.
    if (taskSet_) RemoveMyCue(CurrentTask.PosTr.Get());
    hasCheckGoal_ = false;
    setUp_ = checking_ = false;
    if (Spawner) Tasks.clear();
}

void AiMotor::Describe(pf::Describer<AiMotor>& d) {
    d.PF_FIELD(AiAgent)
        .PF_FIELD(Anim)
        .PF_FIELD(Spawner)
        .PF_FIELD(Collect)
        .PF_FIELD(_Debug)
        .PF_FIELD(Pc)
        .PF_FIELD(TaskDone)
        .PF_FIELD(CurrentTargetTag)
        .PF_FIELD(Dist)
        .PF_FIELD(Speed)
        .PF_FIELD(AiCueIndex)
        .PF_FIELD(TaskIndex)
        .PF_FIELD(AmountToReach)
        .PF_FIELD(TaskTimer)
        .PF_FIELD(MessageReceived)
        .PF_FIELD(TaskPosition)
        .PF_FIELD(SpawnPosition)
        .PF_FIELD(WaitingTime)
        .PF_FIELD(workingOnTask)
        .PF_FIELD(ShouldTakeCue)
        .PF_FIELD(MyCuePosition)
        .PF_FIELD(TargetDrop)
        .PF_FIELD(CurrentTask)
        .PF_FIELD(TargetCollect)
        .PF_FIELD(StopDistance)
        .PF_FIELD(MoveSpeed)
        .PF_FIELD(MaxSearchDistance)
        .PF_FIELD(CueDistance)
        .PF_FIELD(MinSearchDistance)
        .PF_FIELD(Increase)
        .PF_FIELD(_TaskRepeat)
        .PF_FIELD(Tasks)
        .PF_FIELD(thisAi)
        .Op("Initilize", &AiMotor::Initilize)
        .Op("ResetValues", &AiMotor::ResetValues)
        .Op("StartCurrentTask", &AiMotor::StartCurrentTask)
        .Op("EndTask", &AiMotor::EndTask)
        .Op("ResetWaitingTime", &AiMotor::ResetWaitingTime)
        .Op("CanCollectAndDrop", &AiMotor::CanCollectAndDrop)
        .Op("AiFinishTask", &AiMotor::AiFinishTask)
        .Op("DestroyAi", &AiMotor::DestroyAi);
}
PF_REGISTER(AiMotor);
