// The view footprint.
//
// After every frame each corner's ray is cast without a length limit against every layer
// (solid colliders only). A hit moves that corner's marker and outline point onto the hit; a
// miss (a corner looking at the sky) hides the marker and leaves its outline point where it
// was last set. The outline's first point is repeated as its fifth, so it closes; an outline
// with fewer points is given five on the first frame.
#include "camera/view_footprint.h"

#include <limits>

#include "platform/render/camera.h"
#include "platform/scene/field_codecs.h"

namespace {

constexpr size_t kCorners = 4;
constexpr int kOutlinePoints = 5;

}  // namespace

bool CameraZoonSystem::AimRays() {
    const float w = float(pf::Screen::Width()), h = float(pf::Screen::Height());
    ScreenPoses = {{0, 0}, {w, 0}, {w, h}, {0, h}};
    const pf::Camera* camera = pf::Camera::Main();
    if (!camera) return false;
    rays.resize(kCorners);
    for (size_t i = 0; i < kCorners; ++i) rays[i] = camera->ScreenPointToRay(ScreenPoses[i]);
    return true;
}

void CameraZoonSystem::OnFirstFrame() {
    Hits.resize(kCorners);
    if (pf::LineRenderer* line = render.Get(); line && line->PositionCount() < kOutlinePoints) {
        line->SetPositionCount(kOutlinePoints);
    }
    AimRays();
}

void CameraZoonSystem::OnLateFrame() {
    if (!AimRays()) return;
    for (size_t i = 0; i < kCorners; ++i) {
        const bool hit = pf::Physics::Raycast(rays[i].origin, rays[i].direction,
                                              std::numeric_limits<float>::infinity(), &Hits[i]);
        Mark(i, hit);
    }
}

void CameraZoonSystem::Mark(size_t corner, bool hit) {
    pf::SceneObject* marker = corner < Points.size() ? Points[corner].Get() : nullptr;
    if (hit) {
        const pf::Vector3 at = Hits[corner].point;
        if (marker) marker->SetPosition(at);
        if (pf::LineRenderer* line = render.Get()) {
            line->SetPosition(int(corner), at);
            if (corner == 0) line->SetPosition(int(kCorners), at);
        }
    }
    if (marker && marker->ActiveSelf() != hit) marker->SetActive(hit);
}

void CameraZoonSystem::Describe(pf::Describer<CameraZoonSystem>& d) {
    d.PF_FIELD(Points).PF_FIELD(render).PF_FIELD(ScreenPoses);
}

PF_REGISTER(CameraZoonSystem);
