// The 3D pass. Opaque primitives are drawn instanced, one draw per shape; transparent ones
// are sorted far to near and drawn in runs of the same shape. Ground shadows are gathered
// in the target's alpha channel with a max blend, so overlapping shadows darken a spot only
// as much as the darkest of them, then the same squares darken the colour by it once. Shapes
// outside the view are left out, and round ones drawn small get coarser meshes.
// Every per-frame list keeps its storage, so a warm frame allocates nothing.
#include "app/window/scene_renderer.h"

#include <algorithm>
#include <cmath>
#include <span>

#include "app/window/figure_poses.h"
#include "platform/motion/rope.h"
#include "platform/scene/scene.h"

namespace app {

using pf::Color;
using pf::Matrix4;
using pf::Vector3;

namespace {

// ---------------------------------------------------------------------------------------
// Shaders

// What every instanced mesh program reads: the unit mesh's vertex and its instance's world
// matrix, colour and texture offset.
const char* const kInstanceInputs = R"(#version 330 core
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec2 aUv;
layout(location = 3) in vec4 aModel0;
layout(location = 4) in vec4 aModel1;
layout(location = 5) in vec4 aModel2;
layout(location = 6) in vec4 aModel3;
layout(location = 7) in vec4 aColor;
layout(location = 8) in vec4 aTexture;
uniform mat4 uViewProj;
out vec3 vWorld;
mat4 InstanceModel() { return mat4(aModel0, aModel1, aModel2, aModel3); }
bool Mirrored(mat3 m) { return dot(m[0], cross(m[1], m[2])) < 0.0; }
)";

const char* const kMeshVertex = R"(
out vec3 vNormal;
out vec4 vColor;
out vec2 vUv;
out vec3 vTexture;
void main() {
    mat4 model = InstanceModel();
    vec4 world = model * vec4(aPosition, 1.0);
    vWorld = world.xyz;
    // The cofactor matrix is the inverse transpose up to its determinant: it keeps normals
    // square to surfaces under any scale, and the sign keeps mirrored ones pointing out.
    mat3 m = mat3(model);
    mat3 cofactor = mat3(cross(m[1], m[2]), cross(m[2], m[0]), cross(m[0], m[1]));
    vNormal = cofactor * aNormal * (Mirrored(m) ? -1.0 : 1.0);
    vColor = aColor;
    vUv = aUv;
    vTexture = aTexture.xyz;
    gl_Position = uViewProj * world;
}
)";

// Toon light: the sun's share falls in two soft steps instead of a smooth ramp, over an
// ambient that runs from the shade colour facing down to the sky colour facing up, and
// colours are pushed a little away from grey. Surfaces lying flat at ground height get the
// ground's tiles and patches, so a scene's own floor reads like the ground around it.
const char* const kShading = R"(#version 330 core
in vec3 vWorld;
in vec3 vNormal;
in vec4 vColor;
in vec2 vUv;
in vec3 vTexture;
uniform vec3 uEye;
uniform vec3 uFogColor;
uniform vec2 uFog;
uniform vec3 uSun;
uniform vec3 uSunColor;
uniform vec3 uSky;
uniform vec3 uShade;
uniform float uTileSize;
uniform vec3 uPatchTint;  // a patch's colour over its ground's
out vec4 outColor;
// Checker tiles that fade out before they could shimmer, and soft-edged patches.
vec3 GroundLook(vec3 albedo) {
    vec2 cell = floor(vWorld.xz / uTileSize);
    float checker = mod(cell.x + cell.y, 2.0);
    float near = 1.0 - smoothstep(25.0, 70.0, distance(vWorld, uEye));
    vec3 c = albedo * (1.0 + (checker - 0.5) * 0.06 * near);
    // Waves bent by waves: blobs without a visible grid, for a few sines a pixel.
    vec2 p = vWorld.xz;
    float n = sin(p.x * 0.55 + sin(p.y * 0.41) * 1.7) * sin(p.y * 0.49 + sin(p.x * 0.37) * 1.9);
    return mix(c, c * uPatchTint, smoothstep(0.62, 0.68, n) * 0.6);
}
vec3 Shade(vec3 albedo, vec3 n) {
    float grey = dot(albedo, vec3(0.299, 0.587, 0.114));
    albedo = clamp(mix(vec3(grey), albedo, 1.2), 0.0, 1.0);
    float d = dot(n, uSun);
    float sun = 0.6 * smoothstep(-0.02, 0.06, d) + 0.4 * smoothstep(0.5, 0.58, d);
    vec3 ambient = mix(uShade, uSky, n.y * 0.5 + 0.5);
    vec3 lit = albedo * (ambient + uSunColor * sun);
    float fog = smoothstep(uFog.x, uFog.y, distance(vWorld, uEye));
    return mix(lit, uFogColor, fog);
}
)";

