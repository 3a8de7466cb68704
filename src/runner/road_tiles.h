// The endless road of the running mode: tiles taken from the object pool and laid one after
// another ahead of a moving target, the oldest optionally put away as each new one is laid.
#pragma once

#include <string>
#include <vector>

#include "platform/scene/component.h"
#include "platform/scene/describer.h"

struct road {
    pf::Ref<pf::SceneObject> Target;                    // without it nothing is laid
    std::string RoadIndexInPooler;                      // pool tag of the tiles
    float SpowenReadZ = -4;                             // z of the next tile
    float RoadLength = 0;                               // z length of one tile
    int MaxRoadOnScreen = 0;                            // tiles kept ahead of the target
    float RoadOffset = 0;                               // z added where a tile is placed
    std::vector<pf::Ref<pf::SceneObject>> ActiveRoads;  // oldest first
    pf::Ref<pf::SceneObject> LevelHolder;               // parent of the laid tiles
    bool RemoveRoad = false;  // put the oldest tile away whenever one is laid

    static void Describe(pf::Describer<road>& d);
};

class RoadTilesSystem : public pf::Component {
public:
    road Road;

    int LaidCount() const { return laid_; }

    void OnFrame() override;

    static void Describe(pf::Describer<RoadTilesSystem>& d);

private:
    int laid_ = 0;
    bool lengthLogged_ = false;
};
