// The camera's view footprint: where the four edges of the main camera's view meet the world,
// shown by a marker per screen corner and a closed outline through the four points.
#pragma once

#include <vector>

#include "platform/physics/physics.h"
#include "platform/render/render.h"
#include "platform/scene/component.h"

class CameraZoonSystem : public pf::Component {
public:
    // One marker per screen corner, in corner order: (0, 0), (width, 0), (width, height),
    // (0, height) in pixels from the bottom left.
    std::vector<pf::Ref<pf::SceneObject>> Points;
    pf::Ref<pf::LineRenderer> render;      // five points, the fifth closing the loop
    std::vector<pf::Vector2> ScreenPoses;  // the corners, rebuilt after every frame
    std::vector<pf::Ray> rays;             // from the main camera through the corners
    std::vector<pf::RayHit> Hits;          // scratch, one per corner

    void OnFirstFrame() override;
    void OnLateFrame() override;

    static void Describe(pf::Describer<CameraZoonSystem>& d);

private:
    // Corners from the current screen size and the rays through them; false without a camera.
    bool AimRays();
    void Mark(size_t corner, bool hit);
};
