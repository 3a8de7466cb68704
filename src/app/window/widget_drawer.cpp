// Shapes are built in the rectangle's own 0..1 square (u right, v up), cut to the fill
// amount there, and mapped through the widget's quad, so a health bar over a character
// fills the same way as a bar on the screen. ImGui fills convex polygons only: a radial
// fill is drawn as wedges of at most half a turn from the centre, each of them convex, and
// icons are unions of convex parts. Shadows, lips and rims are the same outlines grown or
// moved by window points, so they keep their width on any size of widget.
#include "app/window/widget_drawer.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <filesystem>

#include "app/window/hud_icons.h"
#include "platform/base/log.h"

namespace app {

namespace {

constexpr float kTau = 6.28318530717958647692f;
constexpr pf::Color kButtonColor{0.18f, 0.52f, 0.94f, 1};
constexpr float kRounding = 0.22f;  // corner radius of "rounded", share of the shorter side

// Bold faces, the first found is used; scripts/setup installs the first (fonts-dejavu-core).
constexpr const char* kFontFiles[] = {
    "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf",
    "/usr/share/fonts/truetype/liberation/LiberationSans-Bold.ttf",
    "/usr/share/fonts/truetype/freefont/FreeSansBold.ttf",
};
// Pixels. A label takes the smallest size that is at most a little smaller than it, so
// glyphs are scaled by at most about 1.4, which stays sharp; 48 is ImGui's own windows'.
constexpr float kFontSizes[] = {16, 24, 34, 48, 72};
constexpr float kDefaultFontSize = 48;
constexpr float kFontStretch = 1.15f;  // how much a font may be scaled up before the next is taken
// Window points; smaller labels take a one-copy rim, as a full outline would fill their counters.
constexpr float kOutlinePixels = 14;

ImU32 ToImColor(pf::Color c) {
    auto byte = [](float v) { return int(std::lround(pf::Clamp01(v) * 255)); };
    return IM_COL32(byte(c.r), byte(c.g), byte(c.b), byte(c.a));
}

pf::Color Shaded(pf::Color c, float shade) { return {c.r * shade, c.g * shade, c.b * shade, c.a}; }

pf::Color Lighter(pf::Color c, float t) {
    return {c.r + (1 - c.r) * t, c.g + (1 - c.g) * t, c.b + (1 - c.b) * t, c.a};
}

pf::Color WithAlpha(pf::Color c, float a) { return {c.r, c.g, c.b, a}; }

float Luminance(pf::Color c) { return 0.3f * c.r + 0.59f * c.g + 0.11f * c.b; }

pf::Color ToneOf(IconTone tone, pf::Color tint) {
    switch (tone) {
        case IconTone::Base:
            return tint;
        case IconTone::Dark:
            return Shaded(tint, 0.62f);
        case IconTone::Deep:
            return Shaded(tint, 0.38f);
        case IconTone::Light:
            return Lighter(tint, 0.42f);
        case IconTone::Shine:
            return {1, 1, 1, tint.a * 0.55f};
    }
    return tint;
}

ImVec2 Mix(ImVec2 a, ImVec2 b, float t) { return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t}; }

float Length(ImVec2 a, ImVec2 b) { return std::hypot(b.x - a.x, b.y - a.y); }

// A rounded rectangle or an ellipse spanning lo..hi of the unit square, counter-clockwise;
// corner radii ru, rv. `steps` points per quarter turn: a small shape needs few.
void Outline(pf::Sprite sprite, ImVec2 lo, ImVec2 hi, float ru, float rv, int steps,
             std::vector<ImVec2>& out) {
    out.clear();
    if (sprite == pf::Sprite::Circle) {
        const ImVec2 c = Mix(lo, hi, 0.5f);
        for (int i = 0; i < 4 * steps; ++i) {
            const float a = kTau * float(i) / float(4 * steps);
            out.push_back({c.x + (hi.x - c.x) * std::cos(a), c.y + (hi.y - c.y) * std::sin(a)});
        }
        return;
    }
    if (sprite != pf::Sprite::Rounded || ru <= 0 || rv <= 0) {
        out.insert(out.end(), {lo, {hi.x, lo.y}, hi, {lo.x, hi.y}});
        return;
    }
    const ImVec2 centres[4] = {{hi.x - ru, lo.y + rv},
                               {hi.x - ru, hi.y - rv},
                               {lo.x + ru, hi.y - rv},
                               {lo.x + ru, lo.y + rv}};
    for (int corner = 0; corner < 4; ++corner) {
        for (int step = 0; step <= steps; ++step) {
            const float a = kTau * (float(corner) - 1 + float(step) / float(steps)) / 4;
            out.push_back(
                {centres[corner].x + ru * std::cos(a), centres[corner].y + rv * std::sin(a)});
        }
    }
}

// Keeps the part of a convex polygon where coordinate `axis` (0 u, 1 v) is at most limit,
// or, with `above`, at least limit.
void Clip(const std::vector<ImVec2>& in, int axis, float limit, bool above,
          std::vector<ImVec2>& out) {
    out.clear();
    auto coord = [axis](ImVec2 p) { return axis == 0 ? p.x : p.y; };
    auto inside = [&](ImVec2 p) { return above ? coord(p) >= limit : coord(p) <= limit; };
    for (size_t i = 0; i < in.size(); ++i) {
        const ImVec2 a = in[i], b = in[(i + 1) % in.size()];
        const bool aIn = inside(a), bIn = inside(b);
        if (aIn) out.push_back(a);
        if (aIn != bIn) out.push_back(Mix(a, b, (limit - coord(a)) / (coord(b) - coord(a))));
    }
}

// Where a ray from the middle of the square at `angle` leaves the sprite.
ImVec2 Boundary(pf::Sprite sprite, float angle) {
    const float c = std::cos(angle), s = std::sin(angle);
    const float reach =
        sprite == pf::Sprite::Circle ? 0.5f : 0.5f / std::max(std::fabs(c), std::fabs(s));
    return {0.5f + c * reach, 0.5f + s * reach};
}

bool Pressed(const pf::Button& button) {
    const pf::Input& in = pf::Inputs();
    return button.interactable && in.PointerHeld() && button.Contains(in.PointerPosition());
}

// A face that cannot be used is dimmed; one pressed darkens a little as it sinks.
pf::Color FaceColor(pf::Color color, const pf::Button* button) {
    if (!button) return color;
    if (!button->interactable) return Shaded(color, 0.55f);
    return Pressed(*button) ? Shaded(color, 0.9f) : color;
}

// The lip under a button face: a share of its height, at least two points.
float LipOf(float height) { return std::max(2.0f, height * 0.09f); }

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

WidgetDrawer::Quad WidgetDrawer::Quad::Lowered(float points) const {
    Quad q = *this;
    for (ImVec2& c : q.corner) c.y += points;
    return q;
}

// ---------------------------------------------------------------------------------------
// Fonts

WidgetDrawer::WidgetDrawer() { LoadFonts(); }

void WidgetDrawer::LoadFonts() {
    ImGuiIO& io = ImGui::GetIO();
    static const ImWchar kRanges[] = {0x0020, 0x00FF, 0x2013, 0x2026, 0x2190, 0x2193, 0};
    const char* file = nullptr;
    std::error_code ignored;
    for (const char* f : kFontFiles) {
        if (!file && std::filesystem::is_regular_file(f, ignored)) file = f;
    }
    if (!file) {
        pf::Log(std::string("window: no bold font at ") + kFontFiles[0] +
                " (Debian's fonts-dejavu-core, which scripts/setup installs); labels use "
                "ImGui's own font");
        fonts_.push_back(io.Fonts->AddFontDefault());
        return;
    }
    for (const float pixels : kFontSizes) {
        ImFontConfig config;
        config.OversampleH = pixels < 30 ? 2 : 1;  // large glyphs need no sub-pixel copies
        config.OversampleV = 1;
        ImFont* font = io.Fonts->AddFontFromFileTTF(file, pixels, &config, kRanges);
        if (!font) continue;
        fonts_.push_back(font);
        if (pixels == kDefaultFontSize) io.FontDefault = font;
    }
    if (fonts_.empty()) fonts_.push_back(io.Fonts->AddFontDefault());
}

const ImFont* WidgetDrawer::FontFor(float pixels) const {
    for (const ImFont* f : fonts_) {
        if (f->FontSize * kFontStretch >= pixels) return f;
    }
    return fonts_.back();
}

// ---------------------------------------------------------------------------------------
// Walking the canvases

ImVec2 WidgetDrawer::ToWindow(pf::Vector2 logical) const {
    return {logical.x * scale_, windowHeight_ - logical.y * scale_};
}

void WidgetDrawer::Draw(pf::RenderWorld& world, ImDrawList& list, float scale, float windowHeight) {
    list_ = &list;
    scale_ = scale;
    windowHeight_ = windowHeight;
    windowWidth_ = ImGui::GetIO().DisplaySize.x;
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
        if (ScreenQuad(*w, inWorld, &quad)) DrawWidget(*w, quad, !inWorld);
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

void WidgetDrawer::DrawWidget(const pf::Widget& widget, const Quad& quad, bool onScreen) {
    switch (widget.Kind()) {
        case pf::WidgetKind::Text:
            DrawText(static_cast<const pf::TextLabel&>(widget), quad, onScreen);
            break;
        case pf::WidgetKind::Image:
            DrawImage(static_cast<const pf::Image&>(widget), quad, onScreen);
            break;
        case pf::WidgetKind::Slider:
            DrawSlider(static_cast<const pf::Slider&>(widget), quad);
            break;
        case pf::WidgetKind::Button:
            DrawButton(static_cast<const pf::Button&>(widget), quad, onScreen);
            break;
        case pf::WidgetKind::Rect:
        case pf::WidgetKind::Joystick:
            break;  // the joystick goes on top of everything
    }
}

// ---------------------------------------------------------------------------------------
// Widgets

// A label under a pressed button sinks with its face. A fully transparent one is skipped
// before its glyphs are laid out.
void WidgetDrawer::DrawText(const pf::TextLabel& label, Quad quad, bool onScreen) {
    const float size = label.fontSize * quad.pointsPerUnit;
    if (label.text.empty() || size < 3 || (ToImColor(label.color) & IM_COL32_A_MASK) == 0) return;
    if (onScreen) {
        const pf::SceneObject& o = label.Owner();
        const pf::Button* button = o.GetComponent<pf::Button>();
        if (!button && o.Parent()) button = o.Parent()->GetComponent<pf::Button>();
        if (button) quad = quad.Lowered(PressDepth(*button));
    }
    const float angle = TurnOf(quad);
    const int firstVertex = list_->VtxBuffer.Size;
    DrawTextLines(label, quad, size, angle == 0);
    Turn(Mix(Mix(quad.corner[0], quad.corner[3], 0.5f), Mix(quad.corner[1], quad.corner[2], 0.5f),
             0.5f),
         angle, firstVertex);
}

// Each line centred (or aligned) on the middle of the rectangle over a contrasting rim: dark
// under light text, light under dark text. From kOutlinePixels up the rim is an outline of
// four diagonal copies; smaller text, whose outline would fill its counters, gets a single
// copy below and to the right. Light text of a size to carry one also casts a drop shadow.
// An unturned line wholly outside the window is skipped.
void WidgetDrawer::DrawTextLines(const pf::TextLabel& label, const Quad& quad, float size,
                                 bool cull) {
    const ImFont* font = FontFor(size);
    const bool darkText = Luminance(label.color) < 0.35f;
    const pf::Color rim =
        darkText ? pf::Color{1, 1, 1, 0.8f} : pf::Color{0.06f, 0.05f, 0.1f, 0.85f};
    const float o = std::max(1.0f, size * 0.05f);
    const bool outlined = size >= kOutlinePixels;
    int copies = 0;
    TextCopy copy[6];
    if (!darkText && size >= 20)
        copy[copies++] = {{0, o * 2.2f}, ToImColor({0, 0, 0, 0.4f * label.color.a})};
    const ImU32 outline = ToImColor(WithAlpha(rim, rim.a * label.color.a));
    if (outlined) {
        for (const ImVec2 d : {ImVec2{-o, -o}, ImVec2{o, -o}, ImVec2{o, o}, ImVec2{-o, o}}) {
            copy[copies++] = {d, outline};
        }
    } else {
        copy[copies++] = {{o, o}, outline};
    }
    copy[copies++] = {{0, 0}, ToImColor(label.color)};
    const ImVec2 left = Mix(quad.corner[0], quad.corner[3], 0.5f);
    const ImVec2 right = Mix(quad.corner[1], quad.corner[2], 0.5f);
    const ImVec2 middle = Mix(left, right, 0.5f);
    const char* text = label.text.c_str();
    const char* end = text + label.text.size();
    const float lines = float(std::count(text, end, '\n') + 1);
    float y = middle.y - lines * size * 0.5f;
    for (const char* line = text; line <= end; y += size) {
        const char* lineEnd = std::find(line, end, '\n');
        const float width = font->CalcTextSizeA(size, FLT_MAX, 0, line, lineEnd).x;
        float x = middle.x - width * 0.5f;
        if (label.alignment == pf::TextAlignment::Left) x = left.x;
        if (label.alignment == pf::TextAlignment::Right) x = right.x - width;
        const bool outside = x + width + 3 * o < 0 || x - o > windowWidth_ ||
                             y + size + 3 * o < 0 || y - o > windowHeight_;
        if (!(cull && outside)) DrawTextCopies(font, size, {x, y}, line, lineEnd, copy, copies);
        line = lineEnd + 1;
    }
}

// The glyphs are laid out once, as an opaque face, then copied for every layer, bottom
// first: the copies differ only by offset and colour, and laying a line out is most of its
// cost.
void WidgetDrawer::DrawTextCopies(const ImFont* font, float size, ImVec2 at, const char* text,
                                  const char* end, const TextCopy* copy, int copies) {
    const int firstVertex = list_->VtxBuffer.Size, firstIndex = list_->IdxBuffer.Size;
    list_->AddText(font, size, at, IM_COL32_WHITE, text, end);
    const int vertices = list_->VtxBuffer.Size - firstVertex;
    const int indices = list_->IdxBuffer.Size - firstIndex;
    if (vertices == 0) return;
    const unsigned base = list_->_VtxCurrentIdx - unsigned(vertices);
    for (int c = 1; c < copies; ++c) {
        list_->PrimReserve(indices, vertices);
        const ImDrawIdx* from = list_->IdxBuffer.Data + firstIndex;
        for (int i = 0; i < indices; ++i) {
            list_->_IdxWritePtr[i] = ImDrawIdx(from[i] - base + list_->_VtxCurrentIdx);
        }
        list_->_IdxWritePtr += indices;
        const ImDrawVert* source = list_->VtxBuffer.Data + firstVertex;
        for (int v = 0; v < vertices; ++v) {
            list_->_VtxWritePtr[v] = {
                {source[v].pos.x + copy[c].offset.x, source[v].pos.y + copy[c].offset.y},
                source[v].uv,
                copy[c].color};
        }
        list_->_VtxWritePtr += vertices;
        list_->_VtxCurrentIdx += unsigned(vertices);
    }
    // The first layout becomes the bottom layer.
    for (int v = firstVertex; v < firstVertex + vertices; ++v) {
        ImDrawVert& vertex = list_->VtxBuffer.Data[v];
        vertex.pos = {vertex.pos.x + copy[0].offset.x, vertex.pos.y + copy[0].offset.y};
        vertex.col = copy[0].color;
    }
}

// How far text along the quad's bottom edge turns, never upside down; 0 when it is level.
float WidgetDrawer::TurnOf(const Quad& quad) {
    const ImVec2 along{quad.corner[1].x - quad.corner[0].x, quad.corner[1].y - quad.corner[0].y};
    float angle = std::atan2(along.y, along.x);
    if (angle > kTau / 4) angle -= kTau / 2;
    if (angle < -kTau / 4) angle += kTau / 2;
    return std::fabs(angle) < 0.01f ? 0 : angle;
}

// Text lies along its rectangle's bottom edge, as a world canvas turned by the scene shows it.
void WidgetDrawer::Turn(ImVec2 pivot, float angle, int firstVertex) {
    if (angle == 0) return;
    const float c = std::cos(angle), s = std::sin(angle);
    for (int i = firstVertex; i < list_->VtxBuffer.Size; ++i) {
        ImVec2& p = list_->VtxBuffer[i].pos;
        const float dx = p.x - pivot.x, dy = p.y - pivot.y;
        p = {pivot.x + dx * c - dy * s, pivot.y + dx * s + dy * c};
    }
}

// Plain rectangles, partial fills and shapes in the world are flat; a whole rounded or
// round image on the screen is a panel, or a button face when a Button shares its object.
void WidgetDrawer::DrawImage(const pf::Image& image, const Quad& quad, bool onScreen) {
    if (image.fillAmount <= 0 || image.color.a <= 0) return;
    const pf::Button* button = image.GetComponent<pf::Button>();
    const pf::Color color = FaceColor(image.color, button);
    if (pf::IsIcon(image.sprite)) return DrawIcon(quad, image.sprite, color, onScreen);
    const bool whole = image.fillAmount >= 1 && image.fillMethod != pf::FillMethod::Radial360;
    if (!onScreen || !whole || image.sprite == pf::Sprite::Plain) {
        return FillShape(quad, image.sprite, image.fillMethod, image.fillAmount, color);
    }
    if (button) return DrawPressable(quad, image.sprite, color, *button);
    DrawPanel(quad, image.sprite, color);
}

// A see-through panel (a badge, a row's shade) gets only its rim: a shadow would show
// through it.
void WidgetDrawer::DrawPanel(const Quad& quad, pf::Sprite sprite, pf::Color color) {
    const bool opaque = color.a >= 0.6f;
    if (opaque) {
        for (int layer = 0; layer < 3; ++layer) {
            ShapeOutline(quad, sprite, float(layer) * 2.5f * scale_, 7 * scale_);
            FillPolygon(quad, {0, 0, 0, 0.16f - 0.04f * float(layer)});
        }
    }
    ShapeOutline(quad, sprite, 0, 0);
    FillPolygon(quad, color);
    StrokePolygon(quad, {1, 1, 1, opaque ? 0.3f : 0.22f}, std::max(1.0f, 2.5f * scale_), true);
}

// The face stands on a lip of its own colour, darker; pressed, it sinks onto the lip.
void WidgetDrawer::DrawPressable(const Quad& quad, pf::Sprite sprite, pf::Color color,
                                 const pf::Button& button) {
    const float lip = LipOf(quad.Height()), sunk = PressDepth(button);
    ShapeOutline(quad, sprite, 1.5f * scale_, lip + 4 * scale_);
    FillPolygon(quad, {0, 0, 0, 0.22f * color.a});
    ShapeOutline(quad, sprite, 0, lip);
    FillPolygon(quad, Shaded(color, 0.62f));
    const Quad face = quad.Lowered(sunk);
    ShapeOutline(face, sprite, 0, 0);
    FillPolygon(face, color);
    StrokePolygon(face, WithAlpha(Lighter(color, 0.6f), 0.7f * color.a), std::max(1.0f, 2 * scale_),
                  true);
    // A gloss over the upper half, inset from the rim (less on a small face).
    ShapeOutline(face, sprite, -std::min(4 * scale_, 0.2f * face.Height()), 0);
    Clip(polygon_, 1, 0.55f, true, clipped_);
    polygon_.swap(clipped_);
    FillPolygon(face, {1, 1, 1, 0.14f * color.a});
}

float WidgetDrawer::PressDepth(const pf::Button& button) const {
    return Pressed(button) ? LipOf(button.ScreenRect().Size().y * scale_) : 0;
}

// The icon's box is fitted into the rectangle, keeping its aspect; on the screen a soft
// copy below grounds it.
void WidgetDrawer::DrawIcon(const Quad& quad, pf::Sprite sprite, pf::Color color, bool onScreen) {
    const Icon& icon = IconOf(sprite);
    const float width = quad.Width(), height = quad.Height();
    if (width <= 0 || height <= 0) return;
    const float boxWidth = std::min(width, height * icon.aspect) / width;
    const float boxHeight = std::min(height, width / icon.aspect) / height;
    const ImVec2 lo{0.5f - boxWidth / 2, 0.5f - boxHeight / 2};
    const float drop = onScreen ? std::max(1.0f, height * boxHeight * 0.06f) : 0;
    for (const bool shadow : {true, false}) {
        if (shadow && drop <= 0) continue;
        const Quad at = shadow ? quad.Lowered(drop) : quad;
        for (const IconPart& part : icon.parts) {
            polygon_.clear();
            for (ImVec2 p : part.points) {
                polygon_.push_back({lo.x + p.x * boxWidth, lo.y + p.y * boxHeight});
            }
            const pf::Color c =
                shadow ? pf::Color{0, 0, 0, 0.3f * color.a} : ToneOf(part.tone, color);
            if (part.stroke > 0) {
                StrokePolygon(at, c, part.stroke * boxHeight * height, false);
            } else {
                FillPolygon(at, c);
            }
        }
    }
}

// A rounded track on a dark rim, with a fill whose upper part catches the light.
void WidgetDrawer::DrawSlider(const pf::Slider& slider, const Quad& quad) {
    const float amount = slider.NormalizedValue();
    ShapeOutline(quad, pf::Sprite::Rounded, std::max(1.0f, quad.Height() * 0.1f), 0);
    FillPolygon(quad, {0.05f, 0.04f, 0.1f, 0.6f});
    FillShape(quad, pf::Sprite::Rounded, pf::FillMethod::Horizontal, 1, slider.backgroundColor);
    FillShape(quad, pf::Sprite::Rounded, pf::FillMethod::Horizontal, amount, slider.fillColor);
    if (amount > 0 && slider.fillColor.a > 0) {
        Clip(polygon_, 1, 0.6f, true, clipped_);
        polygon_.swap(clipped_);
        FillPolygon(quad, {1, 1, 1, 0.25f * slider.fillColor.a});
    }
}

void WidgetDrawer::DrawButton(const pf::Button& button, const Quad& quad, bool onScreen) {
    if (button.GetComponent<pf::Image>()) return;  // the image is its face
    const pf::Color color = FaceColor(kButtonColor, &button);
    if (!onScreen)
        return FillShape(quad, pf::Sprite::Rounded, pf::FillMethod::Horizontal, 1, color);
    DrawPressable(quad, pf::Sprite::Rounded, color, button);
}

void WidgetDrawer::DrawJoystick(const pf::Joystick& joystick) {
    if (!joystick.IsActiveAndEnabled()) return;
    if (joystick.followPointer && !joystick.IsDragging()) return;  // shown where a drag runs
    const ImVec2 centre = ToWindow(joystick.Center());
    const ImVec2 handle = ToWindow(joystick.HandlePosition());
    const float radius = joystick.radius * scale_;
    list_->AddCircleFilled(centre, radius, IM_COL32(20, 20, 40, 60), 48);
    list_->AddCircle(centre, radius, IM_COL32(255, 255, 255, 170), 48, std::max(2.0f, 4 * scale_));
    list_->AddCircleFilled({handle.x, handle.y + 5 * scale_}, radius * 0.42f, IM_COL32(0, 0, 0, 60),
                           32);
    list_->AddCircleFilled(handle, radius * 0.42f, IM_COL32(255, 255, 255, 225), 32);
}

// ---------------------------------------------------------------------------------------
// Shapes

void WidgetDrawer::FillShape(const Quad& quad, pf::Sprite sprite, pf::FillMethod method,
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
    ShapeOutline(quad, sprite, 0, 0);
    if (amount < 1) {
        Clip(polygon_, method == pf::FillMethod::Vertical ? 1 : 0, amount, false, clipped_);
        polygon_.swap(clipped_);
    }
    FillPolygon(quad, color);
}

// In the unit square, so the corner radius stays a share of the shorter side as the shape
// grows.
void WidgetDrawer::ShapeOutline(const Quad& quad, pf::Sprite sprite, float grow, float drop) {
    const float width = quad.Width(), height = quad.Height();
    if (width <= 0 || height <= 0) {
        polygon_.clear();
        return;
    }
    const float gu = grow / width, gv = grow / height, dv = drop / height;
    const float share = sprite == pf::Sprite::Circle ? 0.5f : kRounding;
    const float radius = std::max(0.0f, std::min(width, height) * share + grow);
    // About one point every three window points of arc: smooth, and cheap for small bars.
    const int steps = std::clamp(int(radius * 0.5f), sprite == pf::Sprite::Circle ? 3 : 1, 10);
    Outline(sprite, {-gu, -gv - dv}, {1 + gu, 1 + gv - dv}, radius / width, radius / height, steps,
            polygon_);
}

void WidgetDrawer::FillPolygon(const Quad& quad, pf::Color color) {
    if (polygon_.size() < 3 || color.a <= 0) return;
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

void WidgetDrawer::StrokePolygon(const Quad& quad, pf::Color color, float thickness, bool closed) {
    if (polygon_.size() < 2 || color.a <= 0) return;
    clipped_.clear();
    for (ImVec2 p : polygon_) clipped_.push_back(quad.At(p.x, p.y));
    list_->AddPolyline(clipped_.data(), int(clipped_.size()), ToImColor(color),
                       closed ? ImDrawFlags_Closed : ImDrawFlags_None, thickness);
}

}  // namespace app
