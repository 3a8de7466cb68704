// Build and upgrade sites.
//
// A payment first changes the stored state (DoPay: the paid amount never exceeds the price
// and the site reads as owned the moment it is paid in full), then the display follows, at
// once or after a delay, and completes the site when it finds the payment full. Several
// display updates can find one payment full; a build site completes on the first and only
// shows on the others, so its callbacks and its stored flag happen once. An upgrade site
// resets its payment on completion, so later updates see the next price, and once final it
// keeps "Max" whatever lands later.
//
// The fill bar has one animation that follows the latest paid share. Animations that each
// chase their own share pull the bar in opposite directions once it lies between their
// targets, and it would stop short of the share for good.
//
// Stored keys: prefix (built flag), prefix + "Pay" (paid so far), prefix + "Upgrade" (level).
#include "stacking/build_site.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <ostream>

#include "platform/base/math.h"
#include "platform/base/settings.h"
#include "platform/render/camera.h"
#include "platform/scene/field_codecs.h"
#include "platform/scene/scene.h"
#include "platform/scene/summary.h"
#include "stacking/dynamic_collection.h"
#include "stacking/numbers_system.h"

int BuildScript::Price() const {
    if (Upg()) return Building.Cost + UpgradeVal * Upgrades.IncreaseCost;
    return Building.Cost;
}

bool BuildScript::SavingEnabled() const { return _Saving && _Saving->EnableSaving; }

std::string BuildScript::Prefix() const { return _Saving->Prefix(); }

void BuildScript::Pay(int Val, bool ProcessDelay) {
    const int total = DoPay(Val);
    if (ProcessDelay) {
        StartRoutine(DelayedShowPay());
    } else {
        ShowPay(total);
    }
}

void BuildScript::Pay(pf::SceneObject* Money) {
    if (Money) StartRoutine(CollectAnimation(Money));
}

int BuildScript::DoPay(int Val) {
    const int total = Price();
    if (Payed >= total) return total;
    Payed = int(std::min<int64_t>(int64_t(Payed) + Val, total));
    if (SavingEnabled()) pf::Prefs().SetInt(Prefix() + "Pay", Payed);
    if (Payed >= total) Building.Owned = true;
    return total;
}

void BuildScript::ShowPay(int C) {
    FillTo(C > 0 ? float(Payed) / float(C) : 1.0f);
    ShowCost(C);
    if (Payed < C) return;
    if (Upg()) {
        Upgrade();
    } else {
        Build();
    }
}

// A final upgrade site keeps "Max" even when an element that was still flying lands later.
void BuildScript::ShowCost(int price) {
    pf::TextLabel* label = Visual.BuildingCost.Get();
    if (!label) return;
    if (AtLastLevel()) {
        label->SetText("Max");
        return;
    }
    const int remaining = price - Payed;
    const std::string amount = Visual.DynamicNumbers ? NumbersSystem::GetStringValue(remaining)
                                                     : std::to_string(remaining);
    label->SetText(amount + Visual.CostSign);
}

void BuildScript::Build() {
    if (built_) return;
    built_ = true;
    Building.Owned = true;
    StartRoutine(CompletionDelay(Building._BuildDelay));
    if (SavingEnabled()) pf::Prefs().SetInt(Prefix(), 1);
}

void BuildScript::Upgrade() {
    UpgradeVal += 1;
    Payed = 0;
    if (SavingEnabled()) {
        pf::Prefs().SetInt(Prefix() + "Upgrade", UpgradeVal);
        pf::Prefs().SetInt(Prefix() + "Pay", Payed);
    }
    Building.Owned = true;
    StartRoutine(UpgradeRoutine());
    StartRoutine(CompletionDelay(0.4f));
}

void BuildScript::CheckForMaxUpgrade() {
    // Until now the label read the 0 left of the level just paid.
    ShowCost(Price());
    if (AtLastLevel()) {
        Building.Owned = true;
        OnBuild();
        return;
    }
    Building.Owned = false;
}

