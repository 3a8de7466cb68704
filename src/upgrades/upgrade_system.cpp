// Descriptions of the upgrade lines.
#include "upgrades/upgrade_system.h"

#include "platform/scene/field_codecs.h"

void UpgradUnit::Describe(pf::Describer<UpgradUnit>& d) {
    d.PF_FIELD(Name).PF_FIELD(UnitUpgradLevel).PF_FIELD(NeededMoney);
}

void UpgradeUnits::Describe(pf::Describer<UpgradeUnits>& d) { d.PF_FIELD(units); }

void UpgradeSystem::Describe(pf::Describer<UpgradeSystem>& d) { d.PF_FIELD(UU); }

PF_REGISTER(UpgradeSystem);
