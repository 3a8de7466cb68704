// Enemy waves: the announcement of the first and later waves and the record used past the
// last, the payout (5 money per enemy, one flight every 100 ms, the index stored only after
// a wave of this game), an enemy dying twice, a pool too small for the wave, and the
// summary's waves line through a wave.
#include "defence/enemies_manager.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/progress.h"
#include "defence_scene.h"
#include "platform/base/log.h"
#include "platform/base/settings.h"
#include "platform/render/camera.h"
#include "reactions/reactions.h"

namespace {

class WavesTest : public DefenceScene {
protected:
    // The scene a wave manager expects: pools of real enemies and of money items, a camera,
    // the comment labels, the money counter and the level bar; the manager starts with the
    // waves given.
    EnemiesManager* MakeWaves(std::vector<Wave> waves, int poolSize = 10) {
        MakePools(
            {{"Enemy", EnemyTemplate()}, {"Money", Blank("Money")}, {"MoneyUI", Blank("MoneyUI")}},
            poolSize);
        auto* comments = scene.CreateObject("Comments")->AddComponent<CommentSystem>();
        for (int i = 0; i < 2; ++i) {
            labels.push_back(scene.CreateObject("Label")->AddComponent<pf::TextLabel>());
            comments->CommentText.emplace_back(labels.back());
        }
        scene.CreateObject("Camera")->AddComponent<pf::Camera>()->Owner().SetPosition({0, 5, -10});
        scene.CreateObject("Counter")->SetTag("MoneyUI");
        pf::SceneObject* bar = scene.CreateObject("Bar");
        bar->AddComponent<SaveKeysManager>();
        widget = bar->AddComponent<pf::Slider>();
        widget->maxValue = 10;
        auto* slider = bar->AddComponent<MainScripts::SliderScript>();
        slider->MS._Slider = widget;

        pf::SceneObject* o = Make("Waves");
        auto* manager = o->AddComponent<EnemiesManager>();
        manager->Waves = std::move(waves);
        manager->CoolDownTime = 0.5f;
        manager->LevelSlider = slider;
        Activate(o);
        return manager;
    }

    void KillAll(EnemiesManager* m) {
        const std::vector<pf::Ref<pf::SceneObject>> living = m->Enemies;
        for (const auto& e : living) {
            if (e) e->GetComponent<EnemyScript>()->Dead();
        }
    }

