// The walker controller and its input: falling onto the ground and landing once, jumping,
// following the ground it walks over, and keeping what another component moved the body by.
#include "platform/physics/character.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/physics/physics.h"
#include "platform/render/widgets.h"
#include "platform/scene/scene.h"

namespace {

constexpr float kFrame = 1.0f / 60;

class CharacterWalkerTest : public ::testing::Test {
protected:
    void SetUp() override {
        pf::ResetStatics();
        scene.SetInputFeed([this](pf::Input& input, double) { input.SetJoystick(stick); });
        scene.CreateObject("Joystick")->AddComponent<pf::Joystick>();
        AddBox("Ground", {0, -0.5f, 0}, {40, 1, 40});
    }

    void AddBox(const char* name, pf::Vector3 at, pf::Vector3 size) {
        pf::SceneObject* box = scene.CreateObject(name);
        box->SetPosition(at);
        box->AddComponent<pf::BoxCollider>()->size = size;
    }

    // A kinematic character with its feet at `at`.
    pf::SceneObject* AddCharacter(pf::Vector3 at) {
        pf::SceneObject* o = scene.CreateObject("Character");
        o->SetPosition(at);
        o->AddComponent<pf::RigidBody>()->isKinematic = true;
        auto* capsule = o->AddComponent<pf::CapsuleCollider>();
        capsule->center = {0, 1, 0};
        capsule->height = 2;
        o->AddComponent<pf::CharacterInput>();
        walker = o->AddComponent<pf::CharacterWalker>();
        walker->onLand.Subscribe(this, [this](pf::Vector3 v) { lands.push_back(v); });
        walker->onJump.Subscribe(this, [this](pf::Vector3 v) { jumps.push_back(v); });
        return o;
    }

    void Run(float seconds) {
        for (int n = int(seconds / kFrame + 0.5f); n > 0; --n) scene.Frame(kFrame);
    }

    pf::Scene scene;
    pf::Vector2 stick;
    pf::CharacterWalker* walker = nullptr;
    std::vector<pf::Vector3> lands, jumps;
};

TEST_F(CharacterWalkerTest, FallsOntoTheGroundAndLandsOnce) {
    pf::SceneObject* character = AddCharacter({1, 3, 2});
    Run(0.3f);
    EXPECT_FALSE(walker->isGrounded);
    EXPECT_LT(character->Position().y, 3);
    EXPECT_TRUE(lands.empty());

    Run(2);
    EXPECT_TRUE(walker->isGrounded);
    EXPECT_NEAR(character->Position().y, 0, 1e-5f);
    EXPECT_FLOAT_EQ(character->Position().x, 1);
    EXPECT_FLOAT_EQ(character->Position().z, 2);
    ASSERT_EQ(lands.size(), 1u);
    // Falling 3 units under 9.81 reaches about 7.7 units/s.
    EXPECT_NEAR(lands[0].y, -7.7f, 0.3f);
    EXPECT_EQ(walker->verticalSpeed, 0);
    EXPECT_TRUE(jumps.empty());
}

TEST_F(CharacterWalkerTest, JumpsOnlyFromTheGroundAndLandsAgain) {
    pf::SceneObject* character = AddCharacter({0, 0, 0});
    Run(0.2f);
    EXPECT_TRUE(lands.empty()) << "a character placed on the ground has not landed";

    walker->Jump();
    Run(0.2f);
    ASSERT_EQ(jumps.size(), 1u);
    EXPECT_FLOAT_EQ(jumps[0].y, walker->jumpSpeed);
    EXPECT_GT(character->Position().y, 0.5f);

    walker->Jump();  // in the air: nothing
    Run(1.5f);
    EXPECT_EQ(jumps.size(), 1u);
    ASSERT_EQ(lands.size(), 1u);
    EXPECT_NEAR(lands[0].y, -walker->jumpSpeed, 0.25f);
    EXPECT_NEAR(character->Position().y, 0, 1e-5f);
}

TEST_F(CharacterWalkerTest, WalksUpAStepAndFallsOffItsFarSide) {
    AddBox("Step", {3, 0.1f, 0}, {2, 0.2f, 4});  // top at 0.2, from x = 2 to 4
    pf::SceneObject* character = AddCharacter({0, 0, 0});
    walker->speed = 2;
    stick = {1, 0};
    Run(1.5f);  // x = 3
    EXPECT_NEAR(character->Position().x, 3, 0.05f);
    EXPECT_NEAR(character->Position().y, 0.2f, 1e-5f);
    EXPECT_TRUE(lands.empty()) << "stepping up is no landing";

    Run(1.25f);  // x = 5.5, past the far edge and the capsule's radius
    EXPECT_NEAR(character->Position().y, 0, 1e-5f);
    EXPECT_EQ(lands.size(), 1u);
}

TEST_F(CharacterWalkerTest, JoystickSwitchOffLeavesTheWalkerStanding) {
    pf::SceneObject* character = AddCharacter({0, 0, 0});
    character->GetComponent<pf::CharacterInput>()->useJoystick = false;
    walker->speed = 2;
    stick = {1, 0};
    Run(0.5f);
    EXPECT_EQ(character->Position(), pf::Vector3{});
}

// The walker adds its own motion after each physics step, so a MovePosition made by
// another component before every step is kept whole while the walker falls.
TEST_F(CharacterWalkerTest, KeepsWhatAnotherComponentMovedTheBody) {
    pf::SceneObject* character = AddCharacter({0, 2, 0});
    auto* body = character->GetComponent<pf::RigidBody>();
    for (int step = 0; step < 100; ++step) {
        body->MovePosition(body->Position() + pf::Vector3{0, 0, 0.05f});
        scene.Frame(0.02f);
    }
    EXPECT_NEAR(character->Position().z, 5, 1e-3f);
    EXPECT_NEAR(character->Position().y, 0, 1e-5f);
    ASSERT_EQ(lands.size(), 1u);
    EXPECT_NEAR(lands[0].z, 2.5f, 1e-3f) << "the landing velocity includes the planar move";
}

}  // namespace
