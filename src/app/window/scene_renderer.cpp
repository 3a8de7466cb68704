// The 3D pass. Opaque primitives are drawn instanced, one draw per shape; transparent ones
// are sorted far to near and drawn in runs of the same shape. Ground shadows are gathered
// in the target's alpha channel with a max blend, so overlapping shadows darken a spot only
// as much as the darkest of them, then one full-screen pass darkens the colour by it.
// Every per-frame list keeps its storage, so a warm frame allocates nothing.
#include "app/window/scene_renderer.h"

#include <algorithm>
#include <cmath>

#include "platform/motion/rope.h"
#include "platform/render/animator.h"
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

// Light from above, behind the usual camera and to its left, so the faces a player looks at
// are lit and the sides read apart; the ambient runs from the ground's tone to the sky's.
const char* const kShading = R"(#version 330 core
in vec3 vWorld;
in vec3 vNormal;
in vec4 vColor;
in vec2 vUv;
in vec3 vTexture;
uniform vec3 uEye;
uniform vec3 uFogColor;
uniform vec2 uFog;
out vec4 outColor;
const vec3 kLight = normalize(vec3(-0.4, 1.0, -0.5));
vec3 Shade(vec3 albedo, vec3 n) {
    float diffuse = max(dot(n, kLight), 0.0);
    vec3 ambient = mix(vec3(0.36, 0.35, 0.38), vec3(0.56, 0.58, 0.62), n.y * 0.5 + 0.5);
    vec3 lit = albedo * (ambient + vec3(0.66, 0.64, 0.6) * diffuse);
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
    if (vTexture.z > 0.5) {
        float t = (vUv.x + vTexture.x + vUv.y + vTexture.y) * 2.0;
        float edge = fwidth(t);
        float band = smoothstep(0.5 - edge, 0.5 + edge, abs(fract(t) - 0.5) * 2.0);
        albedo *= mix(1.0, 0.78, band);
    }
    outColor = vec4(Shade(albedo, normalize(vNormal)), vColor.a);
}
)";

