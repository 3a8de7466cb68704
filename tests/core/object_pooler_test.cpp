// The object pooler: queue order of hand-outs, growth, deferred filling, holders, and the
// requests that cannot be served (unknown tag, empty or destroyed pools, repeated tags), and
// pools whose copies would copy without end.
#include "core/object_pooler.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/base/log.h"
#include "platform/render/camera.h"
#include "platform/scene/scene.h"

namespace {

// Drives the pooler through short request sequences and checks which object comes back, what order
// the queue is left in and which log lines appear. Fixture tests build their pooler in code:
// Record makes the records, MakePooler puts them in place and activates the pooler, and Queue
// reads the result front to back. The two originals, Coin and Gem, are inactive scene objects that
// the pools copy. The later tests outside the fixture load scenes from files or JSON text instead,
// and check the exact load error and that a refused scene leaves no objects. Statics and the log
// are shared by the whole process, so they are reset before a pooler is made.
class ObjectPoolerTest : public ::testing::Test {
protected:
    void SetUp() override {
        pf::ResetStatics();
        pf::SetLogEcho(false);
        // Several tests compare the size of the whole log, so lines left by an earlier test would
        // break their counts.
        pf::ClearLog();
        coin = scene.CreateObject("Coin");
        coin->SetActive(false);
        gem = scene.CreateObject("Gem");
        gem->SetActive(false);
    }

    // The defaults give a fixed pool that is filled as soon as the pooler is activated. The
    // original may be null, which stands for a record without a template.
    static Pool Record(std::string tag, pf::SceneObject* original, int size,
                       Expansion expansion = Expansion::None,
                       StartingTime when = StartingTime::Awake) {
        Pool p;
        p.tag = std::move(tag);
        p.Template = original;
        p.size = size;
        p.expansion = expansion;
        p.StartT = when;
        return p;
    }

    // A pooler whose records are in place before its creation, as a scene file puts them.
    ObjectPooler* MakePooler(std::vector<Pool> pools) {
        pf::SceneObject* o = scene.CreateObject("Pooler");
        // While the object is inactive the component does not start, so Pools can be set first.
        // Activating it fills the Awake pools before this function returns. With an active object
        // the filling would run over an empty list.
        o->SetActive(false);
        auto* pooler = o->AddComponent<ObjectPooler>();
        pooler->Pools = std::move(pools);
        o->SetActive(true);
        return pooler;
    }

    // Reads the queue without taking anything from it. The tag must be registered, since at()
    // throws for one that is not, and a destroyed copy still queued would need care when its
    // pointer is compared.
    std::vector<pf::SceneObject*> Queue(ObjectPooler* pooler, const std::string& tag) {
        std::vector<pf::SceneObject*> out;
        const PoolQueue& q = pooler->poolDictionary.at(tag);
        for (size_t i = 0; i < q.Size(); ++i) out.push_back(q.At(i).Get());
        return out;
    }

