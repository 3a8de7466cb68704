// The ammunition link.
//
// Contact: a connector entering the free end's trigger starts an attempt whose timer grows
// by TimingMultiplayer per second; above 1 the cable attaches to it (the free end follows
// it, the connector is plugged). The timer also runs while the cable is attached, so holding
// the free end at another connector for the same time hands the cable over; the connector
// that gave it away is released 300 ms after the player starts moving, so the free end does
// not jump straight back to it.
//
// Ammunition: every bullet takes one unit; the box used up leaves the station, and the next
// box, if any, refills the count after a short animation and ReloadTime. Loading a box pulls
// the cable back to the station (it vanishes for 0.4 s and reappears at rest, laid out
// afresh). An empty station shows neither cable nor free end. While a gun fires from it,
// pulses run along the cable.
//
// A cable pulled back forgets the connector it held and the attempt that led to it, so the
// player can pick it up again at the station (a remembered connector is ignored by new
// attempts), and an attempt left running cannot re-attach it to a gun it was pulled from.
//
// Reload, AmmoEndsScenario and ActiveOldTarget are asynchronous: they keep running when the
// station is switched off and check that it still exists after every wait.
#include "defence/ammo_link.h"

#include <cmath>
#include <string>

#include "core/game_manager.h"
#include "platform/base/log.h"
#include "platform/motion/tween.h"
#include "platform/physics/physics.h"
#include "platform/render/camera.h"
#include "platform/render/widgets.h"
#include "platform/scene/field_codecs.h"
#include "platform/scene/scene.h"
#include "stacking/drop_area.h"

