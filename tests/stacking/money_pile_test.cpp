// Money piles and flying money items in a small scene with the real pool, stored settings,
// physics and tweens: the grid layout, one-time piles across a restart, refilling, jump
// targets, the pick-up pitch, and flights to moving or vanishing targets.
#include "stacking/money_pile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "../support/fresh_state.h"
#include "core/object_pooler.h"
#include "core/progress.h"
#include "platform/base/log.h"
#include "platform/base/settings.h"
#include "platform/physics/physics.h"
#include "platform/scene/scene.h"

namespace {

// Test time moves only through scene->Frame(kFrame), so durations below are counted in sixtieths
// of a second, not in real time.
constexpr float kFrame = 1.0f / 60;

// Gives each test a fresh process state in SetUp and leaves the scene to Load, so that a test can
// write stored settings before any pile reads them. Pointers taken from the scene, including those
// returned by AddPile and Yard, are valid only while that scene lives.
class MoneyPileTest : public ::testing::Test {
protected:
    void SetUp() override { FreshProcessState(); }

    // A failed ASSERT in here returns from Load alone, and the calling test goes on. The frame at
    // the end lets the loaded objects run once before a test looks at them.
    void Load() {
        scene = std::make_unique<pf::Scene>();
        std::string error;
        ASSERT_TRUE(scene->LoadFile(FIXTURES_DIR "/money_piles.json", &error)) << error;
        scene->Frame(kFrame);
    }

    void Run(float seconds) {
        // Adding 0.5 rounds to the nearest whole frame, so a quotient just under a whole number
        // does not lose one: Run(1.8f) gives 108 frames.
        for (int n = int(seconds / kFrame + 0.5f); n > 0; --n) scene->Frame(kFrame);
    }

    // Frames until the item is back in the pool; false when it still flies after `limit` s.
    bool RunUntilArrived(const pf::SceneObject* item, float limit = 10) {
        // The item is checked before each frame, so one that has already arrived costs no time.
        // That lets a test launch several items together and then wait for them one after another.
        for (int n = int(limit / kFrame); n > 0 && item->ActiveSelf(); --n) scene->Frame(kFrame);
        return !item->ActiveSelf();
    }

    // A pile made in code, set up before its creation as a scene file would.
    CollectMoneyArea* AddPile(const std::string& name, pf::Vector3 at,
                              const std::function<void(CollectMoneyArea&)>& setUp) {
        pf::SceneObject* o = scene->CreateObject(name);
        // The object stays inactive until setUp has filled in the fields. Activated earlier, the
        // pile could start with its default values instead of the test's MaxCount or
        // SpawnInitially.
        o->SetActive(false);
        o->SetPosition(at);
        auto* pile = o->AddComponent<CollectMoneyArea>();
        setUp(*pile);
        o->SetActive(true);
        scene->Frame(kFrame);
        return pile;
    }

    // Passes the same flight options for every test, so that only the item and the target vary.
    // The item must carry a MoneyAnimationScript, because the result of GetComponent is used
    // unchecked.
    static void FlyTo(pf::SceneObject* item, pf::SceneObject* target) {
        item->GetComponent<MoneyAnimationScript>()->StartAnimation(target, {}, false, false, true,
                                                                   true, 0, false);
    }

    // Looked up anew on each call, so it stays right after Restart has replaced the scene.
    CollectMoneyArea* Yard() { return scene->Find("Yard")->GetComponent<CollectMoneyArea>(); }
    pf::SceneObject* Player() { return scene->Find("Player"); }

