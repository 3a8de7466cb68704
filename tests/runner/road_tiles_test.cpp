// Road tiles: laid from the pool ahead of the target, one per frame, put away as asked.
#include "runner/road_tiles.h"

#include <gtest/gtest.h>

#include <vector>

#include "../support/fresh_state.h"
#include "core/object_pooler.h"
#include "platform/scene/scene.h"

namespace {

// Checks where and when road tiles are laid, using a pool of four tiles and a target that the
// tests move by hand. Each frame may lay one tile, 10 units beyond the last, until the road
// reaches far enough ahead of the target. The tests step single frames and compare the z positions
// of the listed tiles with the running count of tiles laid.
constexpr float kFrame = 1.0f / 60;

class RoadTilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        FreshProcessState();
        pf::SceneObject* tile = scene.CreateObject("Tile");
        tile->SetActive(false);
        auto* pooler = scene.CreateObject("Pooler")->AddComponent<ObjectPooler>();
        Pool pool;
        pool.tag = "Road";
        pool.Template = tile;
        pool.size = 4;
        pool.StartT = StartingTime::Awake;
        pooler->Pools.push_back(pool);
        // The pooler already exists when the pool is added, so the filling is requested here, on
        // the stored copy and not the local one.
        pooler->AddElement(pooler->Pools[0]);
        target = scene.CreateObject("Runner");
        level = scene.CreateObject("Level");
        roads = scene.CreateObject("Roads")->AddComponent<RoadTilesSystem>();
        roads->Road.Target = target;
        roads->Road.RoadIndexInPooler = "Road";
        roads->Road.RoadLength = 10;
        roads->Road.MaxRoadOnScreen = 3;
        roads->Road.RoadOffset = 0.5f;
        roads->Road.LevelHolder = level;
    }
    std::vector<float> LaidZ() const {
        std::vector<float> z;
        for (const auto& r : roads->Road.ActiveRoads) z.push_back(r->Position().z);
        return z;
    }

    pf::Scene scene;
    pf::SceneObject* target = nullptr;
    pf::SceneObject* level = nullptr;
    RoadTilesSystem* roads = nullptr;
};

TEST_F(RoadTilesTest, LaysOneTilePerFrameUntilFarEnoughAheadOfTheTarget) {
    scene.Frame(kFrame);
    EXPECT_EQ(LaidZ(), (std::vector<float>{-3.5f}));
    scene.Frame(kFrame);
    scene.Frame(kFrame);
    // The fourth frame lays nothing: the newest tile, at 16.5, is far enough ahead of a target at
    // 0.
    scene.Frame(kFrame);
    EXPECT_EQ(LaidZ(), (std::vector<float>{-3.5f, 6.5f, 16.5f}));
    EXPECT_EQ(roads->Road.ActiveRoads[0]->Parent(), level);
    EXPECT_EQ(roads->Road.ActiveRoads[0]->Position().y, -0.5f);
    // At 6 the newest tile is still 10.5 ahead, which is enough. At 6.1 it is only 10.4 ahead, so
    // the tile at 26.5 follows.
    target->SetPosition({0, 0, 6});
    scene.Frame(kFrame);
    EXPECT_EQ(roads->Road.ActiveRoads.size(), 3u);
    target->SetPosition({0, 0, 6.1f});
    scene.Frame(kFrame);
    EXPECT_EQ(LaidZ().back(), 26.5f);
}

TEST_F(RoadTilesTest, RemovingPutsAwayTheOldestTileAsEachIsLaid) {
    roads->Road.RemoveRoad = true;
    scene.Frame(kFrame);
    EXPECT_TRUE(roads->Road.ActiveRoads.empty());  // the only tile, put away at once
    // The count covers tiles ever laid, not those still listed.
    EXPECT_EQ(roads->LaidCount(), 1);
}

TEST_F(RoadTilesTest, ARecycledTileIsListedOnceAtItsNewPlace) {
    // The target gains one tile length per frame, so each frame lays a tile and the eighth lands
    // at -3.5 + 7 * 10 = 66.5. From the fifth on, the pool of four has to reuse a tile.
    for (int i = 0; i < 8; ++i) {
        target->SetPosition({0, 0, 10.0f * float(i)});
        scene.Frame(kFrame);
    }
    EXPECT_EQ(roads->LaidCount(), 8);
    EXPECT_EQ(roads->Road.ActiveRoads.size(), 4u);  // the pool's size
    const std::vector<float> z = LaidZ();
    EXPECT_EQ(z.back(), 66.5f);
    // An even spacing of 10 shows that a reused tile left its old entry and joined the end of the
    // list.
    for (size_t i = 1; i < z.size(); ++i) EXPECT_EQ(z[i] - z[i - 1], 10);
}

TEST_F(RoadTilesTest, NoTargetOrNoLengthLaysNothing) {
    roads->Road.Target = {};
    scene.Frame(kFrame);
    EXPECT_EQ(roads->LaidCount(), 0);
    roads->Road.Target = target;
    roads->Road.RoadLength = 0;
    scene.Frame(kFrame);
    scene.Frame(kFrame);
    EXPECT_EQ(roads->LaidCount(), 0);
    EXPECT_TRUE(
        pf::LogContains("RoadTilesSystem on Roads: RoadLength is not above 0, so no road is laid"));
}

}  // namespace
