// Enemy waves: the announcement of the first and later waves and the record used past the
// last, the payout (5 money per enemy, one flight every 100 ms, the index stored only after
// a wave of this game), a death reported twice, and a pool too small for the wave.
#include "defence/enemies_manager.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "../support/fresh_state.h"
#include "core/object_pooler.h"
#include "core/progress.h"
#include "defence/enemy.h"
#include "defence/health.h"
#include "platform/base/log.h"
#include "platform/base/settings.h"
#include "platform/render/camera.h"
#include "platform/scene/scene.h"
#include "reactions/reactions.h"

namespace {

constexpr float kFrame = 1.0f / 60;

class WavesTest : public ::testing::Test {
protected:
    void SetUp() override { FreshProcessState(); }

    pf::SceneObject* Original(const std::string& name, const std::string& tag) {
        pf::SceneObject* o = scene.CreateObject(name);
        o->SetTag(tag);
        o->SetActive(false);
        return o;
    }

    // An enemy that stays where it is spawned (no player to walk to).
    pf::SceneObject* EnemyOriginal() {
        pf::SceneObject* o = Original("Enemy", "Enemy");
        auto* health = o->AddComponent<HealthScript>();
        o->AddComponent<EnemyScript>()->healthScript = health;
        return o;
    }

    static Pool Record(std::string tag, pf::SceneObject* original, int size) {
        Pool p;
        p.tag = std::move(tag);
        p.Template = original;
        p.size = size;
        p.StartT = StartingTime::Awake;
        return p;
    }

    // The scene a wave manager expects: pools, a camera, the comment labels, the money
    // counter and the level bar; the manager starts with the waves given.
    EnemiesManager* Make(std::vector<Wave> waves, int enemyPool = 10) {
        pf::SceneObject* managers = scene.CreateObject("Managers");
        managers->SetActive(false);
        managers->AddComponent<ObjectPooler>()->Pools = {
            Record("Enemy", EnemyOriginal(), enemyPool),
            Record("Money", Original("Money", "Money"), 10),
            Record("MoneyUI", Original("MoneyUI", "Untagged"), 10)};
        auto* comments = managers->AddComponent<CommentSystem>();
        for (int i = 0; i < 2; ++i) {
            labels.push_back(scene.CreateObject("Label")->AddComponent<pf::TextLabel>());
            comments->CommentText.emplace_back(labels.back());
        }
        managers->SetActive(true);
        scene.CreateObject("Camera")->AddComponent<pf::Camera>()->Owner().SetPosition({0, 5, -10});
        scene.CreateObject("Counter")->SetTag("MoneyUI");
        pf::SceneObject* bar = scene.CreateObject("Bar");
        bar->AddComponent<SaveKeysManager>();
        widget = bar->AddComponent<pf::Slider>();
        widget->maxValue = 10;
        auto* slider = bar->AddComponent<MainScripts::SliderScript>();
        slider->MS._Slider = widget;

        pf::SceneObject* o = scene.CreateObject("Waves");
        o->SetActive(false);
        auto* manager = o->AddComponent<EnemiesManager>();
        manager->Waves = std::move(waves);
        manager->CoolDownTime = 0.5f;
        manager->LevelSlider = slider;
        o->SetActive(true);
        return manager;
    }

    // Frames until the condition holds; false when `seconds` pass first.
    bool RunUntil(const std::function<bool()>& done, float seconds = 30) {
        for (int n = int(seconds / kFrame); n > 0; --n) {
            if (done()) return true;
            scene.Frame(kFrame);
        }
        return done();
    }

    void KillAll(EnemiesManager* m) {
        const std::vector<pf::Ref<pf::SceneObject>> living = m->Enemies;
        for (const auto& e : living) {
            m->RemoveEnemyFromList(e.Get());
            e->SetActive(false);
        }
    }

    pf::Scene scene;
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
        EnemiesManager* m = Make({{0, 1, 0, 0}, {0, 2, 0, 0}, {0, 3, 0, 0}});
        scene.Frame(kFrame);
        EXPECT_FLOAT_EQ(widget->value, float(std::max(c.stored, 0)));
        ASSERT_TRUE(RunUntil([&] { return !labels[1]->text.empty(); }));
        EXPECT_EQ(labels[1]->text, c.announcement);
        EXPECT_EQ(labels[0]->text, "");
        ASSERT_TRUE(RunUntil([&] { return !m->TaskIsExecuting; }));
        EXPECT_EQ(int(m->Enemies.size()), c.enemies);
        // The payout at the start of the game left the stored index as it was.
        EXPECT_EQ(pf::Prefs().GetInt("WaveIndex", -1), c.stored);
    }
}

