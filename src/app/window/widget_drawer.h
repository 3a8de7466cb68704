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
//
// The look is a phone game's HUD: on screen canvases rounded panels cast a soft shadow and
// carry a light rim, and button faces stand on a darker lip that they sink onto while
// pressed (their labels with them); sliders and icons have rims and bevels on both kinds of
// canvas, and labels an outline that contrasts with their colour, so numbers read over the
// ground. Labels are drawn in a bold face loaded at a few sizes, each label in the nearest,
// which keeps small text sharp on a small window.
#pragma once

#include <string>
#include <vector>

#include <imgui.h>

#include "platform/render/widgets.h"

namespace app {

class WidgetDrawer {
public:
    // Loads the label fonts into ImGui's atlas (its context must exist, the first frame not
    // yet begun) and makes the middle one ImGui's default.
    WidgetDrawer();

    void Draw(pf::RenderWorld& world, ImDrawList& list, float scale, float windowHeight);

    // Window points of the corners of a widget, counter-clockwise from the bottom left.
    struct Quad {
        ImVec2 corner[4];
        float pointsPerUnit = 0;            // window points per unit of the widget's size, upwards
        ImVec2 At(float u, float v) const;  // 0..1 across and up the rectangle
        float Width() const;
        float Height() const;
        Quad Lowered(float points) const;  // moved down the screen
    };

private:
    struct SortedCanvas {
        float depth;  // along the camera's forward
        int order;    // among all canvases by sort order
        const pf::Canvas* canvas;
    };

    void LoadFonts();
    const ImFont* FontFor(float pixels) const;
    void CollectOccluders(pf::RenderWorld& world);
    bool Hidden(const pf::Canvas& canvas) const;
    void DrawCanvas(pf::RenderWorld& world, const pf::Canvas& canvas);
    void DrawWidget(const pf::Widget& widget, const Quad& quad, bool onScreen);
    void DrawText(const pf::TextLabel& label, Quad quad, bool onScreen);
    struct TextCopy {
        ImVec2 offset;
        ImU32 color;
    };
    void DrawTextLines(const pf::TextLabel& label, const Quad& quad, float size, bool cull);
    void DrawTextCopies(const ImFont* font, float size, ImVec2 at, const char* text,
                        const char* end, const TextCopy* copy, int copies);
    static float TurnOf(const Quad& quad);
    void Turn(ImVec2 pivot, float angle, int firstVertex);
    void DrawImage(const pf::Image& image, const Quad& quad, bool onScreen);
    void DrawPanel(const Quad& quad, pf::Sprite sprite, pf::Color color);
    void DrawPressable(const Quad& quad, pf::Sprite sprite, pf::Color color,
                       const pf::Button& button);
    void DrawIcon(const Quad& quad, pf::Sprite sprite, pf::Color color, bool onScreen);
    void DrawSlider(const pf::Slider& slider, const Quad& quad);
    void DrawButton(const pf::Button& button, const Quad& quad, bool onScreen);
    void DrawJoystick(const pf::Joystick& joystick);
    // How far a pressed button's face and its label sink, in window points; 0 while it is up.
    float PressDepth(const pf::Button& button) const;
    // Fills the part of a sprite shape that a fill amount shows.
    void FillShape(const Quad& quad, pf::Sprite sprite, pf::FillMethod method, float amount,
                   pf::Color color);
    // The sprite's outline grown by `grow` window points on every side and lowered by `drop`.
    void ShapeOutline(const Quad& quad, pf::Sprite sprite, float grow, float drop);
    void FillPolygon(const Quad& quad, pf::Color color);
    void StrokePolygon(const Quad& quad, pf::Color color, float thickness, bool closed);
    bool ScreenQuad(const pf::Widget& widget, bool world, Quad* quad) const;
    ImVec2 ToWindow(pf::Vector2 logical) const;

    std::vector<ImFont*> fonts_;  // by size, smallest first
    ImDrawList* list_ = nullptr;
    float scale_ = 1;
    float windowWidth_ = 0, windowHeight_ = 0;  // points
    const pf::Camera* camera_ = nullptr;
    std::vector<pf::Canvas*> canvases_;
    std::vector<SortedCanvas> worldCanvases_;
    std::vector<pf::Bounds> occluders_;  // of the opaque solid shapes
    std::vector<pf::Widget*> widgets_;
    std::vector<ImVec2> polygon_, clipped_;  // 0..1 of the rectangle, then window points
};

}  // namespace app