// A material whose texture offset is set shows diagonal bands that move with the offset,
// so a scrolling surface (a belt, a guide) reads as moving; the band edges are smoothed
// over a pixel.
const char* const kMeshFragment = R"(
void main() {
    vec3 albedo = vColor.rgb;
    vec3 n = normalize(vNormal);
    if (vTexture.z > 0.5) {
        float t = (vUv.x + vTexture.x + vUv.y + vTexture.y) * 2.0;
        float edge = fwidth(t);
        float band = smoothstep(0.5 - edge, 0.5 + edge, abs(fract(t) - 0.5) * 2.0);
        albedo *= mix(1.0, 0.78, band);
    }
    if (n.y > 0.95 && abs(vWorld.y) < 0.06) albedo = GroundLook(albedo);
    outColor = vec4(Shade(albedo, n), vColor.a);
}
)";

// The ground around the scene: the camera's ground colour with patches of its patch colour.
const char* const kGroundFragment = R"(
void main() {
    outColor = vec4(Shade(GroundLook(vColor.rgb), vec3(0.0, 1.0, 0.0)), 1.0);
}
)";

// The outline is the back of a hull grown by the outline width on every side: where the
// hull's back shows past the shape, it rims the silhouette. Growing each axis by the
// width over its length keeps the rim even on stretched shapes and closed at box corners.
// The front faces are culled; a mirrored shape would show its hull's front, so it gets
// none (its vertices leave the clip volume).
const char* const kOutlineVertex = R"(
uniform float uWidth;
void main() {
    mat4 model = InstanceModel();
    mat3 m = mat3(model);
    vec3 lengths = max(vec3(length(m[0]), length(m[1]), length(m[2])), vec3(1e-4));
    vec4 world = model * vec4(aPosition * (1.0 + 2.0 * uWidth / lengths), 1.0);
    vWorld = world.xyz;
    gl_Position = Mirrored(m) ? vec4(2.0, 2.0, 2.0, 1.0) : uViewProj * world;
}
)";

const char* const kOutlineFragment = R"(#version 330 core
in vec3 vWorld;
uniform vec3 uEye;
uniform vec3 uColor;
uniform vec3 uFogColor;
uniform vec2 uFog;
out vec4 outColor;
void main() {
    float fog = smoothstep(uFog.x, uFog.y, distance(vWorld, uEye));
    outColor = vec4(mix(uColor, uFogColor, fog), 1.0);
}
)";

// uv runs from the middle of a shape (0) to its edge (length 1); past uSoftEdge it fades.
const char* const kFxVertex = R"(#version 330 core
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec4 aColor;
layout(location = 2) in vec2 aUv;
uniform mat4 uViewProj;
out vec4 vColor;
out vec2 vUv;
void main() {
    vColor = aColor;
    vUv = aUv;
    gl_Position = uViewProj * vec4(aPosition, 1.0);
}
)";

const char* const kFxFragment = R"(#version 330 core
in vec4 vColor;
in vec2 vUv;
uniform float uSoftEdge;
out vec4 outColor;
void main() {
    float edge = 1.0 - smoothstep(uSoftEdge, 1.0, length(vUv));
    outColor = vec4(vColor.rgb, vColor.a * edge);
}
)";

// ---------------------------------------------------------------------------------------
// Look

constexpr float kGroundHeight = -0.02f;      // under a scene's own ground at 0
constexpr float kShadowHeight = 0.015f;      // over it
constexpr float kShadowReach = 2.5f;         // units above the ground that still cast
constexpr float kShadowMaxFootprint = 3.5f;  // half size; larger things are floors and walls
constexpr float kMinHalfWidthPixels = 0.9f;  // thin lines stay visible from afar
constexpr float kSoftEdge = 0.55f;  // where the effects' shapes start fading, of their half size

// ---------------------------------------------------------------------------------------
// Helpers

void StoreInstance(MeshInstance& out, const Matrix4& model, const pf::Material& material) {
    std::copy(model.m, model.m + 16, out.model);
    const Color c = material.color;
    const pf::Vector2 offset = material.mainTextureOffset;
    const bool pattern = offset.x != 0 || offset.y != 0;
    const float data[8] = {c.r, c.g, c.b, c.a, offset.x, offset.y, pattern ? 1.0f : 0.0f, 0};
    std::copy(data, data + 4, out.color);
    std::copy(data + 4, data + 8, out.texture);
}

Color Shaded(Color c, float shade) { return {c.r * shade, c.g * shade, c.b * shade, c.a}; }

Vector3 Column(const Matrix4& m, int c) { return {m.At(0, c), m.At(1, c), m.At(2, c)}; }

// A zero scale (an object tweened in from nothing) draws nothing and has no normals.
bool Degenerate(const Matrix4& m) {
    return std::fabs(Dot(Cross(Column(m, 0), Column(m, 1)), Column(m, 2))) < 1e-9f;
}

// A sphere around a unit mesh under any linear map: each axis of the map adds its half length.
float BoundingRadius(const Matrix4& m) {
    return 0.5f * (Column(m, 0).Length() + Column(m, 1).Length() + Column(m, 2).Length());
}

float LargestAxis(const Matrix4& m) {
    return std::max({Column(m, 0).Length(), Column(m, 1).Length(), Column(m, 2).Length()});
}

FxVertex MakeFx(Vector3 p, Color c, float u, float v) {
    return {{p.x, p.y, p.z}, {c.r, c.g, c.b, c.a}, {u, v}};
}

