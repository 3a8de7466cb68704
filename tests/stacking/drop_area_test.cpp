// The drop area on small scenes with the real pool, tweens and stored settings: the slot
// layout, the initial fill, flights of dropped elements, re-laying after a taking, the
// refill pause, spawning into a player's hands, one-time sources across a restart, and the
// conditions a carried stack reads when it unloads here.
#include "stacking/drop_area.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "../support/fresh_state.h"
#include "core/object_pooler.h"
#include "platform/base/log.h"
#include "platform/base/settings.h"
#include "platform/motion/tween.h"
#include "platform/physics/physics.h"
#include "platform/render/widgets.h"
#include "platform/scene/scene.h"
#include "stacking/dynamic_collection.h"
#include "stacking/stack_element.h"

namespace {

using pf::SceneObject;
using pf::Vector2;
using pf::Vector3;

constexpr float kFrame = 1.0f / 60.0f;

std::string Str(Vector3 v) {
    return "(" + std::to_string(v.x) + ", " + std::to_string(v.y) + ", " + std::to_string(v.z) +
           ")";
}

::testing::AssertionResult Near(Vector3 got, Vector3 want, float tolerance = 1e-4f) {
    if (pf::ApproxEqual(got, want, tolerance)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << Str(got) << " is not " << Str(want);
}

// Asks its area for an element every physics step, as a player's collector does while the
// player stands in the area's trigger.
class Hands : public pf::Component {
public:
    pf::Ref<DropArea> area;
    void OnPhysicsStep() override {
        if (area) area->AskForSpawning(&Owner());
    }
};

class DropAreaTest : public ::testing::Test {
protected:
    void SetUp() override { FreshProcessState(); }
    void TearDown() override { pf::SetPrefs(nullptr); }

    // An "Ammo" pool of boxes whose collider starts switched off, as a stacked box leaves it.
    void MakePool(int size) {
        SceneObject* box = scene.CreateObject("Box");
        box->SetActive(false);
        auto* collider = box->AddComponent<pf::SphereCollider>();
        collider->isTrigger = true;
        collider->SetEnabled(false);
        box->AddComponent<ElementScript>()->ObjectCollider = collider;
        SceneObject* o = scene.CreateObject("Pooler");
        o->SetActive(false);
        Pool pool;
        pool.tag = "Ammo";
        pool.Template = box;
        pool.size = size;
        pool.StartT = StartingTime::Awake;
        o->AddComponent<ObjectPooler>()->Pools = {pool};
        o->SetActive(true);
    }

    // An area whose fields are set before its creation, as a scene file sets them.
    DropArea* MakeArea(Vector3 at, const std::function<void(DropArea&)>& setUp) {
        SceneObject* o = scene.CreateObject("Area");
        o->SetActive(false);
        o->SetPosition(at);
        auto* area = o->AddComponent<DropArea>();
        setUp(*area);
        o->SetActive(true);
        return area;
    }

    // A spawning source of `count` "Ammo" boxes in a column.
    static std::function<void(DropArea&)> Source(int count, bool initially) {
        return [=](DropArea& a) {
            a.StackingSettgins.MaxStack = count;
            a.SpawnSetting.EnableSpawning = true;
            a.SpawnSetting.SpawnTag = "Ammo";
            a.SpawnSetting.SpawnInitially = initially;
        };
    }

    SceneObject* Element(const std::string& name, Vector3 at, int state = 0) {
        SceneObject* o = scene.CreateObject(name);
        o->SetPosition(at);
        o->AddComponent<ElementScript>()->SetState(state);
        return o;
    }

    void Frames(int count) {
        for (int i = 0; i < count; ++i) scene.Frame(kFrame);
    }
    void Seconds(float seconds) { Frames(int(std::lround(seconds / kFrame))); }
    // Frames until the condition holds, at most `seconds` of them; false when it never did.
    bool RunUntil(const std::function<bool()>& done, float seconds) {
        for (int i = 0; i < int(seconds / kFrame); ++i) {
            if (done()) return true;
            scene.Frame(kFrame);
        }
        return done();
    }

    static void Take(SceneObject* element) { element->GetComponent<ElementScript>()->Stack(); }

    pf::Scene scene;
};

// ---------------------------------------------------------------------------------------
// Layout

TEST_F(DropAreaTest, SlotsFollowTheColumnOrTheGridInWorldAxes) {
    struct Case {
        const char* name;
        Vector2 ranging, gap;
        bool adjust;
        int count;
        Vector3 offset;  // from the area
    };
    const Case cases[] = {
        {"fourth of a column", {0, 0}, {0, 0}, false, 4, {0, 0.9f, 0}},
        {"grid centred, slot 0", {3, 2}, {1, 1}, true, 1, {-1, 0, -0.5f}},
        {"grid centred, slot 5", {3, 2}, {1, 1}, true, 6, {1, 0, 0.5f}},
        {"grid centred, slot 6 a layer up", {3, 2}, {1, 1}, true, 7, {-1, 0.3f, -0.5f}},
        {"grid from the corner", {3, 2}, {0.5f, 2}, false, 5, {0.5f, 0, 2}},
        {"one row given as zero rows", {2, 0}, {1, 1}, false, 3, {0, 0.3f, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DropArea* area = MakeArea({4, 1, -2}, [&](DropArea& a) {
            a.StackingSettgins.StackGap = 0.3f;
            a.StackingSettgins.Ranging = c.ranging;
            a.StackingSettgins.RangingGap = c.gap;
            a.StackingSettgins.AdjustPositions = c.adjust;
        });
        area->Owner().SetEulerAngles({0, 90, 0});  // the layout does not turn with the area
        EXPECT_TRUE(Near(area->GetBrickPosition(c.count), Vector3{4, 1, -2} + c.offset));
    }
}

TEST_F(DropAreaTest, InitialFillSpawnsTaggedElementsOnTheirSlotsOrOnlyReservesThem) {
    MakePool(8);
    for (bool initially : {true, false}) {
        SCOPED_TRACE(initially ? "spawned" : "reserved");
        DropArea* area = MakeArea({1, 0, 1}, [&](DropArea& a) {
            Source(5, initially)(a);
            a.StackingSettgins.Ranging = {2, 2};
            a.StackingSettgins.RangingGap = {0.5f, 0.5f};
            a.StackingSettgins.AdjustPositions = true;
            a.StackingSettgins.RotationOffset = {0, 90, 0};
            a.SpawnSetting.ParentOnPlace = true;
        });
        Frames(1);
        EXPECT_EQ(area->SpawnSetting.UsedPlaces, std::vector<bool>(5, initially));
        EXPECT_TRUE(area->CantSpawn);
        if (!initially) {
            EXPECT_TRUE(area->Bricks.empty());
            continue;
        }
        const Vector3 want[] = {{0.75f, 0, 0.75f},
                                {1.25f, 0, 0.75f},
                                {0.75f, 0, 1.25f},
                                {1.25f, 0, 1.25f},
                                {0.75f, 0.2f, 0.75f}};
        ASSERT_EQ(area->Bricks.size(), 5u);
        for (int i = 0; i < 5; ++i) {
            SCOPED_TRACE(i);
            SceneObject* b = area->Bricks[size_t(i)].Get();
            EXPECT_TRUE(Near(b->Position(), want[i]));
            EXPECT_TRUE(Near(b->EulerAngles(), {0, 90, 0}, 1e-3f));
            EXPECT_EQ(b->Tag(), "Ammo");
            EXPECT_EQ(b->Parent(), &area->Owner());
            auto* el = b->GetComponent<ElementScript>();
            EXPECT_EQ(el->InitArea.Get(), area);
            EXPECT_EQ(el->SpawnIndex, i);
            EXPECT_TRUE(el->ObjectCollider->Enabled());
        }
    }
}

// ---------------------------------------------------------------------------------------
// Flights

TEST_F(DropAreaTest, DroppedElementsRiseAboveTheLastLandedOneThenLandOnTheNextSlots) {
    SceneObject* mark = scene.CreateObject("Mark");
    mark->SetActive(false);
    int dropEvents = 0;
    DropArea* area = MakeArea({0, 0, 0}, [&](DropArea& a) {
        a.DropAreaSettings.Collider = mark;
        a.StackingSettgins.RotationOffset = {0, 45, 0};
        a._Debugging._Debug = true;
        a.Events.DropEvent.Add([&] { ++dropEvents; });
    });
    DynamicSettings dropper;
    dropper.DropSpeed = 6;
    dropper.StackingAnimationMaxUp = 1;
    for (int i = 0; i < 3; ++i) {
        SceneObject* e = Element("Low" + std::to_string(i), {1, 0, 0});
        area->DropElement(e, &dropper);
        ASSERT_TRUE(RunUntil([&] { return e->Position() == area->GetBrickPosition(i + 1); }, 3));
    }
    EXPECT_TRUE(mark->ActiveSelf());
    EXPECT_TRUE(area->ActiveCollider);

    // The last landed element lies 0.4 up: one element starts below it, one above.
    SceneObject* low = Element("FromBelow", {2, 0, 0});
    SceneObject* high = Element("FromAbove", {-2, 3, 0});
    area->DropElement(low, &dropper);
    area->DropElement(high, &dropper);
    float peakLow = 0, peakHigh = 0;
    for (int i = 0; i < 240; ++i) {
        peakLow = std::max(peakLow, low->Position().y);
        peakHigh = std::max(peakHigh, high->Position().y);
        Frames(1);
    }
    EXPECT_NEAR(peakLow, 0.4f + 1, 0.11f);
    EXPECT_NEAR(peakHigh, 3.0f + 1, 0.11f);
    EXPECT_EQ(low->Position(), area->GetBrickPosition(4));
    EXPECT_EQ(high->Position(), area->GetBrickPosition(5));
    EXPECT_TRUE(Near(low->LocalEulerAngles(), {0, 45, 0}, 1e-3f));
    EXPECT_EQ(dropEvents, 5);
    EXPECT_EQ(area->PlacedIndex, 4);
    EXPECT_TRUE(pf::LogContains("Drop FromAbove"));

    // Emptied: every element goes back to its pool, the landing mark on the next step.
    for (int i = 0; i < 5; ++i) area->RemoveFirstElement();
    EXPECT_FALSE(low->ActiveSelf());
    EXPECT_TRUE(mark->ActiveSelf());
    Frames(2);
    EXPECT_FALSE(mark->ActiveSelf());
    EXPECT_FALSE(area->ActiveCollider);
}

TEST_F(DropAreaTest, TheLastDroppersSpeedDrivesEveryFlightInProgress) {
    DropArea* area = MakeArea({0, 0, 0}, [](DropArea& a) { a.StackingSettgins.DropSpeed = 1; });
    DynamicSettings slow, fast;
    slow.DropSpeed = 1;
    fast.DropSpeed = 60;
    SceneObject* first = Element("First", {5, 0, 0});
    area->DropElement(first, &slow);
    Frames(10);
    area->DropElement(Element("Second", {5, 0, 0}), &fast);
    // At the first dropper's speed the first element would take seconds to arrive.
    EXPECT_TRUE(RunUntil([&] { return first->Position() == area->GetBrickPosition(1); }, 0.5f));
}

TEST_F(DropAreaTest, AFakeDropLandsOnItsSlotAndLeavesTheListQuietly) {
    int dropEvents = 0;
    DropArea* area =
        MakeArea({0, 0, 3}, [&](DropArea& a) { a.Events.DropEvent.Add([&] { ++dropEvents; }); });
    SceneObject* shown = Element("Shown", {0, 2, 0});
    area->FakeDrop(shown);
    EXPECT_EQ(area->GetStackedCount(), 1);
    ASSERT_TRUE(RunUntil([&] { return area->Bricks.empty(); }, 3));
    EXPECT_EQ(shown->Position(), area->GetBrickPosition(1));
    EXPECT_EQ(area->PlacedIndex, -1);
    EXPECT_EQ(dropEvents, 0);
}

// ---------------------------------------------------------------------------------------
// Taking

TEST_F(DropAreaTest, TakingTheBottomElementGlidesTheRestIntoAColumnInHalfASecond) {
    MakePool(8);
    DropArea* area = MakeArea({2, 0, 2}, [](DropArea& a) {
        Source(5, true)(a);
        a.StackingSettgins.Ranging = {2, 2};  // re-laying ignores the grid
        a.StackingSettgins.RangingGap = {1, 1};
        a.StackingSettgins.StackGap = 0.25f;
    });
    Frames(1);
    std::vector<SceneObject*> rest;
    for (size_t i = 1; i < 5; ++i) rest.push_back(area->Bricks[i].Get());
    Take(area->Bricks[0].Get());
    EXPECT_EQ(area->GetStackedCount(), 4);
    EXPECT_FALSE(area->SpawnSetting.UsedPlaces[0]);

    Seconds(0.25f);
    EXPECT_NE(rest[1]->Position(), (Vector3{2, 0.25f, 2}));  // still gliding
    Seconds(0.3f);
    for (size_t i = 0; i < rest.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(Near(rest[i]->Position(), {2, 0.25f * float(i), 2}));
    }
}

// A taking in the middle of a glide replaces each element's glide instead of adding one, so
// where an element goes never depends on the order of the tweens in the tween list; the
// element taken leaves its glide behind.
TEST_F(DropAreaTest, ATakingMidGlideReplacesTheGlideOfEachElement) {
    MakePool(8);
    DropArea* area = MakeArea({2, 0, 2}, [](DropArea& a) {
        Source(5, true)(a);
        a.StackingSettgins.StackGap = 0.25f;
    });
    Frames(1);
    const pf::Tweens& tweens = scene.Service<pf::Tweens>();
    const size_t before = tweens.ActiveCount();
    Take(area->Bricks[0].Get());
    EXPECT_EQ(tweens.ActiveCount(), before + 4);
    Seconds(0.1f);
    Take(area->Bricks[0].Get());
    EXPECT_EQ(tweens.ActiveCount(), before + 3);
    Seconds(0.55f);
    for (size_t i = 0; i < area->Bricks.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(Near(area->Bricks[i]->Position(), {2, 0.25f * float(i), 2}));
    }
}

TEST_F(DropAreaTest, QuickTakingsKeepTheSourcePausedUntilTheDelayAfterTheLastOne) {
    MakePool(8);
    DropArea* area = MakeArea({0, 0, 0}, [](DropArea& a) {
        Source(3, true)(a);
        a.SpawnSetting.AutoRefill = true;
        a.SpawnSetting.AutoFillDelay = 0.2f;
        a.SpawnSetting.StartRespawningDelay = 2;
    });
    Seconds(1);
    EXPECT_EQ(area->GetStackedCount(), 3);  // full: no refill before a taking
    for (int i = 0; i < 3; ++i) {
        Take(area->Bricks.back().Get());
        Seconds(0.6f);
    }
    // The last taking was 0.6 s ago; spawning resumes 2 s after it, then waits one interval.
    const double lastTaking = pf::Time::TimeSinceStart() - 0.6;
    EXPECT_TRUE(RunUntil([&] { return area->GetStackedCount() > 0; }, 3));
    const double resumed = pf::Time::TimeSinceStart() - lastTaking;
    EXPECT_GE(resumed, 2.0 + 0.2);
    EXPECT_LE(resumed, 2.0 + 0.2 + 5 * kFrame);
    EXPECT_TRUE(RunUntil([&] { return area->GetStackedCount() == 3; }, 1));
    Seconds(1);
    EXPECT_EQ(area->GetStackedCount(), 3);  // full again
}

TEST_F(DropAreaTest, AnElementThatLeftTheAreaFreesNoSlotWhenItIsTakenAgain) {
    MakePool(8);
    DropArea* area = MakeArea({0, 0, 0}, [](DropArea& a) {
        Source(3, true)(a);
        a.SpawnSetting.OneTimeSpawn = true;
    });
    auto* saving = area->Owner().AddComponent<DynamicSaving>();
    saving->EnableSaving = true;
    saving->SaveHash = "Shelf";
    saving->ID = "9";
    Frames(1);
    SceneObject* gone = area->Bricks[0].Get();
    Take(gone);
    ASSERT_NE(area->SpawnElement(false, true), nullptr);  // slot 0 holds a new element
    ASSERT_EQ(area->SpawnSetting.UsedPlaces, (std::vector<bool>{true, true, true}));

    // Still naming this area as its spawner, the old element is stacked once more.
    Take(gone);
    EXPECT_EQ(area->SpawnSetting.UsedPlaces, (std::vector<bool>{true, true, true}));
    EXPECT_EQ(area->Take, 1);
    EXPECT_EQ(pf::Prefs().GetInt("Shelf9take"), 1);
    EXPECT_EQ(area->GetStackedCount(), 3);
}

// ---------------------------------------------------------------------------------------
// Spawning into the hands

TEST_F(DropAreaTest, APlayerStandingInTheAreaGetsAnElementEveryIntervalUpToTheMaximum) {
    MakePool(8);
    SceneObject* holder = scene.CreateObject("Timer");
    auto* timer = holder->AddComponent<pf::Image>();
    DropArea* area = MakeArea({0, 0, 0}, [&](DropArea& a) {
        Source(2, false)(a);
        a.SpawnSetting.SpownWhenPlayerStay = true;
        a.SpawnSetting.AutoFillDelay = 0.1f;
        a.SpawnSetting.DirectSpawnOffset = {0, 1, 0};
        a.SpawnSetting.SpawnTimer = timer;
        a.SpawnSetting.SpawnTimerHolder = holder;
    });
    Frames(1);
    EXPECT_FALSE(holder->ActiveSelf());
    SceneObject* player = scene.CreateObject("Player");
    player->SetPosition({5, 0, 5});
    player->AddComponent<Hands>()->area = area;

    ASSERT_TRUE(RunUntil([&] { return area->GetStackedCount() == 1; }, 1));
    EXPECT_TRUE(holder->ActiveSelf());
    // The first step only ends the pause; five steps of 0.02 s fill the interval.
    EXPECT_GE(pf::Time::TimeSinceStart(), kFrame + 6 * 0.02);
    SceneObject* given = area->Bricks[0].Get();
    EXPECT_EQ(given->Position(), (Vector3{5, 1, 5}));
    EXPECT_EQ(given->Tag(), "Ammo");

    // Taking it pauses the source, but a player still standing there ends the pause at once.
    Take(given);
    ASSERT_TRUE(RunUntil([&] { return area->GetStackedCount() == 2; }, 1));
    ASSERT_TRUE(RunUntil([&] { return timer->fillAmount > 0.5f; }, 1));
    Seconds(1);
    EXPECT_EQ(area->GetStackedCount(), 2);  // both slots are held

    area->EndAutoSpawning();
    EXPECT_FALSE(holder->ActiveSelf());
    EXPECT_EQ(area->Tms, 0);
}

// ---------------------------------------------------------------------------------------
// One-time sources across a restart

TEST(DropAreaRestart, AOneTimeSourceSpawnsOnlyWhatWasNotTakenInEarlierRuns) {
    namespace fs = std::filesystem;
    struct Case {
        const char* name;
        int taken;
        bool autoRefill, saving;
        int wantNextRun;
        bool wantEmptied;
    };
    const Case cases[] = {
        {"all taken", 5, false, true, 0, true},
        {"two taken", 2, false, true, 3, false},
        {"all taken, refilling from empty", 5, true, true, 0, true},
        {"two taken, refilling from empty", 2, true, true, 3, false},
        {"nothing saved", 5, false, false, 5, false},
    };
    pf::SetLogEcho(false);
    const fs::path dir = fs::temp_directory_path() / ("drop_area_" + std::to_string(getpid()));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(dir);
        fs::create_directories(dir);
        const std::string path = (dir / "settings.db").string();
        // One run: the scene file loads, fills the area, and the player takes some of it.
        auto run = [&](int take) {
            pf::ResetStatics();
            std::string error;
            pf::SetPrefs(pf::StoredSettings::Open(path, &error));
            EXPECT_EQ(error, "");
            pf::Scene scene;
            EXPECT_TRUE(scene.LoadFile(FIXTURES_DIR "/drop_area_one_time.json", &error)) << error;
            DropArea* area = scene.Find("Crates")->GetComponent<DropArea>();
            area->SpawnSetting.AutoRefill = c.autoRefill;
            area->SpawnSetting.SpawnInitially = !c.autoRefill;
            scene.Find("Crates")->GetComponent<DynamicSaving>()->EnableSaving = c.saving;
            scene.Frame(kFrame);
            for (int i = 0; i < 240 && take > 0 && area->GetStackedCount() < 5; ++i) {
                scene.Frame(kFrame);
            }
            for (int i = 0; i < take; ++i) {
                area->Bricks.back()->GetComponent<ElementScript>()->Stack();
            }
            // Long enough for a refilling source to fill every free slot, and to go on if
            // it wrongly had more to give.
            for (int i = 0; i < 240; ++i) scene.Frame(kFrame);
            const int left = area->GetStackedCount();
            const bool emptied = area->TakeAll;
            pf::SetPrefs(nullptr);
            return std::pair{left, emptied};
        };
        run(c.taken);
        auto [left, emptied] = run(0);
        EXPECT_EQ(left, c.wantNextRun);
        EXPECT_EQ(emptied, c.wantEmptied);

        std::string error;
        auto prefs = pf::StoredSettings::Open(path, &error);
        EXPECT_EQ(prefs->GetInt("Crates4417take"), c.saving ? c.taken : 0);
        EXPECT_EQ(prefs->HasKey("Crates4417"), c.saving && c.taken == 5);
    }
    fs::remove_all(dir);
}

// A stored count of takings outside 0..MaxStack is read as the nearest end, with one log
// line: a negative count would fill more than the source holds and count its takings wrong.
TEST_F(DropAreaTest, AStoredTakingCountOutOfRangeIsClampedOnLoad) {
    struct Case {
        int stored, wantTake, wantSpawned;
        bool logged;
    };
    const Case cases[] = {{-3, 0, 5, true}, {9, 5, 0, true}, {2, 2, 3, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        FreshProcessState();
        pf::Prefs().SetInt("Crates4417take", c.stored);
        pf::Scene fixture;
        std::string error;
        ASSERT_TRUE(fixture.LoadFile(FIXTURES_DIR "/drop_area_one_time.json", &error)) << error;
        fixture.Frame(kFrame);
        DropArea* area = fixture.Find("Crates")->GetComponent<DropArea>();
        EXPECT_EQ(area->Take, c.wantTake);
        EXPECT_EQ(area->GetStackedCount(), c.wantSpawned);
        const std::string line = "Stored settings :memory:: key \"Crates4417take\" holds " +
                                 std::to_string(c.stored) + ", outside 0..5; read as " +
                                 std::to_string(c.wantTake);
        EXPECT_EQ(pf::LogCount(line), c.logged ? 1 : 0);
        EXPECT_EQ(pf::CapturedLog().size(), c.logged ? 1u : 0u);
    }
}

// ---------------------------------------------------------------------------------------
// Conditions read by a carried stack

TEST_F(DropAreaTest, AStackUnloadsTheElementTheAreasConditionAsksFor) {
    MakePool(1);  // the parent of unloaded elements
    struct Case {
        DropCondition condition;
        const char* wantTaken;  // null: nothing leaves the stack
    };
    const Case cases[] = {
        {DropCondition::Any, "Top"},      {DropCondition::EqualTo, "One"},
        {DropCondition::MoreThan, "Two"}, {DropCondition::LessThan, "Top"},
        {DropCondition::NoDrop, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.condition));
        DropArea* area = MakeArea({3, 0, 0}, [&](DropArea& a) {
            a.DropAreaSettings.Condition = c.condition;
            a.DropAreaSettings.DropIndex = 1;
        });
        EXPECT_EQ(area->GetDropIndex(), 1);
        EXPECT_EQ(area->DropAreaSettings.AnyCond(),
                  c.condition == DropCondition::Any || c.condition == DropCondition::NoDrop);

        SceneObject* holder = scene.CreateObject("Stack");
        holder->SetActive(false);
        auto* stack = holder->AddComponent<DynamicCollection>();
        stack->Tags = {"Ammo"};
        scene.CreateObject("Root", holder);
        for (int i = 0; i < 3; ++i) {
            SceneObject* f = scene.CreateObject("F" + std::to_string(i), holder);
            f->SetLocalPosition({0, 0.3f * float(i), 0});
            stack->DynamicFollowers.emplace_back(f);
        }
        holder->SetActive(true);
        Frames(1);
        const char* names[] = {"Two", "One", "Top"};  // bottom first
        const int states[] = {2, 1, 0};
        for (int i = 0; i < 3; ++i) {
            SceneObject* e = Element(names[i], {0, 0, 0}, states[i]);
            e->SetTag("Ammo");
            stack->AddBricks(e);
            ASSERT_TRUE(RunUntil([&] { return stack->Bricks.size() == size_t(i + 1); }, 2));
        }

        EXPECT_EQ(stack->DropTo(&area->Owner()), c.wantTaken != nullptr);
        if (!c.wantTaken) {
            EXPECT_TRUE(area->Bricks.empty());
            continue;
        }
        ASSERT_EQ(area->GetStackedCount(), 1);
        SceneObject* taken = area->Bricks[0].Get();
        EXPECT_EQ(taken->Name(), c.wantTaken);
        EXPECT_TRUE(RunUntil([&] { return taken->Position() == area->GetBrickPosition(1); }, 2));
    }
}

}  // namespace
