// Rendering data: renderer bounds, trails, particle simulation, facing the camera, debug
// lines and the RenderWorld's lists.
//
// World bounds are exact for every primitive under rotation and non-uniform scale: the box
// sums the absolute columns of its world matrix, round shapes take the length of each row
// of theirs (the support of an ellipse or ellipsoid). Particles are simulated only while an
// effect is awake (emitting or with live particles) and draw their directions from the
// scene's random generator, so a run with the same seed repeats exactly. Trails age their
// points by the scaled frame time and drop the oldest once they reach the trail's time.
#include "platform/render/render.h"

#include <algorithm>
#include <cmath>

#include "platform/base/log.h"
#include "platform/base/random.h"
#include "platform/render/animator.h"
#include "platform/render/widgets.h"
#include "platform/scene/field_codecs.h"

namespace pf {

// Points on a face count as inside. The test is per axis, so a box with a zero extent, such as the
// bounds of a flat plane, still contains the points lying exactly in it.
bool Bounds::Contains(Vector3 p) const {
    const Vector3 lo = Min(), hi = Max();
    return p.x >= lo.x && p.x <= hi.x && p.y >= lo.y && p.y <= hi.y && p.z >= lo.z && p.z <= hi.z;
}

// ---------------------------------------------------------------------------------------
// MeshRenderer

Matrix4 MeshRenderer::ShapeMatrix() const {
    // The unit shape is scaled first, then moved by center, then placed by the object, so size
    // does not stretch center but the object's own scale does. With size (2, 1, 1) and center (1,
    // 0, 0), the cube's corner at x = 0.5 goes to 1 and then to local x = 2.
    Vector3 scale = size;
    if (shape == PrimitiveShape::Capsule) scale = Vector3::One();
    // A plane has no thickness, so size.y is ignored; a zero there would otherwise make the matrix
    // singular.
    if (shape == PrimitiveShape::Plane) scale.y = 1;
    return WorldMatrix(Owner()) * Matrix4::Translation(center) * Matrix4::Scaling(scale);
}

// Finds how far the shape reaches along each world axis from its centre. Row i of the world matrix
// says how much each local axis adds to world axis i, so the reach depends on that row and the
// shape alone. Translation enters only through the centre, and the visible flag is not looked at.
Bounds MeshRenderer::WorldBounds() const {
    const Matrix4 world = WorldMatrix(Owner());
    // Row i of the world 3 × 3, each column scaled by the shape's half size on that axis.
    auto row = [&](int i, Vector3 half) {
        return Vector3{world.At(i, 0) * half.x, world.At(i, 1) * half.y, world.At(i, 2) * half.z};
    };
    const Vector3 half = size * 0.5f;
    float e[3];
    for (int i = 0; i < 3; ++i) {
        switch (shape) {
            case PrimitiveShape::Box:
            case PrimitiveShape::Plane: {
                const Vector3 h =
                    shape == PrimitiveShape::Plane ? Vector3{half.x, 0, half.z} : half;
                const Vector3 r = row(i, h);
                // The farthest corner picks the sign of each term, hence the absolute values. A 2
                // × 2 × 2 box turned 45° about y has row (0.707, 0, 0.707) for x and reaches
                // 1.414.
                e[i] = std::fabs(r.x) + std::fabs(r.y) + std::fabs(r.z);
                break;
            }
            case PrimitiveShape::Sphere:
                e[i] = row(i, half).Length();
                break;
            case PrimitiveShape::Cylinder: {
                const Vector3 r = row(i, half);
                // A cylinder is a segment along y swept by a disc in x-z, and the reaches of the
                // two add up: the absolute value for the segment, the length for the disc. With
                // height and diameter 1, tilted 45° about z, x gets 0.354 + 0.354 = 0.707.
                e[i] = std::fabs(r.y) + std::sqrt(r.x * r.x + r.z * r.z);
                break;
            }
            case PrimitiveShape::Capsule: {
                const float radius = CapsuleRadius();
                // Half the distance between the centres of the two caps. CapsuleHeight is at least
                // size.x, so a non-negative width never makes this negative. Size (1, 2, 1) gives
                // radius 0.5 and core 0.5, an upright reach of 1 along y and 0.5 along x; size.z
                // plays no part.
                const float core = CapsuleHeight() * 0.5f - radius;
                e[i] = std::fabs(world.At(i, 1) * core) + row(i, Vector3::One() * radius).Length();
                break;
            }
        }
    }
    return {world.MultiplyPoint(center), {e[0], e[1], e[2]}};
}

void MeshRenderer::OnCreate() {
    // The material is a copy: later writes to color or renderType do not reach it from here, so a
    // change at run time goes to the material itself.
    material.color = color;
    material.renderType = renderType;
}

void MeshRenderer::OnEnable() {
    // The list keeps the address of renderSlot_ and writes the new index through it when it closes
    // holes. The component must therefore stay at one address while listed, and leave the list
    // before it is destroyed.
    GetScene().Service<RenderWorld>().meshRenderers.Add(this, renderSlot_);
}

void MeshRenderer::OnDisable() {
    GetScene().Service<RenderWorld>().meshRenderers.Remove(renderSlot_);
}

void MeshRenderer::Describe(Describer<MeshRenderer>& d) {
    d.PF_FIELD(shape)
        .PF_FIELD(color)
        .PF_FIELD(renderType)
        .PF_FIELD(size)
        .PF_FIELD(center)
        .PF_FIELD(visible);
}

PF_REGISTER(MeshRenderer);

// ---------------------------------------------------------------------------------------
// LineRenderer

void LineRenderer::SetPositionCount(int count) { positions.resize(size_t(std::max(count, 0))); }

// Never grows the list: SetPositionCount has to make room first.
void LineRenderer::SetPosition(int index, Vector3 p) {
    if (index < 0 || index >= PositionCount()) {
        Log("LineRenderer on " + Owner().Name() + ": position index " + std::to_string(index) +
            " is outside 0.." + std::to_string(PositionCount() - 1) +
            "; set the position count first");
        return;
    }
    positions[size_t(index)] = p;
}

Vector3 LineRenderer::WorldPosition(int index) const {
    // Unlike SetPosition this does not check the index; the caller keeps it within
    // 0..PositionCount() - 1.
    const Vector3 p = positions[size_t(index)];
    return useWorldSpace ? p : Owner().TransformPoint(p);
}

float LineRenderer::WidthAt(int index) const {
    // With one point the division below would be by zero. With five points and widths 0.1 to 0.3,
    // index 2 is halfway and gets 0.2.
    if (positions.size() < 2) return startWidth;
    return LerpUnclamped(startWidth, endWidth, float(index) / float(positions.size() - 1));
}

void LineRenderer::OnEnable() {
    GetScene().Service<RenderWorld>().lineRenderers.Add(this, renderSlot_);
}

void LineRenderer::OnDisable() {
    GetScene().Service<RenderWorld>().lineRenderers.Remove(renderSlot_);
}

void LineRenderer::Describe(Describer<LineRenderer>& d) {
    d.PF_FIELD(positions)
        .PF_FIELD(useWorldSpace)
        .PF_FIELD(startWidth)
        .PF_FIELD(endWidth)
        .PF_FIELD(color)
        .PF_FIELD(loop);
}

PF_REGISTER(LineRenderer);

// ---------------------------------------------------------------------------------------
// TrailRenderer

void TrailRenderer::OnLateFrame() {
    // Ageing and expiry come before the emitting test, so a trail that has stopped emitting still
    // fades out. The new point is added last and keeps age 0 until the next frame.
    const float dt = GetScene().Clock().deltaTime;
    size_t expired = 0;
    for (TrailPoint& p : points_) {
        p.age += dt;
        if (p.age >= time) ++expired;  // ages fall from front to back
    }
    // Points are appended at the back and age by the same step, so the expired ones form a prefix
    // and one erase removes them all.
    points_.erase(points_.begin(), points_.begin() + std::ptrdiff_t(expired));
    if (!emitting) return;
    const Vector3 at = Owner().Position();
    if (!sampled_ || Distance(lastSample_, at) >= minVertexDistance) {
        points_.push_back({at, 0});
        lastSample_ = at;
        sampled_ = true;
    }
}

void TrailRenderer::Clear() {
    points_.clear();
    // Forgetting the last sample makes the next emitting frame add a point at once, whatever the
    // distance.
    sampled_ = false;
}

// The given place counts as the last sample, so the next point comes only once the object is
// minVertexDistance away from it. The point is set even when emitting is off.
void TrailRenderer::Restart(Vector3 at) {
    points_.assign(1, {at, 0});
    lastSample_ = at;
    sampled_ = true;
}

void TrailRenderer::OnEnable() {
    GetScene().Service<RenderWorld>().trailRenderers.Add(this, renderSlot_);
}

void TrailRenderer::OnDisable() {
    Clear();
    GetScene().Service<RenderWorld>().trailRenderers.Remove(renderSlot_);
}

void TrailRenderer::Describe(Describer<TrailRenderer>& d) {
    d.PF_FIELD(time).PF_FIELD(width).PF_FIELD(color).PF_FIELD(emitting).PF_FIELD(minVertexDistance);
    d.Op("Clear", &TrailRenderer::Clear);
}

PF_REGISTER(TrailRenderer);

// ---------------------------------------------------------------------------------------
// ParticleEffect

void ParticleEffect::Play() {
    // Particles left from an earlier run are kept and count towards maxParticles, so the opening
    // burst may come out smaller.
    if (playing_ || !IsActiveAndEnabled()) return;
    playing_ = true;
    cycleTime_ = 0;
    pending_ = 0;
    Emit(burstCount);
    Wake();
}

// The effect stays on the awake list, so its remaining particles keep moving; the RenderWorld
// drops it when Simulate returns false.
void ParticleEffect::Stop() { playing_ = false; }

void ParticleEffect::Wake() {
    // Adding is a no-op while awakeSlot_ is set, so an effect replayed before its old particles
    // died is still simulated once per step.
    GetScene().Service<RenderWorld>().awakeParticles.Add(this, awakeSlot_);
}

void ParticleEffect::Emit(int count) {
    // Emits only as many as there is room for; the rest are dropped, not queued. With maxParticles
    // 1000 and 990 alive, a burst of 50 gives 10.
    count = std::min(count, maxParticles - int(particles_.size()));
    if (count <= 0) return;
    // Directions come from the RenderWorld's effect generator, not the scene's own, so the number
    // of particles emitted does not shift the game's random sequence.
    Random& random = GetScene().Service<RenderWorld>().EffectRng();
    const Vector3 origin = Owner().Position();
    for (int i = 0; i < count; ++i) {
        particles_.push_back(
            {origin, random.OnUnitSphere() * startSpeed, 0, lifetime, startSize, startColor});
    }
}

// Moves the living particles first and emits afterwards, so a new particle stays at the origin
// with age 0 until the next step.
bool ParticleEffect::Simulate(float dt) {
    const Vector3 pull = GetScene().Gravity() * (gravity * dt);
    auto dead = [&](Particle& p) {
        p.age += dt;
        if (p.age >= p.lifetime) return true;
        // Velocity changes before position, so the step already moves with the new velocity.
        p.velocity += pull;
        p.position += p.velocity * dt;
        return false;
    };
    particles_.erase(std::remove_if(particles_.begin(), particles_.end(), dead), particles_.end());
    if (playing_) {
        // A cycle of no length would restart every frame; one millisecond bounds it.
        const double cycle = std::max(double(duration), 1e-3);
        const double end = cycleTime_ + dt;
        // Only the part of the step inside the cycle earns particles; fractions wait in pending_.
        // At 10 per second, a step of 0.25 s owes 2.5, emits 2 and keeps 0.5. From 0.9 s into a 1
        // s cycle, a step of 0.2 s earns for 0.1 s, one particle.
        pending_ += double(emissionRate) * (std::min(end, cycle) - std::min(cycleTime_, cycle));
        cycleTime_ = end;
        // The tolerance keeps rounding from owing a particle the rate has already paid. The
        // count is bounded before it becomes an int: a huge rate emits as many as there is
        // room for.
        const double due = std::floor(std::min(pending_ + 1e-6, double(maxParticles)));
        // The tolerance can make due slightly larger than pending_, so the remainder is held at
        // zero.
        pending_ = std::max(pending_ - due, 0.0);
        if (due >= 1) Emit(int(due));
        if (cycleTime_ >= cycle) {
            if (loop) {
                // The overshoot carries over, keeping cycles on time: 1.1 s into a 1 s cycle
                // becomes 0.1 s. A step longer than several cycles still gives one burst.
                cycleTime_ = std::fmod(cycleTime_, cycle);
                Emit(burstCount);
            } else {
                playing_ = false;
            }
        }
    }
    return IsAlive();
}

void ParticleEffect::OnEnable() {
    GetScene().Service<RenderWorld>().particleEffects.Add(this, renderSlot_);
    if (playOnEnable) Play();
}

void ParticleEffect::OnDisable() {
    playing_ = false;
    particles_.clear();
    RenderWorld& world = GetScene().Service<RenderWorld>();
    world.particleEffects.Remove(renderSlot_);
    // Does nothing for an effect at rest, whose slot is -1. During the walk in AfterRoutines it
    // leaves a null that the walk skips.
    world.awakeParticles.Remove(awakeSlot_);
}

void ParticleEffect::Describe(Describer<ParticleEffect>& d) {
    d.PF_FIELD(startColor)
        .PF_FIELD(emissionRate)
        .PF_FIELD(lifetime)
        .PF_FIELD(startSpeed)
        .PF_FIELD(startSize)
        .PF_FIELD(gravity)
        .PF_FIELD(playOnEnable)
        .PF_FIELD(loop)
        .PF_FIELD(duration)
        .PF_FIELD(burstCount)
        .PF_FIELD(maxParticles);
    d.Op("Play", &ParticleEffect::Play)
        .Op("Stop", &ParticleEffect::Stop)
        .Op("Clear", &ParticleEffect::Clear);
}

PF_REGISTER(ParticleEffect);

// ---------------------------------------------------------------------------------------
// FaceCamera

void FaceCamera::OnLateFrame() {
    const Camera* camera = Camera::Main();
    // Without a main camera the object keeps its last rotation.
    if (!camera) return;
    const SceneObject& eye = camera->Owner();
    if (mode == FaceMode::Billboard) {
        // Copying the rotation keeps the object parallel to the screen wherever it stands, while
        // LookAt turns it towards the camera's position, so objects off to the side are angled.
        Owner().SetRotation(eye.Rotation());
    } else {
        Owner().LookAt(eye.Position());
    }
}

void FaceCamera::Describe(Describer<FaceCamera>& d) { d.PF_FIELD(mode); }

PF_REGISTER(FaceCamera);

// ---------------------------------------------------------------------------------------
// Debug lines

void DebugLine(Vector3 from, Vector3 to, Color color) {
    // Without a current scene the line is dropped.
    if (RenderWorld* world = RenderWorld::Current()) world->AddDebugLine({from, to, color});
}

// ---------------------------------------------------------------------------------------
// RenderWorld

namespace {
// Keeps the effects' sequence apart from the game's, which starts from the same seed.
constexpr uint64_t kEffectSalt = 0x9E3779B97F4A7C15u;
}  // namespace

// The seed is read once, here. XOR with a nonzero constant always gives a seed different from the
// scene's, yet the same one on each run with that seed.
RenderWorld::RenderWorld(Scene& scene)
    : scene_(scene), effectRng_(scene.SeedValue() ^ kEffectSalt) {}

RenderWorld* RenderWorld::Current() {
    Scene* scene = Scene::Current();
    return scene ? &scene->Service<RenderWorld>() : nullptr;
}

void RenderWorld::SortedCanvases(std::vector<Canvas*>& out) {
    out.clear();
    for (Canvas* c : canvases.Items()) {
        // Insertion keeps equal sort orders in enable order, without allocating.
        auto at = std::upper_bound(out.begin(), out.end(), c, [](const Canvas* a, const Canvas* b) {
            return a->sortOrder < b->sortOrder;
        });
        // upper_bound lands after the equal orders. Canvases A, B, C enabled in turn with orders
        // 1, 0, 1 come out as B, A, C.
        out.insert(at, c);
    }
}

static void CollectUnder(const SceneObject& o, bool isRoot, std::vector<Widget*>& out) {
    // An inactive object hides its whole subtree, so the walk stops here.
    if (!o.ActiveInHierarchy()) return;
    // The canvas's own object is exempt, or the walk would end at its own canvas. A disabled
    // nested canvas does not stop it, so those widgets go to the outer canvas.
    if (!isRoot) {
        const Canvas* nested = o.GetComponent<Canvas>();
        if (nested && nested->Enabled()) return;
    }
    for (const auto& c : o.Components()) {
        auto* w = dynamic_cast<Widget*>(c.get());
        if (w && w->IsActiveAndEnabled()) out.push_back(w);
    }
    for (const SceneObject* child : o.Children()) CollectUnder(*child, false, out);
}

void RenderWorld::CollectWidgets(const Canvas& canvas, std::vector<Widget*>& out) const {
    out.clear();
    CollectUnder(canvas.Owner(), true, out);
}

// Walks canvases and widgets backwards, since what is drawn last lies on top. Other widgets and
// non-interactable buttons do not block the point: the search goes on to what lies beneath. The
// scratch lists save allocations and are overwritten by each call.
Button* RenderWorld::ButtonAt(Vector2 screenPoint) {
    SortedCanvases(canvasScratch_);
    for (auto c = canvasScratch_.rbegin(); c != canvasScratch_.rend(); ++c) {
        if ((*c)->space != CanvasSpace::Screen) continue;
        CollectWidgets(**c, widgetScratch_);
        for (auto w = widgetScratch_.rbegin(); w != widgetScratch_.rend(); ++w) {
            if ((*w)->Kind() != WidgetKind::Button) continue;
            auto* button = static_cast<Button*>(*w);
            if (button->interactable && button->Contains(screenPoint)) return button;
        }
    }
    return nullptr;
}

void RenderWorld::RoutePointer() {
    const Input& in = Inputs();
    // A press on empty space stores null, which forgets any earlier button. Handling the press
    // before the release lets a tap that begins and ends within one frame still click.
    if (in.PointerDown()) pressed_ = ButtonAt(in.PointerPosition());
    if (!in.PointerUp()) return;
    Button* button = pressed_.Get();
    // The press is forgotten before Click runs, so nothing is left held whatever the handler does.
    // Releasing outside the pressed button cancels the click, even over another button.
    pressed_.Reset();
    if (button && button->IsActiveAndEnabled() && button->Contains(in.PointerPosition())) {
        button->Click();
    }
}

void RenderWorld::AfterFrameHooks(float) { RoutePointer(); }

void RenderWorld::AfterRoutines(float dt) {
    // Items() is called once because it closes holes. Remove only nulls an entry, so indices hold
    // during the loop; calling Items() again inside it could shift entries and skip an effect.
    const auto& awake = awakeParticles.Items();
    for (size_t i = 0; i < awake.size(); ++i) {
        ParticleEffect* effect = awake[i];
        if (effect && !effect->Simulate(dt)) awakeParticles.Remove(effect->awakeSlot_);
    }
}

void RenderWorld::EndOfFrame() {
    debugLines_.clear();
    const int frame = scene_.Clock().frameCount;
    // An animator stays listed while ExpireTriggers returns true for this frame; one whose
    // reference has gone null is dropped.
    std::erase_if(pendingTriggers, [frame](const Ref<Animator>& ref) {
        Animator* animator = ref.Get();
        return !animator || !animator->ExpireTriggers(frame);
    });
}

}  // namespace pf
