// The enemy wave manager's list of living enemies.
#include "defence/enemies_manager.h"

#include <algorithm>

#include "platform/scene/field_codecs.h"

void EnemiesManager::RemoveEnemyFromList(pf::Ref<pf::SceneObject> Go) {
    auto it = std::find(Enemies.begin(), Enemies.end(), Go);
    if (it != Enemies.end()) Enemies.erase(it);
}

void EnemiesManager::Describe(pf::Describer<EnemiesManager>& d) { d.PF_FIELD(Enemies); }

PF_REGISTER(EnemiesManager);
