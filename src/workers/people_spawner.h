// What surrounds the worker motor: the spawner that keeps a number of workers alive at its
// position, the queue a task's place keeps of the workers sent there (only the first works
// at the place; the others wait on spots behind it), and the receiving areas, which carry
// data only.
#pragma once

#include <vector>

#include "platform/scene/component.h"
#include "platform/scene/field_codecs.h"
#include "platform/scene/routine.h"
#include "platform/scene/scene_object.h"
#include "workers/ai_motor.h"

class DropArea;
class RecieverScript;

class PeopleSpawner : public pf::Component {
public:
    static inline pf::Ref<PeopleSpawner> init;  // the spawner created last

    bool isChecking = false;  // read by nothing
    int AiIndex = 0;          // workers spawned so far
    Taskrepeat Repeat = Taskrepeat::None;
    std::vector<AiTasks> _AiTasks;  // given to every worker
    std::vector<pf::Ref<AiMotor>> SpawnedAi;
    int MaxAi = 1;
    float Delay = 0.5f;  // seconds between spawn attempts
    float Timer = 0;     // seconds since the last attempt

    void SpownAi();
    // A worker that came home.
    void DestroyAi(AiMotor* AiM);
    // Builds a record for the receiving area and keeps nothing of it.
    void AddReciever(RecieverScript* RS);

    // Elements unloaded by this spawner's workers, those gone home included (summary).
    int Unloaded() const;

    void OnCreate() override;
    void OnFirstFrame() override;
    void OnFrame() override;

    static void Describe(pf::Describer<PeopleSpawner>& d);

private:
    void Prune();

    int unloadedByGone_ = 0;
};

// The queue of a task's place, first in line first.
class CueScript : public pf::Component {
public:
    std::vector<pf::Ref<AiMotor>> Ais;

    // Joins the worker to the queue unless it is in it; answers its position (0 = first).
    int CheckForCue(AiMotor* ai);
    // Takes the worker out; everyone left takes their new spot, the new first the place.
    void RemoveAi(AiMotor* Ai);

    static void Describe(pf::Describer<CueScript>& d);
};

// A receiving area, announced to the spawner shortly after its first frame.
class RecieverScript : public pf::Component {
public:
    pf::Ref<DropArea> Drop;

    void SetCommissionValu() {}
    void UpgradeCommission() {}

    void OnFirstFrame() override;

    static void Describe(pf::Describer<RecieverScript>& d);

private:
    pf::Routine Announce();
};

struct Reciever {
    pf::Ref<pf::SceneObject> TargetPos;
    bool Busy = false;
    pf::Ref<pf::SceneObject> CurrentMan;
    pf::Ref<RecieverScript> RS;

    static void Describe(pf::Describer<Reciever>& d);
};
