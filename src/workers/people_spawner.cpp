// The spawner, the queues and the receiving areas.
//
// The spawner makes an attempt every Delay seconds, full or not; an attempt below MaxAi takes
// a "People" object from the pool, places it at the spawner and hands it the spawner's list
// and repeat mode. A worker that comes home reports back and leaves the list, so the next
// attempt replaces it. Before counting, the list drops workers that are gone, switched off
// or have been taken over by another spawner (a pool that ran dry hands out a worker in use),
// so a spawner never believes itself full of workers it no longer has.
//
// A queue keeps the order in which workers were sent to its place; a worker leaves it when
// it finishes the task there (or stops), and then everyone behind moves up.
#include "workers/people_spawner.h"

#include <algorithm>
#include <ostream>

#include "core/object_pooler.h"
#include "platform/base/log.h"
#include "platform/scene/scene.h"
#include "platform/scene/summary.h"
#include "stacking/drop_area.h"

namespace {

constexpr const char* kWorkerPool = "People";
constexpr float kAnnounceSeconds = 0.1f;

}  // namespace

// ---------------------------------------------------------------------------------------
// PeopleSpawner

void PeopleSpawner::OnCreate() { init = this; }

void PeopleSpawner::OnFirstFrame() { SpawnedAi.clear(); }

void PeopleSpawner::OnFrame() {
    if (Timer < Delay) {
        Timer += pf::Time::DeltaTime();
        return;
    }
    Timer = 0;
    SpownAi();
}

void PeopleSpawner::Prune() {
    std::erase_if(SpawnedAi, [this](const pf::Ref<AiMotor>& ref) {
        const AiMotor* ai = ref.Get();
        return !ai || !ai->IsActiveAndEnabled() || ai->Spawner.Get() != this;
    });
}

void PeopleSpawner::SpownAi() {
    Prune();
    if (int(SpawnedAi.size()) >= MaxAi) return;
    ObjectPooler* pool = ObjectPooler::Instance.Get();
    if (!pool) return;
    AiIndex += 1;
    pf::SceneObject* worker = pool->Instantiat(kWorkerPool, Owner().Position(), Owner().Rotation());
    if (!worker) return;
    worker->SetActive(true);
    AiMotor* ai = worker->GetComponent<AiMotor>();
    if (!ai) {
        pf::Log("PeopleSpawner " + Owner().Name() + ": the \"People\" object has no AiMotor");
        return;
    }
    ai->SetAi(_AiTasks, AiIndex, this, Repeat);
    if (std::find(SpawnedAi.begin(), SpawnedAi.end(), ai) == SpawnedAi.end()) {
        SpawnedAi.emplace_back(ai);
    }
    Timer = 0;
}

void PeopleSpawner::DestroyAi(AiMotor* AiM) {
    if (!AiM) return;
    unloadedByGone_ += AiM->Unloaded();
    std::erase(SpawnedAi, AiM);
    Timer = 0;
}

void PeopleSpawner::AddReciever(RecieverScript* RS) {
    Reciever record;
    record.TargetPos = RS ? &RS->Owner() : nullptr;
    record.Busy = false;
    record.RS = RS;
}

int PeopleSpawner::Unloaded() const {
    int n = unloadedByGone_;
    for (const pf::Ref<AiMotor>& ai : SpawnedAi) {
        if (ai) n += ai->Unloaded();
    }
    return n;
}

void PeopleSpawner::Describe(pf::Describer<PeopleSpawner>& d) {
    d.PF_FIELD(isChecking)
        .PF_FIELD(AiIndex)
        .PF_FIELD(Repeat)
        .PF_FIELD(_AiTasks)
        .PF_FIELD(SpawnedAi)
        .PF_FIELD(MaxAi)
        .PF_FIELD(Delay)
        .PF_FIELD(Timer)
        .Op("SpownAi", &PeopleSpawner::SpownAi)
        .Static("init", &PeopleSpawner::init);
}
PF_REGISTER(PeopleSpawner);

// ---------------------------------------------------------------------------------------
// CueScript