    std::unique_ptr<pf::Scene> scene;
};

TEST_F(MoneyPileTest, ItemsAreLaidOutByTheGridFormula) {
    struct Case {
        int x, y, z, slot;
        pf::Vector3 offset;
    };
    // One grid step is 0.5. With 3,3,3, slot 4 is one step along x and z, and slot 9 starts the
    // second layer. With 2,2,3, slot 5 already lies at height 0.5, so a layer does not hold XCount
    // times ZCount items, which would be six.
    const Case cases[] = {
        {3, 3, 3, 4, {0.5f, 0, 0.5f}},
        {3, 3, 3, 9, {0, 0.5f, 0}},
        {2, 2, 3, 5, {0.5f, 0.5f, 0.5f}},
        {0, 0, 0, 3, {0, 1.5f, 0}},  // counts below 1 lay out as 1
    };
    Load();
    const pf::Vector3 origin{2, 0, -3};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y << "," << c.z << " slot " << c.slot);
        CollectMoneyArea* pile = AddPile("Grid", origin, [&](CollectMoneyArea& p) {
            // Makes the slot under test the last one filled: slot 4 needs five items, slots 0 to
            // 4.
            p.MaxCount = c.slot + 1;
            p.XCount = c.x, p.YCount = c.y, p.ZCount = c.z;
            p.SpawnInitially = true;
        });
        ASSERT_EQ(pile->Money.size(), size_t(c.slot + 1));
        const pf::Vector3 at = pile->Money[size_t(c.slot)]->Position();
        EXPECT_TRUE(pf::ApproxEqual(at, origin + c.offset, 1e-5f))
            << at.x << " " << at.y << " " << at.z;
        auto* m = pile->Money[size_t(c.slot)]->GetComponent<MoneyAnimationScript>();
        EXPECT_EQ(m->SpawnIndex, c.slot);
        EXPECT_EQ(m->Initialarea.Get(), pile);
        // The items come from the pool and are handed back by switching them off, before their
        // pile is destroyed. Otherwise they would stay active in the scene while the next case
        // builds its pile at the same origin.
        for (auto& item : pile->Money) item->SetActive(false);
        pile->Owner().Destroy();
    }
}

// Swaps the settings store for one backed by a file, so that values written before a Restart can
// be read after it.
class MoneyPileRestartTest : public MoneyPileTest {
protected:
    void SetUp() override {
        // The base set-up comes first, so that its reset cannot undo the store opened by Reopen.
        MoneyPileTest::SetUp();
        path = BINARY_DIR "/money_pile_restart.db";
        // The -wal and -shm files are SQLite's companions to the database and must go with it.
        // Left over from an earlier run, the stored taken count would make the pile start short of
        // its ten items. Removing a file that does not exist is not an error.
        for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(path + suffix);
        Reopen();
    }
    // The scene member is still alive here and is destroyed only after TearDown, so anything it
    // stores while going away lands in memory and not in the test's file.
    void TearDown() override { pf::SetPrefs(pf::StoredSettings::InMemory()); }

    void Reopen() {
        std::string error;
        auto settings = pf::StoredSettings::Open(path, &error);
        ASSERT_TRUE(settings) << error;
        pf::SetPrefs(std::move(settings));
    }

    // The game quits (the settings file is closed) and starts again from the same file.
    void Restart() {
        // The order matters: the scene goes while the settings it may use still exist, then the
        // store is closed so that the file can be opened again, and the statics are cleared before
        // the new scene loads. Without the reset, Progress::Money could simply survive in memory
        // and prove nothing about the file.
        scene.reset();
        pf::TakePrefs().reset();
        pf::ResetStatics();
        Reopen();
        Load();
    }

    std::string path;
};

TEST_F(MoneyPileRestartTest, OneTimePileKeepsWhatWasTakenAcrossRestarts) {
    Load();
    ASSERT_EQ(Yard()->Money.size(), 10u);
    // The pointers are gathered before any flight starts, because taken items leave Money and the
    // indices of the rest shift.
    std::vector<pf::SceneObject*> taken;
    for (size_t i = 0; i < 4; ++i) taken.push_back(Yard()->Money[i].Get());
    for (pf::SceneObject* item : taken) FlyTo(item, Player());
    for (pf::SceneObject* item : taken) ASSERT_TRUE(RunUntilArrived(item));
    // An item pays 5, so four give 20. The six left after the restart add 30, which makes the 50
    // expected further down.
    EXPECT_EQ(Progress::Money, 20);

    Restart();
    EXPECT_EQ(Yard()->Money.size(), 6u);
    EXPECT_EQ(Yard()->Take, 4);
    EXPECT_EQ(Progress::Money, 20);

    // The player walks onto the pile and every item flies to it by touch.
    pf::SceneObject* player = Player();
    // Both the object and its physics body are moved, so that the two agree on where the player
    // stands when touches are worked out.
    player->SetPosition({10.5f, 0, 10.5f});
    player->GetComponent<pf::RigidBody>()->MovePosition({10.5f, 0, 10.5f});
    Run(6);
    EXPECT_TRUE(Yard()->Money.empty());
    EXPECT_EQ(Progress::Money, 50);
    // Two keys describe the pile: MoneyYard marks it as emptied, and MoneyYardtake counts the
    // items taken. The count covers both runs, 4 and then 6.
    EXPECT_EQ(pf::Prefs().GetInt("MoneyYard"), 1);
    EXPECT_EQ(pf::Prefs().GetInt("MoneyYardtake"), 10);

    Restart();
    EXPECT_TRUE(Yard()->TakeAll);
    EXPECT_TRUE(Yard()->Money.empty());
    EXPECT_EQ(Progress::Money, 50);
}

