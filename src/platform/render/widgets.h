// Widgets: canvases, text labels, images, sliders, buttons and the on-screen joystick.
//
// A widget belongs to the nearest Canvas on its object or above it; one outside every canvas
// is neither drawn nor pressed. Under a screen-space
// canvas an object's world position is its place on screen in pixels from the bottom left
// (x and y; z is ignored), so moving the object moves the widget on screen; under a
// world-space canvas it is an ordinary world position and the widget lies in its object's
// local x-y plane (+x right, +y up), seen from its -z side. Every widget has a rectangle:
// `size` (pixels on a screen canvas, world units on a world canvas; scaled by the object's
// scale) placed so that `pivot` (0..1 of the size, from the bottom left) sits on the
// object's position.
//
// Pointer presses reach buttons through the RenderWorld: a press and release inside the
// same interactable button clicks it, whether the pointer comes from the window or from an
// input script. The joystick reads the fed joystick direction and, with followPointer set,
// turns a drag that starts anywhere except on a button into a direction, as on a phone.
#pragma once

#include <string>

#include "platform/render/render.h"
#include "platform/scene/callbacks.h"

namespace pf {

enum class CanvasSpace { Screen, World };
PF_ENUM(CanvasSpace, {"Screen", 0}, {"World", 1})

class Canvas : public Component {
public:
    CanvasSpace space = CanvasSpace::Screen;
    int sortOrder = 0;  // higher draws on top and takes pointer presses first

    void OnEnable() override;
    void OnDisable() override;
    static void Describe(Describer<Canvas>& d);

private:
    int32_t renderSlot_ = -1;
};

// An axis-aligned rectangle in screen pixels.
struct Rect {
    Vector2 min, max;
    Vector2 Size() const { return max - min; }
    Vector2 Center() const { return (min + max) * 0.5f; }
    bool Contains(Vector2 p) const {
        return p.x >= min.x && p.x <= max.x && p.y >= min.y && p.y <= max.y;
    }
};

enum class WidgetKind { Rect, Text, Image, Slider, Button, Joystick };

class Widget : public Component {
public:
    Vector2 size{100, 100};     // pixels or world units, see above
    Vector2 pivot{0.5f, 0.5f};  // 0..1 of the size from the bottom left

    virtual WidgetKind Kind() const = 0;
    Canvas* GetCanvas() const;  // the nearest canvas on this object or above; may be null
    // Under a screen-space canvas (or none): the rectangle on screen. The object's rotation
    // is not applied.
    Rect ScreenRect() const;
    // True when the point (pixels from the bottom left) is inside the rectangle of a widget
    // on a screen-space canvas; always false on a world-space canvas.
    bool Contains(Vector2 screenPoint) const;
    // Corners in world space, counter-clockwise from the bottom left, for a world canvas.
    void WorldCorners(Vector3 out[4]) const;

    void OnEnable() override;
    void OnDisable() override;
    static void Describe(Describer<Widget>& d);

private:
    int32_t renderSlot_ = -1;
};

// A sized rectangle that draws nothing: a panel or hit area that lays out its children.
class RectSize : public Widget {
public:
    WidgetKind Kind() const override { return WidgetKind::Rect; }
    static void Describe(Describer<RectSize>& d) { d.Base<Widget>(); }
};

enum class TextAlignment { Left, Center, Right };
PF_ENUM(TextAlignment, {"Left", 0}, {"Center", 1}, {"Right", 2})

class TextLabel : public Widget {
public:
    TextLabel() { size = {200, 50}; }
    std::string text;
    float fontSize = 36;  // pixels, or world units on a world canvas
    Color color = Color::White();
    TextAlignment alignment = TextAlignment::Center;

    void SetText(const std::string& t) { text = t; }
    WidgetKind Kind() const override { return WidgetKind::Text; }
    static void Describe(Describer<TextLabel>& d);
};

enum class FillMethod { Horizontal, Vertical, Radial360 };
PF_ENUM(FillMethod, {"Horizontal", 0}, {"Vertical", 1}, {"Radial360", 2})

// The shapes an image can take, named in scene files: "" (a plain rectangle), "rounded" (a
// panel with rounded corners; with a Button on its object, a button face), "circle", and
// icons drawn from primitives in the image's tint. The window draws them; every name is
// known here so that a misspelt one stops the load instead of drawing a plain rectangle.
enum class Sprite { Plain, Rounded, Circle, Money, Coin, Diamond, Lock, Gear, Arrow, Box, Heart };

template <>
struct FieldCodec<Sprite> : PlainCodec<Sprite> {
    static void Load(Sprite& v, const Json& j, LoadContext& ctx);
    static Json Dump(const Sprite& v, const DumpContext& ctx);
};

bool IsIcon(Sprite sprite);  // one of the icons, drawn whole rather than filled

class Image : public Widget {
public:
    Color color = Color::White();  // tint
    float fillAmount = 1;          // 0..1 of the image shown
    FillMethod fillMethod = FillMethod::Horizontal;
    Sprite sprite = Sprite::Plain;

    void SetFillAmount(float amount) { fillAmount = Clamp01(amount); }
    WidgetKind Kind() const override { return WidgetKind::Image; }
    static void Describe(Describer<Image>& d);
};

// A horizontal bar filled from the left by the value's place between min and max.
class Slider : public Widget {
public:
    Slider() { size = {300, 30}; }
    float minValue = 0;
    float maxValue = 1;
    float value = 0;
    bool wholeNumbers = false;
    Color fillColor{0.3f, 0.8f, 0.3f, 1};
    Color backgroundColor{0.2f, 0.2f, 0.2f, 0.8f};

    // Clamps into [minValue, maxValue] (either order) and rounds when wholeNumbers is set.
    void SetValue(float v);
    float NormalizedValue() const;  // 0..1, of the value as clamped
    WidgetKind Kind() const override { return WidgetKind::Slider; }
    static void Describe(Describer<Slider>& d);
};

class Button : public Widget {
public:
    Button() { size = {160, 60}; }
    CallbackList onClick;
    bool interactable = true;

    // Invokes onClick when the button is interactable and live.
    void Click();
    void SetInteractable(bool on) { interactable = on; }
    WidgetKind Kind() const override { return WidgetKind::Button; }
    static void Describe(Describer<Button>& d);
};

// The on-screen joystick. Its rest centre is its object's screen position; while a pointer
// drag drives it, the centre is where the drag began and the handle follows the pointer.
class Joystick : public Widget {
public:
    Joystick() { size = {200, 200}; }
    float radius = 100;      // pixels of drag for a full deflection
    float handleRange = 1;   // the handle's travel, as a multiple of radius
    float deadZone = 0.01f;  // deflection below which it does not count as moving
    bool followPointer = true;

    // The most recently enabled joystick, or null.
    static Joystick* instance;

    // Length is the deflection, 0..1.
    Vector2 Direction() const;
    float Horizontal() const { return Direction().x; }
    float Vertical() const { return Direction().y; }
    bool IsMoving() const;
    bool IsDragging() const;
    Vector2 Center() const;          // pixels
    Vector2 HandlePosition() const;  // pixels

    WidgetKind Kind() const override { return WidgetKind::Joystick; }
    void OnEnable() override;
    void OnFrame() override;
    void OnDisable() override;
    static void Describe(Describer<Joystick>& d);

private:
    void Refresh() const;  // reads this frame's input once
    mutable int refreshedFrame_ = -1;
    mutable bool dragging_ = false;
    mutable Vector2 dragStart_, dragAt_;
};

}  // namespace pf