void AddQuad(std::vector<FxVertex>& out, const FxVertex (&corners)[4]) {
    out.insert(out.end(), {corners[0], corners[1], corners[2], corners[0], corners[2], corners[3]});
}

// A square spanned by two half axes, its uv running -1..1 from the middle.
void AddSquare(std::vector<FxVertex>& out, Vector3 centre, Vector3 a, Vector3 b, Color color) {
    AddQuad(out, {MakeFx(centre - a - b, color, -1, -1), MakeFx(centre + a - b, color, 1, -1),
                  MakeFx(centre + a + b, color, 1, 1), MakeFx(centre - a + b, color, -1, 1)});
}

float WorldPerPixel(const SceneRenderer::View& view, Vector3 at) {
    const float depth = view.orthographic ? 1.0f : std::max(Dot(at - view.eye, view.forward), 0.1f);
    return depth / view.pixelsPerUnit;
}

struct RibbonPoint {
    Vector3 position;
    float width;
    Color color;
};

// The bands of a patterned line: its texture repeats once per unit of length, shifted by the
// material's offset, and the second half of every repeat is shaded like a mesh's band.
struct Bands {
    bool on = false;
    float offset = 0;  // texture units

    static Bands Of(const pf::Material& material) {
        const pf::Vector2 o = material.mainTextureOffset;
        return {o.x != 0 || o.y != 0, o.x};
    }
    // The next band edge after texture coordinate u.
    static float NextEdge(float u) { return (std::floor(u * 2) + 1) * 0.5f; }
    float Shade(float u) const { return on && u - std::floor(u) >= 0.5f ? 0.78f : 1; }
};

// A strip through the points, turned about its own line to face the eye. A patterned strip
// is cut at its band edges, each piece in one shade.
// Square to a line running `along` through `at` and to the eye, unit length.
Vector3 AcrossView(Vector3 along, Vector3 at, const SceneRenderer::View& view) {
    const Vector3 toEye = view.orthographic ? -view.forward : view.eye - at;
    return Cross(along, toEye).Normalized();
}

float HalfWidth(float width, Vector3 at, const SceneRenderer::View& view) {
    return std::max(width * 0.5f, kMinHalfWidthPixels * WorldPerPixel(view, at));
}

template <class PointAt>
void AddRibbon(std::vector<FxVertex>& out, int count, bool loop, PointAt at,
               const SceneRenderer::View& view, Bands bands = {}) {
    if (count < 2) return;
    auto side = [&](int i) {
        const int prev = loop ? (i + count - 1) % count : std::max(i - 1, 0);
        const int next = loop ? (i + 1) % count : std::min(i + 1, count - 1);
        const RibbonPoint p = at(i);
        const Vector3 along = at(next).position - at(prev).position;
        return AcrossView(along, p.position, view) * HalfWidth(p.width, p.position, view);
    };
    const int segments = loop ? count : count - 1;
    float u = bands.offset;  // texture coordinate at the start of the segment
    for (int i = 0; i < segments; ++i) {
        const int j = (i + 1) % count;
        const RibbonPoint a = at(i), b = at(j);
        const Vector3 sa = side(i), sb = side(j);
        const float length = Distance(a.position, b.position);
        const float end = u + length;
        for (float w = u;;) {
            const float next = bands.on ? std::min(Bands::NextEdge(w), end) : end;
            const float t0 = length > 1e-6f ? (w - u) / length : 0;
            const float t1 = length > 1e-6f ? (next - u) / length : 1;
            const float shade = bands.Shade((w + next) * 0.5f);
            const Vector3 p0 = Lerp(a.position, b.position, t0),
                          p1 = Lerp(a.position, b.position, t1);
            const Vector3 s0 = Lerp(sa, sb, t0), s1 = Lerp(sa, sb, t1);
            const Color c0 = Shaded(pf::Lerp(a.color, b.color, t0), shade);
            const Color c1 = Shaded(pf::Lerp(a.color, b.color, t1), shade);
            AddQuad(out, {MakeFx(p0 - s0, c0, 0, -1), MakeFx(p0 + s0, c0, 0, 1),
                          MakeFx(p1 + s1, c1, 0, 1), MakeFx(p1 - s1, c1, 0, -1)});
            if (next >= end || next <= w) break;
            w = next;
        }
        u += length;
    }
}

// ---------------------------------------------------------------------------------------
// Ropes

float SmoothStep(float from, float to, float x) {
    const float t = std::clamp((x - from) / (to - from), 0.0f, 1.0f);
    return t * t * (3 - 2 * t);
}

