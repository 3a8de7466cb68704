// The level's task list and its guide line: resuming at the stored index, tasks already
// satisfied completing at once, reports that do not match, the tutorial flag, the done
// lists, the line's points and pattern, and the build sites, money piles and drop areas
// that report to it.
#include "levels/level_script.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "../support/fresh_state.h"
#include "core/game_manager.h"
#include "platform/base/log.h"
#include "platform/base/settings.h"
#include "platform/render/render.h"
#include "platform/scene/scene.h"
#include "stacking/build_site.h"
#include "stacking/drop_area.h"
#include "stacking/money_pile.h"

namespace {

constexpr float kFrame = 1.0f / 60;

// A level L of four tasks: build A, empty the pile P, build B, build C; each shows Done<i>
// when done. The player and the game manager stand beside it.
const char* const kLevel = R"({"format": 1, "objects": [
  {"name": "Managers", "components": [{"type": "GameManager"}]},
  {"name": "Player", "position": [0, 0, 0], "components": [{"type": "PlayerManager"}]},
  {"name": "L", "children": [
    {"name": "A", "position": [10, 0, 0], "components": [
      {"type": "DynamicSaving", "EnableSaving": true, "SaveHash": "A", "ID": "1"},
      {"type": "BuildScript", "Building": {"Cost": 2, "_BuildDelay": 0}}]},
    {"name": "B", "position": [0, 0, 10], "components": [{"type": "BuildScript", "Building": {"Cost": 2}}]},
    {"name": "C", "position": [2, 0, 0], "components": [{"type": "BuildScript", "Building": {"Cost": 2}}]},
    {"name": "P", "position": [-4, 0, 0], "components": [{"type": "CollectMoneyArea", "MaxCount": 9}]},
    {"name": "Done0", "active": false}, {"name": "Done1", "active": false},
    {"name": "Done2", "active": false}, {"name": "Done3", "active": false},
    {"name": "Guide", "components": [{"type": "LineRenderer"}, {"type": "TutorialDirection",
      "Lr": "@L/Guide:LineRenderer", "Height": 0.1}]},
    {"name": "Level", "components": [{"type": "LevelScript", "Tuto": "@L/Guide:TutorialDirection",
      "Tasks": [
        {"type": "BuildMachine", "Bulding": "@L/A:BuildScript", "ShowLineDelay": 1, "ShowOnDone": ["@L/Done0"]},
        {"type": "CollectMoney", "MoneyArea": "@L/P:CollectMoneyArea", "ShowLineDelay": 1, "ShowOnDone": ["@L/Done1"]},
        {"type": "BuildMachine", "Bulding": "@L/B:BuildScript", "ShowLineDelay": 1, "ShowOnDone": ["@L/Done2"]},
        {"type": "BuildMachine", "Bulding": "@L/C:BuildScript", "ShowLineDelay": 1, "ShowOnDone": ["@L/Done3"]}]}]}]}
]})";

class LevelScriptTest : public ::testing::Test {
protected:
    void SetUp() override { FreshProcessState(); }

    // Loads the level, runs its first frame and fills the pile with `items` before the
    // list is set up 0.1 s later.
    void Load(int items = 5) {
        std::string error;
        ASSERT_TRUE(scene.LoadJson(kLevel, "level.json", &error)) << error;
        level = LevelScript::Instance();
        ASSERT_NE(level, nullptr);
        for (size_t i = 0; i < level->Tasks.size(); ++i) {
            level->Tasks[i].OnDone.Add([this, i] { doneLists.push_back(int(i)); });
        }
        scene.Frame(kFrame);
        for (int i = 0; i < items; ++i) Pile()->Money.push_back(scene.CreateObject("Item"));
    }

    void Run(float seconds) {
        for (int n = int(seconds / kFrame + 0.5f); n > 0; --n) scene.Frame(kFrame);
    }

