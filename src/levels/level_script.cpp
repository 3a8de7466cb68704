// The level's task list. The stored "Task" counts the tasks done, so it is also the index of
// the current task, and the guide resumes at the first unfinished task after a restart.
// Setting up a task that is already satisfied (its site built, its pile down to two items)
// completes it at once and moves on; the chain runs as a loop, and the done tasks' lists are
// called only once it has settled, so a list that ends the level (a win resets the counter
// for the next level) finds no set-up still reading the counter.
//
// A win ends the list, and the level's sites and sources forget what they stored: the levels
// come round again after the last, and a layout copied anew must not count as built.
//
// A task without a target can never be reported; it is written to the log and counted as
// done, so the level stays playable. A stored counter below 0 (damaged settings) reads as 0.
//
// Stored keys: "Task" (tasks done), "TutoComp" (1 once a report came after the last task).
#include "levels/level_script.h"

#include <algorithm>
#include <ostream>
#include <string>

#include "core/game_manager.h"
#include "platform/base/log.h"
#include "platform/base/settings.h"
#include "platform/scene/field_codecs.h"
#include "platform/scene/scene.h"
#include "platform/scene/summary.h"
#include "player/player_manager.h"
#include "stacking/build_site.h"
#include "stacking/drop_area.h"
#include "stacking/money_pile.h"

namespace {

const char* const kTutorialKey = "TutoComp";
constexpr float kSetUpDelay = 0.1f;  // seconds from the first frame to the first set-up

int StoredTask() { return std::max(pf::Prefs().GetInt(LevelTasks::kTaskKey, 0), 0); }

}  // namespace

LevelScript* LevelScript::Instance() { return dynamic_cast<LevelScript*>(init.Get()); }

void LevelScript::TaskDone(TaskTargetType type, pf::SceneObject* Tr) {
    if (CurrentTask < 0) {
        CompletTutorial();
        return;
    }
    if (type != Tasks[size_t(CurrentTask)].type || !Tr || Tr != TaskTarget.Get()) return;
    done_.assign(1, CurrentTask);
    Advance();
    SetUpFromStored();
    AfterDone();
}

void LevelScript::SetTask() {
    done_.clear();
    SetUpFromStored();
    if (!done_.empty()) AfterDone();
}

void LevelScript::Advance() {
    pf::Prefs().SetInt(kTaskKey, CurrentTask + 1);
    if (TutorialDirection* line = Tuto.Get()) line->To.Reset();
    CurrentTask = -1;
}

void LevelScript::SetUpFromStored() {
    for (;;) {
        const int index = StoredTask();
        if (index >= int(Tasks.size())) return;
        CurrentTask = index;
        const PlayerManager* player = PlayerManager::init.Get();
        pf::Ref<pf::SceneObject> from = player ? &player->Owner() : nullptr;
        const PlayerTask& task = Tasks[size_t(index)];
        bool satisfied = false;
        TaskTarget = TargetOf(task, &satisfied);
        if (!satisfied) {
            StartRoutine(ShowLine(task.ShowLineDelay, from, TaskTarget));
            return;
        }
        done_.push_back(index);
        Advance();
    }
}

pf::SceneObject* LevelScript::TargetOf(const PlayerTask& task, bool* satisfied) const {
    pf::SceneObject* target = nullptr;
    if (task.type == TaskTargetType::CollectMoney) {
        if (const CollectMoneyArea* pile = task.MoneyArea.Get()) {
            target = &pile->Owner();
            *satisfied = pile->Money.size() <= kFewLeft;
        }
    } else if (const BuildScript* site = task.Bulding.Get()) {
        target = &site->Owner();
        *satisfied = site->CheckForBuild();
    }
    if (!target) {
        pf::Log("Task " + std::to_string(CurrentTask) + " of " + Owner().Name() +
                " has no target: counted as done");
        *satisfied = true;
    }
    return target;
}

void LevelScript::AfterDone() {
    ShowObjects();
    // A list may end the level and change the tasks' state; the indices stay valid.
    const std::vector<int> done = std::move(done_);
    done_.clear();
    for (int i : done) Tasks[size_t(i)].OnDone.Invoke();
}

void LevelScript::ShowObjects() {
    const int done = StoredTask();
    for (size_t i = 0; i < Tasks.size(); ++i) {
        for (const pf::Ref<pf::SceneObject>& o : Tasks[i].ShowOnDone) {
            if (o) o->SetActive(int(i) < done);
        }
    }
}

void LevelScript::CompletTutorial() {
    if (pf::Prefs().GetInt(kTutorialKey, 0) > 0) return;
    pf::Prefs().SetInt(kTutorialKey, 1);
    pf::Log("Tutorial Event");
}

