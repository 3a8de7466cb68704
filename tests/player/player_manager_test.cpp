// The player's controller in the scene of player.json: a player on the ground with its
// walker, collector, one carried stack and an animated model, standing in a shelf's
// trigger where its collector unloads boxes, a box that can be dropped onto it, and a tower
// to face.
#include "player/player_manager.h"
#include "../support/expect_near.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/game_manager.h"
#include "platform/base/log.h"
#include "platform/base/settings.h"
#include "platform/physics/character.h"
#include "platform/render/animator.h"
#include "platform/scene/scene.h"
#include "stacking/dynamic_collection.h"

namespace {

constexpr float kFrame = 1.0f / 60;

class PlayerManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        pf::ResetStatics();
        pf::SetPrefs(pf::StoredSettings::InMemory());
        pf::SetLogEcho(false);
        std::string error;
        ASSERT_TRUE(scene.LoadFile(FIXTURES_DIR "/player.json", &error)) << error;
        scene.SetInputFeed([this](pf::Input& input, double) { input.SetJoystick(stick); });
        player = PlayerManager::init.Get();
        ASSERT_NE(player, nullptr);
        anim = scene.Find("Player/Model")->GetComponent<pf::Animator>();
        stack = scene.Find("Player/Stack")->GetComponent<DynamicCollection>();
        GameManager::onLose.Subscribe(this, [this] { ++losses; });
    }

    void Run(float seconds) {
        for (int n = int(seconds / kFrame + 0.5f); n > 0; --n) scene.Frame(kFrame);
    }

    pf::Vector3 Position() const { return player->Owner().Position(); }
    pf::Vector3 Facing() const { return scene.Find("Player/Model")->Forward(); }

    pf::Scene scene;
    pf::Vector2 stick;
    PlayerManager* player = nullptr;
    pf::Animator* anim = nullptr;
    DynamicCollection* stack = nullptr;
    int losses = 0;
};

// The raw stick moves the body at MovementSpeed per unit of deflection in every frame,
// frames without a physics step included; the animation stands inside the dead zone.
TEST_F(PlayerManagerTest, MovesWithTheRawStickAndStandsInsideTheDeadZone) {
    struct Case {
        float deflection;
        float yDirection;
    };
    for (Case c : {Case{0.04f, 0}, Case{0.5f, 0.5f}, Case{1, 1}}) {
        SCOPED_TRACE(c.deflection);
        const pf::Vector3 start = Position();
        stick = {0, c.deflection};
        Run(2);
        const float speed = c.deflection * player->MovementSpeed;
        // The last frame's move waits for the next physics step.
        EXPECT_NEAR(Position().z - start.z, speed * 2, speed * kFrame * 1.01f);
        EXPECT_NEAR(Position().y, 0, 1e-5f);
        EXPECT_FLOAT_EQ(anim->GetFloat("Y Direction"), c.yDirection);
        EXPECT_EQ(anim->GetFloat("X Direction"), 0);
        EXPECT_FLOAT_EQ(player->AnimationSpeed, c.yDirection);
    }
}

// A body put elsewhere by code (a new level's start) stays there, whether or not a physics
// step came between the frames around the move: the frames fall at every phase of the step.
TEST_F(PlayerManagerTest, ABodyMovedByCodeStaysWhereItWasPut) {
    Run(0.5f);
    for (int i = 1; i <= 6; ++i) {
        SCOPED_TRACE(i);
        const pf::Vector3 to{float(i), 0, -float(i)};
        player->Owner().SetPosition(to);
        Run(0.1f + kFrame * float(i) / 6);
        EXPECT_NEAR(Position().x, to.x, 1e-4f);
        EXPECT_NEAR(Position().z, to.z, 1e-4f);
    }
}

TEST_F(PlayerManagerTest, ModelKeepsItsFacingWhenTheStickIsReleased) {
    stick = {1, 0};
    Run(0.2f);
    ExpectNear(Facing(), {1, 0, 0});
    stick = {};
    Run(0.5f);
    ExpectNear(Facing(), {1, 0, 0});
    EXPECT_EQ(anim->GetFloat("Y Direction"), 0);
    EXPECT_EQ(player->SoldierMovement, pf::Vector2{});
    stick = {0, -0.3f};
    Run(0.1f);
    ExpectNear(Facing(), {0, 0, -1});
}

