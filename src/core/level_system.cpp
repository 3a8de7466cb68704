// Levels. The count of levels won only grows and is stored at once. It is read when the
// progress store announces its load, and also when the manager is created, so a manager laid
// out after the store in the scene still counts on from the stored level instead of storing
// a count from 0 over it on the next win.
//
// A level template outside the list (a pinned index past its end, an empty entry) is a
// designer error: it is written to the log and the counted level, or nothing, is loaded.
#include "core/level_system.h"

#include <ostream>
#include <string>

#include "core/game_manager.h"
#include "core/level_tasks.h"
#include "core/progress.h"
#include "platform/base/log.h"
#include "platform/base/settings.h"
#include "platform/scene/field_codecs.h"
#include "platform/scene/scene.h"
#include "platform/scene/summary.h"

bool LevelSystemManager::PinnedInList() const {
    const int pinned = levelsSystem.PlayThisLevel;
    return pinned >= 0 && pinned < int(levelsSystem.Levels.size());
}

int LevelSystemManager::TemplateIndex(int LevelIndex) const {
    const int count = int(levelsSystem.Levels.size());
    if (count == 0) return -1;
    if (levelsSystem.DoPlayThisLevel && PinnedInList()) return levelsSystem.PlayThisLevel;
    // A count read from damaged settings may be negative; it still names a template.
    return (LevelIndex % count + count) % count;
}

void LevelSystemManager::SetLevel(int LevelIndex) {
    LevelsSystem& s = levelsSystem;
    if (!s.ActiveLevels || s.Levels.empty()) return;
    if (pf::SceneObject* old = s.CurrentLevelGo.Get()) old->Destroy();
    s.CurrentLevelGo.Reset();
    if (s.DoPlayThisLevel && !PinnedInList()) {
        pf::Log("PlayThisLevel " + std::to_string(s.PlayThisLevel) + " is not one of the " +
                std::to_string(s.Levels.size()) + " levels: the counted level is played");
    }
    const int index = TemplateIndex(LevelIndex);
    const pf::SceneObject* level = s.Levels[size_t(index)].Get();
    if (!level) {
        pf::Log("Level " + std::to_string(index) + " has no template: no level loaded");
        return;
    }
    s.CurrentLevelGo = GetScene().Instantiate(*level, {}, pf::Quaternion::Identity());
}

// A won level's tasks are behind the player: when another level follows, its task list
// starts from its first task. The counter is reset with the level count, in one step, so a
// run that ends on the win screen resumes the next level at its start.
void LevelSystemManager::Win() {
    CurrentLevel += 1;
    pf::Prefs().SetInt("Level", CurrentLevel);
    if (levelsSystem.ActiveLevels && !levelsSystem.Levels.empty())
        pf::Prefs().SetInt(LevelTasks::kTaskKey, 0);
}

void LevelSystemManager::Load() { CurrentLevel = pf::Prefs().GetInt("Level", 0); }

void LevelSystemManager::OnCreate() {
    inst = this;
    Load();
}

void LevelSystemManager::OnEnable() {
    GameManager::onWin.Subscribe(this, [this] { Win(); });
    GameManager::onLose.Subscribe(this, [this] { Lose(); });
    GameManager::onMainMenu.Subscribe(this, [this] { MainMenu(); });
    GameManager::onNextLevel.Subscribe(this, [this] { NextLevel(); });
    Progress::onLoadData.Subscribe(this, [this] { Load(); });
}

void LevelSystemManager::OnDisable() {
    GameManager::onWin.Unsubscribe(this);
    GameManager::onLose.Unsubscribe(this);
    GameManager::onMainMenu.Unsubscribe(this);
    GameManager::onNextLevel.Unsubscribe(this);
    Progress::onLoadData.Unsubscribe(this);
}

void LevelsSystem::Describe(pf::Describer<LevelsSystem>& d) {
    d.PF_FIELD(ActiveLevels)
        .PF_FIELD(Levels)
        .PF_FIELD(CurrentLevelGo)
        .PF_FIELD(DoPlayThisLevel)
        .PF_FIELD(PlayThisLevel);
}

void LevelSystemManager::Describe(pf::Describer<LevelSystemManager>& d) {
    d.PF_FIELD(levelsSystem)
        .PF_FIELD(CurrentLevel)
        .PF_FIELD(MaxLevelDistance)
        .PF_FIELD(CurrentDistance)
        .Op("SetLevel", &LevelSystemManager::SetLevel)
        .Op("Win", &LevelSystemManager::Win)
        .Op("Lose", &LevelSystemManager::Lose)
        .Op("MainMenu", &LevelSystemManager::MainMenu)
        .Op("NextLevel", &LevelSystemManager::NextLevel)
        .Op("Load", &LevelSystemManager::Load)
        .Static("inst", &LevelSystemManager::inst);
}

PF_REGISTER(LevelSystemManager);

// ---- LevelProgressUI

void LevelProgressUI::MainMenu() {
    const LevelSystemManager* levels = LevelSystemManager::inst.Get();
    if (!levels) return;
    if (CurrentLevel) CurrentLevel->SetText(std::to_string(levels->CurrentLevel + 1));
    if (NextLevel) NextLevel->SetText(std::to_string(levels->CurrentLevel + 2));
    pf::Slider* bar = Player_LevelSlide.Get();
    if (bar && bar->IsActiveAndEnabled()) bar->maxValue = levels->MaxLevelDistance;
}

void LevelProgressUI::OnEnable() {
    GameManager::onMainMenu.Subscribe(this, [this] { MainMenu(); });
}

void LevelProgressUI::OnDisable() { GameManager::onMainMenu.Unsubscribe(this); }

void LevelProgressUI::OnFrame() {
    pf::Slider* bar = Player_LevelSlide.Get();
    const LevelSystemManager* levels = LevelSystemManager::inst.Get();
    if (bar && levels && bar->IsActiveAndEnabled()) bar->maxValue = levels->CurrentDistance;
}

void LevelProgressUI::Describe(pf::Describer<LevelProgressUI>& d) {
    d.PF_FIELD(CurrentLevel)
        .PF_FIELD(NextLevel)
        .PF_FIELD(Player_LevelSlide)
        .Op("MainMenu", &LevelProgressUI::MainMenu);
}

PF_REGISTER(LevelProgressUI);

// ---- Summary

static void LevelLines(const pf::Scene& scene, std::ostream& out) {
    for (const LevelSystemManager* m : scene.FindComponents<LevelSystemManager>()) {
        pf::SummaryLabel(out, "level") << m->CurrentLevel + 1;
        const pf::SceneObject* copy = m->levelsSystem.CurrentLevelGo.Get();
        if (copy) {
            out << " (" << copy->Name() << " of " << m->levelsSystem.Levels.size()
                << " templates in the scene)";
        }
        out << "\n";
    }
}
PF_SUMMARY(20, LevelLines);
