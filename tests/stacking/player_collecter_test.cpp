// The collector in a small yard with the real pool, physics, drop areas and build sites: the
// pace of unloading in whole physics steps, DropAtOnce, DestackOnStop, one mode at a time,
// paying from the counter and from the stack, a switched-off collector, and its log lines.
#include "stacking/player_collecter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "camera/camera_rig.h"
#include "core/object_pooler.h"
#include "core/progress.h"
#include "platform/base/log.h"
#include "platform/base/settings.h"
#include "platform/physics/physics.h"
#include "platform/scene/scene.h"
#include "stacking/build_site.h"
#include "stacking/drop_area.h"

namespace {

constexpr float kStep = 0.02f;  // the frame time equals the physics step: one step per frame
// Each place lies inside the trigger of the area or site it is named after, while kBoth lies
// inside those of the shelf and the rack at once. They have to match the layout in
// collector_yard.json.
const pf::Vector3 kShelf{5, 0, 0}, kBoth{6.2f, 0, 0}, kRack{8.5f, 0, 0};
const pf::Vector3 kSite{-6, 0, 0}, kWorkshop{0, 0, 6};

// Load builds the whole yard anew, so one test can run several cases in a loop. The raw pointers
// player, collector and stack belong to the current scene: Fresh leaves them dangling until Load
// has set them again.
class PlayerCollecterTest : public ::testing::Test {
protected:
    void SetUp() override {
        pf::SetLogEcho(false);
        Fresh();
    }

    void Fresh() {
        // The scene is destroyed before the statics and settings are replaced, so that its objects
        // do not outlive what they may still use.
        scene.reset();
        pf::ResetStatics();
        pf::ClearLog();
        pf::SetPrefs(pf::StoredSettings::InMemory());
    }

    // Loads the yard; setUp edits the collector before its first frame.
    void Load(const std::function<void(PlayerCollecter&)>& setUp = {}) {
        Fresh();
        scene = std::make_unique<pf::Scene>();
        std::string error;
        ASSERT_TRUE(scene->LoadFile(FIXTURES_DIR "/collector_yard.json", &error)) << error;
        player = scene->Find("Player");
        collector = player->GetComponent<PlayerCollecter>();
        stack = scene->Find("Player/Stack")->GetComponent<DynamicCollection>();
        // Runs after the file has filled in the collector and before the first step, because the
        // collector builds its lookup tables on its first frame. A change to Drops made later
        // would not be in them.
        if (setUp) setUp(*collector);
        Step();
    }

    void Step(int n = 1) {
        for (; n > 0; --n) scene->Frame(kStep);
    }
    void Run(float seconds) { Step(int(seconds / kStep + 0.5f)); }
    double Now() const { return scene->Clock().fixedTime; }

    // Boxes dropped at the player's feet, picked up by touch and landed on the stack.
    void Carry(int n) {
        // Expects an empty stack to begin with, since the check below compares the total size with
        // n. The boxes need the 1.5 s to be touched and to land.
        for (int i = 0; i < n; ++i) ObjectPooler::Instance->Instantiat("Box", player->Position());
        Run(1.5f);
        ASSERT_EQ(stack->Bricks.size(), size_t(n));
    }

    void MoveTo(pf::Vector3 at) {
        player->SetPosition(at);
        player->GetComponent<pf::RigidBody>()->MovePosition(at);
    }

    // Steps until the condition holds; false after `limit` seconds.
    bool StepUntil(const std::function<bool()>& condition, float limit = 2) {
        // The condition is tested before each step, so one that already holds uses no time, and
        // once more after the last step.
        for (int n = int(limit / kStep); n > 0; --n) {
            if (condition()) return true;
            Step();
        }
        return condition();
    }

    DropArea* Area(const char* name) { return scene->Find(name)->GetComponent<DropArea>(); }
    BuildScript* Site(const char* name) { return scene->Find(name)->GetComponent<BuildScript>(); }