// The mesh shader's light worked out for one normal, for surfaces whose shading is laid
// into their vertex colours: the sun's share in two soft steps over the ambient from the
// shade colour facing down to the sky colour facing up, colours pushed a little from grey.
Color ToonLit(Color albedo, Vector3 n, const SceneRenderer::View& view) {
    const pf::Camera& look = *view.look;
    const float d = Dot(n, view.sun);
    const float sun = 0.6f * SmoothStep(-0.02f, 0.06f, d) + 0.4f * SmoothStep(0.5f, 0.58f, d);
    const float up = n.y * 0.5f + 0.5f;
    const float grey = albedo.r * 0.299f + albedo.g * 0.587f + albedo.b * 0.114f;
    auto channel = [&](float a, float shade, float sky, float light) {
        const float vivid = std::clamp(grey + (a - grey) * 1.2f, 0.0f, 1.0f);
        return vivid * (shade + (sky - shade) * up + light * sun);
    };
    return {channel(albedo.r, look.shadeColor.r, look.skyColor.r, look.sunColor.r),
            channel(albedo.g, look.shadeColor.g, look.skyColor.g, look.sunColor.g),
            channel(albedo.b, look.shadeColor.b, look.skyColor.b, look.sunColor.b), albedo.a};
}

// The point x (0 .. count - 1) along the smooth curve through the points.
Vector3 CurveAt(std::span<const Vector3> p, float x) {
    const int last = int(p.size()) - 1;
    const int i = std::clamp(int(x), 0, last - 1);
    const float t = x - float(i), t2 = t * t, t3 = t2 * t;
    const Vector3 p0 = p[size_t(std::max(i - 1, 0))], p1 = p[size_t(i)], p2 = p[size_t(i + 1)],
                  p3 = p[size_t(std::min(i + 2, last))];
    return (p1 * 2 + (p2 - p0) * t + (p0 * 2 - p1 * 5 + p2 * 4 - p3) * t2 +
            (p1 * 3 - p0 - p2 * 3 + p3) * t3) *
           0.5f;
}

// How much a rope swells `at` units from its start end: pulses of the material's spacing
// running at its speed, each a narrow crest.
float Swell(const pf::RopeMaterial& m, float at, double time) {
    if (m.pulse <= 0 || m.pulseSpacing <= 0) return 0;
    const float phase = (at - m.pulseSpeed * float(time)) / m.pulseSpacing;
    const float crest = 0.5f + 0.5f * std::cos(2 * pf::kPi * phase);
    return std::min(m.pulse, 1.0f) * std::pow(crest, 6.0f);
}

// Rows across a tube, edge to edge: the outline's rim, its outer part fading over about a
// pixel, then the surface lit as a cylinder's at angles from one side (-90°) to the other.
constexpr int kTubeSurfaceRows = 5;
constexpr int kTubeRows = 3 + kTubeSurfaceRows + 3;

struct TubeSection {
    Vector3 centre, side, facing;  // side and facing unit, square to the rope
    float half;                    // half width
    Color color;
};

void TubeRows(const TubeSection& t, const SceneRenderer::View& view, FxVertex (&rows)[kTubeRows]) {
    const Color rim = view.look->outlineColor;
    const float rimShare = std::clamp(view.look->outlineWidth / t.half, 0.12f, 0.35f);
    const float soft = std::min(rimShare, WorldPerPixel(view, t.centre) / t.half);
    const float inner = 1 - rimShare;
    auto at = [&](float across) { return t.centre + t.side * (across * t.half); };
    for (float sign : {-1.0f, 1.0f}) {
        const int first = sign < 0 ? 0 : kTubeRows - 1;
        const int step = sign < 0 ? 1 : -1;
        rows[first] = MakeFx(at(sign), rim, 0, sign);
        rows[first + step] = MakeFx(at(sign * (1 - soft)), rim, 0, sign * kSoftEdge);
        rows[first + 2 * step] = MakeFx(at(sign * inner), rim, 0, 0);
    }
    for (int k = 0; k < kTubeSurfaceRows; ++k) {
        const float angle = pf::kPi * (float(k) / (kTubeSurfaceRows - 1) - 0.5f);
        const Vector3 normal = t.side * std::sin(angle) + t.facing * std::cos(angle);
        rows[3 + k] = MakeFx(at(inner * std::sin(angle)), ToonLit(t.color, normal, view), 0, 0);
    }
}

void AddTubeSegment(std::vector<FxVertex>& out, const FxVertex (&a)[kTubeRows],
                    const FxVertex (&b)[kTubeRows]) {
    for (int k = 0; k + 1 < kTubeRows; ++k) {
        if (k == 2 || k == kTubeRows - 4) continue;  // rim meets surface: no width between
        AddQuad(out, {a[k], a[k + 1], b[k + 1], b[k]});
    }
}

// A soft dark line on the ground under a piece of rope, fainter the higher it hangs.
void AddRopeShadow(std::vector<FxVertex>& out, Vector3 a, Vector3 b, float width,
                   const SceneRenderer::View& view) {
    const float height = std::max((a.y + b.y) * 0.5f, 0.0f);
    if (height > kShadowReach) return;
    auto ground = [&](Vector3 p) {
        const Vector3 cast = p - view.sun * (std::max(p.y, 0.0f) / view.sun.y);
        return Vector3{cast.x, kShadowHeight, cast.z};
    };
    const Vector3 ga = ground(a), gb = ground(b);
    const Vector3 side = Cross(Vector3{0, 1, 0}, gb - ga).Normalized() * width;
    const Color c{0, 0, 0, view.look->shadowStrength * (1 - height / kShadowReach)};
    AddQuad(out, {MakeFx(ga - side, c, 0, -1), MakeFx(ga + side, c, 0, 1),
                  MakeFx(gb + side, c, 0, 1), MakeFx(gb - side, c, 0, -1)});
}