void BuildScript::OnBuild() {
    if (Events) BuildEvent.Invoke();
    const OnBuildEvents& on = _OnBuildEvents;
    if (on.HideCostOnBuild && Visual.CostHolder) Visual.CostHolder->SetActive(false);
    if (on.HideAreaOnBuild && Visual.BuildAreaHolder) Visual.BuildAreaHolder->SetActive(false);
    if (on.ChangeTagOnBuild) {
        Owner().SetTag(on.SetTagOnBuild.empty() ? "Untagged" : on.SetTagOnBuild);
    }
    if (on.DesableOnBuild) SetEnabled(false);
}

void BuildScript::OnCreate() {
    _Saving = GetComponent<DynamicSaving>();
    if (Events) AwakeEvent.Invoke();
}

void BuildScript::OnFirstFrame() {
    if (Upg() && _Saving) {
        // Past the last level the price would only grow (and could overflow) unseen.
        UpgradeVal =
            pf::Prefs().GetClampedInt(Prefix() + "Upgrade", 0, std::max(Upgrades.UpgradeMax, 0));
    }
    const bool ownedInScene = Building.Owned;
    if (!ownedInScene) LoadPayment();
    const bool builtBefore = !Upg() && Building.Owned;
    built_ = builtBefore;
    if (!ownedInScene) {
        ShowPay(DoPay(0));
        TurnCostHolder();
    }
    if (Upg()) {
        CheckForMaxUpgrade();
    } else if (builtBefore) {
        // A stored payment found full just now completed through Build() instead, which
        // restores the building after its delay.
        OnBuild();
    }
}

// A build site built in an earlier run reads as fully paid, so the display shows it as it
// was left and does not complete it again.
void BuildScript::LoadPayment() {
    if (!_Saving) return;
    Building.Owned = pf::Prefs().GetInt(Prefix(), 0) > 0;
    if (!Building.Owned) {
        Payed = pf::Prefs().GetClampedInt(Prefix() + "Pay", 0, std::max(Price(), 0));
    } else if (!Upg()) {
        Payed = Price();
    }
}

void BuildScript::TurnCostHolder() {
    pf::SceneObject* holder = Visual.CostHolder.Get();
    pf::Camera* camera = pf::Camera::Main();
    if (!holder || !camera) return;
    // Taking the camera's rotation keeps the label parallel to the screen wherever it stands
    // in view (turning it toward the camera's position tilts it off to the sides); a
    // world-space label is read from its -z side, as the camera looks along its forward.
    holder->SetRotation(camera->Owner().Rotation());
}

pf::Routine BuildScript::DelayedShowPay() {
    co_await pf::WaitSeconds{Building._ShowPayDelay};
    ShowPay(Price());
}

void BuildScript::FillTo(float P) {
    fillTarget_ = pf::Clamp01(P);
    if (!fill_.IsRunning()) fill_ = StartRoutine(FillAnimation());
}

pf::Routine BuildScript::FillAnimation() {
    co_await pf::WaitSeconds{0.1f};
    while (pf::Image* bar = Visual.PayingValue.Get()) {
        if (std::fabs(bar->fillAmount - fillTarget_) <= 0.01f) break;
        const float step = 0.9f * pf::Time::DeltaTime();
        bar->SetFillAmount(pf::StepToward(bar->fillAmount, fillTarget_, step));
        co_await pf::NextFrame{};
    }
}

pf::Routine BuildScript::UpgradeRoutine() {
    co_await pf::WaitSeconds{0.5f};
    FillTo(0);
    co_await pf::WaitSeconds{1.0f};
    CheckForMaxUpgrade();
}

pf::Routine BuildScript::CompletionDelay(float D) {
    co_await pf::WaitSeconds{D};
    if (Events) PreBuildEvent.Invoke();
    OnBuild();
}

pf::Routine BuildScript::CollectAnimation(pf::Ref<pf::SceneObject> Brick) {
    DoPay(1);
    pf::Routine over = FlyTo(Brick, {0, 1.5f, 0});
    co_await std::move(over);
    pf::Routine down = FlyTo(Brick, {});
    co_await std::move(down);
    ShowPay(Price());
    if (pf::SceneObject* brick = Brick.Get()) brick->SetActive(false);
}

