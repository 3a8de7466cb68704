// Every icon is drawn back to front: a silhouette or body, then facets, bands and a shine
// that give it the bevelled look of a game icon at any size. Shapes that are not convex (a
// heart, a gear) are unions of convex parts.
#include "app/window/hud_icons.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace app {

namespace {

constexpr float kTau = 6.28318530717958647692f;

// A circle (an ellipse when the box is not square), as a polygon of the box.
std::vector<ImVec2> Ellipse(ImVec2 centre, float ru, float rv, int segments = 32) {
    std::vector<ImVec2> out;
    for (int i = 0; i < segments; ++i) {
        const float a = kTau * float(i) / float(segments);
        out.push_back({centre.x + ru * std::cos(a), centre.y + rv * std::sin(a)});
    }
    return out;
}

std::vector<ImVec2> Rounded(float u0, float v0, float u1, float v1, float ru, float rv) {
    std::vector<ImVec2> out;
    const ImVec2 centres[4] = {
        {u1 - ru, v0 + rv}, {u1 - ru, v1 - rv}, {u0 + ru, v1 - rv}, {u0 + ru, v0 + rv}};
    for (int corner = 0; corner < 4; ++corner) {
        for (int step = 0; step <= 4; ++step) {
            const float a = kTau * (float(corner) - 1 + float(step) / 4) / 4;
            out.push_back(
                {centres[corner].x + ru * std::cos(a), centres[corner].y + rv * std::sin(a)});
        }
    }
    return out;
}

IconPart Fill(IconTone tone, std::vector<ImVec2> points) { return {tone, std::move(points), 0}; }

// Andrew's monotone chain: the hull of a heart's point and the lower halves of its lobes.
std::vector<ImVec2> Hull(std::vector<ImVec2> p) {
    std::sort(p.begin(), p.end(),
              [](ImVec2 a, ImVec2 b) { return a.x < b.x || (a.x == b.x && a.y < b.y); });
    auto cross = [](ImVec2 o, ImVec2 a, ImVec2 b) {
        return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
    };
    std::vector<ImVec2> hull(2 * p.size());
    size_t k = 0;
    for (size_t i = 0; i < p.size(); ++i) {
        while (k >= 2 && cross(hull[k - 2], hull[k - 1], p[i]) <= 0) --k;
        hull[k++] = p[i];
    }
    for (size_t i = p.size() - 1, lower = k + 1; i-- > 0;) {
        while (k >= lower && cross(hull[k - 2], hull[k - 1], p[i]) <= 0) --k;
        hull[k++] = p[i];
    }
    hull.resize(k - 1);
    return hull;
}

// A bank note, 1.6 times as wide as high: a dark edge, the face, a medallion and two dots.
Icon Money() {
    constexpr float a = 1.6f;
    return {a,
            {Fill(IconTone::Dark, Rounded(0, 0.04f, 1, 0.96f, 0.08f / a, 0.08f)),
             Fill(IconTone::Base, Rounded(0.05f, 0.14f, 0.95f, 0.86f, 0.05f / a, 0.05f)),
             Fill(IconTone::Light, Ellipse({0.5f, 0.5f}, 0.25f / a, 0.25f)),
             Fill(IconTone::Dark, Ellipse({0.5f, 0.5f}, 0.13f / a, 0.13f)),
             Fill(IconTone::Light, Ellipse({0.17f, 0.5f}, 0.07f / a, 0.07f, 12)),
             Fill(IconTone::Light, Ellipse({0.83f, 0.5f}, 0.07f / a, 0.07f, 12)),
             Fill(IconTone::Shine, Rounded(0.08f, 0.72f, 0.92f, 0.8f, 0.03f / a, 0.03f))}};
}

Icon Coin() {
    IconPart ring{IconTone::Dark, Ellipse({0.5f, 0.5f}, 0.29f, 0.29f), 0.06f};
    ring.points.push_back(ring.points.front());  // closes the stroke
    return {1,
            {Fill(IconTone::Dark, Ellipse({0.5f, 0.5f}, 0.5f, 0.5f)),
             Fill(IconTone::Base, Ellipse({0.5f, 0.53f}, 0.43f, 0.43f)), std::move(ring),
             Fill(IconTone::Shine, Ellipse({0.34f, 0.7f}, 0.08f, 0.06f, 12))}};
}

// A cut gem: the dark pavilion, a light crown, a lit middle facet and the table's shine.
Icon Diamond() {
    return {1,
            {Fill(IconTone::Dark,
                  {{0.5f, 0.04f}, {0.98f, 0.6f}, {0.78f, 0.88f}, {0.22f, 0.88f}, {0.02f, 0.6f}}),
             Fill(IconTone::Base, {{0.5f, 0.04f}, {0.72f, 0.6f}, {0.28f, 0.6f}}),
             Fill(IconTone::Light, {{0.02f, 0.6f}, {0.98f, 0.6f}, {0.78f, 0.88f}, {0.22f, 0.88f}}),
             Fill(IconTone::Shine, {{0.3f, 0.6f}, {0.7f, 0.6f}, {0.62f, 0.88f}, {0.38f, 0.88f}})}};
}

// A padlock: the shackle as a stroke over the body, a light band and a keyhole.
Icon Lock() {
    IconPart shackle{IconTone::Dark, {{0.29f, 0.46f}}, 0.11f};
    for (int i = 0; i <= 16; ++i) {
        const float a = kTau / 2 * float(i) / 16;
        shackle.points.push_back({0.5f - 0.21f * std::cos(a), 0.62f + 0.24f * std::sin(a)});
    }
    shackle.points.push_back({0.71f, 0.46f});
    return {
        1,
        {std::move(shackle), Fill(IconTone::Base, Rounded(0.12f, 0.04f, 0.88f, 0.58f, 0.1f, 0.1f)),
         Fill(IconTone::Light, Rounded(0.18f, 0.45f, 0.82f, 0.52f, 0.03f, 0.03f)),
         Fill(IconTone::Deep, Ellipse({0.5f, 0.32f}, 0.075f, 0.075f, 16)),
         Fill(IconTone::Deep, {{0.465f, 0.13f}, {0.535f, 0.13f}, {0.52f, 0.3f}, {0.48f, 0.3f}})}};
}

// A cog of eight teeth round a body with a lit ring and a hole.
Icon Gear() {
    Icon gear{1, {}};
    for (int k = 0; k < 8; ++k) {
        const float a = kTau * float(k) / 8, c = std::cos(a), s = std::sin(a);
        std::vector<ImVec2> tooth;
        for (const std::array<float, 2> p :
             {std::array{-0.09f, 0.3f}, {0.09f, 0.3f}, {0.07f, 0.49f}, {-0.07f, 0.49f}}) {
            tooth.push_back({0.5f + p[0] * c - p[1] * s, 0.5f + p[0] * s + p[1] * c});
        }
        gear.parts.push_back(Fill(IconTone::Base, std::move(tooth)));
    }
    gear.parts.push_back(Fill(IconTone::Base, Ellipse({0.5f, 0.5f}, 0.37f, 0.37f)));
    gear.parts.push_back(Fill(IconTone::Light, Ellipse({0.5f, 0.5f}, 0.24f, 0.24f)));
    gear.parts.push_back(Fill(IconTone::Dark, Ellipse({0.5f, 0.5f}, 0.12f, 0.12f, 20)));
    return gear;
}

// An arrow pointing up, lit from the left.
Icon Arrow() {
    return {1,
            {Fill(IconTone::Base, {{0.06f, 0.5f}, {0.94f, 0.5f}, {0.5f, 0.97f}}),
             Fill(IconTone::Base, Rounded(0.31f, 0.03f, 0.69f, 0.52f, 0.04f, 0.04f)),
             Fill(IconTone::Light, {{0.06f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.97f}}),
             Fill(IconTone::Light, {{0.31f, 0.06f}, {0.5f, 0.06f}, {0.5f, 0.5f}, {0.31f, 0.5f}})}};
}

// A parcel: dark edges, the front, a light lid and the tape across both.
Icon Box() {
    return {
        1,
        {Fill(IconTone::Dark, Rounded(0.05f, 0.05f, 0.95f, 0.95f, 0.06f, 0.06f)),
         Fill(IconTone::Base, Rounded(0.11f, 0.11f, 0.89f, 0.7f, 0.03f, 0.03f)),
         Fill(IconTone::Light, Rounded(0.11f, 0.74f, 0.89f, 0.89f, 0.03f, 0.03f)),
         Fill(IconTone::Light, {{0.42f, 0.11f}, {0.58f, 0.11f}, {0.58f, 0.7f}, {0.42f, 0.7f}}),
         Fill(IconTone::Dark, {{0.42f, 0.74f}, {0.58f, 0.74f}, {0.58f, 0.89f}, {0.42f, 0.89f}})}};
}

// Two round lobes over the hull of the point and their lower halves.
Icon Heart() {
    const ImVec2 left{0.29f, 0.64f}, right{0.71f, 0.64f};
    constexpr float r = 0.25f;
    std::vector<ImVec2> lower{{0.5f, 0.04f}};
    for (const ImVec2 centre : {left, right}) {
        for (const ImVec2 p : Ellipse(centre, r, r)) {
            if (p.y <= centre.y) lower.push_back(p);
        }
    }
    return {1,
            {Fill(IconTone::Base, Hull(std::move(lower))),
             Fill(IconTone::Base, Ellipse(left, r, r)), Fill(IconTone::Base, Ellipse(right, r, r)),
             Fill(IconTone::Shine, Ellipse({0.25f, 0.72f}, 0.08f, 0.06f, 12))}};
}

}  // namespace

const Icon& IconOf(pf::Sprite sprite) {
    static const Icon kIcons[] = {Money(), Coin(),  Diamond(), Lock(),
                                  Gear(),  Arrow(), Box(),     Heart()};
    const int index = int(sprite) - int(pf::Sprite::Money);
    return kIcons[std::clamp(index, 0, int(std::size(kIcons)) - 1)];
}

}  // namespace app