// Rows of the view-projection give its clip planes: a point is inside where w ± x, w ± y
// and w ± z are all at least 0.
void SetFrustum(SceneRenderer::View& view) {
    const Matrix4& m = view.viewProj;
    const Vector3 w = {m.At(3, 0), m.At(3, 1), m.At(3, 2)};
    int n = 0;
    for (int axis = 0; axis < 3; ++axis) {
        const Vector3 a{m.At(axis, 0), m.At(axis, 1), m.At(axis, 2)};
        for (float sign : {1.0f, -1.0f}) {
            const Vector3 normal = w + a * sign;
            const float length = std::max(normal.Length(), 1e-9f);
            view.frustum[n++] = {normal / length, (m.At(3, 3) + sign * m.At(axis, 3)) / length};
        }
    }
}

SceneRenderer::View MakeView(const pf::Camera& camera, int height) {
    const pf::SceneObject& eye = camera.Owner();
    SceneRenderer::View view;
    view.viewProj = camera.ProjectionMatrix() * camera.ViewMatrix();
    view.eye = eye.Position();
    view.right = eye.Right();
    view.up = eye.Up();
    view.forward = eye.Forward();
    view.orthographic = camera.orthographic;
    const float halfHeight = camera.orthographic
                                 ? camera.orthographicSize
                                 : std::tan(camera.fieldOfView * pf::kDeg2Rad * 0.5f);
    view.pixelsPerUnit = float(height) * 0.5f / std::max(halfHeight, 1e-4f);
    view.background = camera.backgroundColor;
    view.groundReach = std::min(camera.farClip * 0.9f, 250.0f);
    view.look = &camera;
    const Vector3 sun = camera.sunDirection.Normalized();
    view.sun = sun.y > 0.05f ? sun : Vector3{0, 1, 0};  // a sun below the ground lights nothing
    SetFrustum(view);
    return view;
}

}  // namespace

bool SceneRenderer::View::Sees(Vector3 centre, float radius) const {
    for (const Plane& p : frustum) {
        if (Dot(p.normal, centre) + p.offset < -radius) return false;
    }
    return true;
}

// ---------------------------------------------------------------------------------------
// Setting up

bool SceneRenderer::Init(std::string* error) {
    const std::string meshVertex = std::string(kInstanceInputs) + kMeshVertex;
    const std::string outlineVertex = std::string(kInstanceInputs) + kOutlineVertex;
    const std::string mesh = std::string(kShading) + kMeshFragment;
    const std::string ground = std::string(kShading) + kGroundFragment;
    if (!lit_.Build("mesh", meshVertex.c_str(), mesh.c_str(), error) ||
        !ground_.Build("ground", meshVertex.c_str(), ground.c_str(), error) ||
        !outline_.Build("outline", outlineVertex.c_str(), kOutlineFragment, error) ||
        !fx_.Build("effects", kFxVertex, kFxFragment, error)) {
        return false;
    }
    meshes_[kBox].Upload(UnitBox());
    meshes_[kSphere].Upload(UnitSphere(12, 20));
    meshes_[kSphereCoarse].Upload(UnitSphere(7, 12));
    meshes_[kSphereTiny].Upload(UnitSphere(4, 6));
    meshes_[kCylinder].Upload(UnitCylinder(24));
    meshes_[kCylinderCoarse].Upload(UnitCylinder(10));
    meshes_[kPlane].Upload(UnitPlane());
    fxBuffer_.Create();
    return true;
}

// ---------------------------------------------------------------------------------------
// Collecting the frame

// Round shapes drawn small get coarser meshes: a software rasteriser pays for every vertex,
// and below `pixels` on screen (the shape's largest axis) the coarser silhouette looks as
// round. Each entry may apply after the one before it.
SceneRenderer::MeshSlot SceneRenderer::Detail(MeshSlot mesh, float pixels) {
    static constexpr struct {
        MeshSlot from, to;
        float pixels;
    } kCoarser[] = {{kSphere, kSphereCoarse, 64},
                    {kSphereCoarse, kSphereTiny, 10},
                    {kCylinder, kCylinderCoarse, 40}};
    for (const auto& c : kCoarser) {
        if (mesh == c.from && pixels < c.pixels) mesh = c.to;
    }
    return mesh;
}

// Shapes wholly outside the view, their outline included, are left out.
void SceneRenderer::AddInstance(MeshSlot mesh, const Matrix4& model, const pf::Material& material,
                                bool transparent, const View& view) {
    if (Degenerate(model)) return;
    const Vector3 at = Column(model, 3);
    if (!view.Sees(at, BoundingRadius(model) + 2 * std::max(view.look->outlineWidth, 0.0f))) {
        return;
    }
    mesh = Detail(mesh, LargestAxis(model) / WorldPerPixel(view, at));
    if (!transparent) {
        StoreInstance(opaque_[mesh].emplace_back(), model, material);
        return;
    }
    SortedInstance& s = transparent_.emplace_back();
    s.depth = Dot(at - view.eye, view.forward);
    s.mesh = mesh;
    StoreInstance(s.instance, model, material);
}

