// Draws the widgets of the current scene with ImGui's draw lists: world-space canvases
// first (projected through the main camera, farthest canvas first), then screen-space
// canvases by sort order, then the on-screen joystick while a drag drives it. A world
// canvas whose middle an opaque shape hides from the eye is not drawn, so labels and bars
// do not show through walls and machines.
//
// Screen canvases are laid out in logical pixels from the bottom left; `scale` turns them
// into window points (y down). Every widget is drawn inside the quad its rectangle covers
// on screen, so one code path serves both kinds of canvas: a world canvas's quad is its
// rectangle's projected corners.
#pragma once

#include <string>
#include <vector>

#include <imgui.h>

#include "platform/render/widgets.h"

namespace app {

class WidgetDrawer {
public:
    // The font labels are drawn in; the size it was loaded at is its sharpest.
    explicit WidgetDrawer(ImFont* font) : font_(font) {}

    void Draw(pf::RenderWorld& world, ImDrawList& list, float scale, float windowHeight);

    // Window points of the corners of a widget, counter-clockwise from the bottom left.
    struct Quad {
        ImVec2 corner[4];
        float pointsPerUnit = 0;            // window points per unit of the widget's size, upwards
        ImVec2 At(float u, float v) const;  // 0..1 across and up the rectangle
        float Width() const;
        float Height() const;
    };

private:
    struct SortedCanvas {
        float depth;  // along the camera's forward
        int order;    // among all canvases by sort order
        const pf::Canvas* canvas;
    };

    void CollectOccluders(pf::RenderWorld& world);
    bool Hidden(const pf::Canvas& canvas) const;
    void DrawCanvas(pf::RenderWorld& world, const pf::Canvas& canvas);
    void DrawWidget(const pf::Widget& widget, const Quad& quad);
    void DrawText(const pf::TextLabel& label, const Quad& quad);
    void TurnLikeQuad(const Quad& quad, ImVec2 pivot, int firstVertex);
    void DrawImage(const pf::Image& image, const Quad& quad);
    void DrawSlider(const pf::Slider& slider, const Quad& quad);
    void DrawButton(const pf::Button& button, const Quad& quad);
    void DrawJoystick(const pf::Joystick& joystick);
    // Fills the part of a sprite shape ("rounded", "circle", else a rectangle) that a fill
    // amount shows.
    void FillShape(const Quad& quad, const std::string& sprite, pf::FillMethod method, float amount,
                   pf::Color color);
    void FillPolygon(const Quad& quad, pf::Color color);
    bool ScreenQuad(const pf::Widget& widget, bool world, Quad* quad) const;
    ImVec2 ToWindow(pf::Vector2 logical) const;

    ImFont* font_;
    ImDrawList* list_ = nullptr;
    float scale_ = 1;
    float windowHeight_ = 0;
    const pf::Camera* camera_ = nullptr;
    std::vector<pf::Canvas*> canvases_;
    std::vector<SortedCanvas> worldCanvases_;
    std::vector<pf::Bounds> occluders_;  // of the opaque solid shapes
    std::vector<pf::Widget*> widgets_;
    std::vector<ImVec2> polygon_, clipped_;  // 0..1 of the rectangle, then window points
};

}  // namespace app