// Tiles of two units, faded out with distance before they could shimmer.
const char* const kGroundFragment = R"(
void main() {
    vec2 cell = floor(vWorld.xz * 0.5);
    float checker = mod(cell.x + cell.y, 2.0);
    float near = 1.0 - smoothstep(25.0, 70.0, distance(vWorld, uEye));
    vec3 albedo = vColor.rgb * (1.0 + (checker - 0.5) * 0.07 * near);
    outColor = vec4(Shade(albedo, vec3(0.0, 1.0, 0.0)), 1.0);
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

constexpr Color kGroundColor{0.60f, 0.64f, 0.56f, 1};
constexpr float kGroundHeight = -0.02f;  // under a scene's own ground at 0
constexpr float kShadowHeight = 0.015f;  // over it
constexpr float kShadowStrength = 0.42f;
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

// A strip through the points, turned about its own line to face the eye.
template <class PointAt>
void AddRibbon(std::vector<FxVertex>& out, int count, bool loop, PointAt at,
               const SceneRenderer::View& view) {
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
    for (int i = 0; i < segments; ++i) {
        const int j = (i + 1) % count;
        const RibbonPoint a = at(i), b = at(j);
        const Vector3 sa = side(i), sb = side(j);
        AddQuad(out,
                {MakeFx(a.position - sa, a.color, 0, -1), MakeFx(a.position + sa, a.color, 0, 1),
                 MakeFx(b.position + sb, b.color, 0, 1), MakeFx(b.position - sb, b.color, 0, -1)});
    }
}

// The procedural pose of an animated object, about its own position: a bob and sway while
// it walks, a lunge while it attacks, lying down once dead.
Matrix4 AnimatedPose(const pf::Animator& animator, double time) {
    const pf::SceneObject& o = animator.Owner();
    const Vector3 pivot = o.Position();
    if (animator.GetBool("Dead")) {
        const pf::Quaternion fall = pf::Quaternion::AngleAxis(-80, o.Right());
        return Matrix4::TRS(pivot, fall, Vector3::One()) * Matrix4::Translation(-pivot);
    }
    const float walk = std::min(1.0f, std::max({std::fabs(animator.GetFloat("Speed")),
                                                std::fabs(animator.GetFloat("Y Direction")),
                                                std::fabs(animator.GetFloat("X Direction"))}));
    const float phase = float(time) * animator.speed * (8.0f + 4.0f * walk);
    float lean = 0, roll = 0, lift = 0;
    if (walk > 0.05f) {
        lift = 0.08f * walk * std::fabs(std::sin(phase));
        roll = 4.0f * walk * std::sin(phase);
    }
    if (animator.GetBool("Attack")) {
        const float beat = std::max(0.0f, std::sin(float(time) * animator.speed * 2 * pf::kPi));
        lean = 18.0f * beat * beat;
    }
    if (lift == 0 && lean == 0) return Matrix4::Identity();
    const pf::Quaternion turn =
        pf::Quaternion::AngleAxis(lean, o.Right()) * pf::Quaternion::AngleAxis(roll, o.Forward());
    return Matrix4::TRS(pivot + o.Up() * lift, turn, Vector3::One()) * Matrix4::Translation(-pivot);
}

// The pose of the nearest animator on the renderer's object or above it.
Matrix4 PoseOf(const pf::MeshRenderer& renderer, double time) {
    for (const pf::SceneObject* o = &renderer.Owner(); o; o = o->Parent()) {
        const pf::Animator* animator = o->GetComponent<pf::Animator>();
        if (animator && animator->Enabled()) return AnimatedPose(*animator, time);
    }
    return Matrix4::Identity();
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

void SceneRenderer::AddShadow(const pf::Bounds& bounds) {
    const float bottom = bounds.center.y - bounds.extents.y;
    const float footprint = std::max(bounds.extents.x, bounds.extents.z);
    if (bottom > kShadowReach || bottom < -0.5f || bounds.extents.y < 0.02f ||
        footprint > kShadowMaxFootprint) {
        return;
    }
    const float strength = kShadowStrength * (1 - std::max(bottom, 0.0f) / kShadowReach);
    const float r = footprint * 1.15f + 0.05f;
    AddSquare(shadows_, {bounds.center.x, kShadowHeight, bounds.center.z}, {r, 0, 0}, {0, 0, r},
              {0, 0, 0, strength});
}

void SceneRenderer::AddCapsule(const pf::MeshRenderer& renderer, const Matrix4& model,
                               bool transparent, const View& view) {
    // A cylinder between the centres of two spheres of the capsule's radius.
    const float diameter = renderer.CapsuleRadius() * 2;
    const float core = std::max(renderer.CapsuleHeight() - diameter, 0.0f);
    const pf::Material& material = renderer.material;
    AddInstance(kCylinder, model * Matrix4::Scaling({diameter, core, diameter}), material,
                transparent, view);
    for (float end : {core * 0.5f, -core * 0.5f}) {
        AddInstance(
            kSphere,
            model * Matrix4::Translation({0, end, 0}) * Matrix4::Scaling(Vector3::One() * diameter),
            material, transparent, view);
    }
}

void SceneRenderer::AddRenderer(const pf::MeshRenderer& renderer, const Matrix4& pose,
                                const View& view) {
    // Mesh of each shape, in the order of PrimitiveShape; the capsule is made of two.
    static constexpr MeshSlot kMeshOf[] = {kBox, kSphere, kCylinder, kCylinder, kPlane};
    const pf::Material& material = renderer.material;
    const bool transparent = material.renderType == "Transparent" || material.color.a < 0.999f;
    const Matrix4 model = pose * renderer.ShapeMatrix();
    if (renderer.shape == pf::PrimitiveShape::Capsule) {
        AddCapsule(renderer, model, transparent, view);
    } else {
        AddInstance(kMeshOf[int(renderer.shape)], model, material, transparent, view);
    }
    if (!transparent && renderer.shape != pf::PrimitiveShape::Plane) {
        AddShadow(renderer.WorldBounds());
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
        AddRenderer(*r, animated ? PoseOf(*r, time) : Matrix4::Identity(), view);
    }
    CollectEffects(world, view);
}

void SceneRenderer::AddLine(const pf::LineRenderer& line, const View& view) {
    AddRibbon(
        ribbons_, line.PositionCount(), line.loop,
        [&](int i) {
            return RibbonPoint{line.WorldPosition(i), line.WidthAt(i), line.color};
        },
        view);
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

void SceneRenderer::UseLit(const ShaderProgram& program, const View& view) {
    program.Use();
    glUniformMatrix4fv(program.Uniform("uViewProj"), 1, GL_FALSE, view.viewProj.Data());
    glUniform3f(program.Uniform("uEye"), view.eye.x, view.eye.y, view.eye.z);
    glUniform3f(program.Uniform("uFogColor"), view.background.r, view.background.g,
                view.background.b);
    glUniform2f(program.Uniform("uFog"), view.groundReach * 0.55f, view.groundReach * 0.95f);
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
    ground.color = kGroundColor;
    MeshInstance instance;
    StoreInstance(instance, model, ground);
    meshes_[kPlane].Draw(&instance, 1);
}

void SceneRenderer::DrawOpaque(const View& view) {
    UseLit(lit_, view);
    for (int m = 0; m < kMeshCount; ++m) meshes_[m].Draw(opaque_[m].data(), opaque_[m].size());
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
        DrawGround(view);
        DrawOpaque(view);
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