// A blob under the object, slid away from the sun by the height of the object's middle.
void SceneRenderer::AddShadow(const pf::Bounds& bounds, const View& view) {
    const float bottom = bounds.center.y - bounds.extents.y;
    const float footprint = std::max(bounds.extents.x, bounds.extents.z);
    if (bottom > kShadowReach || bottom < -0.5f || bounds.extents.y < 0.02f ||
        footprint > kShadowMaxFootprint) {
        return;
    }
    const float strength = view.look->shadowStrength * (1 - std::max(bottom, 0.0f) / kShadowReach);
    const float r = footprint * 1.15f + 0.05f;
    const float slide = std::max(bounds.center.y, 0.0f) * 0.5f / view.sun.y;
    const Vector3 at{bounds.center.x - view.sun.x * slide, kShadowHeight,
                     bounds.center.z - view.sun.z * slide};
    if (!view.Sees(at, r * 1.5f)) return;
    AddSquare(shadows_, at, {r, 0, 0}, {0, 0, r}, {0, 0, 0, strength});
}

void SceneRenderer::AddCapsule(const Matrix4& model, float diameter, float height,
                               const pf::Material& material, bool transparent, const View& view) {
    // A cylinder between the centres of two spheres of the capsule's radius.
    const float core = std::max(height - diameter, 0.0f);
    AddInstance(kCylinder, model * Matrix4::Scaling({diameter, core, diameter}), material,
                transparent, view);
    for (float end : {core * 0.5f, -core * 0.5f}) {
        AddInstance(
            kSphere,
            model * Matrix4::Translation({0, end, 0}) * Matrix4::Scaling(Vector3::One() * diameter),
            material, transparent, view);
    }
}

// A capsule that an animator moves is drawn as a figure filling the same space; a body whose
// scene gives it limbs of its own keeps its plain capsule.
bool SceneRenderer::AddFigure(const pf::MeshRenderer& renderer, const Matrix4& pose,
                              const View& view) {
    FigurePart parts[kMaxFigureParts];
    const int count = FigurePartsOf(renderer, pose, pf::Time::TimeSinceStart(), parts);
    const pf::Material& body = renderer.material;
    const bool transparent = body.renderType == "Transparent" || body.color.a < 0.999f;
    pf::Material material = body;
    for (int i = 0; i < count; ++i) {
        material.color = parts[i].color;
        AddInstance(parts[i].mesh == FigurePart::Sphere ? kSphere : kCylinder, parts[i].model,
                    material, transparent, view);
    }
    return count > 0;
}

void SceneRenderer::AddRenderer(const pf::MeshRenderer& renderer, const Pose& pose,
                                const View& view) {
    // Mesh of each shape, in the order of PrimitiveShape; the capsule is made of two.
    static constexpr MeshSlot kMeshOf[] = {kBox, kSphere, kCylinder, kCylinder, kPlane};
    const pf::Material* material = &renderer.material;
    const bool transparent = material->renderType == "Transparent" || material->color.a < 0.999f;
    pf::Material flashed;
    if (pose.flash > 0) {
        flashed = *material;
        flashed.color = Flashed(material->color, pose.flash);
        material = &flashed;
    }
    const Matrix4 model = pose.matrix * renderer.ShapeMatrix();
    if (renderer.shape == pf::PrimitiveShape::Capsule) {
        if (!AddFigure(renderer, pose.matrix, view)) {
            AddCapsule(model, renderer.CapsuleRadius() * 2, renderer.CapsuleHeight(), *material,
                       transparent, view);
        }
    } else {
        AddInstance(kMeshOf[int(renderer.shape)], model, *material, transparent, view);
    }
    if (!transparent && renderer.shape != pf::PrimitiveShape::Plane) {
        AddShadow(renderer.WorldBounds(), view);
    }
}

void SceneRenderer::Collect(pf::RenderWorld& world, const View& view) {
    for (auto& list : opaque_) list.clear();
    transparent_.clear();
    shadows_.clear();
    const double time = pf::Time::TimeSinceStart();
    const bool animated = !world.animators.Items().empty();
    for (const pf::MeshRenderer* r : world.meshRenderers.Items()) {
        if (!r || !r->visible) continue;
        AddRenderer(*r, animated ? PoseOf(*r, time) : Pose{}, view);
    }
    CollectEffects(world, view);
}

void SceneRenderer::AddLine(const pf::LineRenderer& line, const View& view) {
    AddRibbon(
        ribbons_, line.PositionCount(), line.loop,
        [&](int i) {
            return RibbonPoint{line.WorldPosition(i), line.WidthAt(i), line.material.color};
        },
        view, Bands::Of(line.material));
}

// A trail narrows and fades with the age of its points.
void SceneRenderer::AddTrail(const pf::TrailRenderer& trail, const View& view) {
    const auto& points = trail.Points();
    const float lifetime = std::max(trail.time, 1e-3f);
    AddRibbon(
        ribbons_, int(points.size()), false,
        [&](int i) {
            const pf::TrailPoint& p = points[size_t(i)];
            const float life = 1 - std::min(p.age / lifetime, 1.0f);
            Color c = trail.color;
            c.a *= life;
            return RibbonPoint{p.position, trail.width * life, c};
        },
        view);
}

