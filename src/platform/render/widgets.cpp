// Widgets: rectangles from position, size and pivot; value clamping; button clicks; the
// joystick's direction.
//
// The joystick reads its input once per frame (in its every-frame hook, or in whichever
// query comes first, so a component that reads it earlier in the frame already sees this
// frame's pointer). A drag begins on the frame the pointer goes down outside every button
// and ends on the frame it goes up; while it lasts, the direction is the drag vector over
// the radius, cut to length 1.
#include "platform/render/widgets.h"

#include <cmath>

#include "platform/base/log.h"
#include "platform/scene/field_codecs.h"

namespace pf {

// Only shortens: a vector of length 1 or less comes back as it is, so a zero vector is never
// divided by its length. (3, 4) has length 5 and becomes (0.6, 0.8).
static Vector2 CutToUnit(Vector2 v) {
    const float length = v.Length();
    return length > 1 ? v / length : v;
}

// ---------------------------------------------------------------------------------------
// Canvas

void Canvas::OnEnable() { GetScene().Service<RenderWorld>().canvases.Add(this, renderSlot_); }

void Canvas::OnDisable() { GetScene().Service<RenderWorld>().canvases.Remove(renderSlot_); }

void Canvas::Describe(Describer<Canvas>& d) { d.PF_FIELD(space).PF_FIELD(sortOrder); }

PF_REGISTER(Canvas);

// ---------------------------------------------------------------------------------------
// Widget

Canvas* Widget::GetCanvas() const { return Owner().GetComponentInParent<Canvas>(); }

// Finds the corner by stepping back from the object's position by the pivot's share of the scaled
// size. A 100 by 100 widget at (300, 200) with scale 2 and pivot 0.5 spans (200, 100) to (400,
// 300).
Rect Widget::ScreenRect() const {
    const Vector3 at = Owner().Position();
    const Vector3 scale = Owner().LossyScale();
    const Vector2 extent{size.x * scale.x, size.y * scale.y};
    const Vector2 min{at.x - pivot.x * extent.x, at.y - pivot.y * extent.y};
    return {min, min + extent};
}

bool Widget::Contains(Vector2 screenPoint) const {
    const Canvas* canvas = GetCanvas();
    // Only a world-space canvas rules the point out here; a widget with no canvas still gets the
    // rectangle test.
    if (canvas && canvas->space == CanvasSpace::World) return false;
    return ScreenRect().Contains(screenPoint);
}

void Widget::WorldCorners(Vector3 out[4]) const {
    // The size is left unscaled, unlike in ScreenRect, because the object's transform is applied
    // to each corner below. A 2 by 1 widget with a centred pivot runs from (-1, -0.5) to (1, 0.5)
    // locally.
    const float left = -pivot.x * size.x, bottom = -pivot.y * size.y;
    const float right = left + size.x, top = bottom + size.y;
    const Affine world = Owner().LocalToWorld();
    out[0] = world.Apply({left, bottom, 0});
    out[1] = world.Apply({right, bottom, 0});
    out[2] = world.Apply({right, top, 0});
    out[3] = world.Apply({left, top, 0});
}

// An override must call this too, as Joystick's does, or the widget never enters the RenderWorld's
// list.
void Widget::OnEnable() { GetScene().Service<RenderWorld>().widgets.Add(this, renderSlot_); }

void Widget::OnDisable() { GetScene().Service<RenderWorld>().widgets.Remove(renderSlot_); }

void Widget::Describe(Describer<Widget>& d) { d.PF_FIELD(size).PF_FIELD(pivot); }

PF_REGISTER(RectSize);

// ---------------------------------------------------------------------------------------
// TextLabel, Image

void TextLabel::Describe(Describer<TextLabel>& d) {
    d.Base<Widget>().PF_FIELD(text).PF_FIELD(fontSize).PF_FIELD(color).PF_FIELD(alignment);
    d.Op("SetText", &TextLabel::SetText);
}

PF_REGISTER(TextLabel);

namespace {

struct SpriteName {
    const char* name;
    Sprite sprite;
};

// Load and Dump both search this table, so a new sprite needs a row here to be loadable by name.
constexpr SpriteName kSpriteNames[] = {
    {"", Sprite::Plain},      {"rounded", Sprite::Rounded}, {"circle", Sprite::Circle},
    {"money", Sprite::Money}, {"coin", Sprite::Coin},       {"diamond", Sprite::Diamond},
    {"lock", Sprite::Lock},   {"gear", Sprite::Gear},       {"arrow", Sprite::Arrow},
    {"box", Sprite::Box},     {"heart", Sprite::Heart},
};

}  // namespace

void FieldCodec<Sprite>::Load(Sprite& v, const Json& j, LoadContext& ctx) {
    if (j.is_string()) {
        for (const SpriteName& n : kSpriteNames) {
            if (j.get<std::string>() == n.name) {
                v = n.sprite;
                return;
            }
        }
    }
    std::string names;
    for (const SpriteName& n : kSpriteNames) {
        // The empty name is left out because the message below mentions it separately.
        if (*n.name) names += std::string(names.empty() ? "" : ", ") + n.name;
    }
    ctx.Fail("expected a sprite name (" + names + ") or \"\" for a plain rectangle, got " +
             j.dump());
}

Json FieldCodec<Sprite>::Dump(const Sprite& v, const DumpContext&) {
    for (const SpriteName& n : kSpriteNames) {
        if (n.sprite == v) return n.name;
    }
    return "";
}

// Relies on the enum's order: the icons run from Money to the end, so a new icon goes after Money
// and a new plain shape before it.
bool IsIcon(Sprite sprite) { return int(sprite) >= int(Sprite::Money); }

void Image::Describe(Describer<Image>& d) {
    d.Base<Widget>().PF_FIELD(color).PF_FIELD(fillAmount).PF_FIELD(fillMethod).PF_FIELD(sprite);
    d.Op("SetFillAmount", &Image::SetFillAmount);
}

PF_REGISTER(Image);

// ---------------------------------------------------------------------------------------
// Slider

void Slider::SetValue(float v) {
    // Tested before anything is stored, so the slider keeps its previous value.
    if (std::isnan(v)) {
        Log("Slider on " + Owner().Name() + ": ignored a value that is not a number");
        return;
    }
    // Rounding comes before clamping so that it cannot push the value out of range: with a maximum
    // of 2.5, 2.7 rounds to 3 and is then held at 2.5.
    if (wholeNumbers) v = std::round(v);
    value = Clamp(v, std::fmin(minValue, maxValue), std::fmax(minValue, maxValue));
}

float Slider::NormalizedValue() const { return InverseLerp(minValue, maxValue, value); }

void Slider::Describe(Describer<Slider>& d) {
    d.Base<Widget>()
        .PF_FIELD(minValue)
        .PF_FIELD(maxValue)
        .PF_FIELD(value)
        .PF_FIELD(wholeNumbers)
        .PF_FIELD(fillColor)
        .PF_FIELD(backgroundColor);
    d.Op("SetValue", &Slider::SetValue);
}

PF_REGISTER(Slider);

// ---------------------------------------------------------------------------------------
// Button

void Button::Click() {
    // Checked here as well as on any pointer path, because a scene callback can call "Click" by
    // name.
    if (interactable && IsActiveAndEnabled()) onClick.Invoke();
}

void Button::Describe(Describer<Button>& d) {
    d.Base<Widget>().PF_FIELD(onClick).PF_FIELD(interactable);
    d.Op("Click", &Button::Click).Op("SetInteractable", &Button::SetInteractable);
}

PF_REGISTER(Button);

// ---------------------------------------------------------------------------------------
// Joystick

Joystick* Joystick::instance = nullptr;

// Const, with mutable state, so that the const queries can trigger the frame's read themselves.
void Joystick::Refresh() const {
    const int frame = GetScene().Clock().frameCount;
    if (frame == refreshedFrame_) return;
    refreshedFrame_ = frame;
    const Input& in = Inputs();
    if (in.PointerDown() && followPointer &&
        !GetScene().Service<RenderWorld>().ButtonAt(in.PointerPosition())) {
        dragging_ = true;
        dragStart_ = in.PointerPosition();
    }
    if (dragging_) {
        // The position is taken before the release check, and the check follows the press above,
        // so a press and release within one frame leaves no drag behind.
        dragAt_ = in.PointerPosition();
        if (!in.PointerHeld()) dragging_ = false;
    }
}

Vector2 Joystick::Direction() const {
    Refresh();
    // The floor of 1 keeps a zero radius from dividing by zero. With radius 100, a drag of (30,
    // 40) gives (0.3, 0.4), and one of (300, 400) is cut to (0.6, 0.8).
    if (dragging_) return CutToUnit((dragAt_ - dragStart_) / std::fmax(radius, 1.0f));
    return CutToUnit(Inputs().Joystick());
}

// A held drag counts as moving even at zero deflection; the dead zone matters only for the fed
// direction.
bool Joystick::IsMoving() const { return IsDragging() || Direction().Length() > deadZone; }

bool Joystick::IsDragging() const {
    Refresh();
    return dragging_;
}

Vector2 Joystick::Center() const {
    if (IsDragging()) return dragStart_;
    const Vector3 at = Owner().Position();
    return {at.x, at.y};
}

Vector2 Joystick::HandlePosition() const { return Center() + Direction() * (radius * handleRange); }

void Joystick::OnEnable() {
    Widget::OnEnable();
    dragging_ = false;
    // Forgets the last frame read, so the next query reads the input afresh even if this frame was
    // already read before a disable.
    refreshedFrame_ = -1;
    instance = this;
}

// Needed even when nothing queries the joystick, since a drag starts only on the frame of the
// press and would otherwise be missed.
void Joystick::OnFrame() { Refresh(); }

void Joystick::OnDisable() {
    Widget::OnDisable();
    dragging_ = false;
    // Another joystick enabled later may hold the place, and disabling this one must not clear it.
    // When this one does hold it, the result is null, not an earlier joystick that is still
    // enabled.
    if (instance == this) instance = nullptr;
}

void Joystick::Describe(Describer<Joystick>& d) {
    d.Base<Widget>()
        .PF_FIELD(radius)
        .PF_FIELD(handleRange)
        .PF_FIELD(deadZone)
        .PF_FIELD(followPointer);
}

PF_REGISTER(Joystick);

}  // namespace pf