    std::vector<pf::TextLabel*> labels;
    pf::Slider* widget = nullptr;
};

TEST_F(WavesTest, AnnouncementNamesTheWaveAndTheLastRecordRepeats) {
    struct Case {
        int stored;  // -1: no stored index
        const char* announcement;
        int enemies;  // Count of the record used
    };
    const Case cases[] = {{-1, "First Wave ", 1}, {1, "Wave 2", 2}, {4, "Wave 5", 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.announcement);
        FreshProcessState();
        labels.clear();
        scene.Teardown();
        if (c.stored >= 0) pf::Prefs().SetInt("WaveIndex", c.stored);
        EnemiesManager* m = MakeWaves({{0, 1, 0, 0}, {0, 2, 0, 0}, {0, 3, 0, 0}});
        scene.Frame(kFrame);
        EXPECT_FLOAT_EQ(widget->value, float(std::max(c.stored, 0)));
        ASSERT_TRUE(RunUntil([&] { return !labels[1]->text.empty(); }, 30));
        EXPECT_EQ(labels[1]->text, c.announcement);
        EXPECT_EQ(labels[0]->text, "");
        ASSERT_TRUE(RunUntil([&] { return !m->TaskIsExecuting; }, 30));
        EXPECT_EQ(int(m->Enemies.size()), c.enemies);
        // The payout at the start of the game left the stored index as it was.
        EXPECT_EQ(pf::Prefs().GetInt("WaveIndex", -1), c.stored);
    }
}

TEST_F(WavesTest, ClearedWavePaysFivePerEnemyOneByOneAndStoresTheNextIndex) {
    EnemiesManager* m = MakeWaves({{0, 3, 0, 0.5f}, {0, 4, 0, 0.5f}});
    ASSERT_TRUE(RunUntil([&] { return m->firstWaveSpowned; }, 30));
    ASSERT_EQ(m->Enemies.size(), 3u);
    Progress::Money = 0;
    KillAll(m);
    EXPECT_EQ(m->CollectedMoney.size(), 3u);
    EXPECT_TRUE(m->Enemies.empty());

    std::vector<double> credited;
    int seen = 0;
    ASSERT_TRUE(RunUntil(
        [&] {
            if (Progress::Money != seen) {
                seen = Progress::Money;
                credited.push_back(scene.Clock().unscaledTime);
            }
            return !m->IsCollecting && m->MoneyTaken;
        },
        30));
    EXPECT_EQ(Progress::Money, 15);
    ASSERT_EQ(credited.size(), 3u);
    EXPECT_NEAR(credited[1] - credited[0], 0.1, 0.02);
    EXPECT_NEAR(credited[2] - credited[1], 0.1, 0.02);
    EXPECT_EQ(m->CurrentWaveIndex, 1);
    EXPECT_EQ(pf::Prefs().GetInt("WaveIndex", -1), 1);
    EXPECT_FLOAT_EQ(widget->value, 1);

    // The next wave waits for the cooldown, then spawns the second record.
    ASSERT_TRUE(RunUntil([&] { return m->TaskIsExecuting; }, 0.6f));
    ASSERT_TRUE(RunUntil([&] { return m->firstWaveSpowned && !m->TaskIsExecuting; }, 30));
    EXPECT_EQ(m->Enemies.size(), 4u);
    EXPECT_EQ(labels[1]->text, "Wave 2");
}

// The manager is switched off when the game ends (a win or a loss), with the wave spawning or
// after it; either way the wave comes again whole, and no money is lost.
TEST_F(WavesTest, AWaveCutShortGoesBackToThePoolAndComesAgainWhole) {
    for (const size_t out : {size_t(2), size_t(3)}) {
        SCOPED_TRACE(out);
        FreshProcessState();
        labels.clear();
        scene.Teardown();
        EnemiesManager* m = MakeWaves({{0, 3, 0, 0.5f}, {0, 4, 0, 0.5f}});
        ASSERT_TRUE(RunUntil([&] { return m->Enemies.size() == out; }, 30));
        m->Enemies[0]->GetComponent<EnemyScript>()->Dead();
        const std::vector<pf::Ref<pf::SceneObject>> living = m->Enemies;
        m->Owner().SetActive(false);
        EXPECT_TRUE(m->Enemies.empty());
        for (const auto& e : living) EXPECT_FALSE(e->ActiveInHierarchy());
        Progress::Money = 0;
        m->Owner().SetActive(true);
        ASSERT_TRUE(RunUntil([&] { return m->firstWaveSpowned && !m->TaskIsExecuting; }, 30));
        EXPECT_EQ(m->Enemies.size(), 3u);
        EXPECT_EQ(m->CurrentWaveIndex, 0);
        EXPECT_EQ(pf::Prefs().GetInt("WaveIndex", -1), -1);
        KillAll(m);
        ASSERT_TRUE(RunUntil([&] { return m->CurrentWaveIndex == 1; }, 30));
        EXPECT_EQ(Progress::Money, 20);  // the one that died before the cut is paid too
        EXPECT_EQ(pf::Prefs().GetInt("WaveIndex", -1), 1);
    }
}

TEST_F(WavesTest, EnemyDyingTwiceInOneFrameLeavesOneMoneyObject) {
    EnemiesManager* m = MakeWaves({{0, 2, 0, 0}});
    ASSERT_TRUE(RunUntil([&] { return m->firstWaveSpowned; }, 30));
    auto* first = m->Enemies[0]->GetComponent<EnemyScript>();
    ASSERT_EQ(first->_Manager.Get(), m);
    EXPECT_FLOAT_EQ(first->healthScript->Health, 10);
    first->Dead();  // its health bar
    first->Dead();  // an explosion in the same frame
    EXPECT_EQ(m->CollectedMoney.size(), 1u);
    EXPECT_EQ(m->Enemies.size(), 1u);
    m->Enemies[0]->GetComponent<EnemyScript>()->Dead();
    Progress::Money = 0;
    ASSERT_TRUE(RunUntil([&] { return m->CurrentWaveIndex == 1; }, 30));
    EXPECT_EQ(Progress::Money, 10);
}

TEST_F(WavesTest, WaveStaysUnfinishedUntilEveryEnemyIsDead) {
    EnemiesManager* m = MakeWaves({{0, 2, 0, 0}});
    ASSERT_TRUE(RunUntil([&] { return m->firstWaveSpowned; }, 30));
    m->Enemies[0]->GetComponent<EnemyScript>()->Dead();
    EXPECT_FALSE(RunUntil([&] { return m->IsCollecting; }, 5));
    KillAll(m);
    EXPECT_TRUE(RunUntil([&] { return m->IsCollecting; }, 0.1f));
}

TEST_F(WavesTest, PoolTooSmallForTheWaveNeverHandsOutALivingEnemyAgain) {
    EnemiesManager* m = MakeWaves({{0, 3, 0, 0}}, 2);
    ASSERT_TRUE(RunUntil([&] { return m->firstWaveSpowned; }, 30));
    ASSERT_EQ(m->Enemies.size(), 2u);
    EXPECT_NE(m->Enemies[0].Get(), m->Enemies[1].Get());
    EXPECT_EQ(pf::LogCount("Pool Enemy has no free object to hand out"), 1);
    KillAll(m);
    EXPECT_TRUE(RunUntil([&] { return m->CurrentWaveIndex == 1; }, 30));
}

// The line names the stored index before the manager has read it, and the wave it names
// stays the one fought until its payout has ended.
TEST_F(WavesTest, TheSummaryLineNamesTheStoredIndexAndTheWaveFought) {
    pf::Prefs().SetInt("WaveIndex", 4);
    EnemiesManager* m = MakeWaves({{0, 3, 0, 0}});
    m->Owner().SetActive(false);
    const std::string label = "waves             ";
    EXPECT_EQ(SummaryLines("waves"),
              label + "next is wave 5 (index 4), 0 enemies alive (inactive)\n");
    m->Owner().SetActive(true);
    ASSERT_TRUE(RunUntil([&] { return m->firstWaveSpowned; }, 30));
    m->Enemies[0]->GetComponent<EnemyScript>()->Dead();
    EXPECT_EQ(SummaryLines("waves"), label + "wave 5 (index 4) under way, 2 enemies alive\n");
    m->Enemies[0]->Destroy();  // gone without a death: no longer in play
    Frames(1);
    EXPECT_EQ(SummaryLines("waves"), label + "wave 5 (index 4) under way, 1 enemies alive\n");
    KillAll(m);
    EXPECT_EQ(SummaryLines("waves"), label + "wave 5 (index 4) paying out, 0 enemies alive\n");
    ASSERT_TRUE(RunUntil([&] { return m->CurrentWaveIndex == 5; }, 30));
    EXPECT_EQ(SummaryLines("waves"), label + "next is wave 6 (index 5), 0 enemies alive\n");
}

}  // namespace