// A rope is a tube of its material's colour and width along the smooth curve through its
// points, a few pieces to each segment so that its pulses run smoothly, with a shadow on the
// ground below. A rope without a material is not drawn.
void SceneRenderer::AddRope(const pf::Rope& rope, const View& view) {
    constexpr int kPiecesPerSegment = 4;
    const auto points = rope.Points();
    if (!rope.material || points.size() < 2) return;
    const pf::RopeMaterial& m = *rope.material;
    const double time = pf::Time::TimeSinceStart();
    const int pieces = int(points.size() - 1) * kPiecesPerSegment;
    auto at = [&](int k) {
        return CurveAt(points, float(std::clamp(k, 0, pieces)) / kPiecesPerSegment);
    };
    FxVertex rows[2][kTubeRows];
    float run = 0;  // units from the start end
    for (int k = 0; k <= pieces; ++k) {
        const Vector3 p = at(k), along = at(k + 1) - at(k - 1);
        if (k > 0) run += Distance(at(k - 1), p);
        const float swell = Swell(m, run, time);
        TubeSection section;
        section.centre = p;
        section.side = AcrossView(along, p, view);
        section.facing = Cross(section.side, along).Normalized();
        section.half = HalfWidth(m.width * (1 + 0.8f * swell), p, view);
        const Color bright{std::min(1.0f, m.color.r * 1.8f + 0.35f),
                           std::min(1.0f, m.color.g * 1.8f + 0.35f),
                           std::min(1.0f, m.color.b * 1.8f + 0.3f), m.color.a};
        section.color = pf::Lerp(m.color, bright, 0.7f * swell);
        TubeRows(section, view, rows[k % 2]);
        if (k == 0) continue;
        AddTubeSegment(ribbons_, rows[(k - 1) % 2], rows[k % 2]);
        AddRopeShadow(shadows_, at(k - 1), p, m.width, view);
    }
}

// Particles face the eye and fade out over the last 40% of their lives.
void SceneRenderer::AddParticles(const pf::ParticleEffect& effect, const View& view) {
    for (const pf::Particle& p : effect.Particles()) {
        const float half =
            std::max(p.size * 0.5f, kMinHalfWidthPixels * WorldPerPixel(view, p.position));
        Color c = p.color;
        c.a *= std::min(1.0f, (p.lifetime - p.age) / std::max(p.lifetime * 0.4f, 1e-3f));
        AddSquare(ribbons_, p.position, view.right * half, view.up * half, c);
    }
}

void SceneRenderer::CollectEffects(pf::RenderWorld& world, const View& view) {
    ribbons_.clear();
    debugLines_.clear();
    for (const pf::LineRenderer* line : world.lineRenderers.Items()) {
        if (line) AddLine(*line, view);
    }
    for (const pf::TrailRenderer* trail : world.trailRenderers.Items()) {
        if (trail) AddTrail(*trail, view);
    }
    for (const pf::Rope* rope : world.ropes.Items()) {
        if (rope) AddRope(*rope, view);
    }
    for (const pf::ParticleEffect* effect : world.particleEffects.Items()) {
        if (effect) AddParticles(*effect, view);
    }
    for (const pf::DebugLineItem& d : world.DebugLines()) {
        debugLines_.push_back(MakeFx(d.from, d.color, 0, 0));
        debugLines_.push_back(MakeFx(d.to, d.color, 0, 0));
    }
}

// ---------------------------------------------------------------------------------------
// Drawing

namespace {

void SetColor(const ShaderProgram& program, const char* name, Color c) {
    glUniform3f(program.Uniform(name), c.r, c.g, c.b);
}

// What the lit, ground and outline programs share: the camera and its fog.
void UseView(const ShaderProgram& program, const SceneRenderer::View& view) {
    program.Use();
    glUniformMatrix4fv(program.Uniform("uViewProj"), 1, GL_FALSE, view.viewProj.Data());
    glUniform3f(program.Uniform("uEye"), view.eye.x, view.eye.y, view.eye.z);
    SetColor(program, "uFogColor", view.background);
    glUniform2f(program.Uniform("uFog"), view.groundReach * 0.55f, view.groundReach * 0.95f);
}

// A patch's colour over its ground's, channel by channel, so a scene's own floor of
// another colour gets patches of the same tint.
Color PatchTint(const pf::Camera& look) {
    const auto ratio = [](float patch, float ground) { return patch / std::max(ground, 1e-3f); };
    const Color p = look.groundPatchColor, g = look.groundColor;
    return {ratio(p.r, g.r), ratio(p.g, g.g), ratio(p.b, g.b), 1};
}

}  // namespace

