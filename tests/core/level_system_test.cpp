// Levels: which template the main menu copies in (the count wrapped round the templates, a
// pinned level, a pinned index outside the list), what a win counts and stores, the next
// level replacing the copy, the labels, and a manager laid out after the progress store.
#include "core/level_system.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../support/fresh_state.h"
#include "core/game_manager.h"
#include "platform/base/log.h"
#include "platform/base/settings.h"
#include "platform/scene/scene.h"

namespace {

constexpr float kFrame = 1.0f / 60;

struct Layout {
    bool active = true;
    bool pinned = false;
    int pinnedIndex = 0;
    bool managerFirst = true;  // the manager before the progress store in the scene
};

class LevelSystemTest : public ::testing::Test {
protected:
    void SetUp() override { FreshProcessState(); }

    void Load(const Layout& l) {
        const std::string manager = R"({"type": "LevelSystemManager", "levelsSystem": {
            "ActiveLevels": )" + std::string(l.active ? "true" : "false") +
                                    R"(, "Levels": ["$L0", "$L1", "$L2"],
            "DoPlayThisLevel": )" + (l.pinned ? "true" : "false") +
                                    R"(, "PlayThisLevel": )" + std::to_string(l.pinnedIndex) + "}}";
        const std::string progress = R"({"type": "Progress"})";
        const std::string managers =
            l.managerFirst ? manager + ", " + progress : progress + ", " + manager;
        const std::string json = R"({"format": 1,
          "templates": [{"name": "L0"}, {"name": "L1"}, {"name": "L2"}],
          "objects": [
            {"name": "Managers", "components": [{"type": "GameManager"}, )" +
                                 managers + R"(]},
            {"name": "Menu", "components": [{"type": "Canvas"}, {"type": "LevelProgressUI",
              "CurrentLevel": "@Menu/Current:TextLabel", "NextLevel": "@Menu/Next:TextLabel"}],
             "children": [{"name": "Current", "components": [{"type": "TextLabel"}]},
                          {"name": "Next", "components": [{"type": "TextLabel"}]}]}]})";
        std::string error;
        ASSERT_TRUE(scene.LoadJson(json, "levels.json", &error)) << error;
        game = GameManager::inst.Get();
        levels = LevelSystemManager::inst.Get();
        scene.Frame(kFrame);
    }

    // The names of the level copies in the scene, after the frame's destruction.
    std::vector<std::string> Copies() {
        scene.Frame(kFrame);
        std::vector<std::string> names;
        for (const pf::SceneObject* o : scene.Roots()) {
            if (o->Name().size() == 2 && o->Name()[0] == 'L') names.push_back(o->Name());
        }
        return names;
    }

    std::string Label(const char* path) {
        return scene.Find(path)->GetComponent<pf::TextLabel>()->text;
    }

    using Names = std::vector<std::string>;
    pf::Scene scene;
    GameManager* game = nullptr;
    LevelSystemManager* levels = nullptr;
};

TEST_F(LevelSystemTest, MainMenuCopiesTheCountedPinnedOrNoLevel) {
    struct Case {
        const char* what;
        int stored;
        Layout layout;
        Names copies;
        const char* log;
    };
    const Case cases[] = {
        {"count wraps round the templates", 4, {}, {"L1"}, nullptr},
        {"damaged negative count", -1, {}, {"L2"}, nullptr},
        {"pinned level", 4, {.pinned = true, .pinnedIndex = 0}, {"L0"}, nullptr},
        {"pinned outside the list",
         4,
         {.pinned = true, .pinnedIndex = 7},
         {"L1"},
         "PlayThisLevel 7 is not one of the 3 levels: the counted level is played"},
        {"levels switched off", 4, {.active = false}, {}, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FreshProcessState();
        pf::Prefs().SetInt("Level", c.stored);
        scene.Teardown();
        Load(c.layout);
        game->MainMenu();
        EXPECT_EQ(Copies(), c.copies);
        EXPECT_EQ(Label("Menu/Current"), std::to_string(c.stored + 1));
        EXPECT_EQ(Label("Menu/Next"), std::to_string(c.stored + 2));
        if (c.log) {
            EXPECT_TRUE(pf::LogContains(c.log));
        }
        // Wins count and are stored whatever is loaded.
        game->Win();
        EXPECT_EQ(levels->CurrentLevel, c.stored + 1);
        EXPECT_EQ(pf::Prefs().GetInt("Level"), c.stored + 1);
    }
}

TEST_F(LevelSystemTest, NextLevelReplacesTheCopyAndAWinRestartsTheTaskCount) {
    Load({});
    game->MainMenu();
    EXPECT_EQ(Copies(), Names{"L0"});
    pf::Prefs().SetInt("Task", 3);
    game->Win();
    EXPECT_EQ(pf::Prefs().GetInt("Level"), 1);
    EXPECT_EQ(pf::Prefs().GetInt("Task", -1), 0);
    EXPECT_EQ(Copies(), Names{"L0"});  // a win leaves the level in place
    game->NextLevel();
    EXPECT_EQ(Copies(), Names{"L1"});
    EXPECT_EQ(levels->levelsSystem.CurrentLevelGo->Name(), "L1");
    EXPECT_EQ(Label("Menu/Current"), "2");
}

TEST_F(LevelSystemTest, WithoutLevelsAWinKeepsTheTaskCount) {
    Load({.active = false});
    pf::Prefs().SetInt("Task", 3);
    game->Win();
    EXPECT_EQ(pf::Prefs().GetInt("Task"), 3);
}

// A manager that misses the store's load still reads the stored count, so its next win
// stores one more than that instead of 1.
TEST_F(LevelSystemTest, AManagerAfterTheStoreCountsOnFromTheStoredLevel) {
    pf::Prefs().SetInt("Level", 5);
    Load({.managerFirst = false});
    game->Win();
    EXPECT_EQ(pf::Prefs().GetInt("Level"), 6);
}

}  // namespace