int CueScript::CheckForCue(AiMotor* ai) {
    std::erase_if(Ais, [](const pf::Ref<AiMotor>& ref) { return !ref; });
    auto it = std::find(Ais.begin(), Ais.end(), ai);
    if (it == Ais.end()) it = Ais.insert(Ais.end(), pf::Ref<AiMotor>(ai));
    return int(it - Ais.begin());
}

void CueScript::RemoveAi(AiMotor* Ai) {
    std::erase_if(Ais, [Ai](const pf::Ref<AiMotor>& ref) { return !ref || ref == Ai; });
    // By index: a worker taking its new spot joins nothing new, but the list is ours.
    for (size_t i = 0; i < Ais.size(); ++i) {
        if (AiMotor* ai = Ais[i].Get()) ai->GetMyCue(&Owner());
    }
}

void CueScript::Describe(pf::Describer<CueScript>& d) { d.PF_FIELD(Ais); }
PF_REGISTER(CueScript);

// ---------------------------------------------------------------------------------------
// Receiving areas

void RecieverScript::OnFirstFrame() { StartRoutine(Announce()); }

pf::Routine RecieverScript::Announce() {
    co_await pf::WaitSeconds{kAnnounceSeconds};
    if (PeopleSpawner* spawner = PeopleSpawner::init.Get()) spawner->AddReciever(this);
}

void RecieverScript::Describe(pf::Describer<RecieverScript>& d) {
    d.PF_FIELD(Drop)
        .Op("SetCommissionValu", &RecieverScript::SetCommissionValu)
        .Op("UpgradeCommission", &RecieverScript::UpgradeCommission);
}
PF_REGISTER(RecieverScript);

void Reciever::Describe(pf::Describer<Reciever>& d) {
    d.PF_FIELD(TargetPos).PF_FIELD(Busy).PF_FIELD(CurrentMan).PF_FIELD(RS);
}

// ---------------------------------------------------------------------------------------
// Summary

namespace {

void WritePlace(const AiTasks& task, std::ostream& out) {
    if (task.UseTrans && task.PosTr) {
        out << task.PosTr->Name();
    } else {
        out << "(" << task.Pos.x << ", " << task.Pos.z << ")";
    }
}

// What the worker is doing, in a few words.
void WriteTask(const AiMotor& ai, std::ostream& out) {
    const AiTasks& task = ai.CurrentTask;
    if (!ai.HasTask()) {
        out << "without a task";
        return;
    }
    if (ai.TaskDone) {
        out << "going home";
        return;
    }
    if (ai.ShouldTakeCue) {
        out << "queued " << ai.AiCueIndex << " behind at ";
    } else if (!ai.workingOnTask) {
        out << "walking to ";
    } else {
        static constexpr const char* kDoing[] = {"waiting at ", "collecting at ", "dropping at ",
                                                 "awaiting a message at "};
        out << kDoing[int(task.Type)];
    }
    WritePlace(task, out);
    const int carried = ai.Carried();
    if (task.Type == TasksTypes::Collcet || task.Type == TasksTypes::Drop) {
        out << ", carrying " << carried;
        if (ai.workingOnTask) out << " (done at " << ai.AmountToReach << ")";
    }
}

// Every spawner's living workers with their task, and what its workers have unloaded.
void WorkerLines(const pf::Scene& scene, std::ostream& out) {
    for (PeopleSpawner* spawner : scene.FindComponents<PeopleSpawner>(true)) {
        pf::SummaryLabel(out, "workers")
            << scene.PathOf(spawner->Owner()) << ": " << spawner->SpawnedAi.size() << " of "
            << spawner->MaxAi << " at work, " << spawner->AiIndex << " spawned, "
            << spawner->Unloaded() << " elements unloaded"
            << (spawner->IsActiveAndEnabled() ? "" : " (inactive)") << "\n";
        for (const pf::Ref<AiMotor>& ref : spawner->SpawnedAi) {
            const AiMotor* ai = ref.Get();
            if (!ai) continue;
            pf::SummaryLabel(out, "  worker") << ai->Owner().Name() << ": ";
            WriteTask(*ai, out);
            out << "\n";
        }
    }
}

}  // namespace

PF_SUMMARY(700, WorkerLines);
