// Road tiles.
//
// At most one tile is laid per frame, when the next tile's z falls short of the target's z
// plus the tiles kept ahead. A tile of length 0 or less would never move the next tile's z
// forward and so be laid every frame without end: such a road lays nothing and says so once.
// A fixed pool hands out its oldest tile again once all are laid; such a tile leaves its old
// place in the laid list for the new one, so the list never holds more tiles than the pool
// and the road runs on for ever without growing.
#include "runner/road_tiles.h"

#include <algorithm>

#include "core/object_pooler.h"
#include "platform/base/log.h"
#include "platform/scene/field_codecs.h"
#include "platform/scene/scene.h"

void RoadTilesSystem::OnFrame() {
    pf::SceneObject* target = Road.Target.Get();
    if (!target) return;
    if (Road.RoadLength <= 0) {
        if (!lengthLogged_) {
            pf::Log("RoadTilesSystem on " + Owner().Name() +
                    ": RoadLength is not above 0, so no road is laid");
        }
        lengthLogged_ = true;
        return;
    }
    const float ahead = Road.RoadLength * float(Road.MaxRoadOnScreen - 1);
    if (Road.SpowenReadZ >= target->Position().z + ahead) return;
    ObjectPooler* pooler = ObjectPooler::Instance.Get();
    pf::SceneObject* tile =
        pooler ? pooler->Instantiat(Road.RoadIndexInPooler, Owner().Position()) : nullptr;
    if (!tile) return;
    tile->SetParent(Road.LevelHolder.Get(), true);
    tile->SetPosition({0, -0.5f, Road.SpowenReadZ + Road.RoadOffset});
    Road.SpowenReadZ += Road.RoadLength;
    std::erase_if(Road.ActiveRoads, [tile](const auto& r) { return r.Get() == tile; });
    Road.ActiveRoads.emplace_back(tile);
    ++laid_;
    if (Road.RemoveRoad) {
        if (pf::SceneObject* oldest = Road.ActiveRoads.front().Get()) oldest->SetActive(false);
        Road.ActiveRoads.erase(Road.ActiveRoads.begin());
    }
}

void road::Describe(pf::Describer<road>& d) {
    d.PF_FIELD(Target)
        .PF_FIELD(RoadIndexInPooler)
        .PF_FIELD(SpowenReadZ)
        .PF_FIELD(RoadLength)
        .PF_FIELD(MaxRoadOnScreen)
        .PF_FIELD(RoadOffset)
        .PF_FIELD(ActiveRoads)
        .PF_FIELD(LevelHolder)
        .PF_FIELD(RemoveRoad);
}

void RoadTilesSystem::Describe(pf::Describer<RoadTilesSystem>& d) { d.PF_FIELD(Road); }

PF_REGISTER(RoadTilesSystem);