    pf::Scene scene;
    pf::SceneObject* coin = nullptr;
    pf::SceneObject* gem = nullptr;
};

// The queue starts as [a, b], and each hand-out moves the front object to the back. After two
// requests it is [a, b] again with both in use, so the third takes a over, moves it to x = 3 and
// leaves [b, a].
TEST_F(ObjectPoolerTest, FixedPoolReplacesTheOldestObjectWhenAllAreInUse) {
    ObjectPooler* pooler = MakePooler({Record("Coin", coin, 2)});
    pf::SceneObject* a = pooler->Instantiat("Coin", {1, 0, 0});
    pf::SceneObject* b = pooler->Instantiat("Coin", {2, 0, 0});
    pf::SceneObject* c = pooler->Instantiat("Coin", {3, 0, 0});
    ASSERT_NE(a, nullptr);
    EXPECT_NE(a, b);
    EXPECT_EQ(c, a);
    EXPECT_TRUE(c->ActiveSelf());
    EXPECT_FLOAT_EQ(c->Position().x, 3);
    EXPECT_EQ(Queue(pooler, "Coin"), (std::vector<pf::SceneObject*>{b, a}));
}

// With a and b both in use the queue is [a, b]. The third request takes a off the front, finds it
// busy, drops it from the queue and adds the new copy twice, which leaves [b, grown, grown].
TEST_F(ObjectPoolerTest, GrowingPoolQueuesTheNewCopyTwiceAndLeavesTheBusyOneToItsUser) {
    ObjectPooler* pooler = MakePooler({Record("Coin", coin, 2, Expansion::Expand)});
    pf::SceneObject* a = pooler->Instantiat("Coin", {1, 0, 0});
    pf::SceneObject* b = pooler->Instantiat("Coin", {2, 0, 0});
    pf::SceneObject* grown = pooler->Instantiat("Coin", {3, 0, 0});
    ASSERT_NE(grown, nullptr);
    EXPECT_NE(grown, a);
    EXPECT_NE(grown, b);
    // Growth reuses the name Coin0, which the first copy of a filled pool has too, so a name does
    // not identify one copy.
    EXPECT_EQ(grown->Name(), "Coin0");
    EXPECT_EQ(grown->Parent(), &pooler->Owner());
    EXPECT_EQ(Queue(pooler, "Coin"), (std::vector<pf::SceneObject*>{b, grown, grown}));

    // The first object, still in use, is never handed out again, even once it is free.
    a->SetActive(false);
    // Six requests are more than the three queued entries, so a would have come up if it were
    // still queued anywhere.
    for (int i = 0; i < 6; ++i) EXPECT_NE(pooler->Instantiat("Coin", {}), a);
}

// After two requests the queue is [third, a, b]. Freeing a does not move it forward, so the next
// request gives the third copy and only the one after that gives a.
TEST_F(ObjectPoolerTest, FreedObjectComesBackAtItsTurnOnly) {
    ObjectPooler* pooler = MakePooler({Record("Coin", coin, 3)});
    pf::SceneObject* a = pooler->Instantiat("Coin", {});
    pf::SceneObject* b = pooler->Instantiat("Coin", {});
    a->SetActive(false);
    pf::SceneObject* c = pooler->Instantiat("Coin", {});
    EXPECT_NE(c, a);
    EXPECT_NE(c, b);
    EXPECT_EQ(pooler->Instantiat("Coin", {}), a);
    EXPECT_EQ(scene.ObjectCount(), 2u + 1 + 3);  // originals, pooler, copies: nothing grew
}

TEST_F(ObjectPoolerTest, EachRequestFormPlacesAndParentsAsAsked) {
    // Five copies for the five requests below, so no request takes over an object whose placement
    // is still to be checked.
    ObjectPooler* pooler = MakePooler({Record("Coin", coin, 5)});
    pf::SceneObject* box = scene.CreateObject("Box");
    // The box stands away from the origin to show that a requested position is not shifted by the
    // parent: under the box, (1, 2, 3) reads back as (1, 2, 3) and not (11, 2, 3), and the form
    // without a position gives the origin.
    box->SetPosition({10, 0, 0});
    const pf::Quaternion turn = pf::Quaternion::Euler(0, 90, 0);
    struct Case {
        pf::SceneObject* object;
        pf::Vector3 position;
        pf::SceneObject* parent;
    };
    const Case cases[] = {
        {pooler->Instantiat("Coin", {1, 2, 3}), {1, 2, 3}, &pooler->Owner()},
        {pooler->Instantiat("Coin", {1, 2, 3}, turn), {1, 2, 3}, &pooler->Owner()},
        {pooler->Instantiat("Coin", {1, 2, 3}, box), {1, 2, 3}, box},
        {pooler->Instantiat("Coin", box), {0, 0, 0}, box},
        {pooler->Instantiat("Coin", {1, 2, 3}, turn, box), {1, 2, 3}, box},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        ASSERT_NE(cases[i].object, nullptr);
        EXPECT_TRUE(cases[i].object->ActiveInHierarchy());
        EXPECT_EQ(cases[i].object->Parent(), cases[i].parent);
        EXPECT_NEAR(pf::Distance(cases[i].object->Position(), cases[i].position), 0, 1e-4f);
    }
    // Cases 1 and 4 are the two requests that pass a rotation.
    EXPECT_NEAR(cases[1].object->EulerAngles().y, 90, 1e-3f);
    EXPECT_NEAR(cases[4].object->EulerAngles().y, 90, 1e-3f);

    // At a place: its position plus the offset, under the pooler; without a place, nothing.
    pf::SceneObject* at = pooler->InstantiatAt("Coin", box, {0, 1, 0});
    // This sixth request to a fixed pool of five takes over the object of case 0, so it has to
    // come after the loop that checks the cases.
    ASSERT_NE(at, nullptr);
    EXPECT_EQ(at->Parent(), &pooler->Owner());
    EXPECT_NEAR(pf::Distance(at->Position(), {10, 1, 0}), 0, 1e-4f);
    EXPECT_EQ(pooler->InstantiatAt("Coin", nullptr, {}), nullptr);
}

// Each of the five overloads must report the missing tag itself, exactly once. A form that called
// another one and also logged would push the count above 5.
TEST_F(ObjectPoolerTest, UnknownTagIsLoggedOncePerRequestAndServesNothing) {
    ObjectPooler* pooler = MakePooler({Record("Coin", coin, 1)});
    const std::string line = "Pool With tage Bullet doen't exist";
    EXPECT_EQ(pooler->Instantiat("Bullet", {}), nullptr);
    EXPECT_EQ(pooler->Instantiat("Bullet", {}, pf::Quaternion::Identity()), nullptr);
    EXPECT_EQ(pooler->Instantiat("Bullet", {}, &pooler->Owner()), nullptr);
    EXPECT_EQ(pooler->Instantiat("Bullet", &pooler->Owner()), nullptr);
    EXPECT_EQ(pooler->Instantiat("Bullet", {}, pf::Quaternion::Identity(), nullptr), nullptr);
    EXPECT_EQ(pf::LogCount(line), 5);
    EXPECT_EQ(pooler->InstantiatUI("Bullet", {}), nullptr);
    EXPECT_EQ(pf::CapturedLog().size(), 5u);  // the screen-space form stays silent
}

// Early is filled at activation. The Start records then take one frame each: Late1 in the first,
// NoTemplate in the second although it registers nothing, Late2 in the third. Early sits between
// them in the list but uses up no frame.
TEST_F(ObjectPoolerTest, PoolsMarkedStartBecomeAvailableOnePerFrameInListOrder) {
    ObjectPooler* pooler = MakePooler({
        Record("Late1", coin, 1, Expansion::None, StartingTime::Start),
        Record("Early", gem, 1),
        Record("NoTemplate", nullptr, 1, Expansion::None, StartingTime::Start),
        Record("Late2", gem, 1, Expansion::None, StartingTime::Start),
    });
    // Walks a fixed list of tags rather than the dictionary, so the expected strings do not depend
    // on the order in which the map keeps its keys.
    auto registered = [&] {
        std::string tags;
        for (const char* t : {"Early", "Late1", "NoTemplate", "Late2"}) {
            if (pooler->poolDictionary.contains(t))
                tags += std::string(tags.empty() ? "" : " ") + t;
        }
        return tags;
    };
    EXPECT_EQ(registered(), "Early");
    // Until its frame comes, a Start pool is treated like an unknown tag: the request returns null
    // and logs the same line, which is counted at the end.
    EXPECT_EQ(pooler->Instantiat("Late1", {}), nullptr);
    scene.Frame(1.0f / 60);
    EXPECT_EQ(registered(), "Early Late1");
    EXPECT_EQ(pooler->Pools[0].PoolIndex, 0);
    scene.Frame(1.0f / 60);  // the record without a template takes its frame too
    EXPECT_EQ(registered(), "Early Late1");
    EXPECT_EQ(pooler->Instantiat("Late2", {}), nullptr);
    scene.Frame(1.0f / 60);
    EXPECT_EQ(registered(), "Early Late1 Late2");
    // The index is the record's position in Pools, counting the Early record and the one without a
    // template, so Late2 is 3 and not its place among the filled pools.
    EXPECT_EQ(pooler->poolDictionaryindex.at("Late2"), 3);
    EXPECT_NE(pooler->Instantiat("Late2", {}), nullptr);
    EXPECT_EQ(pf::LogCount("Pool With tage Late1 doen't exist"), 1);
}

TEST_F(ObjectPoolerTest, AutomaticParentIsOneHolderNamedAfterTagAndSize) {
    Pool record = Record("Coin", coin, 20);
    record.parentType = ParentType::Auto;
    ObjectPooler* pooler = MakePooler({record});
    std::vector<pf::SceneObject*> holders;
    // The holder is created at the root of the scene and not under the pooler, so the roots are
    // searched.
    for (pf::SceneObject* r : scene.Roots()) {
        if (r->Name().find("Holder") != std::string::npos) holders.push_back(r);
    }
    ASSERT_EQ(holders.size(), 1u);
    EXPECT_EQ(holders[0]->Name(), "Coin Holder [20]");
    // MakePooler received a copy of the record, so the holder has to be looked up in the pooler's
    // own list; the local record does not change.
    EXPECT_EQ(pooler->Pools[0].Parent.Get(), holders[0]);
    ASSERT_EQ(holders[0]->ChildCount(), 20);
    for (int i = 0; i < 20; ++i) {
        EXPECT_EQ(holders[0]->Child(i)->Name(), "Coin" + std::to_string(i));
        EXPECT_FALSE(holders[0]->Child(i)->ActiveSelf());
    }
}

// The first record with a tag wins. The second is skipped before any copy is made, so the pooler
// has two children and not five.
TEST_F(ObjectPoolerTest, RepeatedTagIsLoggedAndItsRecordSkipped) {
    ObjectPooler* pooler = MakePooler({Record("Coin", coin, 2), Record("Coin", gem, 3)});
    EXPECT_TRUE(pf::LogContains("Pool Coin is registered already; record Pools[1] skipped"));
    EXPECT_EQ(pooler->poolDictionary.at("Coin").Size(), 2u);
    EXPECT_EQ(pooler->Owner().ChildCount(), 2);
    EXPECT_EQ(pooler->Instantiat("Coin", {})->Name(), "Coin0");
}

// Growth needs a queue entry to start from: a growing pool of size 0 serves nothing, just like a
// fixed one.
TEST_F(ObjectPoolerTest, PoolWithNothingToHandOutReturnsNothing) {
    ObjectPooler* pooler =
        MakePooler({Record("Empty", coin, 0), Record("EmptyGrowing", coin, 0, Expansion::Expand),
                    Record("Coin", coin, 2)});
    EXPECT_EQ(pooler->Instantiat("Empty", {}), nullptr);
    EXPECT_EQ(pooler->Instantiat("EmptyGrowing", {}), nullptr);
    EXPECT_TRUE(pf::LogContains("Pool Empty has no object to hand out"));
    EXPECT_TRUE(pf::LogContains("Pool EmptyGrowing has no object to hand out"));

    // Destroyed copies of a fixed pool drop out of its queue; the live one still serves.
    pf::SceneObject* first = pooler->Instantiat("Coin", {});
    pf::SceneObject* second = pooler->Instantiat("Coin", {});
    first->Destroy();
    // Destroy takes effect when a frame runs, so the frame must pass before the request that is
    // meant to meet the dead entry.
    scene.Frame(1.0f / 60);
    second->SetActive(false);
    // The queue is [first, second] with first destroyed. This request discards first and hands out
    // second, leaving [second]; the next one takes second over while it is in use.
    EXPECT_EQ(pooler->Instantiat("Coin", {}), second);
    EXPECT_EQ(pooler->Instantiat("Coin", {}), second);
    second->Destroy();
    scene.Frame(1.0f / 60);
    // Cleared so that the size check below counts only the line of the last request.
    pf::ClearLog();
    EXPECT_EQ(pooler->Instantiat("Coin", {}), nullptr);
    EXPECT_EQ(pf::CapturedLog().size(), 1u);
    EXPECT_TRUE(pf::LogContains("Pool Coin has no object to hand out"));
}

// Unlike a growing pool of size 0, this queue still holds an entry, though its object is gone. The
// request replaces it with a new copy, queued twice as in any growth.
TEST_F(ObjectPoolerTest, GrowingPoolReplacesADestroyedCopy) {
    ObjectPooler* pooler = MakePooler({Record("Coin", coin, 1, Expansion::Expand)});
    pf::SceneObject* only = pooler->Instantiat("Coin", {});
    only->Destroy();
    scene.Frame(1.0f / 60);
    pf::SceneObject* grown = pooler->Instantiat("Coin", {});
    ASSERT_NE(grown, nullptr);
    EXPECT_EQ(Queue(pooler, "Coin"), (std::vector<pf::SceneObject*>{grown, grown}));
}

// AddElement must add the record to Pools and store its index, here 0, as well as fill the queue.
// The second request finds the only copy busy and has to grow the pool.
TEST_F(ObjectPoolerTest, RecordMadeByAComponentIsAppendedSoItCanGrow) {
    ObjectPooler* pooler = MakePooler({});
    Pool own = Record("Own", coin, 1, Expansion::Expand);
    pooler->AddElement(own);
    ASSERT_EQ(pooler->Pools.size(), 1u);
    EXPECT_EQ(pooler->poolDictionaryindex.at("Own"), 0);
    pf::SceneObject* a = pooler->Instantiat("Own", {});
    pf::SceneObject* b = pooler->Instantiat("Own", {});
    EXPECT_NE(b, nullptr);
    EXPECT_NE(a, b);
}

TEST_F(ObjectPoolerTest, RequestForAFreeObjectLooksPastBusyOnesAndNeverTakesOneOver) {
    ObjectPooler* pooler =
        MakePooler({Record("Coin", coin, 3), Record("Gem", gem, 1, Expansion::Expand)});
    pf::SceneObject* a = pooler->InstantiatFree("Coin", {});
    pf::SceneObject* b = pooler->InstantiatFree("Coin", {});
    pf::SceneObject* c = pooler->InstantiatFree("Coin", {});
    b->SetActive(false);
    // From [a, b, c] the search moves the busy a to the back, then finds b free and queues it
    // last, which gives [c, a, b]. The objects it passes change places but stay in the queue.
    EXPECT_EQ(pooler->InstantiatFree("Coin", {1, 0, 0}), b);  // a is busy at the front
    EXPECT_FLOAT_EQ(b->Position().x, 1);
    EXPECT_EQ(Queue(pooler, "Coin"), (std::vector<pf::SceneObject*>{c, a, b}));
    // All three are busy and the pool is fixed. Where Instantiat would take over the oldest, this
    // form returns null and leaves every object active.
    EXPECT_EQ(pooler->InstantiatFree("Coin", {}), nullptr);
    EXPECT_TRUE(pf::LogContains("Pool Coin has no free object to hand out"));
    for (pf::SceneObject* o : {a, b, c}) EXPECT_TRUE(o->ActiveSelf());

    // A growing pool makes a new copy when its only one is busy, so here the request for a free
    // object still succeeds.
    pf::SceneObject* first = pooler->InstantiatFree("Gem", {});
    pf::SceneObject* grown = pooler->InstantiatFree("Gem", {});
    ASSERT_NE(grown, nullptr);
    EXPECT_NE(grown, first);
}

TEST_F(ObjectPoolerTest, ScreenSpaceRequestPlacesAtTheCameraScreenPointOnly) {
    ObjectPooler* pooler = MakePooler({Record("MoneyUI", coin, 1, Expansion::Expand)});
    // Without a main camera there is no screen point to compute. The request must fail before it
    // touches the queue, so the single copy is still there and the pool has not grown.
    EXPECT_EQ(pooler->InstantiatUI("MoneyUI", {}), nullptr);
    EXPECT_TRUE(pf::LogContains("No main camera: MoneyUI not placed on screen"));
    EXPECT_EQ(pooler->poolDictionary.at("MoneyUI").Size(), 1u);

    pf::SceneObject* eye = scene.CreateObject("Camera");
    eye->SetPosition({0, 0, -10});
    auto* camera = eye->AddComponent<pf::Camera>();
    pf::SceneObject* canvas = scene.CreateObject("Canvas");
    const pf::Quaternion tilt = pf::Quaternion::Euler(0, 0, 30);
    // Gives the pool's only copy a parent and a tilt, then frees it, so that the screen-space
    // request has to return this same object and any change to either would show.
    pf::SceneObject* first = pooler->Instantiat("MoneyUI", {}, tilt, canvas);
    first->SetActive(false);
    pf::SceneObject* ui = pooler->InstantiatUI("MoneyUI", {1, 2, 0});
    ASSERT_EQ(ui, first);
    const pf::Vector3 expected = camera->WorldToScreenPoint({1, 2, 0});
    // Only x and y come from the screen point; z is set to 0. Parent and rotation stay as the
    // earlier request left them.
    EXPECT_NEAR(pf::Distance(ui->Position(), {expected.x, expected.y, 0}), 0, 1e-3f);
    EXPECT_EQ(ui->Parent(), canvas);
    EXPECT_NEAR(ui->EulerAngles().z, 30, 1e-3f);
    // Still in use: a growing pool makes a new copy for the next one.
    pf::SceneObject* second = pooler->InstantiatUI("MoneyUI", {1, 2, 0});
    EXPECT_NE(second, first);
    EXPECT_NE(second, nullptr);
}

TEST(ObjectPoolerScene, TemplatesFromTheSceneFileFillPools) {
    pf::ResetStatics();
    pf::SetLogEcho(false);
    pf::Scene scene;
    std::string error;
    ASSERT_TRUE(scene.LoadFile(FIXTURES_DIR "/pools.json", &error)) << error;
    // No frame has run since the load, so the pools were filled and Instance was set while the
    // file was loading.
    ObjectPooler* pooler = ObjectPooler::Instance.Get();
    ASSERT_NE(pooler, nullptr);
    pf::SceneObject* coin = pooler->Instantiat("Coin", {0, 1, 0});
    ASSERT_NE(coin, nullptr);
    EXPECT_EQ(coin->Name(), "Coin0");
    EXPECT_EQ(coin->Tag(), "Money");
    EXPECT_EQ(pooler->Owner().ChildCount(), 3);
}

// A repeated tag in a scene file is refused at load, with the path of the record, whereas records
// set from code are only logged and skipped. The failed load must leave nothing behind.
TEST(ObjectPoolerScene, RepeatedTagStopsTheLoadWithItsPath) {
    pf::ResetStatics();
    pf::SetLogEcho(false);
    pf::Scene scene;
    std::string error;
    const std::string file = FIXTURES_DIR "/pools_repeated_tag.json";
    EXPECT_FALSE(scene.LoadFile(file, &error));
    EXPECT_EQ(error, file +
                         ": objects[1].components[0] (ObjectPooler).Pools[2].tag: duplicate pool "
                         "tag \"Coin\" (first at Pools[0])");
    EXPECT_EQ(scene.ObjectCount(), 0u);
}

// Each copy of Level would contain another pooler with the same record, which would copy Level
// again. Only that record is skipped; the Coin pool after it is still filled.
TEST_F(ObjectPoolerTest, RecordWhoseTemplateHoldsThePoolerIsLoggedAndLeftUnfilled) {
    pf::SceneObject* level = scene.CreateObject("Level");
    pf::SceneObject* o = scene.CreateObject("Pooler", level);
    o->SetActive(false);
    auto* pooler = o->AddComponent<ObjectPooler>();
    pooler->Pools = {Record("Level", level, 3), Record("Coin", coin, 1)};
    o->SetActive(true);
    EXPECT_TRUE(
        pf::LogContains("Pool Level: its template holds this pooler, so filling it would "
                        "never end; record Pools[0] skipped"));
    EXPECT_FALSE(pooler->poolDictionary.contains("Level"));
    EXPECT_NE(pooler->Instantiat("Coin", {}), nullptr);
}

// A pooler in the scene whose pools copy templates: `pools` is its list of records.
std::string PoolerScene(const std::string& pools, const std::string& templates) {
    // The pooler is the object Level/P, so in the records "@Level/P" names its own object and
    // "@Level" its parent, while "$Name" refers to an entry of `templates`.
    return R"({"format": 1, "templates": [)" + templates +
           R"(], "objects": [{"name": "Level", "children": [{"name": "P", "components": [
               {"type": "ObjectPooler", "Pools": [)" +
           pools + "]}]}]}]}";
}

// A template named `name` holding a pooler with one pool of `pooled`.
std::string Pooling(const std::string& name, const std::string& pooled) {
    return R"({"name": ")" + name + R"(", "components": [{"type": "ObjectPooler", "Pools": [
               {"tag": "t", "Template": ")" +
           pooled + R"(", "size": 1}]}]})";
}