// A stored count of taken items outside 0..MaxCount is read as the nearest end, with one
// log line: a negative count would reserve places beyond the pile's size.
TEST_F(MoneyPileTest, AStoredTakenCountOutOfRangeIsClampedOnLoad) {
    struct Case {
        int stored, wantTake, wantItems;
        bool logged;
    };
    // A stored 3 is in range, so 7 of the 10 items appear and nothing is logged. A stored 25 is
    // read as 10 and leaves the pile empty, while -4 is read as 0 and leaves it full.
    const Case cases[] = {{-4, 0, 10, true}, {25, 10, 0, true}, {3, 3, 7, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        // SetUp runs once per test, not once per case, so the state is renewed here. The log
        // counts below rely on it, since they expect only the lines of the current case.
        FreshProcessState();
        pf::Prefs().SetInt("MoneyYardtake", c.stored);
        Load();
        EXPECT_EQ(Yard()->Take, c.wantTake);
        EXPECT_EQ(Yard()->Money.size(), size_t(c.wantItems));
        EXPECT_EQ(Yard()->UsedPlaces.size(), size_t(c.wantItems));
        const std::string line = "Stored settings :memory:: key \"MoneyYardtake\" holds " +
                                 std::to_string(c.stored) + ", outside 0..10; read as " +
                                 std::to_string(c.wantTake);
        EXPECT_EQ(pf::LogCount(line), c.logged ? 1 : 0);
        EXPECT_EQ(pf::CapturedLog().size(), c.logged ? 1u : 0u);
    }
}

TEST_F(MoneyPileTest, OneTimePileWithoutHashLeavesTheMoneyCounterAlone) {
    // The emptied mark of a pile is kept under a key that begins with Money, as in MoneyYard.
    // Without a Hash that key would be the one holding the player's money, where 30 could pass for
    // a mark. Two items at 5 each must then bring the counter to 40.
    pf::Prefs().SetInt("Money", 30);
    Load();
    CollectMoneyArea* pile = AddPile("Loose", {0, 0, 5}, [](CollectMoneyArea& p) {
        p.MaxCount = 2;
        p.SpawnInitially = true;
        p.OneTimeSpawn = true;
    });
    EXPECT_TRUE(pf::LogContains(
        "CollectMoneyArea Loose: a one-time pile needs a Hash; taken items are not stored"));
    // The stored money is not read as "emptied".
    ASSERT_EQ(pile->Money.size(), 2u);
    pf::SceneObject* a = pile->Money[0].Get();
    pf::SceneObject* b = pile->Money[1].Get();
    FlyTo(a, Player());
    FlyTo(b, Player());
    ASSERT_TRUE(RunUntilArrived(a));
    ASSERT_TRUE(RunUntilArrived(b));
    EXPECT_EQ(Progress::Money, 40);
    EXPECT_EQ(pf::Prefs().GetInt("Money"), 40);
    EXPECT_FALSE(pf::Prefs().HasKey("Moneytake"));
}

TEST_F(MoneyPileTest, TakingPausesRefillForTwoSecondsThenRefillsTheFreedPlace) {
    Load();
    CollectMoneyArea* pile = AddPile("Refill", {-5, 0, 5}, [](CollectMoneyArea& p) {
        p.MaxCount = 3;
        p.SpawnInitially = true;
        p.AutoRefill = true;
    });
    ASSERT_EQ(pile->Money.size(), 3u);
    // The place is noted before the flight, because afterwards the item's own position has
    // changed.
    const pf::Vector3 place1 = pile->Money[1]->Position();
    pf::SceneObject* item = pile->Money[1].Get();
    Run(1);  // a full pile does not refill before something is taken
    EXPECT_EQ(pile->Money.size(), 3u);
    FlyTo(item, Player());
    ASSERT_TRUE(RunUntilArrived(item));
    EXPECT_EQ(pile->ActiveCount(), 2);
    // Together the two waits bracket the two-second pause: 1.8 s after the arrival nothing has
    // come back, and at 2.3 s the place is filled.
    Run(1.8f);
    EXPECT_EQ(pile->Money.size(), 2u);
    Run(0.5f);
    ASSERT_EQ(pile->Money.size(), 3u);
    EXPECT_TRUE(pf::ApproxEqual(pile->Money.back()->Position(), place1, 1e-5f));
    EXPECT_EQ(pile->ActiveCount(), 3);
    Run(1);
    EXPECT_EQ(pile->Money.size(), 3u);
}

TEST_F(MoneyPileTest, JumpsRiseAndNeverGoTowardPositiveXOrZ) {
    Load();
    struct Jump {
        MoneyAnimationScript* item;
        pf::Vector3 from;
    };
    std::vector<Jump> jumps;
    for (int i = 0; i < 24; ++i) {
        pf::SceneObject* o = ObjectPooler::Instance->Instantiat("Money", {float(i) * 4, 0, 20});
        ASSERT_NE(o, nullptr);
        jumps.push_back({o->GetComponent<MoneyAnimationScript>(), o->Position()});
        FlyTo(o, Player());
    }
    // The jump target is not read straight after launch but half a second and two frames later,
    // once the items have begun to move.
    Run(0.5f + 2 * kFrame);
    // Despite their names, these count the jumps that did not move along the axis, meaning a 0 was
    // drawn. A count above 0 and below 24 therefore shows that both values occurred. If both were
    // equally likely, all 24 items would agree on an axis about once in eight million runs.
    int sidewaysX = 0, sidewaysZ = 0;
    for (const Jump& j : jumps) {
        const pf::Vector3 d = j.item->GoTo - j.from;
        EXPECT_LE(d.x, 1e-4f);
        EXPECT_LE(d.z, 1e-4f);
        // A jump rises by at least 1 and at most 5 units, with a small tolerance for float
        // rounding.
        EXPECT_GE(d.y, 0.5f * 2 - 1e-4f);
        EXPECT_LE(d.y, 5 + 1e-4f);
        sidewaysX += std::abs(d.x) < 1e-4f;
        sidewaysZ += std::abs(d.z) < 1e-4f;
    }
    // Both -1 and 0 are drawn on each axis.
    EXPECT_GT(sidewaysX, 0);
    EXPECT_LT(sidewaysX, int(jumps.size()));
    EXPECT_GT(sidewaysZ, 0);
    EXPECT_LT(sidewaysZ, int(jumps.size()));
}

TEST_F(MoneyPileTest, PickUpPitchClimbsByATenthAndWrapsPerItem) {
    Load();
    pf::SceneObject* first = Yard()->Money[0].Get();
    pf::SceneObject* second = Yard()->Money[1].Get();
    for (pf::SceneObject* o : {first, second}) {
        auto* m = o->GetComponent<MoneyAnimationScript>();
        // Zero delays and a high speed keep each flight short, since the first item has to fly
        // twelve times.
        m->StartDelay = m->GobackDelay = 0;
        m->MovementSpeed = 200;
    }
    auto played = [&](pf::SceneObject* o) {
        auto* m = o->GetComponent<MoneyAnimationScript>();
        // An item that has arrived is inactive, so it must be switched on again before it can fly
        // once more.
        o->SetActive(true);
        FlyTo(o, Player());
        scene->Frame(kFrame);  // the sound plays after the zero delay
        const float pitch = m->Pitch2;
        EXPECT_TRUE(RunUntilArrived(o));
        return pitch;
    };
    // The first sound is already one step above 1.0. After 1.9 the pitch falls to 0.5 and does not
    // reach 2.0. The second item starts at 1.1 again, which shows that the pitch belongs to the
    // item and is not shared.
    const float expected[] = {1.1f, 1.2f, 1.3f, 1.4f, 1.5f, 1.6f,
                              1.7f, 1.8f, 1.9f, 0.5f, 0.6f, 0.7f};
    for (float next : expected) EXPECT_NEAR(played(first), next, 1e-4f);
    EXPECT_NEAR(played(second), 1.1f, 1e-4f);
}

TEST_F(MoneyPileTest, FlightFollowsAMovingTargetAndPaysOnArrival) {
    Load();
    pf::SceneObject* item = Yard()->Money[0].Get();
    pf::SceneObject* runner = scene->CreateObject("Runner");
    FlyTo(item, runner);
    for (int n = 0; n < 600 && item->ActiveSelf(); ++n) {
        // The target moves about 3.2 units per second and is moved before each frame, so a flight
        // aimed once at the starting point would miss it. An x above 3 at the end means the chase
        // took at least a second.
        runner->SetPosition(runner->Position() + pf::Vector3(3, 0, 1) * kFrame);
        scene->Frame(kFrame);
    }
    ASSERT_FALSE(item->ActiveSelf());
    EXPECT_GT(runner->Position().x, 3);  // it really had to chase
    EXPECT_LE(pf::Distance(item->Position(), runner->Position()), 0.1f);
    EXPECT_EQ(Progress::Money, 5);
    EXPECT_EQ(Yard()->Money.size(), 9u);
    // The item came from place 0, which must be free again for a refill.
    EXPECT_FALSE(Yard()->UsedPlaces[0]);
}

TEST_F(MoneyPileTest, FlightWhoseTargetVanishesEndsWhereTheTargetWas) {
    Load();
    pf::SceneObject* item = Yard()->Money[0].Get();
    pf::SceneObject* runner = scene->CreateObject("Runner");
    runner->SetPosition({0, 0, -10});
    FlyTo(item, runner);
    Run(1.2f);  // past the jump and the hover, homing in
    // The runner pointer must not be used after this, which is why the end point is compared with
    // the literal position set above. The money is paid even though nobody is left to receive it.
    runner->Destroy();
    ASSERT_TRUE(RunUntilArrived(item));
    EXPECT_LE(pf::Distance(item->Position(), {0, 0, -10}), 0.1f);
    EXPECT_EQ(Progress::Money, 5);
}

TEST_F(MoneyPileTest, ArrivalDropsANoteIntoTheReceivingPilesColumn) {
    Load();
    CollectMoneyArea* till = AddPile("Till", {0, 1, 0}, [](CollectMoneyArea& p) {
        p.MaxCount = 5;
        p.ParentWhenPlace = true;
    });
    ASSERT_TRUE(till->Money.empty());
    for (size_t i = 0; i < 2; ++i) {
        pf::SceneObject* item = Yard()->Money[0].Get();
        // MoneyArea names the pile that gets a note when the flight ends. The arrival clears it,
        // so it is set again for each item.
        item->GetComponent<MoneyAnimationScript>()->MoneyArea = till;
        FlyTo(item, Player());
        ASSERT_TRUE(RunUntilArrived(item));
        EXPECT_FALSE(item->GetComponent<MoneyAnimationScript>()->MoneyArea);
    }
    ASSERT_EQ(till->Money.size(), 2u);
    for (size_t s = 0; s < 2; ++s) {
        pf::SceneObject* note = till->Money[s].Get();
        EXPECT_EQ(note->Parent(), &till->Owner());
        // The notes are children of the pile, so they are checked in its local space: the first at
        // z 0, the second at z 0.1. World positions would differ, as the pile stands at height 1.
        EXPECT_TRUE(pf::ApproxEqual(note->LocalPosition(), {0, 0, float(s) * 0.1f}, 1e-5f));
        EXPECT_TRUE(pf::ApproxEqual(note->LocalEulerAngles(), {90, 0, 0}, 1e-3f));
    }
    EXPECT_EQ(till->ActiveCount(), 2);
}

}  // namespace
