// Rendering data of the engine layer: what a window front-end reads each frame and draws.
//
// Nothing here draws. Renderers, cameras, canvases, widgets and animators put themselves on
// the lists of the scene's RenderWorld when enabled and leave when disabled; each list keeps
// the order in which its members were enabled, so a drawer walks the same order every run.
// The RenderWorld also simulates the particle effects that are playing (effects at rest cost
// nothing per frame), keeps the debug lines of one frame, and routes pointer presses to the
// screen-space buttons (widgets.h).
//
// Primitive shapes fill the box `size` around `center` in their object's local space: a box,
// an ellipsoid, a cylinder or capsule along local y, or a plane in local x-z facing +y.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/base/random.h"
#include "platform/render/camera.h"
#include "platform/scene/describer.h"

namespace pf {

class Canvas;
class Widget;
class Button;
class Animator;
class Rope;

// Axis-aligned box in world space.
struct Bounds {
    Vector3 center;
    Vector3 extents;  // half the size along each axis
    Vector3 Min() const { return center - extents; }
    Vector3 Max() const { return center + extents; }
    Vector3 Size() const { return extents * 2; }
    bool Contains(Vector3 p) const;
};

// A list of live components in the order they joined. Leaving is O(1): the slot becomes a
// hole that the next read closes, keeping the order of the rest. Joining closes the holes
// first once they are half the list, so a list nobody reads (a headless run) stays the
// size of its members however often they come and go.
template <class T>
class RenderList {
public:
    void Add(T* item, int32_t& slot) {
        if (slot >= 0) return;
        if (holes_ * 2 >= items_.size() && holes_ > 0) Compact();
        slot = int32_t(items_.size());
        items_.push_back(item);
        slots_.push_back(&slot);
    }
    void Remove(int32_t& slot) {
        if (slot < 0) return;
        items_[size_t(slot)] = nullptr;
        slots_[size_t(slot)] = nullptr;
        slot = -1;
        ++holes_;
    }
    // The live members; holes made while walking it read as null until the next call.
    const std::vector<T*>& Items() {
        if (holes_) Compact();
        return items_;
    }

private:
    void Compact() {
        size_t out = 0;
        for (size_t i = 0; i < items_.size(); ++i) {
            if (!items_[i]) continue;
            items_[out] = items_[i];
            slots_[out] = slots_[i];
            *slots_[out] = int32_t(out);
            ++out;
        }
        items_.resize(out);
        slots_.resize(out);
        holes_ = 0;
    }
    std::vector<T*> items_;
    std::vector<int32_t*> slots_;
    size_t holes_ = 0;
};

enum class PrimitiveShape { Box, Sphere, Cylinder, Capsule, Plane };
PF_ENUM(PrimitiveShape, {"Box", 0}, {"Sphere", 1}, {"Cylinder", 2}, {"Capsule", 3}, {"Plane", 4})

// The renderer's own material: changing it changes only this renderer.
struct Material {
    Color color;
    Vector2 mainTextureOffset;          // texture units, for scrolling surfaces
    std::string renderType = "Opaque";  // tag the drawer keys its pass on ("Transparent")
};

class MeshRenderer : public Component {
public:
    PrimitiveShape shape = PrimitiveShape::Box;
    Color color;                        // the material's colour when the renderer is created
    std::string renderType = "Opaque";  // the material's tag when the renderer is created
    Vector3 size = Vector3::One();      // local units; see the shapes above
    Vector3 center;                     // local units
    bool visible = true;
    Material material;  // the live material, made from the fields above on creation

    // The world matrix of the unit shape: a unit cube, sphere of diameter 1, cylinder of
    // diameter 1 and height 1, or 1 × 1 plane, all centred on the origin. A capsule keeps
    // round caps, so its drawer reads CapsuleRadius and CapsuleHeight instead of the
    // shape's scale.
    Matrix4 ShapeMatrix() const;
    float CapsuleRadius() const { return size.x * 0.5f; }              // local units
    float CapsuleHeight() const { return std::fmax(size.y, size.x); }  // caps included
    // The box around the shape as its object's world transform places it.
    Bounds WorldBounds() const;

    void OnCreate() override;
    void OnEnable() override;
    void OnDisable() override;
    static void Describe(Describer<MeshRenderer>& d);

private:
    int32_t renderSlot_ = -1;
};

class LineRenderer : public Component {
public:
    std::vector<Vector3> positions;  // world points, or local to the object without world space
    bool useWorldSpace = true;
    float startWidth = 0.1f;  // units
    float endWidth = 0.1f;    // units
    Color color;              // the material's colour when the renderer is created
    bool loop = false;        // joins the last point back to the first
    // The live material, made from color on creation. Its texture runs along the line, one
    // repeat per unit of length, so a texture offset shifts the pattern along it.
    Material material;

    int PositionCount() const { return int(positions.size()); }
    void SetPositionCount(int count);
    void SetPosition(int index, Vector3 p);  // out-of-range indices are ignored and logged
    Vector3 WorldPosition(int index) const;
    float WidthAt(int index) const;  // from startWidth at the first point to endWidth

    void OnCreate() override { material.color = color; }
    void OnEnable() override;
    void OnDisable() override;
    static void Describe(Describer<LineRenderer>& d);

private:
    int32_t renderSlot_ = -1;
};

struct TrailPoint {
    Vector3 position;  // world
    float age = 0;     // seconds of scaled time since it was sampled
};

// A trail behind a moving object: a point is sampled every frame once the object has moved
// minVertexDistance from the last one, and lives `time` seconds. Disabling clears it, so a
// pooled object does not draw a streak from where it was last used.
class TrailRenderer : public Component {
public:
    float time = 0.5f;   // seconds a point lives
    float width = 0.1f;  // units, at the object; a drawer may taper it with age
    Color color;
    bool emitting = true;
    float minVertexDistance = 0.1f;  // units

