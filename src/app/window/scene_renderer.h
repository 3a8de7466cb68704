// The 3D pass of the window: the render data of the current scene as its main camera sees
// it. Toon-lit primitives with dark outlines under one sun and a sky/ground ambient, all
// coloured from the camera's look fields; a ground of tiles and patches on the x-z plane
// that fades into the camera's background colour, soft round shadows cast away from the sun
// under objects near the ground, then transparent primitives far to near, and the effects
// (line and trail ribbons facing the camera, rope tubes lit like the primitives, particles,
// debug lines). Animated objects get a simple procedural pose from their animator's
// parameters (walking bob, attack lunge, falling over when dead).
#pragma once

#include <string>
#include <vector>

#include "app/window/figure_poses.h"
#include "app/window/gl_resources.h"
#include "platform/render/render.h"

namespace pf {
class Rope;
}

namespace app {

class SceneRenderer {
public:
    // Needs the GL context current; false with the reason when a shader does not build.
    bool Init(std::string* error);
    // Draws into the window's framebuffer of width × height pixels. Without a main camera
    // only a plain background shows.
    void Draw(pf::RenderWorld& world, int width, int height);

    // What the camera frame needs for placing things that face the eye.
    struct View {
        pf::Matrix4 viewProj;
        pf::Vector3 eye, right, up, forward;
        float pixelsPerUnit = 1;  // on screen, per unit of size at distance 1 along forward
        bool orthographic = false;
        pf::Color background;
        float groundReach = 200;           // units from the eye that the ground covers
        const pf::Camera* look = nullptr;  // its sun, palette and outline
        pf::Vector3 sun{0, 1, 0};          // unit, towards the sun
        // The sides, near and far planes of what the camera sees, normals inwards.
        struct Plane {
            pf::Vector3 normal;
            float offset = 0;
        } frustum[6];
        bool Sees(pf::Vector3 centre, float radius) const;
    };

private:
    enum MeshSlot {
        kBox,
        kSphere,
        kSphereCoarse,
        kSphereTiny,
        kCylinder,
        kCylinderCoarse,
        kPlane,
        kMeshCount
    };
    struct SortedInstance {
        float depth;
        MeshSlot mesh;
        MeshInstance instance;
    };

    static MeshSlot Detail(MeshSlot mesh, float pixels);
    void Collect(pf::RenderWorld& world, const View& view);
    void AddRenderer(const pf::MeshRenderer& renderer, const Pose& pose, const View& view);
    void AddCapsule(const pf::Matrix4& model, float diameter, float height,
                    const pf::Material& material, bool transparent, const View& view);
    bool AddFigure(const pf::MeshRenderer& renderer, const pf::Matrix4& pose, const View& view);
    void AddInstance(MeshSlot mesh, const pf::Matrix4& model, const pf::Material& material,
                     bool transparent, const View& view);
    void AddShadow(const pf::Bounds& bounds, const View& view);
    void CollectEffects(pf::RenderWorld& world, const View& view);
    void AddLine(const pf::LineRenderer& line, const View& view);
    void AddTrail(const pf::TrailRenderer& trail, const View& view);
    void AddRope(const pf::Rope& rope, const View& view);
    void AddParticles(const pf::ParticleEffect& effect, const View& view);

    void DrawGround(const View& view);
    void DrawOpaque(const View& view);
    void DrawOutlines(const View& view);
    void DrawShadows(const View& view);
    void DrawTransparent(const View& view);
    void DrawEffects(const View& view);
    void UseLit(const ShaderProgram& program, const View& view);
    void UseFx(const pf::Matrix4& viewProj, float softEdge);

    ShaderProgram lit_, ground_, outline_, fx_;
    GpuMesh meshes_[kMeshCount];
    FxBuffer fxBuffer_;
    SceneTarget target_;

    std::vector<MeshInstance> opaque_[kMeshCount];
    std::vector<SortedInstance> transparent_;
    std::vector<MeshInstance> sortedScratch_;
    std::vector<FxVertex> shadows_, ribbons_, debugLines_;
};

}  // namespace app
