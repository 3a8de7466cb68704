// Effects of motion: the speed lines switched on and off, and the debug arrow's shaft (back
// along the motion, as long as the speed up to 10) and its two head strokes.
#include "camera/motion_effects.h"

#include <gtest/gtest.h>

#include <vector>

#include "../support/fresh_state.h"
#include "platform/scene/scene.h"

namespace {

constexpr float kFrame = 1.0f / 60;

using pf::Vector3;

TEST(SpeedLines, ShowAndHideSetTheEmissionRate) {
    FreshProcessState();
    pf::Scene scene;
    pf::SceneObject* lines = scene.CreateObject("SpeedLines");
    auto* speed = lines->AddComponent<SpeedLinesScritp>();
    speed->Effect = lines->AddComponent<pf::ParticleEffect>();
    EXPECT_EQ(SpeedLinesScritp::Inst.Get(), speed);
    speed->Show();
    EXPECT_EQ(speed->Effect->emissionRate, 150);
    speed->Hide();
    EXPECT_EQ(speed->Effect->emissionRate, 0);
}

TEST(ShowDirection, DrawsAnArrowBackAlongTheMotion) {
    FreshProcessState();
    pf::Scene scene;
    pf::SceneObject* runner = scene.CreateObject("Runner");
    runner->AddComponent<ShowDirection>();
    std::vector<pf::DebugLineItem> drawn;
    scene.SetDrawHook([&] { drawn = pf::RenderWorld::Current()->DebugLines(); });
    struct Case {
        float step;   // units moved along x per frame
        float shaft;  // length of the arrow
    } cases[] = {{0.1f, 6}, {1, 10}};
    scene.Frame(kFrame);
    EXPECT_TRUE(drawn.empty());  // no speed yet on the first frame
    for (const Case& c : cases) {
        SCOPED_TRACE(c.step);
        runner->SetPosition(runner->Position() + Vector3{c.step, 0, 0});
        scene.Frame(kFrame);
        ASSERT_EQ(drawn.size(), 3u);
        const Vector3 at = runner->Position(), tip = at - Vector3{c.shaft, 0, 0};
        EXPECT_TRUE(pf::ApproxEqual(drawn[2].from, at, 1e-3f));
        EXPECT_TRUE(pf::ApproxEqual(drawn[2].to, tip, 1e-3f));
        for (int side = 0; side < 2; ++side) {
            const Vector3 stroke = drawn[size_t(side)].to - drawn[size_t(side)].from;
            EXPECT_TRUE(pf::ApproxEqual(drawn[size_t(side)].from, tip, 1e-3f));
            EXPECT_NEAR(stroke.Length(), 0.25f, 1e-4f);
            EXPECT_NEAR(pf::Angle(stroke, {1, 0, 0}), 20, 1e-2f);
        }
        EXPECT_NE(drawn[0].to.z, drawn[1].to.z);
    }
    scene.Frame(kFrame);  // standing still: nothing to draw
    EXPECT_TRUE(drawn.empty());
}

}  // namespace
