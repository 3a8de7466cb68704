// Rope is position-based verlet: each physics step moves every free point by its last
// displacement (less the energy loss) plus gravity, pins the ends on their objects, then
// runs `iterations` passes that set each segment back to rest length / segmentCount,
// moving only the free points of a segment and sharing the correction between two free
// ones. With collisions on, every pass ends by lifting points that sank below the ground
// plus the margin and pushing them out of the solid colliders near the rope (one sphere
// query per step, then exact tests of a sphere of the margin's radius per point and
// pass), so the constraints and the obstacles settle together. A pushed point keeps its
// previous position, so it lands instead of bouncing. The ends are pinned again after the
// frame so the drawn rope meets its objects where they are drawn. Points and the collider
// list live in vectors that keep their capacity; a warm step allocates nothing.
//
// Laying a rope out straight between ends nearer than its length would fold every segment
// onto the short line between them, and the constraints would throw the points out into a
// star. So the slack goes on the ground: down from each end to the floor and round the arc
// of a circle through the two feet whose length takes it up; a point on the ground then
// loses groundFriction of its sideways motion each step, so a dragged rope lies where it
// was drawn instead of sliding into knots.
#include "platform/motion/rope.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "platform/base/log.h"
#include "platform/physics/physics.h"
#include "platform/render/render.h"
#include "platform/scene/field_codecs.h"