    std::unique_ptr<pf::Scene> scene;
    pf::SceneObject* player = nullptr;
    PlayerCollecter* collector = nullptr;
    DynamicCollection* stack = nullptr;
};

TEST_F(PlayerCollecterTest, UnloadsOnWholePhysicsStepsAtTheConfiguredPace) {
    struct Case {
        const char* name;
        int boxes;
        bool dynamic;
        int atOnce;
        float delay;               // the expected interval
        std::vector<size_t> left;  // stack size after each unload step
    };
    // With 3 at once, five boxes go in two steps: 5 - 3 leaves 2, and the last step takes just
    // those 2. In dynamic mode the interval depends on the load: ten boxes leave one per physics
    // step of 0.02 s, while a single box still waits 0.2 s.
    const Case cases[] = {
        {"plain", 6, false, 1, 0.2f, {5, 4, 3, 2, 1, 0}},
        {"dynamic, 10 carried", 10, true, 1, 0.02f, {9, 8, 7, 6, 5, 4, 3, 2, 1, 0}},
        {"dynamic, 1 carried", 1, true, 1, 0.2f, {0}},
        {"3 at once, 2 carried", 2, false, 3, 0.2f, {0}},
        {"3 at once, 5 carried", 5, false, 3, 0.2f, {2, 0}},
        {"0 at once counts as 1", 2, false, 0, 0.2f, {1, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Load([&](PlayerCollecter& p) {
            p.DropSettings.DynamicDroppingTime = c.dynamic;
            p.DropSettings.DropAtOnce = c.atOnce;
        });
        Carry(c.boxes);
        MoveTo(kShelf);
        ASSERT_TRUE(StepUntil([&] { return collector->isDropping; }));
        EXPECT_EQ(collector->StartDroppingCount, c.boxes);
        // The first interval is measured from the step in which dropping was seen to begin, so the
        // wait before the first box is checked as well.
        double last = Now();
        std::vector<size_t> left;
        for (int n = 0; n < 200 && !stack->Bricks.empty(); ++n) {
            const size_t before = stack->Bricks.size();
            Step();
            // Only steps that change the stack count as unloads. The gap between two of them must
            // be a whole number of steps, no shorter than the delay and at most two steps longer:
            // 0.20 to 0.24 s for a delay of 0.2.
            if (stack->Bricks.size() == before) continue;
            left.push_back(stack->Bricks.size());
            const double gap = Now() - last;
            const double steps = gap / kStep;
            EXPECT_NEAR(steps, std::round(steps), 1e-3);
            EXPECT_GE(gap, c.delay - 1e-5);
            EXPECT_LE(gap, c.delay + 2 * kStep + 1e-5);
            last = Now();
        }
        EXPECT_EQ(left, c.left);
        EXPECT_EQ(Area("Shelf")->GetStackedCount(), c.boxes);
    }
}

TEST_F(PlayerCollecterTest, DestackOnStopWaitsUntilTheCharacterStands) {
    for (bool destack : {false, true}) {
        SCOPED_TRACE(destack ? "DestackOnStop" : "always");
        Load([&](PlayerCollecter& p) { p.DropSettings.DestackOnStop = destack; });
        Carry(4);
        MoveTo({2, 0, 0});
        Step(2);
        // Through the edge of the shelf and to its middle at 1 unit/s.
        auto* body = player->GetComponent<pf::RigidBody>();
        for (float x = 2; x < kShelf.x;) {
            x += kStep;
            // Moving the body a little in each step makes the character count as walking. One jump
            // by MoveTo would put it on the shelf already standing still, and the two modes could
            // not be told apart.
            body->MovePosition({x, 0, 0});
            Step();
        }
        if (!destack) {
            EXPECT_LT(stack->Bricks.size(), 4u);
            continue;
        }
        EXPECT_EQ(stack->Bricks.size(), 4u);
        EXPECT_FALSE(collector->isDropping);
        // This step comes without a MovePosition, so it is the first one in which the character
        // stands, and the unload must begin in it.
        Step();
        EXPECT_TRUE(collector->isDropping);
        Run(1);
        EXPECT_LT(stack->Bricks.size(), 4u);
    }
}

TEST_F(PlayerCollecterTest, ARunningUnloadIgnoresOtherTriggersUntilOneIsLeft) {
    Load();
    Carry(8);
    MoveTo(kShelf);
    ASSERT_TRUE(StepUntil([&] { return collector->isDropping; }));
    MoveTo(kBoth);  // now inside the rack's trigger too
    Run(0.8f);
    EXPECT_EQ(collector->DropTo.Get(), &Area("Shelf")->Owner());
    EXPECT_EQ(Area("Rack")->GetStackedCount(), 0);
    const int onShelf = Area("Shelf")->GetStackedCount();
    // 0.8 s at one box per 0.2 s, however many triggers the character stands in.
    EXPECT_GE(onShelf, 3);
    // Both limits matter: 0.8 s at 0.2 s per box makes four, or three if the last one is not yet
    // due. A second trigger feeding the same unload would push the count higher.
    EXPECT_LE(onShelf, 4);

    MoveTo(kRack);  // leaving the shelf ends the unload; the rack is detected anew
    ASSERT_TRUE(StepUntil([&] { return collector->DropTo.Get() == &Area("Rack")->Owner(); }));
    Run(0.8f);
    EXPECT_GT(Area("Rack")->GetStackedCount(), 0);
    EXPECT_EQ(Area("Shelf")->GetStackedCount(), onShelf);
}

TEST_F(PlayerCollecterTest, PayingFromTheCounterWaitsWhenTheMoneyRunsOut) {
    Load();
    // The site costs 3, so 2 leaves it one short. The payment then stays open with isPaying set,
    // and the single unit added later completes it without the player leaving and coming back.
    Progress::AddMoney(2);
    MoveTo(kSite);
    Run(2);
    BuildScript* site = Site("Site");
    EXPECT_EQ(site->Payed, 2);
    EXPECT_FALSE(site->Building.Owned);
    EXPECT_EQ(Progress::Money, 0);
    EXPECT_TRUE(collector->isPaying);
    EXPECT_EQ(collector->PayingElementName, "Coin");
    const PoolQueue& coins = ObjectPooler::Instance->poolDictionary.at("Coin");
    for (size_t i = 0; i < coins.Size(); ++i) {
        EXPECT_FALSE(coins.At(i)->ActiveSelf()) << "every coin flew to the site and went back";
    }

    Progress::AddMoney(1);
    Run(1);
    EXPECT_EQ(site->Payed, 3);
    EXPECT_TRUE(site->Building.Owned);
    EXPECT_EQ(Progress::Money, 0);
}

TEST_F(PlayerCollecterTest, PayingWithCarriedElementsReturnsThemToThePool) {
    Load();
    Carry(3);
    // The workshop takes two boxes from the end of Bricks. Their pointers are saved now, because
    // paid boxes leave the list and could not be looked up there afterwards.
    std::vector<pf::SceneObject*> top = {stack->Bricks[2].Get(), stack->Bricks[1].Get()};
    MoveTo(kWorkshop);
    Run(2);
    BuildScript* site = Site("Workshop");
    EXPECT_EQ(site->Payed, 2);
    EXPECT_TRUE(site->Building.Owned);
    EXPECT_EQ(stack->Bricks.size(), 1u);
    EXPECT_EQ(stack->CollectCount, 1);
    for (pf::SceneObject* paid : top) {
        EXPECT_FALSE(paid->ActiveSelf());
        EXPECT_EQ(paid->Parent(), &ObjectPooler::Instance->Owner());
    }
}

TEST_F(PlayerCollecterTest, ASwitchedOffCollectorTakesAndUnloadsNothing) {
    Load();
    Carry(2);
    // Switched off only after Carry, which needs a working collector to fill the stack.
    collector->SetEnabled(false);
    pf::SceneObject* loose = ObjectPooler::Instance->Instantiat("Box", player->Position());
    Run(1);
    EXPECT_EQ(stack->CollectCount, 2);
    EXPECT_TRUE(loose->ActiveSelf());
    EXPECT_EQ(loose->Tag(), "Box");
    MoveTo(kShelf);
    Run(1);
    EXPECT_FALSE(collector->isDropping);
    EXPECT_EQ(stack->Bricks.size(), 2u);
    EXPECT_EQ(Area("Shelf")->GetStackedCount(), 0);
}

TEST_F(PlayerCollecterTest, FirstFrameBuildsTheTableAndAimsTheCamera) {
    CameraManager* rig = nullptr;
    Load([&](PlayerCollecter& p) {
        // The rig is created inside setUp so that it exists when the collector aims the camera on
        // its first frame.
        rig = scene->CreateObject("Rig")->AddComponent<CameraManager>();
        // A second row for the tag Shelf that disagrees with the first in both item and type, so
        // the lookups below show which one won: Unstack with Box.
        p.DropSettings.Drops.push_back({"Coin", "Shelf", DropType::Pay});
        p._playerSettings = {true, true, -8};
    });
    EXPECT_TRUE(pf::LogContains(
        "PlayerCollecter Player: target tag \"Shelf\" is in Drops twice; the first row is used"));
    EXPECT_EQ(collector->DropType.at("Shelf"), DropType::Unstack);
    EXPECT_EQ(collector->DropLink.at("Shelf"), "Box");
    EXPECT_EQ(collector->DropType.at("Site"), DropType::Pay);
    EXPECT_EQ(collector->DropLink.at("Site"), "Coin");
    EXPECT_EQ(collector->Rb.Get(), player->GetComponent<pf::RigidBody>());
    EXPECT_EQ(rig->camControl.CameraTarget.Get(), player);
    EXPECT_FLOAT_EQ(rig->camControl.CameraDistance, -8);
}

TEST_F(PlayerCollecterTest, DebugLinesTellWhatWasTouchedAndDetected) {
    Load([](PlayerCollecter& p) { p._Debug._Debug = true; });
    Carry(1);
    EXPECT_TRUE(pf::LogContains(" Collid With Box"));
    MoveTo(kShelf);
    ASSERT_TRUE(StepUntil([&] { return collector->isDropping; }));
    // The texts are matched as they are logged, including the spelling and the missing space after
    // the item name. A change to the collector's wording has to be made here too.
    for (const char* line :
         {" Collid With Shelf", "Aveilable Collections:3", "Boxis Aveilable", "Unstack Box"}) {
        EXPECT_TRUE(pf::LogContains(line)) << line;
    }

    MoveTo(kSite);
    ASSERT_TRUE(StepUntil([&] { return collector->isPaying; }));
    for (const char* line : {"Find Building", "Player Can Build it", "Player Can pay it",
                             "Coinis Not Aveilable", "Player will pay Coin to Site"}) {
        EXPECT_TRUE(pf::LogContains(line)) << line;
    }
}

}  // namespace
