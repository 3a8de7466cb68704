// The fallen enemy's body, wired as the default game wires it: the enemy's health bar hands a
// body out of its pool where the enemy stood, turned as it was, before the enemy leaves play;
// the body topples, sinks and goes back to its pool, each life falling from standing, to the
// side its enemy was heading towards.
#include "defence/falling_body.h"

#include <gtest/gtest.h>

#include "defence/enemies_manager.h"
#include "defence_scene.h"
#include "platform/render/animator.h"

namespace {

using pf::SceneObject;
using pf::Vector3;

class FallingBodyTest : public DefenceScene {
protected:
    // One body in its pool, so that every death hands out the same copy; the enemy's Dead list
    // leaves the body first, then calls the enemy's Dead.
    void SetUp() override {
        DefenceScene::SetUp();
        SceneObject* body = Make("Body");
        auto* falling = body->AddComponent<FallingBody>();
        falling->Anim = scene.CreateObject("Model", body)->AddComponent<pf::Animator>();

        SceneObject* enemy = EnemyTemplate();
        HealthScript* bar = enemy->Find("Health")->GetComponent<HealthScript>();
        pf::SceneObject* o = Make("Pooler");
        pooler = o->AddComponent<ObjectPooler>();
        bar->Dead.Clear();
        bar->Dead.Add(pf::Ref<pf::Object>(pooler), "InstantiatLike",
                      std::vector<pf::CallArg>{std::string("Body"), pf::Ref<SceneObject>(enemy)});
        bar->Dead.Add(pf::Ref<pf::Object>(enemy->GetComponent<EnemyScript>()), "Dead");
        const Pool pools[] = {{.tag = "Body", .Template = body, .size = 1, .Parent = {}},
                              {.tag = "Enemy", .Template = enemy, .size = 2, .Parent = {}},
                              {.tag = "+1", .Template = NumberTemplate(), .size = 4, .Parent = {}},
                              {.tag = "Hit", .Template = Blank("Hit"), .size = 4, .Parent = {}}};
        for (Pool p : pools) {
            p.StartT = StartingTime::Awake;
            pooler->Pools.push_back(p);
        }
        Activate(o);
        manager = Activate(Make("Waves"))->AddComponent<EnemiesManager>();
        copy = pooler->poolDictionary.at("Body").At(0).Get();
    }

    // An enemy standing at `at`, turned `yaw` degrees, killed by one hit; frames run until it
    // has left play.
    SceneObject* Kill(Vector3 at, float yaw) {
        SceneObject* o = pooler->Instantiat("Enemy", at, pf::Quaternion::Euler({0, yaw, 0}));
        auto* enemy = o->GetComponent<EnemyScript>();
        enemy->SetEnemy(manager, 1);
        manager->Enemies.emplace_back(o);
        Frames(1);
        enemy->TakeHit(1, nullptr);
        EXPECT_TRUE(RunUntil([&] { return !o->ActiveSelf(); }, 2));
        return o;
    }
    pf::Animator* Anim() const { return copy->GetComponent<FallingBody>()->Anim.Get(); }

    ObjectPooler* pooler = nullptr;
    EnemiesManager* manager = nullptr;
    SceneObject* copy = nullptr;  // the one body of the pool
};

TEST_F(FallingBodyTest, TheBodyFallsWhereTheEnemyDiedSinksAndGoesBackToItsPool) {
    const SceneObject* enemy = Kill({2, 0, 5}, 30);
    // The enemy's death is what it always was: out of the wave's list and out of play.
    EXPECT_TRUE(manager->Enemies.empty());
    EXPECT_FALSE(enemy->GetComponent<EnemyScript>()->Alive);
    ASSERT_TRUE(copy->ActiveSelf());
    EXPECT_EQ(copy->Position(), enemy->Position());
    EXPECT_NEAR(std::abs(pf::Dot(copy->Rotation(), enemy->Rotation())), 1, 1e-5f);

    Frames(1);
    EXPECT_TRUE(Anim()->GetBool("Dead"));
    EXPECT_LT(Anim()->SecondsSinceChange("Dead"), 2 * kFrame);
    Seconds(0.5f);  // toppled, and lying where it fell
    EXPECT_EQ(copy->Position(), enemy->Position());
    Seconds(0.3f);
    EXPECT_LT(copy->Position().y, enemy->Position().y - 0.05f);
    ASSERT_TRUE(RunUntil([&] { return !copy->ActiveSelf(); }, 0.3f));
    EXPECT_FALSE(Anim()->GetBool("Dead"));  // standing again in the pool

    // Its next life starts standing at the next death, not sunk at the last.
    const SceneObject* next = Kill({-4, 0, 8}, -30);
    ASSERT_TRUE(copy->ActiveSelf());
    EXPECT_EQ(copy->Position(), next->Position());
    Frames(1);
    EXPECT_LT(Anim()->SecondsSinceChange("Dead"), 2 * kFrame);
}

// With no main camera the view's across is the world's x: bodies heading either way across it
// fall to opposite sides, whichever way they face.
TEST_F(FallingBodyTest, ABodyFallsToTheSideItsEnemyWasHeadingTowards) {
    struct Case {
        float yaw;
        bool towardsPlusX;
    };
    for (const Case c : {Case{30, true}, Case{-30, false}, Case{150, true}, Case{-150, false}}) {
        SCOPED_TRACE(c.yaw);
        Kill({0, 0, 5}, c.yaw);
        Frames(1);
        const float side = Anim()->GetFloat("Fall Side");
        EXPECT_EQ(std::abs(side), copy->GetComponent<FallingBody>()->FallSide);
        // A fall towards its right (side > 0) lands on the world's +x when its right points there.
        EXPECT_EQ((side > 0) == (copy->Right().x > 0), c.towardsPlusX);
        Seconds(1.1f);
    }
}

}  // namespace