namespace {

constexpr int kConnectHaptic = 7;  // rigid impact
constexpr float kTimerHeight = 3;  // world y of the contact timer
constexpr float kRefillPerSecond = 2.5f;
constexpr int kReleaseDelayMs = 300;
constexpr int kCableHiddenMs[] = {100, 300};
constexpr float kPulseFrequency = 10;  // radians per second
constexpr float kPulseAmplitude = 0.4f;
constexpr float kSettledEnergyLoss = 0.2f;
constexpr float kSettleSeconds = 0.2f;

PlugScript* ConnectorOf(pf::SceneObject* o) { return o ? o->GetComponent<PlugScript>() : nullptr; }

void Show(const pf::Ref<pf::SceneObject>& o, bool show) {
    if (pf::SceneObject* target = o.Get()) target->SetActive(show);
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Connectors

void PlugScript::OnCreate() { Collider = GetComponent<pf::Collider>(); }

void PlugScript::Plug(bool DoPlug, AmmoManager* _Manager) {
    isPluged = DoPlug;
    Manager = _Manager;
    if (pf::Collider* trigger = Collider.Get()) trigger->SetEnabled(!DoPlug);
}

bool PlugScript::isColliderEnable() const {
    const pf::Collider* trigger = Collider.Get();
    return trigger && trigger->Enabled();
}

void PlugScript::Describe(pf::Describer<PlugScript>& d) {
    d.PF_FIELD(isPluged).PF_FIELD(Collider).PF_FIELD(Manager);
}

void PinTrigger::OnTriggerEnter(pf::Collider& other) {
    if (other.Owner().CompareTag("AmmoConnector") && _ammoManager)
        _ammoManager->TryContacting(&other.Owner(), true);
}

void PinTrigger::OnTriggerExit(pf::Collider& other) {
    if (other.Owner().CompareTag("AmmoConnector") && _ammoManager)
        _ammoManager->TryContacting(&other.Owner(), false);
}

void PinTrigger::Describe(pf::Describer<PinTrigger>& d) { d.PF_FIELD(_ammoManager); }

void ConnectSignScript::OnEnable() {
    if (const pf::Camera* camera = pf::Camera::Main()) Owner().LookAt(camera->Owner().Position());
}

// ---------------------------------------------------------------------------------------
// The station's frame

void AmmoManager::OnFirstFrame() { StartRoutine(FirstFrame()); }

pf::Routine AmmoManager::FirstFrame() {
    Pin0InitPos = Pin0->Position();
    Pin1InitPos = Pin1->Position();
    AmmoMainMaterial = RopeScript->material;
    Reload(false);
    if (pf::Image* timer = ContactingTimer.Get()) timer->SetFillAmount(0);
    Show(TimingHolder, false);
    co_await pf::WaitSeconds{kSettleSeconds};
    CheckForAmmoBoxDropped();
    RopeScript->energyLoss = kSettledEnergyLoss;
}

// A station goes with its level copy, while the player's connector stays in the scene: left
// plugged, its trigger would stay off and it could never take another station's cable.
void AmmoManager::OnDestroy() {
    if (isContacting) ReleaseConnector(TargetConnect.Get());
}

void AmmoManager::OnFrame() {
    if (isTrying && !isContacting) TryContactingUpdate();
    if (isContacting) {
        if (TargetConnect) TryContactingUpdate();
        if (isContacting) KeepContacting(TargetConnect.Get());
    }
    Show(Connectsign, CanShoot() && !isContacting);
}

// ---------------------------------------------------------------------------------------
// Contact

void AmmoManager::TryContacting(pf::SceneObject* To, bool _Start) {
    if (To == TargetConnect.Get()) return;
    isTrying = _Start;
    TryTiming = 0;
    TryContactingTo = _Start ? To : nullptr;
    Show(TimingHolder, _Start);
    if (pf::SceneObject* holder = TimingHolder.Get(); holder && _Start) {
        const pf::Vector3 p = holder->Position();
        holder->SetPosition({p.x, kTimerHeight, p.z});
    }
}

void AmmoManager::TryContactingUpdate() {
    TryTiming += pf::Time::DeltaTime() * TimingMultiplayer;
    if (pf::Image* timer = ContactingTimer.Get()) timer->SetFillAmount(TryTiming);
    if (TryTiming > 1) StartContacting(TryContactingTo.Get());
}

void AmmoManager::StartContacting(pf::SceneObject* To) {
    if (!To || To == TargetConnect.Get()) return;
    Pin1->SetPosition(To->Position());
    isContacting = true;
    if (TargetConnect) ActiveOldTarget(TargetConnect);
    TargetConnect = To;
    RopeScript->collisions = true;
    Show(TimingHolder, false);
    if (PlugScript* plug = ConnectorOf(To)) plug->Plug(true, this);
    pf::Log("Connect");
    if (GameManager* game = GameManager::inst.Get()) game->Vibrate(kConnectHaptic);
}

void AmmoManager::KeepContacting(pf::SceneObject* To) {
    if (To) Pin1->SetPosition(To->Position());
}

void AmmoManager::EndContacting(pf::SceneObject* To) {
    isContacting = false;
    ReleaseConnector(To);
    TargetConnect = nullptr;
    isTrying = false;
    TryTiming = 0;
    TryContactingTo = nullptr;
    Show(TimingHolder, false);
}

void AmmoManager::ReleaseConnector(pf::SceneObject* connector) {
    if (PlugScript* plug = ConnectorOf(connector)) plug->Plug(false, this);
}

pf::Async AmmoManager::ActiveOldTarget(pf::Ref<pf::SceneObject> Obj) {
    pf::Ref<AmmoManager> self = this;
    for (;;) {
        const pf::Joystick* stick = pf::Joystick::instance;
        if (stick && stick->Direction().SqrLength() > 0) break;
        co_await pf::Yield{};
        if (!self) co_return;
    }
    co_await pf::Delay{kReleaseDelayMs};
    if (self) self->ReleaseConnector(Obj.Get());
}

// ---------------------------------------------------------------------------------------
// Ammunition

int AmmoManager::BoxCount() const { return int(_DropArea->Bricks.size()); }

bool AmmoManager::CanShoot() const { return _AmmoCount > 0 && BoxCount() > 0; }

void AmmoManager::TakeAmmo() {
    if (_AmmoCount <= 0) return;
    _AmmoCount -= 1;
    DisplayAmmoCount();
    if (_AmmoCount == 0) Reload(false);
}

// Besides the throb of its margin, the cable's pulses run from the station to the gun while
// the gun fires; the rope lets them fade once firing stops.
void AmmoManager::ConsumeAmmo() {
    stiffness =
        std::fabs(std::sin(kPulseFrequency * float(pf::Time::TimeSinceStart()))) * kPulseAmplitude;
    RopeScript->margin = stiffness;
    if (RopeScript->material) RopeScript->material->pulse = 1;
}

void AmmoManager::DisplayAmmoCount() {
    if (pf::Image* fill = AmmoCounterFill.Get())
        fill->SetFillAmount(MaxAmmoCount > 0 ? float(_AmmoCount) / float(MaxAmmoCount) : 0);
    if (pf::TextLabel* text = AmmoCountText.Get()) text->SetText(std::to_string(_AmmoCount));
}

pf::Async AmmoManager::Reload(bool isLoad) {
    pf::Ref<AmmoManager> self = this;
    if (!isLoad) _DropArea->RemoveFirstElement();
    if (BoxCount() == 0) {
        _AmmoCount = 0;
        DisplayAmmoCount();
        CheckForAmmoBoxDropped();
        co_return;
    }
    CheckForAmmoBoxDropped();
    AmmoEndsScenario();
    for (;;) {
        pf::Image* fill = self ? self->AmmoCounterFill.Get() : nullptr;
        if (!fill || fill->fillAmount >= 1) break;
        fill->SetFillAmount(fill->fillAmount + pf::Time::DeltaTime() * kRefillPerSecond);
        co_await pf::Yield{};
    }
    if (!self) co_return;
    co_await pf::Delay{int(self->ReloadTime * 1000)};
    if (!self) co_return;
    self->_AmmoCount = self->MaxAmmoCount;
    self->DisplayAmmoCount();
}

pf::Async AmmoManager::AmmoEndsScenario() {
    pf::Ref<AmmoManager> self = this;
    const std::optional<pf::RopeMaterial> kept = RopeScript->material;
    RopeScript->material = std::nullopt;
    EndContacting(TargetConnect.Get());
    Pin0->SetPosition(Pin0InitPos);
    Pin1->SetPosition(Pin1InitPos);
    RopeScript->Rebuild();  // at rest by the station, not whipped back from the gun
    for (int ms : kCableHiddenMs) {
        co_await pf::Delay{ms};
        if (!self) co_return;
    }
    self->RopeScript->material = kept;
}

void AmmoManager::CheckForLoadoad() {
    if (_AmmoCount > 0 && BoxCount() > 0) {
        if (BoxCount() >= _DropArea->StackingSettgins.MaxStack)
            GetScene().Service<pf::Tweens>().Restart(std::string("MaxBox"));
        return;
    }
    Reload(true);
}

void AmmoManager::CheckForAmmoBoxDropped() {
    const bool loaded = BoxCount() > 0;
    Show(Pin1, loaded);
    RopeScript->material = loaded ? AmmoMainMaterial : std::nullopt;
}

void AmmoManager::Describe(pf::Describer<AmmoManager>& d) {
    d.PF_FIELD(Pin0)
        .PF_FIELD(Pin1)
        .PF_FIELD(RopeScript)
        .PF_FIELD(isContacting)
        .PF_FIELD(ContactingTimer)
        .PF_FIELD(isTrying)
        .PF_FIELD(TryTiming)
        .PF_FIELD(ReloadTime)
        .PF_FIELD(TryContactingTo)
        .PF_FIELD(TargetConnect)
        .PF_FIELD(TimingHolder)
        .PF_FIELD(TimingMultiplayer)
        .PF_FIELD(DistToReactive)
        .PF_FIELD(MaxAmmoCount)
        .PF_FIELD(_AmmoCount)
        .PF_FIELD(stiffness)
        .PF_FIELD(AmmoCounterFill)
        .PF_FIELD(Pin0InitPos)
        .PF_FIELD(Pin1InitPos)
        .PF_FIELD(_DropArea)
        .PF_FIELD(AmmoMainMaterial)
        .PF_FIELD(Connectsign)
        .PF_FIELD(AmmoCountText)
        .Op("CheckForLoadoad", &AmmoManager::CheckForLoadoad)
        .Op("CheckForAmmoBoxDropped", &AmmoManager::CheckForAmmoBoxDropped)
        .Op("DisplayAmmoCount", &AmmoManager::DisplayAmmoCount);
}

PF_REGISTER(PlugScript);
PF_REGISTER(AmmoManager);
PF_REGISTER(PinTrigger);
PF_REGISTER(ConnectSignScript);
PF_REGISTER(AmmoBoxScript);