// Facing the tower at +x: the blend values are the stick seen from the model.
TEST_F(PlayerManagerTest, FacesTheTargetAndBlendsTheStickAgainstIt) {
    player->lookAtTarget = true;
    struct Case {
        pf::Vector2 stick;
        float x, y;
    };
    for (Case c : {Case{{0, 1}, 1, 0}, Case{{1, 0}, 0, 1}, Case{{0, 0}, 0, 0}}) {
        SCOPED_TRACE(testing::Message() << c.stick.x << ", " << c.stick.y);
        stick = c.stick;
        scene.Frame(kFrame);
        ExpectNear(Facing(), (pf::Vector3{3, 0, 0} - Position()).Normalized(), 1e-3f);
        EXPECT_NEAR(anim->GetFloat("X Direction"), c.x, 0.05f);
        EXPECT_NEAR(anim->GetFloat("Y Direction"), c.y, 0.05f);
        EXPECT_EQ(player->SoldierMovement.x, anim->GetFloat("X Direction"));
        EXPECT_EQ(player->SoldierMovement.y, anim->GetFloat("Y Direction"));
    }
}

// The box lands on the stack after its flight and the collector then unloads it onto the
// shelf; after every frame the carrying layer matches the stack's element list.
TEST_F(PlayerManagerTest, CarryingLayerFollowsTheStacksElementList) {
    Run(0.1f);
    scene.Find("Box")->SetActive(true);
    int flyingFrames = 0, landedFrames = 0, unloadedFrames = 0;
    for (int frame = 0; frame < 120; ++frame) {
        scene.Frame(kFrame);
        const bool carrying = !stack->Bricks.empty();
        ASSERT_EQ(anim->GetLayerWeight(1), carrying ? 1 : 0) << "frame " << frame;
        if (carrying) ++landedFrames;
        if (!carrying && stack->CollectCount > 0) ++flyingFrames;
        if (!carrying && landedFrames > 0) ++unloadedFrames;
    }
    EXPECT_GT(flyingFrames, 0);
    EXPECT_GT(landedFrames, 0);
    EXPECT_GT(unloadedFrames, 0);
}

TEST_F(PlayerManagerTest, DeadLosesTheGameAndEndsAllControl) {
    stick = {0, 1};
    Run(0.2f);
    player->dead();
    EXPECT_TRUE(player->Killed);
    EXPECT_TRUE(anim->GetBool("Dead"));
    EXPECT_EQ(losses, 1);
    EXPECT_TRUE(GameManager::inst->isLost);

    Run(0.1f);  // the move given before dying still reaches the body
    const pf::Vector3 at = Position();
    const pf::Vector3 facing = Facing();
    stick = {1, 0};
    Run(0.5f);
    EXPECT_EQ(Position(), at);
    EXPECT_EQ(Facing(), facing);
    EXPECT_EQ(anim->GetFloat("Y Direction"), 1);
    EXPECT_EQ(losses, 1);
}

// A worker is built from the player character and switches its controller off, whether
// before the controller's creation or after it.
TEST_F(PlayerManagerTest, AWorkerLeavesTheGlobalInstanceToThePlayer) {
    Run(0.1f);
    pf::SceneObject* early = scene.CreateObject("Worker");
    early->SetActive(false);
    early->AddComponent<PlayerManager>()->SetEnabled(false);
    early->SetActive(true);
    EXPECT_EQ(PlayerManager::init.Get(), player);

    auto* late = scene.CreateObject("Worker")->AddComponent<PlayerManager>();
    EXPECT_EQ(PlayerManager::init.Get(), late) << "the last one created wins";
    late->SetEnabled(false);
    EXPECT_EQ(PlayerManager::init.Get(), player);
    Run(0.1f);
    EXPECT_EQ(PlayerManager::init.Get(), player);
}

TEST_F(PlayerManagerTest, JumpOfTheWalkerSetsTheJumpTrigger) {
    Run(0.1f);
    EXPECT_FALSE(anim->IsTriggerSet("jump"));
    player->controller->Jump();
    for (int i = 0; i < 3 && player->controller->isGrounded; ++i) scene.Frame(kFrame);
    ASSERT_FALSE(player->controller->isGrounded);
    EXPECT_TRUE(anim->IsTriggerSet("jump"));
}

}  // namespace