void SceneRenderer::UseLit(const ShaderProgram& program, const View& view) {
    UseView(program, view);
    const pf::Camera& look = *view.look;
    glUniform3f(program.Uniform("uSun"), view.sun.x, view.sun.y, view.sun.z);
    SetColor(program, "uSunColor", look.sunColor);
    SetColor(program, "uSky", look.skyColor);
    SetColor(program, "uShade", look.shadeColor);
    glUniform1f(program.Uniform("uTileSize"), std::max(look.groundTileSize, 0.05f));
    SetColor(program, "uPatchTint", PatchTint(look));
}

void SceneRenderer::UseFx(const Matrix4& viewProj, float softEdge) {
    fx_.Use();
    glUniformMatrix4fv(fx_.Uniform("uViewProj"), 1, GL_FALSE, viewProj.Data());
    glUniform1f(fx_.Uniform("uSoftEdge"), softEdge);
}

void SceneRenderer::DrawGround(const View& view) {
    UseLit(ground_, view);
    const float size = view.groundReach * 2;
    const Matrix4 model = Matrix4::Translation({view.eye.x, kGroundHeight, view.eye.z}) *
                          Matrix4::Scaling({size, 1, size});
    pf::Material ground;
    ground.color = view.look->groundColor;
    MeshInstance instance;
    StoreInstance(instance, model, ground);
    meshes_[kPlane].Draw(&instance, 1);
}

void SceneRenderer::DrawOpaque(const View& view) {
    UseLit(lit_, view);
    for (int m = 0; m < kMeshCount; ++m) meshes_[m].Draw(opaque_[m].data(), opaque_[m].size());
}

// Each shape's instances are still in its buffer from the opaque pass. Planes are open and
// get none.
void SceneRenderer::DrawOutlines(const View& view) {
    if (view.look->outlineWidth <= 0) return;
    UseView(outline_, view);
    glUniform1f(outline_.Uniform("uWidth"), view.look->outlineWidth);
    SetColor(outline_, "uColor", view.look->outlineColor);
    // Once the view flips z, the outsides of the unit meshes are GL's back faces: culling
    // them leaves the inside of the hull.
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    for (int m = 0; m < kMeshCount; ++m) {
        if (m != kPlane) meshes_[m].DrawRange(0, opaque_[m].size());
    }
    glDisable(GL_CULL_FACE);
}

void SceneRenderer::DrawShadows(const View& view) {
    if (shadows_.empty()) return;
    glDepthMask(GL_FALSE);
    glEnable(GL_BLEND);
    glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_TRUE);
    glBlendEquation(GL_MAX);
    UseFx(view.viewProj, 0);
    fxBuffer_.Draw(GL_TRIANGLES, shadows_.data(), shadows_.size());
    // The same squares again: colour *= 1 - gathered darkness, and the darkness is spent, so
    // where squares overlap the later ones leave the colour as it is.
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glBlendEquation(GL_FUNC_ADD);
    glBlendFuncSeparate(GL_ZERO, GL_ONE_MINUS_DST_ALPHA, GL_ZERO, GL_ZERO);
    fxBuffer_.Redraw(GL_TRIANGLES, shadows_.size());
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_FALSE);
}

void SceneRenderer::DrawTransparent(const View& view) {
    if (transparent_.empty()) return;
    std::sort(transparent_.begin(), transparent_.end(),
              [](const SortedInstance& a, const SortedInstance& b) { return a.depth > b.depth; });
    UseLit(lit_, view);
    size_t start = 0;
    while (start < transparent_.size()) {
        const MeshSlot mesh = transparent_[start].mesh;
        size_t end = start;
        sortedScratch_.clear();
        while (end < transparent_.size() && transparent_[end].mesh == mesh) {
            sortedScratch_.push_back(transparent_[end++].instance);
        }
        meshes_[mesh].Draw(sortedScratch_.data(), sortedScratch_.size());
        start = end;
    }
}

void SceneRenderer::DrawEffects(const View& view) {
    UseFx(view.viewProj, kSoftEdge);
    fxBuffer_.Draw(GL_TRIANGLES, ribbons_.data(), ribbons_.size());
    fxBuffer_.Draw(GL_LINES, debugLines_.data(), debugLines_.size());
}

void SceneRenderer::Draw(pf::RenderWorld& world, int width, int height) {
    target_.Begin(width, height);
    const pf::Camera* camera = pf::Camera::Main();
    const Color background = camera ? camera->backgroundColor : Color{0.1f, 0.1f, 0.12f, 1};
    glClearColor(background.r, background.g, background.b, 0);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    if (camera) {
        const View view = MakeView(*camera, height);
        Collect(world, view);
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_LEQUAL);
        glDisable(GL_CULL_FACE);  // mirrored scales and one-sided planes must still show
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_FALSE);
        // The ground last of the solid things: where a scene's floor covers it, the depth
        // test skips its shading.
        DrawOpaque(view);
        DrawOutlines(view);
        DrawGround(view);
        DrawShadows(view);
        glDepthMask(GL_FALSE);
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        DrawTransparent(view);
        DrawEffects(view);
    }
    // The window may be composited with its alpha: leave it opaque.
    glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_TRUE);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glDepthMask(GL_TRUE);
    glDisable(GL_BLEND);
    glDisable(GL_DEPTH_TEST);
    target_.ResolveToWindow();
}

}  // namespace app
