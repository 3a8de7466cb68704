// The 3D pass. Opaque primitives are drawn instanced, one draw per shape; transparent ones
// are sorted far to near and drawn in runs of the same shape. Ground shadows are gathered
// in the target's alpha channel with a max blend, so overlapping shadows darken a spot only
// as much as the darkest of them, then one full-screen pass darkens the colour by it.
// Every per-frame list keeps its storage, so a warm frame allocates nothing.
#include "app/window/scene_renderer.h"

#include <algorithm>
#include <cmath>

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

const char* const kMeshVertex = R"(#version 330 core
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
out vec3 vNormal;
out vec4 vColor;
out vec2 vUv;
out vec3 vTexture;
void main() {
    mat4 model = mat4(aModel0, aModel1, aModel2, aModel3);
    vec4 world = model * vec4(aPosition, 1.0);
    vWorld = world.xyz;
    // The cofactor matrix is the inverse transpose up to its determinant: it keeps normals
    // square to surfaces under any scale, and the sign keeps mirrored ones pointing out.
    mat3 m = mat3(model);
    mat3 cofactor = mat3(cross(m[1], m[2]), cross(m[2], m[0]), cross(m[0], m[1]));
    vNormal = cofactor * aNormal * sign(dot(m[0], cross(m[1], m[2])));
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
const char* const kOutlineVertex = R"(#version 330 core
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec3 aNormal;
layout(location = 3) in vec4 aModel0;
layout(location = 4) in vec4 aModel1;
layout(location = 5) in vec4 aModel2;
layout(location = 6) in vec4 aModel3;
uniform mat4 uViewProj;
uniform float uWidth;
out vec3 vWorld;
void main() {
    mat4 model = mat4(aModel0, aModel1, aModel2, aModel3);
    mat3 m = mat3(model);
    vec3 lengths = max(vec3(length(m[0]), length(m[1]), length(m[2])), vec3(1e-4));
    vec4 world = model * vec4(aPosition * (1.0 + 2.0 * uWidth / lengths), 1.0);
    bool mirrored = dot(m[0], cross(m[1], m[2])) < 0.0;
    vWorld = world.xyz;
    gl_Position = mirrored ? vec4(2.0, 2.0, 2.0, 1.0) : uViewProj * world;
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

// A zero scale (an object tweened in from nothing) draws nothing and has no normals.
bool Degenerate(const Matrix4& m) {
    const Vector3 x{m.At(0, 0), m.At(1, 0), m.At(2, 0)};
    const Vector3 y{m.At(0, 1), m.At(1, 1), m.At(2, 1)};
    const Vector3 z{m.At(0, 2), m.At(1, 2), m.At(2, 2)};
    return std::fabs(Dot(Cross(x, y), z)) < 1e-9f;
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
template <class PointAt>
void AddRibbon(std::vector<FxVertex>& out, int count, bool loop, PointAt at,
               const SceneRenderer::View& view, Bands bands = {}) {
    if (count < 2) return;
    auto side = [&](int i) {
        const int prev = loop ? (i + count - 1) % count : std::max(i - 1, 0);
        const int next = loop ? (i + 1) % count : std::min(i + 1, count - 1);
        const RibbonPoint p = at(i);
        const Vector3 along = at(next).position - at(prev).position;
        const Vector3 toEye = view.orthographic ? -view.forward : view.eye - p.position;
        const Vector3 s = Cross(along, toEye).Normalized();
        const float half =
            std::max(p.width * 0.5f, kMinHalfWidthPixels * WorldPerPixel(view, p.position));
        return s * half;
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
    return view;
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Setting up

bool SceneRenderer::Init(std::string* error) {
    const std::string mesh = std::string(kShading) + kMeshFragment;
    const std::string ground = std::string(kShading) + kGroundFragment;
    if (!lit_.Build("mesh", kMeshVertex, mesh.c_str(), error) ||
        !ground_.Build("ground", kMeshVertex, ground.c_str(), error) ||
        !outline_.Build("outline", kOutlineVertex, kOutlineFragment, error) ||
        !fx_.Build("effects", kFxVertex, kFxFragment, error)) {
        return false;
    }
    meshes_[kBox].Upload(UnitBox());
    meshes_[kSphere].Upload(UnitSphere(12, 20));
    meshes_[kCylinder].Upload(UnitCylinder(24));
    meshes_[kPlane].Upload(UnitPlane());
    fxBuffer_.Create();
    return true;
}

// ---------------------------------------------------------------------------------------
// Collecting the frame

void SceneRenderer::AddInstance(MeshSlot mesh, const Matrix4& model, const pf::Material& material,
                                bool transparent, const View& view) {
    if (Degenerate(model)) return;
    if (!transparent) {
        StoreInstance(opaque_[mesh].emplace_back(), model, material);
        return;
    }
    const Vector3 at{model.At(0, 3), model.At(1, 3), model.At(2, 3)};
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

// A rope is a strip of its material's colour and width; one without a material is not drawn.
void SceneRenderer::AddRope(const pf::Rope& rope, const View& view) {
    if (!rope.material) return;
    const auto points = rope.Points();
    const pf::RopeMaterial& m = *rope.material;
    AddRibbon(
        ribbons_, int(points.size()), false,
        [&](int i) {
            return RibbonPoint{points[size_t(i)], m.width, m.color};
        },
        view);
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
    // colour *= 1 - gathered darkness, over the whole target.
    glDisable(GL_DEPTH_TEST);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_FALSE);
    glBlendEquation(GL_FUNC_ADD);
    glBlendFunc(GL_ZERO, GL_ONE_MINUS_DST_ALPHA);
    const Color none{0, 0, 0, 0};
    const FxVertex screen[3] = {MakeFx({-1, -1, 0}, none, 0, 0), MakeFx({3, -1, 0}, none, 0, 0),
                                MakeFx({-1, 3, 0}, none, 0, 0)};
    UseFx(Matrix4::Identity(), 0);
    fxBuffer_.Draw(GL_TRIANGLES, screen, 3);
    glEnable(GL_DEPTH_TEST);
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
    UseFx(view.viewProj, 0.55f);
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