    pf::SceneObject* Object(const std::string& name) {
        return scene.Find(name == "Player" ? name : "L/" + name);
    }
    BuildScript* Site(const char* name) { return Object(name)->GetComponent<BuildScript>(); }
    CollectMoneyArea* Pile() { return Object("P")->GetComponent<CollectMoneyArea>(); }
    TutorialDirection* Guide() { return Object("Guide")->GetComponent<TutorialDirection>(); }
    pf::LineRenderer* Line() { return Object("Guide")->GetComponent<pf::LineRenderer>(); }
    std::vector<bool> Shown() {
        std::vector<bool> shown;
        for (const char* n : {"Done0", "Done1", "Done2", "Done3"}) {
            shown.push_back(Object(n)->ActiveSelf());
        }
        return shown;
    }
    int StoredTask() { return pf::Prefs().GetInt("Task"); }

    pf::Scene scene;
    LevelScript* level = nullptr;
    std::vector<int> doneLists;
};

TEST_F(LevelScriptTest, ResumesAtTheStoredTaskWithTheEarlierOnesShown) {
    pf::Prefs().SetInt("Task", 2);
    Load();
    EXPECT_EQ(Shown(), (std::vector<bool>{true, true, false, false}));
    EXPECT_EQ(level->CurrentTask, -1);
    Run(0.1f);
    EXPECT_EQ(level->CurrentTask, 2);
    EXPECT_EQ(level->TaskTarget.Get(), Object("B"));
    EXPECT_TRUE(doneLists.empty());
}

