// The bullet with the real pool, physics and routines: its life under the time scale, a
// life timer that ends with the flight it belongs to, the first enemy entered is the one
// hit, and a target gone back to the pool is still flown at.
#include "defence/bullet.h"

#include <gtest/gtest.h>

#include "defence_scene.h"

namespace {

using pf::SceneObject;
using pf::Vector3;

class BulletTest : public DefenceScene {
protected:
    void SetUp() override {
        DefenceScene::SetUp();
        pooler = MakePools({{"Bullet", BulletTemplate()}}, 2);
        enemies = EnemyPools(3);
    }

    // A bullet fired from the origin along +z at the target.
    BulletScript* Fire(SceneObject* target = nullptr, int power = 3) {
        SceneObject* o = pooler->Instantiat("Bullet", {0, 1, 0});
        auto* bullet = o->GetComponent<BulletScript>();
        bullet->SetBullet(power, target, target != nullptr, 1, nullptr);
        return bullet;
    }

    EnemyScript* Enemy(Vector3 at) {
        auto* enemy = enemies->Instantiat("Enemy", at)->GetComponent<EnemyScript>();
        enemy->MovementSpeed = 0;  // stands still
        enemy->SetEnemy(nullptr, 10);
        return enemy;
    }

    ObjectPooler* pooler = nullptr;
    ObjectPooler* enemies = nullptr;
};

TEST_F(BulletTest, LivesItsLifeTimeDividedByTheTimeScale) {
    struct Case {
        float timeScale;
        double gameSeconds;  // of life
    };
    for (const Case c : {Case{1, 0.5}, Case{0.5f, 1.0}, Case{2, 0.25}}) {
        SCOPED_TRACE(c.timeScale);
        pf::Time::SetTimeScale(c.timeScale);
        BulletScript* bullet = Fire();
        const double start = Now();
        ASSERT_TRUE(RunUntil([&] { return !bullet->Owner().ActiveSelf(); }, 3));
        EXPECT_NEAR(Now() - start, c.gameSeconds, kFrame * c.timeScale + 1e-6);
        // 50 units per second of game time, straight on.
        EXPECT_NEAR(bullet->Owner().Position().z, 50 * c.gameSeconds, 50 * kFrame * c.timeScale);
    }
}

TEST_F(BulletTest, ABulletBackFromThePoolIsNotCutShortByItsEarlierTimer) {
    BulletScript* first = Fire();
    Seconds(0.3f);
    first->Owner().SetActive(false);
    Fire();  // the other copy
    BulletScript* again = Fire();
    ASSERT_EQ(again, first);
    const double start = Now();
    ASSERT_TRUE(RunUntil([&] { return !again->Owner().ActiveSelf(); }, 1));
    EXPECT_NEAR(Now() - start, 0.5, kFrame + 1e-6);
}

TEST_F(BulletTest, HitsOnlyTheFirstEnemyInItsPath) {
    EnemyScript* front = Enemy({0, 0, 5});
    EnemyScript* behind = Enemy({0, 0, 5.3f});
    BulletScript* bullet = Fire(&behind->Owner(), 4);
    ASSERT_TRUE(RunUntil([&] { return !bullet->Owner().ActiveSelf(); }, 0.5f));
    EXPECT_EQ(front->healthScript->Health, 6);
    EXPECT_EQ(behind->healthScript->Health, 10);
    EXPECT_LT(bullet->Owner().Position().z, 5.3f);
}

TEST_F(BulletTest, FliesAtTheSpotWhereItsTargetVanished) {
    EnemyScript* target = Enemy({3, 0, 6});
    BulletScript* bullet = Fire(&target->Owner());
    Frames(2);
    target->Owner().SetActive(false);
    Frames(4);
    const Vector3 heading = bullet->Owner().Forward();
    const Vector3 toSpot = (Vector3{3, 1, 6} - bullet->Owner().Position()).Normalized();
    EXPECT_GT(pf::Dot(heading, toSpot), 0.999f);
    EXPECT_TRUE(bullet->Owner().ActiveSelf());
}

}  // namespace