pf::Routine LevelScript::ShowLine(float t, pf::Ref<pf::SceneObject> From,
                                  pf::Ref<pf::SceneObject> To) {
    co_await pf::WaitSeconds{t};
    if (TutorialDirection* line = Tuto.Get()) {
        line->From = From;
        line->To = To;
    }
}

void LevelScript::LevelWon() {
    CurrentTask = -1;
    TaskTarget.Reset();
    if (TutorialDirection* line = Tuto.Get()) line->To.Reset();
    ForgetLevel();
}

// When the levels come round again this layout is copied anew; what its sites and sources
// stored would make it won before it is played.
void LevelScript::ForgetLevel() {
    const pf::SceneObject* root = &Owner();
    while (root->Parent()) root = root->Parent();
    for (BuildScript* site : root->GetComponentsInChildren<BuildScript>(true)) site->ForgetStored();
    for (DropArea* area : root->GetComponentsInChildren<DropArea>(true)) area->ForgetStored();
    for (CollectMoneyArea* pile : root->GetComponentsInChildren<CollectMoneyArea>(true)) {
        pile->ForgetStored();
    }
}

pf::Routine LevelScript::SetUpLater() {
    co_await pf::WaitSeconds{kSetUpDelay};
    SetTask();
}

void LevelScript::OnEnable() {
    GameManager::onWin.Subscribe(this, [this] { LevelWon(); });
}

void LevelScript::OnDisable() { GameManager::onWin.Unsubscribe(this); }

void LevelScript::OnFirstFrame() {
    ShowObjects();
    StartRoutine(SetUpLater());
}

void PlayerTask::Describe(pf::Describer<PlayerTask>& d) {
    d.PF_FIELD(type)
        .PF_FIELD(Bulding)
        .PF_FIELD(MoneyArea)
        .PF_FIELD(ShowLineDelay)
        .PF_FIELD(ShowOnDone)
        .PF_FIELD(OnDone);
}

void LevelScript::Describe(pf::Describer<LevelScript>& d) {
    d.PF_FIELD(Tuto)
        .PF_FIELD(Tasks)
        .PF_FIELD(CurrentTask)
        .PF_FIELD(TaskTarget)
        .Op("TaskDone", &LevelScript::TaskDone)
        .Op("SetTask", &LevelScript::SetTask)
        .Op("ShowObjects", &LevelScript::ShowObjects)
        .Op("CompletTutorial", &LevelScript::CompletTutorial)
        .Op("ReachGoal", &LevelScript::ReachGoal)
        .Static("init", &LevelScript::init);
}

PF_REGISTER(LevelScript);

// ---- TutorialDirection

void TutorialDirection::OnFirstFrame() {
    if (!Lr) Lr = GetComponent<pf::LineRenderer>();
    if (Lr && Lr->PositionCount() < 2) Lr->SetPositionCount(2);
}

// The pattern's offset follows the distance, so the bands shift as the player closes in.
void TutorialDirection::OnFrame() {
    pf::LineRenderer* line = Lr.Get();
    if (!line) return;
    const pf::SceneObject* from = From.Get();
    const pf::SceneObject* to = To.Get();
    if (!from || !to) {
        if (line->Enabled()) line->SetEnabled(false);
        return;
    }
    if (!line->Enabled()) line->SetEnabled(true);
    const pf::Vector3 a = from->Position(), b = to->Position(), up{0, Height, 0};
    line->SetPosition(0, a + up);
    line->SetPosition(1, b + up);
    line->material.mainTextureOffset = {2 * pf::Distance(a, b), 1};
}

void TutorialDirection::Describe(pf::Describer<TutorialDirection>& d) {
    d.PF_FIELD(From).PF_FIELD(To).PF_FIELD(Lr).PF_FIELD(Height);
}

PF_REGISTER(TutorialDirection);

// ---- Summary

static void TaskLines(const pf::Scene& scene, std::ostream& out) {
    for (const LevelScript* level : scene.FindComponents<LevelScript>()) {
        const int count = int(level->Tasks.size());
        pf::SummaryLabel(out, "task");
        if (level->CurrentTask >= 0) {
            const PlayerTask& task = level->Tasks[size_t(level->CurrentTask)];
            const pf::SceneObject* target = level->TaskTarget.Get();
            out << level->CurrentTask + 1 << " of " << count << ": "
                << (task.type == TaskTargetType::BuildMachine ? "build " : "collect ")
                << (target ? target->Name() : "?") << "\n";
        } else {
            out << "no current task (" << std::min(StoredTask(), count) << " of " << count
                << " done)\n";
        }
    }
}
PF_SUMMARY(30, TaskLines);
