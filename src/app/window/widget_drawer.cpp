// Shapes are built in the rectangle's own 0..1 square (u right, v up), cut to the fill
// amount there, and mapped through the widget's quad, so a health bar over a character
// fills the same way as a bar on the screen. ImGui fills convex polygons only: a radial
// fill is drawn as wedges of at most half a turn from the centre, each of them convex.
#include "app/window/widget_drawer.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace app {

namespace {

constexpr float kTau = 6.28318530717958647692f;
constexpr pf::Color kButtonColor{0.18f, 0.52f, 0.94f, 1};
constexpr float kRounding = 0.22f;  // corner radius of "rounded", share of the shorter side

ImU32 ToImColor(pf::Color c) {
    auto byte = [](float v) { return int(std::lround(pf::Clamp01(v) * 255)); };
    return IM_COL32(byte(c.r), byte(c.g), byte(c.b), byte(c.a));
}

pf::Color Shaded(pf::Color c, float shade) { return {c.r * shade, c.g * shade, c.b * shade, c.a}; }

ImVec2 Mix(ImVec2 a, ImVec2 b, float t) { return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t}; }

float Length(ImVec2 a, ImVec2 b) { return std::hypot(b.x - a.x, b.y - a.y); }

// The outline of a sprite in the unit square, counter-clockwise.
void Outline(const std::string& sprite, float ru, float rv, std::vector<ImVec2>& out) {
    out.clear();
    if (sprite == "circle") {
        for (int i = 0; i < 40; ++i) {
            const float a = kTau * float(i) / 40;
            out.push_back({0.5f + 0.5f * std::cos(a), 0.5f + 0.5f * std::sin(a)});
        }
        return;
    }
    if (sprite != "rounded" || ru <= 0 || rv <= 0) {
        out.insert(out.end(), {{0, 0}, {1, 0}, {1, 1}, {0, 1}});
        return;
    }
    const ImVec2 centres[4] = {{1 - ru, rv}, {1 - ru, 1 - rv}, {ru, 1 - rv}, {ru, rv}};
    for (int corner = 0; corner < 4; ++corner) {
        for (int step = 0; step <= 6; ++step) {
            const float a = kTau * (float(corner) - 1 + float(step) / 6) / 4;
            out.push_back(
                {centres[corner].x + ru * std::cos(a), centres[corner].y + rv * std::sin(a)});
        }
    }
}

// Keeps the part of a convex polygon where coordinate `axis` (0 u, 1 v) is at most limit.
void ClipBelow(const std::vector<ImVec2>& in, int axis, float limit, std::vector<ImVec2>& out) {
    out.clear();
    auto coord = [axis](ImVec2 p) { return axis == 0 ? p.x : p.y; };
    for (size_t i = 0; i < in.size(); ++i) {
        const ImVec2 a = in[i], b = in[(i + 1) % in.size()];
        const bool aIn = coord(a) <= limit, bIn = coord(b) <= limit;
        if (aIn) out.push_back(a);
        if (aIn != bIn) out.push_back(Mix(a, b, (limit - coord(a)) / (coord(b) - coord(a))));
    }
}

// Where a ray from the middle of the square at `angle` leaves the sprite.
ImVec2 Boundary(const std::string& sprite, float angle) {
    const float c = std::cos(angle), s = std::sin(angle);
    const float reach = sprite == "circle" ? 0.5f : 0.5f / std::max(std::fabs(c), std::fabs(s));
    return {0.5f + c * reach, 0.5f + s * reach};
}

