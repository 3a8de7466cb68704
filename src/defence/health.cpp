// The health bar. Every change starts its own animation routine: after AnimationDelay the
// slider moves towards the health by at most a full bar per second, once per frame, and an
// animation that ends with health at 0 or less invokes Dead. Quick changes overlap, each
// animation moving the slider, so death comes when the last one reaches the value; owners
// deactivate the bar's object on the first Dead, which stops the rest.
//
// Health stays within 0 … MaxHealth after every change, a new maximum included, so the
// slider (clamped to its range) can always reach it and every animation ends.
//
// The engine's slider draws its own fill in fillColor; an image under the slider, when
// there is one, is tinted the same.
#include "defence/health.h"

#include <algorithm>
#include <cmath>
#include <ostream>

#include "platform/render/camera.h"
#include "platform/render/widgets.h"
#include "platform/scene/field_codecs.h"
#include "platform/scene/scene.h"
#include "platform/scene/summary.h"

void HealthScript::Initlize() {
    if (initlized) return;
    if (pf::Slider* bar = HealthBar.Get()) {
        _FilleImage = bar->Owner().GetComponentInChildren<pf::Image>(true);
    }
    if (Owner().ChildCount() > 0) VisualHolder = Owner().Child(0);
    if (AutoHide) ShowVisuals(false);
    initlized = true;
}

// A health its owner set before this first frame (a gun's upgraded maximum, an enemy's
// spawn health) stands: the owner's first frame comes before its bar's.
void HealthScript::OnFirstFrame() {
    if (initlized) return;
    Initlize();
    if (InitHealth > 0) SetHealth(InitHealth, false);
}

void HealthScript::SetHealth(int Val, bool KeepHealth) {
    Initlize();
    if (!KeepHealth) Health = float(Val);
    MaxHealth = float(Val);
    Health = std::clamp(Health, 0.0f, std::max(MaxHealth, 0.0f));
    if (pf::Slider* bar = HealthBar.Get()) {
        bar->maxValue = MaxHealth;
        bar->SetValue(MaxHealth);
    }
    ShowFill(Health);
    StartAnimation();
}

void HealthScript::AddHealth(int Val) {
    Health += float(Val);
    HealthChanged.Invoke();
    if (Val < 0) {
        HealthDicreased.Invoke();
    } else {
        HealthAdded.Invoke();
    }
    Health = std::clamp(Health, 0.0f, std::max(MaxHealth, 0.0f));
    StartAnimation();
}

// A bar whose object is inactive changes its numbers silently.
void HealthScript::StartAnimation() {
    if (Owner().ActiveInHierarchy()) StartRoutine(SetHealthAnim());
}

pf::Routine HealthScript::SetHealthAnim() {
    ShowTime = ShowDelay;
    ShowVisuals(true);
    co_await pf::WaitSeconds{AnimationDelay};
    while (SliderValue() != Health) {
        const float value =
            pf::StepToward(SliderValue(), Health, MaxHealth * pf::Time::DeltaTime());
        HealthBar->SetValue(value);
        ShowFill(value);
        co_await pf::EndOfFrame{};
    }
    if (pf::Slider* bar = HealthBar.Get()) bar->SetValue(Health);
    if (Health <= 0) Dead.Invoke();
}

float HealthScript::SliderValue() const {
    const pf::Slider* bar = HealthBar.Get();
    return bar ? bar->value : Health;
}

void HealthScript::ShowFill(float value) {
    const pf::Color colour = Colors.Evaluate(MaxHealth > 0 ? value / MaxHealth : 0);
    if (pf::Slider* bar = HealthBar.Get()) bar->fillColor = colour;
    if (pf::Image* fill = _FilleImage.Get()) fill->color = colour;
}

void HealthScript::ShowVisuals(bool show) {
    pf::SceneObject* visuals = VisualHolder.Get();
    if (!visuals || visuals->ActiveSelf() == show) return;
    visuals->SetActive(show);
    if (show && LookAtCamera) FaceCamera();
}

// Turns the bar's back to the camera: a world-space widget is seen from its -z side, so the
// slider then fills from the left as the camera sees it. Hidden visuals are not turned; they
// turn when they show again.
void HealthScript::OnFrame() {
    const pf::SceneObject* visuals = VisualHolder.Get();
    if (LookAtCamera && (!visuals || visuals->ActiveSelf())) FaceCamera();
    if (AutoHide) autoHide();
}

void HealthScript::FaceCamera() {
    const pf::Camera* camera = pf::Camera::Main();
    if (!camera) return;
    const pf::Vector3 away = Owner().Position() - camera->Owner().Position();
    if (away.SqrLength() > 1e-12f) Owner().SetRotation(pf::Quaternion::LookRotation(away));
}

void HealthScript::autoHide() {
    if (ShowTime > 0) ShowTime -= pf::Time::DeltaTime();
    if (ShowTime <= 0) ShowVisuals(false);
}

void HealthScript::Describe(pf::Describer<HealthScript>& d) {
    using Change = void (HealthScript::*)();
    d.PF_FIELD(Health)
        .PF_FIELD(MaxHealth)
        .PF_FIELD(InitHealth)
        .PF_FIELD(LookAtCamera)
        .PF_FIELD(AutoHide)
        .PF_FIELD(ShowDelay)
        .PF_FIELD(AnimationDelay)
        .PF_FIELD(Colors)
        .PF_FIELD(HealthBar)
        .PF_FIELD(HealthChanged)
        .PF_FIELD(HealthAdded)
        .PF_FIELD(HealthDicreased)
        .PF_FIELD(Dead)
        .PF_FIELD(_FilleImage)
        .PF_FIELD(VisualHolder)
        .PF_FIELD(ShowTime)
        .PF_FIELD(initlized)
        .Op("SetHealth", &HealthScript::SetHealth)
        .Op("AddHealth", static_cast<Change>(&HealthScript::AddHealth))
        .Op("TakeHit", static_cast<Change>(&HealthScript::TakeHit))
        .Op("Initlize", &HealthScript::Initlize);
}

PF_REGISTER(HealthScript);

// Health only ever changes by whole amounts in play; a fraction set in a scene file still
// shows as it is.
static void WriteAmount(std::ostream& out, float value) {
    if (value == std::trunc(value) && std::fabs(value) < 1e9f) {
        out << static_cast<long long>(value);
    } else {
        out << value;
    }
}

std::ostream& WriteHealth(std::ostream& out, const HealthScript& health) {
    WriteAmount(out, health.Health);
    out << " of ";
    WriteAmount(out, health.MaxHealth);
    return out;
}

// The player's body is the bar tagged "PlayerHealth"; it is hidden while no game runs.
static void PlayerHealthLines(const pf::Scene& scene, std::ostream& out) {
    for (const HealthScript* bar : scene.FindComponents<HealthScript>(true)) {
        if (!bar->Owner().CompareTag("PlayerHealth")) continue;
        WriteHealth(pf::SummaryLabel(out, "player health"), *bar)
            << (bar->IsActiveAndEnabled() ? "" : " (inactive)") << "\n";
    }
}
PF_SUMMARY(420, PlayerHealthLines);