TEST(ObjectPoolerScene, PoolsThatWouldCopyWithoutEndStopTheLoad) {
    // T0 pools T1, T1 pools T2, and so on up to T33, which pools the plain T34. The chain does
    // end, so only the depth limit of 32 can refuse it.
    std::string chain;
    for (int i = 0; i < 34; ++i) {
        chain += (i ? ", " : "") + Pooling("T" + std::to_string(i), "$T" + std::to_string(i + 1));
    }
    chain += R"(, {"name": "T34"})";
    // Ends at the open bracket so that each case adds the index of the record at fault, such as 1
    // when the first record is harmless.
    const std::string at = "t.json: objects[0].children[0].components[0] (ObjectPooler).Pools[";
    const struct {
        const char* what;
        std::string json, message;
    } cases[] = {
        {"its own object", PoolerScene(R"({"tag": "a"}, {"tag": "b", "Template": "@Level/P"})", ""),
         at + "1].Template: filling this pool would never end: copies of \"@Level/P\" hold a "
              "pooler that fills a pool from it again"},
        {"an ancestor, filled later",
         PoolerScene(R"({"tag": "a", "Template": "@Level", "StartT": "Start"})", ""),
         at + "0].Template: filling this pool would never end: copies of \"@Level\" hold a "
              "pooler that fills a pool from it again"},
        {"a template pooling itself",
         PoolerScene(R"({"tag": "a", "Template": "$Gun"})",
                     R"({"name": "Bullet"}, )" + Pooling("Gun", "$Gun")),
         at + "0].Template: filling this pool would never end: copies of \"$Gun\" hold a "
              "pooler that fills a pool from it again"},
        {"a cycle of templates",
         PoolerScene(R"({"tag": "a", "Template": "$A"})",
                     Pooling("A", "$B") + ", " + Pooling("B", "$A")),
         at + "0].Template: filling this pool would never end: copies of \"$A\" hold a "
              "pooler that fills a pool from it again"},
        // Copies that end: a template whose pooler pools other templates, twice over.
        {"nested pools that end",
         PoolerScene(R"({"tag": "a", "Template": "$Gun"}, {"tag": "b", "Template": "$Gun"})",
                     R"({"name": "Bullet"}, )" + Pooling("Gun", "$Bullet")),
         ""},
        {"a chain too deep", PoolerScene(R"({"tag": "a", "Template": "$T0"})", chain),
         at + "0].Template: filling this pool copies pool templates inside one another more "
              "than 32 deep"},
    };
    for (const auto& c : cases) {
        pf::ResetStatics();
        pf::SetLogEcho(false);
        pf::Scene scene;
        std::string error;
        // An empty message marks a scene that must load. That case uses one template in two
        // records, which must not be mistaken for a cycle.
        EXPECT_EQ(scene.LoadJson(c.json, "t.json", &error), c.message.empty()) << c.what;
        EXPECT_EQ(error, c.message) << c.what;
        if (!c.message.empty()) {
            EXPECT_EQ(scene.ObjectCount(), 0u) << c.what;
        }
    }
}

}  // namespace
