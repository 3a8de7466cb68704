// The icons an image may name as its sprite (money, coin, diamond, lock, gear, arrow, box,
// heart), built from convex polygons and strokes so that ImGui's draw lists can fill them.
//
// Each icon lives in its own box, 0..1 across and up, whose width over height is the icon's
// aspect; the drawer fits that box into the image's rectangle and maps every point through
// the widget's quad, so an icon on a world canvas leans with it. Parts carry a tone rather
// than a colour: the image's tint gives the colours, so one icon serves every palette. The
// parts are built once, on first use, and never change.
#pragma once

#include <vector>

#include <imgui.h>

#include "platform/render/widgets.h"

namespace app {

// How a part's colour follows the tint: the tint itself, darker, darkest, lighter, or a
// white shine.
enum class IconTone { Base, Dark, Deep, Light, Shine };

struct IconPart {
    IconTone tone = IconTone::Base;
    std::vector<ImVec2> points;  // convex, in the icon's box; a stroke's path otherwise
    float stroke = 0;            // line width as a share of the box's height; 0 fills
};

struct Icon {
    float aspect = 1;             // width over height of its box
    std::vector<IconPart> parts;  // back to front
};

// The icon of a sprite that IsIcon names.
const Icon& IconOf(pf::Sprite sprite);

}  // namespace app