    const std::vector<TrailPoint>& Points() const { return points_; }  // oldest first
    void Clear();
    // The trail starts again from one point there.
    void Restart(Vector3 at);

    void OnEnable() override;
    void OnLateFrame() override;
    void OnDisable() override;
    static void Describe(Describer<TrailRenderer>& d);

private:
    std::vector<TrailPoint> points_;
    Vector3 lastSample_;  // kept after its point ages out, so standing still adds nothing
    bool sampled_ = false;
    int32_t renderSlot_ = -1;
};

struct Particle {
    Vector3 position;  // world
    Vector3 velocity;  // units per second
    float age = 0;     // seconds
    float lifetime = 1;
    float size = 0.1f;  // units, diameter
    Color color;
};

// Particles fly from the object's position in random directions (drawn from the scene's
// random generator, so a run is repeatable) at startSpeed and live `lifetime` seconds.
// Emission runs `duration` seconds per cycle, `burstCount` at the start of each cycle plus
// `emissionRate` per second; a looping effect starts the next cycle at once.
class ParticleEffect : public Component {
public:
    Color startColor;
    float emissionRate = 10;  // particles per second
    float lifetime = 1;       // seconds
    float startSpeed = 2;     // units per second
    float startSize = 0.2f;   // units
    float gravity = 0;        // multiple of the scene's gravity
    bool playOnEnable = true;
    bool loop = true;
    float duration = 1;  // seconds per emission cycle
    int burstCount = 0;
    int maxParticles = 1000;

    // Starts emitting from the beginning of a cycle; no change when it is emitting already.
    void Play();
    // Stops emitting; live particles live out their lifetime.
    void Stop();
    void Clear() { particles_.clear(); }
    bool IsPlaying() const { return playing_; }  // emitting
    bool IsAlive() const { return playing_ || !particles_.empty(); }
    void SetStartColor(Color c) { startColor = c; }
    const std::vector<Particle>& Particles() const { return particles_; }

    void OnEnable() override;
    void OnDisable() override;
    static void Describe(Describer<ParticleEffect>& d);

private:
    friend class RenderWorld;
    bool Simulate(float dt);  // false once it is neither emitting nor has particles
    void Emit(int count);
    void Wake();
    double cycleTime_ = 0;  // seconds into the current cycle
    double pending_ = 0;    // particles owed to the emission rate
    bool playing_ = false;
    std::vector<Particle> particles_;
    int32_t renderSlot_ = -1;
    int32_t awakeSlot_ = -1;
};

// Turns its object every late frame to face the main camera: Billboard takes the camera's
// rotation (so text on a world-space canvas reads left to right), LookAt points the
// object's forward at the camera.
enum class FaceMode { Billboard, LookAt };
PF_ENUM(FaceMode, {"Billboard", 0}, {"LookAt", 1})

class FaceCamera : public Component {
public:
    FaceMode mode = FaceMode::Billboard;
    void OnLateFrame() override;
    static void Describe(Describer<FaceCamera>& d);
};

struct DebugLineItem {
    Vector3 from, to;  // world
    Color color;
};
// A line shown for the current frame only (cleared after drawing), in the window only.
void DebugLine(Vector3 from, Vector3 to, Color color = Color::White());

class RenderWorld : public SceneService {
public:
    explicit RenderWorld(Scene& scene);

    // The world of the current scene, made on first use; null without a current scene.
    static RenderWorld* Current();

    RenderList<MeshRenderer> meshRenderers;
    RenderList<LineRenderer> lineRenderers;
    RenderList<TrailRenderer> trailRenderers;
    RenderList<ParticleEffect> particleEffects;
    RenderList<Camera> cameras;
    RenderList<Canvas> canvases;
    RenderList<Widget> widgets;
    RenderList<Animator> animators;
    RenderList<Rope> ropes;

    const std::vector<DebugLineItem>& DebugLines() const { return debugLines_; }
    void AddDebugLine(const DebugLineItem& line) { debugLines_.push_back(line); }

    // Canvases by sortOrder, lowest first (drawn first); equal orders in enable order.
    void SortedCanvases(std::vector<Canvas*>& out);
    // The enabled widgets of a canvas in hierarchy order (parents before children, siblings
    // in order), the order to draw them in; a nested canvas's subtree is left to that canvas.
    void CollectWidgets(const Canvas& canvas, std::vector<Widget*>& out) const;
    // The topmost interactable button on a screen-space canvas under the point, or null.
    Button* ButtonAt(Vector2 screenPoint);

    // Components that have something to do each frame join these.
    RenderList<ParticleEffect> awakeParticles;
    std::vector<Ref<Animator>> pendingTriggers;

    // The generator of what only shows (particle directions, camera shakes), seeded from the
    // scene's seed when the world is made. It is not the scene's generator, so adding or
    // tuning an effect never moves the game's random sequence: a seeded run plays the same
    // with or without it.
    Random& EffectRng() { return effectRng_; }

    void AfterFrameHooks(float dt) override;
    void AfterRoutines(float dt) override;
    void EndOfFrame() override;

private:
    void RoutePointer();

    Scene& scene_;
    Random effectRng_;
    std::vector<DebugLineItem> debugLines_;
    Ref<Button> pressed_;  // the button the pointer went down on
    std::vector<Canvas*> canvasScratch_;
    std::vector<Widget*> widgetScratch_;
};

}  // namespace pf