namespace pf {

bool Rope::Pinned(size_t i) const {
    if (i == 0) return static_cast<bool>(start);
    return i + 1 == points_.size() && static_cast<bool>(end);
}

namespace {

// The radius of a circle on which an arc of `length` spans a chord of `chord`: the long way
// round (more than a half circle) or the short way, by halving the interval it lies in.
float ArcRadius(float chord, float length) {
    const bool longWay = length > kPi * chord / 2;
    auto arc = [&](float r) {
        const float half = std::asin(std::min(1.0f, chord / (2 * r)));
        return longWay ? r * (2 * kPi - 2 * half) : 2 * r * half;
    };
    float lo = chord / 2, hi = longWay ? length / kPi : chord * 1e4f;
    for (int i = 0; i < 60; ++i) {
        const float mid = (lo + hi) / 2;
        (arc(mid) < length) == longWay ? lo = mid : hi = mid;
    }
    return (lo + hi) / 2;
}

// The arc of `length` on the floor from footA to footB (the unit `across` apart, `chord`
// long), bulging towards `side`, as points between the feet. In the frame of u (back
// towards footA) and side, the arc runs anticlockwise from footA through the bulge at a
// quarter turn.
void AddArc(Vector3 footA, Vector3 across, float chord, Vector3 side, float length,
            std::vector<Vector3>& out) {
    const float r = ArcRadius(chord, length);
    const float h = std::sqrt(std::max(r * r - chord * chord / 4, 0.0f));
    const bool longWay = length > kPi * chord / 2;
    const Vector3 centre = footA + across * (chord / 2) + side * (longWay ? h : -h);
    const Vector3 u = -across;
    const float start = std::atan2(longWay ? -h : h, chord / 2);
    constexpr int kSteps = 48;
    for (int i = 1; i < kSteps; ++i) {
        const float angle = start + length / r * float(i) / kSteps;
        out.push_back(centre + (u * std::cos(angle) + side * std::sin(angle)) * r);
    }
}

// The point `at` units along a polyline.
Vector3 Along(const std::vector<Vector3>& path, float at) {
    for (size_t i = 1; i < path.size(); ++i) {
        const float step = Distance(path[i - 1], path[i]);
        if (at <= step || i + 1 == path.size()) {
            return LerpUnclamped(path[i - 1], path[i], step > kEpsilon ? at / step : 0);
        }
        at -= step;
    }
    return path.back();
}

}  // namespace

void Rope::Rebuild() {
    if (segmentCount < 1) {
        Log("Rope on " + Owner().Name() + ": segmentCount " + std::to_string(segmentCount) +
            " is below 1; using 1");
        segmentCount = 1;
    }
    const Vector3 a = start ? start->Position() : Owner().Position();
    const Vector3 b = end ? end->Position() : Owner().Position();
    restLength_ = length > 0 ? length : Distance(a, b);
    points_.resize(size_t(segmentCount) + 1);
    Lay(a, b);
    previous_ = points_;
}

void Rope::Lay(Vector3 a, Vector3 b) {
    const float floor = groundHeight + margin;
    const Vector3 footA{a.x, floor, a.z}, footB{b.x, floor, b.z};
    const float onGround = restLength_ - std::max(a.y - floor, 0.0f) - std::max(b.y - floor, 0.0f);
    const float chord = Distance(footA, footB);
    if (!collisions || onGround <= chord + 1e-3f) {
        for (size_t i = 0; i < points_.size(); ++i) {
            points_[i] = LerpUnclamped(a, b, float(i) / float(segmentCount));
        }
        return;
    }
    const Vector3 across = chord > 1e-3f ? (footB - footA) / chord : Vector3{0, 0, 1};
    const Vector3 side = Cross(Vector3{0, 1, 0}, across);
    std::vector<Vector3> path{a, footA};
    AddArc(footA, across, chord, side, onGround, path);
    path.insert(path.end(), {footB, b});
    for (size_t i = 0; i < points_.size(); ++i) {
        points_[i] = Along(path, restLength_ * float(i) / float(segmentCount));
    }
}

void Rope::Pin() {
    if (points_.empty()) return;
    if (start) points_.front() = previous_.front() = start->Position();
    if (end) points_.back() = previous_.back() = end->Position();
}

void Rope::OnPhysicsStep() {
    if (points_.size() != size_t(segmentCount) + 1 || segmentCount < 1) Rebuild();
    Step(GetScene().Clock().deltaTime);
}

void Rope::Step(float dt) {
    const float kept = 1 - Clamp01(energyLoss);
    const Vector3 fall = gravity * (dt * dt);
    for (size_t i = 0; i < points_.size(); ++i) {
        if (Pinned(i)) continue;
        const Vector3 velocity = (points_[i] - previous_[i]) * kept;
        previous_[i] = points_[i];
        points_[i] += velocity + fall;
    }
    Pin();
    const float segmentLength = restLength_ / float(segmentCount);
    if (collisions) GatherColliders(segmentLength);
    for (int pass = 0; pass < iterations; ++pass) {
        Constrain(segmentLength);
        if (collisions) Collide();
    }
    if (collisions) Rub();
}

void Rope::Rub() {
    const float floor = groundHeight + margin + 1e-4f;
    const float kept = 1 - Clamp01(groundFriction);
    for (size_t i = 0; i < points_.size(); ++i) {
        if (Pinned(i) || points_[i].y > floor) continue;
        const Vector3 p = points_[i];
        Vector3& before = previous_[i];
        before.x = p.x - (p.x - before.x) * kept;
        before.z = p.z - (p.z - before.z) * kept;
    }
}

void Rope::OnLateFrame() {
    Pin();
    if (material && material->pulse > 0) {
        const float fade = std::max(material->pulseFade, 0.0f) * GetScene().Clock().deltaTime;
        material->pulse = std::max(material->pulse - fade, 0.0f);
    }
}

void Rope::Constrain(float segmentLength) {
    for (size_t i = 0; i + 1 < points_.size(); ++i) {
        const float wa = Pinned(i) ? 0.0f : 1.0f;
        const float wb = Pinned(i + 1) ? 0.0f : 1.0f;
        const Vector3 d = points_[i + 1] - points_[i];
        const float distance = d.Length();
        if (wa + wb == 0 || distance < kEpsilon) continue;
        const Vector3 correction = d * ((distance - segmentLength) / (distance * (wa + wb)));
        points_[i] += correction * wa;
        points_[i + 1] -= correction * wb;
    }
}

void Rope::GatherColliders(float reach) {
    colliders_.clear();
    if (!world_) world_ = &GetScene().Service<PhysicsService>().World();
    Vector3 lo = points_[0], hi = points_[0];
    for (Vector3 p : points_) {
        lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
        hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
    }
    // The passes move points by at most about a segment beyond where they stand now.
    const float radius = Distance(lo, hi) / 2 + reach + std::max(margin, 0.0f);
    world_->OverlapSphere((lo + hi) / 2, radius, uint32_t(collisionLayers), &colliders_,
                          /*hitTriggers=*/false);
}

void Rope::Collide() {
    const float floor = groundHeight + margin;
    const float radius = std::max(margin, 0.0f);
    for (size_t i = 0; i < points_.size(); ++i) {
        if (Pinned(i)) continue;
        Vector3& p = points_[i];
        if (p.y < floor) p.y = floor;
        for (ColliderId id : colliders_) {
            Contact contact;
            if (pf::Collide(MakeSphere(p, radius), world_->GetShape(id), &contact)) {
                p += contact.normal * contact.depth;
            }
        }
    }
}

void Rope::OnEnable() { GetScene().Service<RenderWorld>().ropes.Add(this, renderSlot_); }

void Rope::OnDisable() { GetScene().Service<RenderWorld>().ropes.Remove(renderSlot_); }

float Rope::Length() const {
    float total = 0;
    for (size_t i = 1; i < points_.size(); ++i) total += Distance(points_[i - 1], points_[i]);
    return total;
}

void RopeMaterial::Describe(Describer<RopeMaterial>& d) {
    d.PF_FIELD(name)
        .PF_FIELD(color)
        .PF_FIELD(width)
        .PF_FIELD(pulse)
        .PF_FIELD(pulseSpeed)
        .PF_FIELD(pulseSpacing)
        .PF_FIELD(pulseFade);
}

void Rope::Describe(Describer<Rope>& d) {
    d.PF_FIELD(start)
        .PF_FIELD(end)
        .PF_FIELD(segmentCount)
        .PF_FIELD(length)
        .PF_FIELD(material)
        .PF_FIELD(collisions)
        .PF_FIELD(collisionLayers)
        .PF_FIELD(groundHeight)
        .PF_FIELD(margin)
        .PF_FIELD(energyLoss)
        .PF_FIELD(groundFriction)
        .PF_FIELD(gravity)
        .PF_FIELD(iterations);
    d.Op("Rebuild", &Rope::Rebuild);
}

PF_REGISTER(Rope);

}  // namespace pf
