// Speed lines and the motion arrow.
//
// The arrow's speed is the distance moved since the previous frame over the frame time; a
// frame without time, or the first one after an enabling, has no speed to show. The two head
// strokes leave the arrow's tip at ±arrowHeadAngle about the world up axis, pointing back
// along the shaft.
#include "camera/motion_effects.h"

#include <algorithm>

#include "platform/scene/field_codecs.h"
#include "platform/scene/scene.h"

// ---- SpeedLinesScritp ------------------------------------------------------------------

namespace {

constexpr float kSpeedLinesRate = 150;  // particles per second while shown

}  // namespace

void SpeedLinesScritp::Show() {
    if (Effect) Effect->emissionRate = kSpeedLinesRate;
}

void SpeedLinesScritp::Hide() {
    if (Effect) Effect->emissionRate = 0;
}

void SpeedLinesScritp::Describe(pf::Describer<SpeedLinesScritp>& d) {
    d.PF_FIELD(Effect)
        .Op("Show", &SpeedLinesScritp::Show)
        .Op("Hide", &SpeedLinesScritp::Hide)
        .Static("Inst", &SpeedLinesScritp::Inst);
}

PF_REGISTER(SpeedLinesScritp);

// ---- ShowDirection ---------------------------------------------------------------------

void ShowDirection::OnFrame() {
    const pf::Vector3 at = Owner().Position();
    const float dt = pf::Time::DeltaTime();
    const bool measured = measured_;
    const pf::Vector3 moved = at - last_;
    last_ = at;
    measured_ = true;
    if (!measured || dt <= 0 || moved.SqrLength() == 0) return;
    const float speed = std::clamp(moved.Length() / dt, 0.0f, 10.0f);
    const pf::Vector3 shaft = moved.Normalized() * -speed;
    const pf::Vector3 tip = at + shaft;
    const pf::Quaternion along = pf::Quaternion::LookRotation(shaft);
    for (float side : {1.0f, -1.0f}) {
        const pf::Vector3 stroke = along *
                                   pf::Quaternion::Euler(0, 180 + side * arrowHeadAngle, 0) *
                                   pf::Vector3::Forward();
        pf::DebugLine(tip, tip + stroke * arrowHeadLength);
    }
    pf::DebugLine(at, tip);
}

void ShowDirection::Describe(pf::Describer<ShowDirection>& d) {
    d.PF_FIELD(arrowHeadLength).PF_FIELD(arrowHeadAngle);
}

PF_REGISTER(ShowDirection);