// Satisfied tasks at set-up complete in order without a report, and no line is started for
// them: the line comes for the first task left, after that task's delay.
TEST_F(LevelScriptTest, TasksAlreadySatisfiedCompleteAtOnce) {
    struct Case {
        const char* what;
        bool siteBuilt;
        int pileItems;
        int current;
        std::vector<int> done;
        const char* target;
    };
    const Case cases[] = {
        {"nothing done yet", false, 3, 0, {}, "A"},
        {"site built before", true, 3, 1, {0}, "P"},
        {"site built, pile down to 2", true, 2, 2, {0, 1}, "B"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FreshProcessState();
        scene.Teardown();
        doneLists.clear();
        if (c.siteBuilt) pf::Prefs().SetInt("A1", 1);
        Load(c.pileItems);
        Run(0.1f);
        EXPECT_EQ(level->CurrentTask, c.current);
        EXPECT_EQ(StoredTask(), c.current);
        EXPECT_EQ(doneLists, c.done);
        EXPECT_EQ(Shown()[0], c.current > 0);
        EXPECT_EQ(Guide()->To.Get(), nullptr);
        Run(1.0f);
        EXPECT_EQ(Guide()->To.Get(), Object(c.target));
        EXPECT_EQ(Guide()->From.Get(), Object("Player"));
    }
}

TEST_F(LevelScriptTest, OnlyTheReportOfTheCurrentTargetCompletesIt) {
    Load();
    Run(0.1f);
    level->TaskDone(TaskTargetType::CollectMoney, Object("A"));  // right target, other kind
    level->TaskDone(TaskTargetType::BuildMachine, Object("B"));  // right kind, other target
    level->TaskDone(TaskTargetType::BuildMachine, nullptr);
    EXPECT_EQ(level->CurrentTask, 0);
    EXPECT_EQ(StoredTask(), 0);
    level->TaskDone(TaskTargetType::BuildMachine, Object("A"));
    EXPECT_EQ(level->CurrentTask, 1);
    EXPECT_EQ(level->TaskTarget.Get(), Object("P"));
    EXPECT_EQ(StoredTask(), 1);
    EXPECT_EQ(Shown(), (std::vector<bool>{true, false, false, false}));
    EXPECT_EQ(doneLists, std::vector<int>{0});
}

TEST_F(LevelScriptTest, AReportAfterTheLastTaskCompletesTheTutorialOnce) {
    pf::Prefs().SetInt("Task", 4);
    Load();
    Run(0.1f);
    EXPECT_EQ(level->CurrentTask, -1);
    level->TaskDone(TaskTargetType::BuildMachine, Object("A"));
    EXPECT_EQ(pf::Prefs().GetInt("TutoComp"), 1);
    level->TaskDone(TaskTargetType::CollectMoney, Object("P"));
    EXPECT_EQ(pf::LogCount("Tutorial Event"), 1);
    EXPECT_EQ(StoredTask(), 4);
}

// The line runs between the two objects, lifted by Height, its pattern offset twice the
// distance; it stays within reach of the target and goes once the task is done.
TEST_F(LevelScriptTest, TheGuideLineFollowsThePlayerToTheTarget) {
    Load();
    Run(1.2f);
    pf::LineRenderer* line = Line();
    ASSERT_TRUE(line->Enabled());
    EXPECT_EQ(line->positions[0], (pf::Vector3{0, 0.1f, 0}));
    EXPECT_EQ(line->positions[1], (pf::Vector3{10, 0.1f, 0}));
    EXPECT_EQ(line->material.mainTextureOffset, (pf::Vector2{20, 1}));
    Object("Player")->SetPosition({8, 0, 0});
    scene.Frame(kFrame);
    EXPECT_TRUE(line->Enabled());
    EXPECT_EQ(line->material.mainTextureOffset, (pf::Vector2{4, 1}));
    Site("A")->Pay(2, false);
    scene.Frame(kFrame);
    EXPECT_FALSE(line->Enabled());
}

// A won level's list is over, and what its sites stored goes, so the layout starts afresh
// when it comes round again; the site in the scene stays built.
TEST_F(LevelScriptTest, AWinEndsTheListAndForgetsTheSites) {
    Load();
    Run(0.1f);
    Site("A")->Pay(2, false);
    Run(1.2f);
    ASSERT_EQ(pf::Prefs().GetInt("A1"), 1);
    GameManager::inst->Win();
    scene.Frame(kFrame);
    EXPECT_EQ(level->CurrentTask, -1);
    EXPECT_FALSE(Line()->Enabled());
    EXPECT_FALSE(pf::Prefs().HasKey("A1"));
    EXPECT_FALSE(pf::Prefs().HasKey("A1Pay"));
    EXPECT_TRUE(Site("A")->CheckForBuild());
    level->TaskDone(TaskTargetType::BuildMachine, Object("B"));
    EXPECT_EQ(doneLists, std::vector<int>{0});
}

// The sites report through the list's base: a build site when built, a money pile and a
// drop area after a taking that leaves two or fewer.
TEST_F(LevelScriptTest, SitesPilesAndAreasReport) {
    Load(4);
    Run(0.1f);
    Site("A")->Pay(2, false);
    EXPECT_EQ(level->CurrentTask, 1);
    CollectMoneyArea* pile = Pile();
    pile->RemoveMoney(pile->Money.back().Get(), 3);
    EXPECT_EQ(level->CurrentTask, 1);  // three left
    pile->RemoveMoney(pile->Money.back().Get(), 2);
    EXPECT_EQ(level->CurrentTask, 2);

    // A drop area reports as a pile does, here one beside the pile, the current target.
    FreshProcessState();
    scene.Teardown();
    pf::Prefs().SetInt("Task", 1);
    Load(4);
    Run(0.1f);
    auto* area = Object("P")->AddComponent<DropArea>();
    for (int i = 0; i < 4; ++i) area->Bricks.push_back(scene.CreateObject("Box"));
    area->RemoveElement(area->Bricks.back().Get(), 0);
    EXPECT_EQ(level->CurrentTask, 1);
    area->RemoveElement(area->Bricks.back().Get(), 0);
    EXPECT_EQ(level->CurrentTask, 2);
}

}  // namespace
