// The view footprint: the four corner rays on flat ground, a corner that looks at the sky
// (its marker hidden, its outline point kept), and a change of screen size.
#include "camera/view_footprint.h"
#include "../support/expect_near.h"

#include <gtest/gtest.h>

#include <optional>

#include "../support/fresh_state.h"
#include "platform/physics/physics.h"
#include "platform/render/camera.h"
#include "platform/scene/scene.h"

namespace {

using pf::Vector3;

constexpr float kNear = 1e-3f;  // units, hits against the plane they should land on

// Where the camera's ray through a screen point meets the ground plane y = 0, if ahead.
std::optional<Vector3> OnGround(const pf::Camera& camera, pf::Vector2 screen) {
    pf::Ray ray = camera.ScreenPointToRay(screen);
    if (ray.direction.y >= 0) return std::nullopt;
    return ray.GetPoint(-ray.origin.y / ray.direction.y);
}

class ViewFootprintTest : public ::testing::Test {
protected:
    void SetUp() override {
        FreshProcessState();
        pf::SceneObject* ground = scene.CreateObject("Ground");
        ground->SetPosition({0, -0.5f, 0});
        ground->AddComponent<pf::BoxCollider>()->SetSize({400, 1, 400});
        pf::SceneObject* cam = scene.CreateObject("Camera");
        camera = cam->AddComponent<pf::Camera>();
        pf::SceneObject* footprint = scene.CreateObject("Footprint");
        line = footprint->AddComponent<pf::LineRenderer>();
        system = footprint->AddComponent<CameraZoonSystem>();
        for (const char* name : {"M0", "M1", "M2", "M3"}) {
            system->Points.push_back(scene.CreateObject(name, footprint));
        }
        system->render = line;
    }
    void TearDown() override {
        pf::Screen::SetSize(pf::Screen::kDefaultWidth, pf::Screen::kDefaultHeight);
    }

    void Aim(Vector3 at, Vector3 euler) {
        camera->Owner().SetPosition(at);
        camera->Owner().SetEulerAngles(euler);
    }

    pf::Scene scene;
    pf::Camera* camera;
    pf::LineRenderer* line;
    CameraZoonSystem* system;
};

// Looking straight down every corner lands; looking slightly down from low, the top corners
// see the sky, so their markers hide and their outline points stay where they were.
TEST_F(ViewFootprintTest, CornerRaysMarkTheGroundAndHideWhereTheyMissIt) {
    const pf::Vector2 corners[] = {{0, 0}, {720, 0}, {720, 1280}, {0, 1280}};
    Aim({0, 10, 0}, {90, 0, 0});
    scene.Frame(1.0f / 60);
    ASSERT_EQ(line->PositionCount(), 5);
    Vector3 before[4];
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        std::optional<Vector3> want = OnGround(*camera, corners[i]);
        ASSERT_TRUE(want);
        EXPECT_TRUE(system->Points[size_t(i)]->ActiveSelf());
        ExpectNear(system->Points[size_t(i)]->Position(), *want, kNear);
        ExpectNear(line->WorldPosition(i), *want, kNear);
        before[i] = *want;
    }
    ExpectNear(line->WorldPosition(4), before[0], kNear);
    EXPECT_NE(before[0].x, before[1].x);
    EXPECT_NE(before[1].z, before[2].z);

    Aim({3, 2, 0}, {10, 0, 0});
    scene.Frame(1.0f / 60);
    const bool lands[] = {true, true, false, false};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(system->Points[size_t(i)]->ActiveSelf(), lands[i]);
        std::optional<Vector3> want = OnGround(*camera, corners[i]);
        ASSERT_EQ(want.has_value(), lands[i]);
        ExpectNear(line->WorldPosition(i), lands[i] ? *want : before[i], kNear);
        if (lands[i]) ExpectNear(system->Points[size_t(i)]->Position(), *want, kNear);
    }
    ExpectNear(line->WorldPosition(4), line->WorldPosition(0), kNear);
}

TEST_F(ViewFootprintTest, CornersFollowTheScreenSizeFromTheNextFrame) {
    Aim({0, 10, 0}, {90, 0, 0});
    scene.Frame(1.0f / 60);
    EXPECT_EQ(system->ScreenPoses[2], (pf::Vector2{720, 1280}));
    pf::Screen::SetSize(1280, 720);
    scene.Frame(1.0f / 60);
    EXPECT_EQ(system->ScreenPoses[2], (pf::Vector2{1280, 720}));
    ExpectNear(line->WorldPosition(2), *OnGround(*camera, {1280, 720}), kNear);
}

}  // namespace
