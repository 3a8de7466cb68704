// The upgrade system's lines as other components read them: each line has a name, a level
// and the price of its next level. A machine gun reads the levels of its own system's lines
// by position (fire rate and outfit, range, health).
#pragma once

#include <string>
#include <vector>

#include "platform/scene/component.h"
#include "platform/scene/describer.h"

struct UpgradUnit {
    std::string Name;
    int UnitUpgradLevel = 0;
    int NeededMoney = 0;  // price of the next level

    static void Describe(pf::Describer<UpgradUnit>& d);
};

struct UpgradeUnits {
    std::vector<UpgradUnit> units;  // fixed order: other components address lines by index

    static void Describe(pf::Describer<UpgradeUnits>& d);
};

class UpgradeSystem : public pf::Component {
public:
    UpgradeUnits UU;

    // The level of line `index`, 0 for a line the system does not have.
    int LevelOf(size_t index) const {
        return index < UU.units.size() ? UU.units[index].UnitUpgradLevel : 0;
    }

    static void Describe(pf::Describer<UpgradeSystem>& d);
};
