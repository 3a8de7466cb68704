// The widgets' ImGui draw list, built without a window: labels and bars on world canvases lie
// under every screen panel, and a label's rim and shadow are whole copies of its glyphs (four
// for the outline of a label of reading size, one for small text), each drawn by its own
// triangles.
#include "app/window/widget_drawer.h"

#include <gtest/gtest.h>

#include <imgui.h>

#include <string>
#include <vector>

#include "../support/fresh_state.h"
#include "platform/render/render.h"
#include "platform/scene/scene.h"

namespace {

// A label and a bar in the world before the camera, under a screen panel that covers the
// screen; on the panel a large white label, a small yellow one and a see-through one.
const char* const kScene = R"({"format": 1, "objects": [
  {"name": "Camera", "position": [0, 2, -8], "components": [{"type": "Camera"}]},
  {"name": "Sign", "position": [0, 1, 0], "components": [{"type": "Canvas", "space": "World"}],
   "children": [
     {"name": "Name", "components": [{"type": "TextLabel", "text": "WORKERS", "fontSize": 0.6,
       "size": [3, 0.8], "color": [1, 0, 0, 1]}]},
     {"name": "Bar", "position": [0, 0.8, 0],
      "components": [{"type": "Image", "size": [2, 0.2], "color": [0, 1, 0, 1]}]}]},
  {"name": "Menu", "components": [{"type": "Canvas"}], "children": [
     {"name": "Panel", "position": [360, 640, 0], "components": [{"type": "Image",
       "size": [700, 1200], "color": [0, 0, 1, 0.92], "sprite": "rounded"}]},
     {"name": "Big", "position": [360, 1000, 0],
      "components": [{"type": "TextLabel", "text": "UPGRADES", "fontSize": 40, "size": [500, 60]}]},
     {"name": "Small", "position": [360, 900, 0], "components": [{"type": "TextLabel",
       "text": "LV 1", "fontSize": 10, "size": [100, 20], "color": [1, 1, 0, 1]}]}]}]})";

class WidgetDrawerTest : public ::testing::Test {
protected:
    void SetUp() override {
        FreshProcessState();
        ImGui::CreateContext();
        ImGuiIO& io = ImGui::GetIO();
        io.IniFilename = nullptr;
        io.DisplaySize = {720, 1280};
        io.DeltaTime = 1.0f / 60;
        drawer_ = std::make_unique<app::WidgetDrawer>();
        unsigned char* pixels = nullptr;
        int width = 0, height = 0;
        io.Fonts->GetTexDataAsRGBA32(&pixels, &width, &height);
        std::string error;
        ASSERT_TRUE(scene_.LoadJson(kScene, "widgets.json", &error)) << error;
        scene_.MakeCurrent();
        scene_.Frame(1.0f / 60);
        ImGui::NewFrame();
        list_ = ImGui::GetBackgroundDrawList();
        drawer_->Draw(*pf::RenderWorld::Current(), *list_, 1, 1280);
    }
    void TearDown() override {
        ImGui::EndFrame();
        drawer_.reset();
        ImGui::DestroyContext();
    }

    // Indices of the vertices of one colour; with `anyAlpha`, of its fringe too.
    std::vector<int> Vertices(ImU32 color, bool anyAlpha = false) const {
        const ImU32 mask = anyAlpha ? ~IM_COL32_A_MASK : ~0u;
        std::vector<int> found;
        for (int i = 0; i < list_->VtxBuffer.Size; ++i) {
            if ((list_->VtxBuffer[i].col & mask) == (color & mask)) found.push_back(i);
        }
        return found;
    }

    pf::Scene scene_;
    std::unique_ptr<app::WidgetDrawer> drawer_;
    ImDrawList* list_ = nullptr;
};

TEST_F(WidgetDrawerTest, WorldWidgetsLieUnderEveryScreenPanel) {
    const std::vector<int> label = Vertices(IM_COL32(255, 0, 0, 255));
    const std::vector<int> bar = Vertices(IM_COL32(0, 255, 0, 255), true);
    const std::vector<int> panel = Vertices(IM_COL32(0, 0, 255, 235), true);
    ASSERT_FALSE(label.empty());
    ASSERT_FALSE(bar.empty());
    ASSERT_FALSE(panel.empty());
    EXPECT_LT(label.back(), panel.front());
    EXPECT_LT(bar.back(), panel.front());
}

TEST_F(WidgetDrawerTest, ALabelsRimAndShadowAreWholeCopiesOfItsGlyphs) {
    const size_t big = Vertices(IM_COL32_WHITE).size();
    const size_t small = Vertices(IM_COL32(255, 255, 0, 255)).size();
    ASSERT_GT(big, 0u);
    ASSERT_GT(small, 0u);
    // Dark under light text: four copies around the large label, one under the small.
    EXPECT_EQ(Vertices(IM_COL32(15, 13, 26, 217)).size(), 4 * big + small);
    EXPECT_EQ(Vertices(IM_COL32(0, 0, 0, 102)).size(), big);  // only the large one's shadow

    std::vector<bool> drawn(size_t(list_->VtxBuffer.Size), false);
    for (const ImDrawCmd& cmd : list_->CmdBuffer) {
        for (unsigned i = cmd.IdxOffset; i < cmd.IdxOffset + cmd.ElemCount; ++i) {
            drawn[cmd.VtxOffset + list_->IdxBuffer[int(i)]] = true;
        }
    }
    for (size_t v = 0; v < drawn.size(); ++v) EXPECT_TRUE(drawn[v]) << "vertex " << v;
}

}  // namespace
