// The enemy wave manager, as far as the enemies reach it: a dying enemy reports itself so
// the manager can take it off its list of the living.
#pragma once

#include <vector>

#include "platform/scene/component.h"
#include "platform/scene/describer.h"
#include "platform/scene/scene_object.h"

class EnemiesManager : public pf::Component {
public:
    std::vector<pf::Ref<pf::SceneObject>> Enemies;  // spawned and not yet dead

    // A dead enemy leaves the list; a second report of the same death changes nothing.
    void RemoveEnemyFromList(pf::Ref<pf::SceneObject> Go);

    static void Describe(pf::Describer<EnemiesManager>& d);
};
