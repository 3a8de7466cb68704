// Levels: the manager that counts the levels won, stores the count and copies the current
// level's template into the scene on the main menu and on the next level, and the labels that
// show the current and the next level number.
#pragma once

#include <vector>

#include "platform/render/widgets.h"
#include "platform/scene/component.h"
#include "platform/scene/describer.h"
#include "platform/scene/scene_object.h"

struct LevelsSystem {
    bool ActiveLevels = false;                     // when off the scene is never touched
    std::vector<pf::Ref<pf::SceneObject>> Levels;  // level templates, in play order
    pf::Ref<pf::SceneObject> CurrentLevelGo;       // the copy now in the scene
    bool DoPlayThisLevel = false;                  // always load PlayThisLevel
    int PlayThisLevel = 0;                         // index into Levels

    static void Describe(pf::Describer<LevelsSystem>& d);
};

class LevelSystemManager : public pf::Component {
public:
    static inline pf::Ref<LevelSystemManager> inst;

    LevelsSystem levelsSystem;
    int CurrentLevel = 0;        // levels won, stored under "Level"
    float MaxLevelDistance = 0;  // for the level bar, set in the scene
    float CurrentDistance = 0;   // for the level bar, set in the scene

    // Replaces the level copy in the scene by the template for LevelIndex: PlayThisLevel
    // when pinned, else LevelIndex wrapped round the templates.
    void SetLevel(int LevelIndex);
    void Win();
    void Lose() {}
    void MainMenu() { SetLevel(CurrentLevel); }
    void NextLevel() { SetLevel(CurrentLevel); }
    void Load();
    // The index into Levels that SetLevel(LevelIndex) plays; -1 without templates.
    int TemplateIndex(int LevelIndex) const;

    void OnCreate() override;
    void OnEnable() override;
    void OnDisable() override;

    static void Describe(pf::Describer<LevelSystemManager>& d);

private:
    bool PinnedInList() const;
};

class LevelProgressUI : public pf::Component {
public:
    pf::Ref<pf::TextLabel> CurrentLevel;    // the current level, counted from 1
    pf::Ref<pf::TextLabel> NextLevel;       // the one after it
    pf::Ref<pf::Slider> Player_LevelSlide;  // the level bar

    void MainMenu();

    void OnEnable() override;
    void OnDisable() override;
    void OnFrame() override;

    static void Describe(pf::Describer<LevelProgressUI>& d);
};