// The target follows the site, should it move; the distance is measured before each step.
pf::Routine BuildScript::FlyTo(pf::Ref<pf::SceneObject> Brick, pf::Vector3 offset) {
    for (float d = 99; d > 0.1f;) {
        pf::SceneObject* brick = Brick.Get();
        if (!brick) co_return;
        const pf::Vector3 at = brick->Position();
        const pf::Vector3 target = Owner().Position() + offset;
        brick->SetPosition(pf::StepToward(at, target, Building.PaySpeed * pf::Time::DeltaTime()));
        d = pf::Distance(at, target);
        co_await pf::NextFrame{};
    }
}

void BuildingSettings::Describe(pf::Describer<BuildingSettings>& d) {
    d.PF_FIELD(Owned)
        .PF_FIELD(Cost)
        .PF_FIELD(_BuildDelay)
        .PF_FIELD(_ShowPayDelay)
        .PF_FIELD(PaySpeed);
}

void UpgradeValues::Describe(pf::Describer<UpgradeValues>& d) {
    d.PF_FIELD(IncreaseCost).PF_FIELD(UpgradeMax);
}

void BuildVisial::Describe(pf::Describer<BuildVisial>& d) {
    d.PF_FIELD(DynamicNumbers)
        .PF_FIELD(CostSign)
        .PF_FIELD(BuildingCost)
        .PF_FIELD(PayingValue)
        .PF_FIELD(CostHolder)
        .PF_FIELD(BuildAreaHolder);
}

void OnBuildEvents::Describe(pf::Describer<OnBuildEvents>& d) {
    d.PF_FIELD(DesableOnBuild)
        .PF_FIELD(HideCostOnBuild)
        .PF_FIELD(HideAreaOnBuild)
        .PF_FIELD(ChangeTagOnBuild)
        .PF_FIELD(SetTagOnBuild);
}

void BuildScript::Describe(pf::Describer<BuildScript>& d) {
    d.PF_FIELD(Type)
        .PF_FIELD(Payed)
        .PF_FIELD(UpgradeVal)
        .PF_FIELD(Building)
        .PF_FIELD(Upgrades)
        .PF_FIELD(Visual)
        .PF_FIELD(_Saving)
        .PF_FIELD(_OnBuildEvents)
        .PF_FIELD(Events)
        .PF_FIELD(BuildEvent)
        .PF_FIELD(PreBuildEvent)
        .PF_FIELD(AwakeEvent)
        .Op("Pay", static_cast<void (BuildScript::*)(int, bool)>(&BuildScript::Pay))
        .Op("Pay", static_cast<void (BuildScript::*)(pf::SceneObject*)>(&BuildScript::Pay))
        .Op("DoPay", &BuildScript::DoPay)
        .Op("ShowPay", &BuildScript::ShowPay)
        .Op("Build", &BuildScript::Build)
        .Op("Upgrade", &BuildScript::Upgrade)
        .Op("OnBuild", &BuildScript::OnBuild)
        .Op("CheckForMaxUpgrade", &BuildScript::CheckForMaxUpgrade);
}

PF_REGISTER(BuildScript);

// How far each site is paid, inactive ones included, in scene order.
static void SiteLines(const pf::Scene& scene, std::ostream& out) {
    pf::ScenePaths paths(scene);
    for (BuildScript* site : scene.FindComponents<BuildScript>(true)) {
        pf::SummaryLabel(out, "site") << paths.Of(site->Owner()) << ": ";
        if (site->Upg()) {
            out << "upgrade level " << site->UpgradeVal << " of " << site->Upgrades.UpgradeMax
                << ", " << site->Payed << " paid";
        } else {
            out << site->Payed << " of " << site->Building.Cost << " paid";
        }
        out << (site->Building.Owned ? " (built)" : "") << "\n";
    }
}
PF_SUMMARY(300, SiteLines);