TEST_F(WavesTest, ClearedWavePaysFivePerEnemyOneByOneAndStoresTheNextIndex) {
    EnemiesManager* m = Make({{0, 3, 0, 0.5f}, {0, 4, 0, 0.5f}});
    ASSERT_TRUE(RunUntil([&] { return m->firstWaveSpowned; }));
    ASSERT_EQ(m->Enemies.size(), 3u);
    Progress::Money = 0;
    m->RemoveEnemyFromList(m->Enemies[0].Get());
    m->RemoveEnemyFromList(m->Enemies[0].Get());
    const pf::Ref<pf::SceneObject> twice = m->Enemies[0];
    m->RemoveEnemyFromList(twice.Get());
    m->RemoveEnemyFromList(twice.Get());  // health bar and explosion in the same frame
    EXPECT_EQ(m->CollectedMoney.size(), 3u);
    EXPECT_TRUE(m->Enemies.empty());

    std::vector<double> credited;
    int seen = 0;
    ASSERT_TRUE(RunUntil([&] {
        if (Progress::Money != seen) {
            seen = Progress::Money;
            credited.push_back(scene.Clock().unscaledTime);
        }
        return !m->IsCollecting && m->MoneyTaken;
    }));
    EXPECT_EQ(Progress::Money, 15);
    ASSERT_EQ(credited.size(), 3u);
    EXPECT_NEAR(credited[1] - credited[0], 0.1, 0.02);
    EXPECT_NEAR(credited[2] - credited[1], 0.1, 0.02);
    EXPECT_EQ(m->CurrentWaveIndex, 1);
    EXPECT_EQ(pf::Prefs().GetInt("WaveIndex", -1), 1);
    EXPECT_FLOAT_EQ(widget->value, 1);

    // The next wave waits for the cooldown, then spawns the second record.
    ASSERT_TRUE(RunUntil([&] { return m->TaskIsExecuting; }, 0.6f));
    ASSERT_TRUE(RunUntil([&] { return m->firstWaveSpowned && !m->TaskIsExecuting; }));
    EXPECT_EQ(m->Enemies.size(), 4u);
    EXPECT_EQ(labels[1]->text, "Wave 2");
}

TEST_F(WavesTest, EnemyDyingTwiceInOneFrameLeavesOneMoneyObject) {
    EnemiesManager* m = Make({{0, 2, 0, 0}});
    ASSERT_TRUE(RunUntil([&] { return m->firstWaveSpowned; }));
    auto* first = m->Enemies[0]->GetComponent<EnemyScript>();
    ASSERT_EQ(first->_Manager.Get(), m);
    EXPECT_FLOAT_EQ(first->healthScript->Health, 10);
    first->Dead();  // its health bar
    first->Dead();  // an explosion in the same frame
    EXPECT_EQ(m->CollectedMoney.size(), 1u);
    EXPECT_EQ(m->Enemies.size(), 1u);
    m->Enemies[0]->GetComponent<EnemyScript>()->Dead();
    Progress::Money = 0;
    ASSERT_TRUE(RunUntil([&] { return m->CurrentWaveIndex == 1; }));
    EXPECT_EQ(Progress::Money, 10);
}

TEST_F(WavesTest, WaveStaysUnfinishedUntilEveryEnemyIsDead) {
    EnemiesManager* m = Make({{0, 2, 0, 0}});
    ASSERT_TRUE(RunUntil([&] { return m->firstWaveSpowned; }));
    m->RemoveEnemyFromList(m->Enemies[0].Get());
    EXPECT_FALSE(RunUntil([&] { return m->IsCollecting; }, 5));
    KillAll(m);
    EXPECT_TRUE(RunUntil([&] { return m->IsCollecting; }, 0.1f));
}

TEST_F(WavesTest, PoolTooSmallForTheWaveNeverHandsOutALivingEnemyAgain) {
    EnemiesManager* m = Make({{0, 3, 0, 0}}, 2);
    ASSERT_TRUE(RunUntil([&] { return m->firstWaveSpowned; }));
    ASSERT_EQ(m->Enemies.size(), 2u);
    EXPECT_NE(m->Enemies[0].Get(), m->Enemies[1].Get());
    EXPECT_EQ(pf::LogCount("Pool Enemy has no free object to hand out"), 1);
    KillAll(m);
    EXPECT_TRUE(RunUntil([&] { return m->CurrentWaveIndex == 1; }));
}

}  // namespace