// A button's look follows its state: darker while pressed, dimmed when it cannot be used.
float ButtonShade(const pf::Button* button) {
    if (!button) return 1;
    if (!button->interactable) return 0.55f;
    const pf::Input& in = pf::Inputs();
    return in.PointerHeld() && button->Contains(in.PointerPosition()) ? 0.8f : 1;
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Quad

// The projective map of the unit square onto the corners: a world-space widget seen in
// perspective keeps its inner points where the camera sees them (the centre of a large
// radial fill stays on the widget's centre), and a flat quad comes out as before.
ImVec2 WidgetDrawer::Quad::At(float u, float v) const {
    const ImVec2 p0 = corner[0], p1 = corner[1], p2 = corner[2], p3 = corner[3];
    const float sx = p0.x - p1.x + p2.x - p3.x, sy = p0.y - p1.y + p2.y - p3.y;
    const float dx1 = p1.x - p2.x, dx2 = p3.x - p2.x, dy1 = p1.y - p2.y, dy2 = p3.y - p2.y;
    const float det = dx1 * dy2 - dx2 * dy1;
    const bool affine = std::fabs(sx) + std::fabs(sy) < 1e-4f || std::fabs(det) < 1e-6f;
    if (affine) return Mix(Mix(p0, p1, u), Mix(p3, p2, u), v);
    const float g = (sx * dy2 - dx2 * sy) / det, h = (dx1 * sy - sx * dy1) / det;
    const float w = g * u + h * v + 1;
    return {((p1.x - p0.x + g * p1.x) * u + (p3.x - p0.x + h * p3.x) * v + p0.x) / w,
            ((p1.y - p0.y + g * p1.y) * u + (p3.y - p0.y + h * p3.y) * v + p0.y) / w};
}

float WidgetDrawer::Quad::Width() const { return Length(corner[0], corner[1]); }
float WidgetDrawer::Quad::Height() const { return Length(corner[0], corner[3]); }

// ---------------------------------------------------------------------------------------
// Walking the canvases

ImVec2 WidgetDrawer::ToWindow(pf::Vector2 logical) const {
    return {logical.x * scale_, windowHeight_ - logical.y * scale_};
}

void WidgetDrawer::Draw(pf::RenderWorld& world, ImDrawList& list, float scale, float windowHeight) {
    list_ = &list;
    scale_ = scale;
    windowHeight_ = windowHeight;
    camera_ = pf::Camera::Main();
    world.SortedCanvases(canvases_);
    worldCanvases_.clear();
    if (camera_) {
        const pf::SceneObject& eye = camera_->Owner();
        CollectOccluders(world);
        for (size_t i = 0; i < canvases_.size(); ++i) {
            const pf::Canvas* c = canvases_[i];
            if (c->space != pf::CanvasSpace::World || Hidden(*c)) continue;
            const float depth = Dot(c->Owner().Position() - eye.Position(), eye.Forward());
            worldCanvases_.push_back({depth, int(i), c});
        }
        // Far to near; at equal depth in sort order (a stable sort would allocate).
        std::sort(worldCanvases_.begin(), worldCanvases_.end(),
                  [](const SortedCanvas& a, const SortedCanvas& b) {
                      return a.depth != b.depth ? a.depth > b.depth : a.order < b.order;
                  });
    }
    for (const SortedCanvas& c : worldCanvases_) DrawCanvas(world, *c.canvas);
    for (pf::Canvas* c : canvases_) {
        if (c->space == pf::CanvasSpace::Screen) DrawCanvas(world, *c);
    }
    if (pf::Joystick::instance) DrawJoystick(*pf::Joystick::instance);
}

// Opaque, solid shapes only: see-through ones and flat planes hide nothing.
void WidgetDrawer::CollectOccluders(pf::RenderWorld& world) {
    occluders_.clear();
    bool anyWorldCanvas = false;
    for (const pf::Canvas* c : canvases_) anyWorldCanvas |= c->space == pf::CanvasSpace::World;
    if (!anyWorldCanvas) return;
    for (const pf::MeshRenderer* r : world.meshRenderers.Items()) {
        if (!r || !r->visible || r->shape == pf::PrimitiveShape::Plane) continue;
        if (r->material.renderType == "Transparent" || r->material.color.a < 0.999f) continue;
        occluders_.push_back(r->WorldBounds());
    }
}

// Whether the segment from the eye to the canvas's middle passes through an occluder's box
// (the slab test, per axis). A box the canvas lies in is what it labels and hides nothing.
bool WidgetDrawer::Hidden(const pf::Canvas& canvas) const {
    const pf::Vector3 from = camera_->Owner().Position();
    const pf::Vector3 to = canvas.Owner().Position();
    const float a[3] = {from.x, from.y, from.z},
                d[3] = {to.x - from.x, to.y - from.y, to.z - from.z};
    for (const pf::Bounds& box : occluders_) {
        if (box.Contains(to)) continue;
        const pf::Vector3 lo = box.Min(), hi = box.Max();
        const float mins[3] = {lo.x, lo.y, lo.z}, maxs[3] = {hi.x, hi.y, hi.z};
        float enter = 0, leave = 0.98f;  // short of the canvas, which may sit on a surface
        for (int i = 0; i < 3 && enter <= leave; ++i) {
            if (std::fabs(d[i]) < 1e-6f) {
                if (a[i] < mins[i] || a[i] > maxs[i]) enter = 2;
                continue;
            }
            float t0 = (mins[i] - a[i]) / d[i], t1 = (maxs[i] - a[i]) / d[i];
            if (t0 > t1) std::swap(t0, t1);
            enter = std::max(enter, t0);
            leave = std::min(leave, t1);
        }
        if (enter <= leave) return true;
    }
    return false;
}

void WidgetDrawer::DrawCanvas(pf::RenderWorld& world, const pf::Canvas& canvas) {
    world.CollectWidgets(canvas, widgets_);
    const bool inWorld = canvas.space == pf::CanvasSpace::World;
    for (const pf::Widget* w : widgets_) {
        Quad quad;
        if (ScreenQuad(*w, inWorld, &quad)) DrawWidget(*w, quad);
    }
}

bool WidgetDrawer::ScreenQuad(const pf::Widget& widget, bool inWorld, Quad* quad) const {
    const pf::SceneObject& o = widget.Owner();
    if (!inWorld) {
        const pf::Rect r = widget.ScreenRect();
        const pf::Vector2 corners[4] = {r.min, {r.max.x, r.min.y}, r.max, {r.min.x, r.max.y}};
        for (int i = 0; i < 4; ++i) quad->corner[i] = ToWindow(corners[i]);
        quad->pointsPerUnit = scale_ * o.LossyScale().y;
        return true;
    }
    if (!camera_) return false;
    pf::Vector3 corners[4];
    widget.WorldCorners(corners);
    for (int i = 0; i < 4; ++i) {
        const pf::Vector3 p = camera_->WorldToScreenPoint(corners[i]);
        if (p.z <= camera_->nearClip) return false;
        quad->corner[i] = ToWindow({p.x, p.y});
    }
    const pf::Vector3 at = camera_->WorldToScreenPoint(o.Position());
    const pf::Vector3 above = camera_->WorldToScreenPoint(o.Position() + o.Up() * o.LossyScale().y);
    quad->pointsPerUnit = std::hypot(above.x - at.x, above.y - at.y) * scale_;
    return true;
}

void WidgetDrawer::DrawWidget(const pf::Widget& widget, const Quad& quad) {
    switch (widget.Kind()) {
        case pf::WidgetKind::Text:
            DrawText(static_cast<const pf::TextLabel&>(widget), quad);
            break;
        case pf::WidgetKind::Image:
            DrawImage(static_cast<const pf::Image&>(widget), quad);
            break;
        case pf::WidgetKind::Slider:
            DrawSlider(static_cast<const pf::Slider&>(widget), quad);
            break;
        case pf::WidgetKind::Button:
            DrawButton(static_cast<const pf::Button&>(widget), quad);
            break;
        case pf::WidgetKind::Rect:
        case pf::WidgetKind::Joystick:
            break;  // the joystick goes on top of everything
    }
}

// ---------------------------------------------------------------------------------------
// Widgets

void WidgetDrawer::DrawText(const pf::TextLabel& label, const Quad& quad) {
    const float size = label.fontSize * quad.pointsPerUnit;
    if (label.text.empty() || size < 3) return;
    const ImU32 color = ToImColor(label.color);
    const ImU32 outline = ToImColor({0.05f, 0.05f, 0.08f, label.color.a * 0.75f});
    const float offset = std::max(1.0f, size * 0.05f);
    const ImVec2 left = Mix(quad.corner[0], quad.corner[3], 0.5f);
    const ImVec2 right = Mix(quad.corner[1], quad.corner[2], 0.5f);
    const ImVec2 middle = Mix(left, right, 0.5f);
    const char* text = label.text.c_str();
    const char* end = text + label.text.size();
    const float lines = float(std::count(text, end, '\n') + 1);
    float y = middle.y - lines * size * 0.5f;
    const int firstVertex = list_->VtxBuffer.Size;
    for (const char* line = text; line <= end; y += size) {
        const char* lineEnd = std::find(line, end, '\n');
        const float width = font_->CalcTextSizeA(size, FLT_MAX, 0, line, lineEnd).x;
        float x = middle.x - width * 0.5f;
        if (label.alignment == pf::TextAlignment::Left) x = left.x;
        if (label.alignment == pf::TextAlignment::Right) x = right.x - width;
        for (ImVec2 d : {ImVec2{-offset, -offset}, ImVec2{offset, -offset}, ImVec2{offset, offset},
                         ImVec2{-offset, offset}}) {
            list_->AddText(font_, size, {x + d.x, y + d.y}, outline, line, lineEnd);
        }
        list_->AddText(font_, size, {x, y}, color, line, lineEnd);
        line = lineEnd + 1;
    }
    TurnLikeQuad(quad, middle, firstVertex);
}

// Text lies along its rectangle's bottom edge, as a world canvas turned by the scene shows
// it, but never upside down.
void WidgetDrawer::TurnLikeQuad(const Quad& quad, ImVec2 pivot, int firstVertex) {
    const ImVec2 along{quad.corner[1].x - quad.corner[0].x, quad.corner[1].y - quad.corner[0].y};
    float angle = std::atan2(along.y, along.x);
    if (angle > kTau / 4) angle -= kTau / 2;
    if (angle < -kTau / 4) angle += kTau / 2;
    if (std::fabs(angle) < 0.01f) return;
    const float c = std::cos(angle), s = std::sin(angle);
    for (int i = firstVertex; i < list_->VtxBuffer.Size; ++i) {
        ImVec2& p = list_->VtxBuffer[i].pos;
        const float dx = p.x - pivot.x, dy = p.y - pivot.y;
        p = {pivot.x + dx * c - dy * s, pivot.y + dx * s + dy * c};
    }
}

void WidgetDrawer::DrawImage(const pf::Image& image, const Quad& quad) {
    const float shade = ButtonShade(image.GetComponent<pf::Button>());
    FillShape(quad, image.sprite, image.fillMethod, image.fillAmount, Shaded(image.color, shade));
}

void WidgetDrawer::DrawSlider(const pf::Slider& slider, const Quad& quad) {
    FillShape(quad, "rounded", pf::FillMethod::Horizontal, 1, slider.backgroundColor);
    FillShape(quad, "rounded", pf::FillMethod::Horizontal, slider.NormalizedValue(),
              slider.fillColor);
}

void WidgetDrawer::DrawButton(const pf::Button& button, const Quad& quad) {
    if (button.GetComponent<pf::Image>()) return;  // the image is its face
    FillShape(quad, "rounded", pf::FillMethod::Horizontal, 1,
              Shaded(kButtonColor, ButtonShade(&button)));
}

void WidgetDrawer::DrawJoystick(const pf::Joystick& joystick) {
    if (!joystick.IsActiveAndEnabled()) return;
    if (joystick.followPointer && !joystick.IsDragging()) return;  // shown where a drag runs
    const ImVec2 centre = ToWindow(joystick.Center());
    const ImVec2 handle = ToWindow(joystick.HandlePosition());
    const float radius = joystick.radius * scale_;
    list_->AddCircleFilled(centre, radius, IM_COL32(255, 255, 255, 45), 48);
    list_->AddCircle(centre, radius, IM_COL32(255, 255, 255, 150), 48, std::max(2.0f, 3 * scale_));
    list_->AddCircleFilled(handle, radius * 0.42f, IM_COL32(255, 255, 255, 210), 32);
}

// ---------------------------------------------------------------------------------------
// Shapes

void WidgetDrawer::FillShape(const Quad& quad, const std::string& sprite, pf::FillMethod method,
                             float amount, pf::Color color) {
    amount = pf::Clamp01(amount);
    if (amount <= 0 || color.a <= 0) return;
    if (method == pf::FillMethod::Radial360) {
        // Clockwise from the top, half a turn per wedge.
        const float turn = amount * kTau;
        for (float from = 0; from < turn; from += kTau / 2) {
            const float to = std::min(turn, from + kTau / 2);
            polygon_.assign(1, ImVec2{0.5f, 0.5f});
            for (float a = from;; a = std::min(to, a + kTau / 48)) {
                polygon_.push_back(Boundary(sprite, kTau / 4 - a));
                if (a >= to) break;
            }
            FillPolygon(quad, color);
        }
        return;
    }
    const float width = quad.Width(), height = quad.Height();
    const float radius = std::min(width, height) * kRounding;
    Outline(sprite, width > 0 ? radius / width : 0, height > 0 ? radius / height : 0, polygon_);
    if (amount < 1) {
        ClipBelow(polygon_, method == pf::FillMethod::Vertical ? 1 : 0, amount, clipped_);
        polygon_.swap(clipped_);
    }
    FillPolygon(quad, color);
}

void WidgetDrawer::FillPolygon(const Quad& quad, pf::Color color) {
    if (polygon_.size() < 3) return;
    clipped_.clear();
    float area = 0;
    for (ImVec2 p : polygon_) clipped_.push_back(quad.At(p.x, p.y));
    for (size_t i = 0; i < clipped_.size(); ++i) {
        const ImVec2 a = clipped_[i], b = clipped_[(i + 1) % clipped_.size()];
        area += a.x * b.y - b.x * a.y;
    }
    // ImGui's anti-aliased fill wants the points clockwise as seen on screen.
    if (area < 0) std::reverse(clipped_.begin(), clipped_.end());
    list_->AddConvexPolyFilled(clipped_.data(), int(clipped_.size()), ToImColor(color));
}

}  // namespace app
