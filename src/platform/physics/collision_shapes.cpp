// Shape tests of the collision world. Every overlap answer is exact up to float rounding:
// rounded shapes compare the distance between their cores with the sum of their radii
// (closest points of two segments), a rounded shape against a box uses the exact distance
// from its core segment to the box (the squared distance is a piecewise quadratic of the
// segment parameter, minimised piece by piece), and two boxes use the fifteen separating
// axes. When a core lies inside a box, or two boxes overlap, the push-out direction is the
// axis of least penetration among the separating-axis candidates.
#include "platform/physics/collision_shapes.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace pf {
namespace {

// A length in world units. It is squared where the code compares squared distances, and below it a
// direction taken from a difference of two points is too noisy to normalise.
constexpr float kParallelEpsilon = 1e-6f;
constexpr float kInf = std::numeric_limits<float>::infinity();

float Get(Vector3 v, int i) { return i == 0 ? v.x : (i == 1 ? v.y : v.z); }
// Zero counts as positive, so an axis multiplied by this keeps its unit length even when two
// centres coincide along it.
float Sign(float v) { return v < 0 ? -1.0f : 1.0f; }

// Dot products with the axes undo the rotation only because the axes are orthonormal, as SetAxes
// leaves them. MakeSphere does not set axes, so the shape passed here has to be a box.
Vector3 ToLocal(const Shape& box, Vector3 p) {
    Vector3 d = p - box.centre;
    return {Dot(d, box.axes[0]), Dot(d, box.axes[1]), Dot(d, box.axes[2])};
}
// Leaves the centre out because a direction has no position. Length is preserved, so a ray or
// segment parameter found in box space is also valid in world space.
Vector3 LocalDirection(const Shape& box, Vector3 d) {
    return {Dot(d, box.axes[0]), Dot(d, box.axes[1]), Dot(d, box.axes[2])};
}
Vector3 ToWorld(const Shape& box, Vector3 local) {
    return box.centre + box.axes[0] * local.x + box.axes[1] * local.y + box.axes[2] * local.z;
}
// Spelt out rather than calling Clamp, which is not inlined here: the trigger tests of
// spheres against boxes run through this for many pairs a step.
Vector3 ClampToBox(Vector3 local, Vector3 h) {
    // A point already inside comes back unchanged. SphereBox and CapsuleBox then see a distance of
    // zero and switch to a push-out method. Needs h to be non-negative, which MakeBox ensures.
    return {std::min(std::max(local.x, -h.x), h.x), std::min(std::max(local.y, -h.y), h.y),
            std::min(std::max(local.z, -h.z), h.z)};
}
// Half the length of the box's shadow on a unit axis.
float ProjectBox(const Shape& box, Vector3 axis) {
    // For example, an unrotated box with half extents 1, 2, 3 on the axis (0.6, 0.8, 0) gives 0.6
    // + 1.6 + 0 = 2.2.
    return box.halfExtents.x * std::fabs(Dot(box.axes[0], axis)) +
           box.halfExtents.y * std::fabs(Dot(box.axes[1], axis)) +
           box.halfExtents.z * std::fabs(Dot(box.axes[2], axis));
}
Vector3 AnyPerpendicular(Vector3 v) {
    // The helper axis changes to Up when v has a large x, so a unit v is never crossed with an
    // axis nearly parallel to it. A zero vector, or a short one along x, still gives a zero
    // product; Up then stands in and remains perpendicular to x.
    Vector3 p = Cross(v, std::fabs(v.x) < 0.9f ? Vector3::Right() : Vector3::Up());
    Vector3 n = p.Normalized();
    return n.SqrLength() > 0 ? n : Vector3::Up();
}

Vector3 ClosestOnSegment(Vector3 a, Vector3 b, Vector3 p) {
    Vector3 ab = b - a;
    float len2 = ab.SqrLength();
    // A capsule no taller than its two caps has a core of zero length, so without this exit the
    // division below would be by zero.
    if (len2 <= kParallelEpsilon * kParallelEpsilon) return a;
    return a + ab * Clamp01(Dot(p - a, ab) / len2);
}

// Two rounded shapes whose cores come closest at pa (on a) and pb (on b).
bool RoundedContact(Vector3 pa, float ra, Vector3 pb, float rb, Vector3 fallbackNormal,
                    Contact* out) {
    // The normal points from b toward a, and exact touching counts as contact. With radii 1 and
    // 0.5 and cores 1.2 apart, reach is 1.5, depth is 0.3 and the point lies 0.5 from pb toward
    // pa.
    Vector3 d = pa - pb;
    float reach = ra + rb;
    float dist2 = d.SqrLength();
    if (dist2 > reach * reach) return false;
    if (out) {
        float dist = std::sqrt(dist2);
        out->normal = dist > kParallelEpsilon ? d / dist : fallbackNormal;
        out->depth = reach - dist;
        out->point = pb + out->normal * rb;
    }
    return true;
}

bool RoundedRounded(const Shape& a, const Shape& b, Contact* out) {
    float s = 0, t = 0;
    ClosestPointsOnSegments(a.segmentA, a.segmentB, b.segmentA, b.segmentB, &s, &t);
    Vector3 pa = LerpUnclamped(a.segmentA, a.segmentB, s);
    Vector3 pb = LerpUnclamped(b.segmentA, b.segmentB, t);
    // Used when the cores cross and the difference of their closest points has no direction. The
    // cross product is perpendicular to both cores; it vanishes when they are parallel or one has
    // no length, and then any perpendicular to a's core will do.
    Vector3 fallback = Cross(a.segmentB - a.segmentA, b.segmentB - b.segmentA).Normalized();
    if (fallback.SqrLength() == 0) fallback = AnyPerpendicular(a.segmentB - a.segmentA);
    return RoundedContact(pa, a.radius, pb, b.radius, fallback, out);
}

// A point inside the box: push out through the nearest face.
void PointInsideBox(Vector3 local, float radius, const Shape& box, Contact* out) {
    // With half extents (1, 2, 3) and local point (0.5, -1.8, 0) the gaps are 0.5, 0.2 and 3, so
    // the normal is minus the box's y axis, the depth is radius + 0.2 and the contact point is
    // (0.5, -2, 0) in box space.
    int axis = 0;
    float best = kInf;
    for (int i = 0; i < 3; ++i) {
        float gap = Get(box.halfExtents, i) - std::fabs(Get(local, i));
        if (gap < best) best = gap, axis = i;
    }
    float side = Sign(Get(local, axis));
    out->normal = box.axes[axis] * side;
    out->depth = radius + best;
    Vector3 face = local;
    if (axis == 0) face.x = side * box.halfExtents.x;
    if (axis == 1) face.y = side * box.halfExtents.y;
    if (axis == 2) face.z = side * box.halfExtents.z;
    out->point = ToWorld(box, face);
}

bool SphereBox(const Shape& a, const Shape& box, Contact* out) {
    Vector3 local = ToLocal(box, a.centre);
    Vector3 clamped = ClampToBox(local, box.halfExtents);
    Vector3 d = local - clamped;
    float dist2 = d.SqrLength();
    if (dist2 > a.radius * a.radius) return false;
    if (!out) return true;
    // With the centre inside the box or practically on its surface, the offset cannot be
    // normalised, so the direction has to come from the nearest face.
    if (dist2 > kParallelEpsilon * kParallelEpsilon) {
        float dist = std::sqrt(dist2);
        out->normal = (a.centre - ToWorld(box, clamped)) / dist;
        out->depth = a.radius - dist;
        out->point = ToWorld(box, clamped);
    } else {
        PointInsideBox(local, a.radius, box, out);
    }
    return true;
}

// The core segment enters the box: least penetration over the box's faces and the
// crossings of the segment with the box's edges.
void SegmentInsideBox(const Shape& a, const Shape& box, Vector3 nearest, Contact* out) {
    // A core has a single direction, so six axes are enough: the box's three face normals and the
    // cross products of the core with the three box edges.
    Vector3 mid = (a.segmentA + a.segmentB) * 0.5f;
    Vector3 half = (a.segmentB - a.segmentA) * 0.5f;
    Vector3 offset = mid - box.centre;
    Vector3 dir = half.Normalized();
    float best = kInf;
    for (int i = 0; i < 6; ++i) {
        Vector3 axis = i < 3 ? box.axes[i] : Cross(dir, box.axes[i - 3]).Normalized();
        // The cross product is zero when the core is parallel to that box edge or has no length;
        // such an axis would give a meaningless overlap.
        if (axis.SqrLength() == 0) continue;
        float sep = Dot(offset, axis);
        float overlap =
            std::fabs(Dot(half, axis)) + a.radius + ProjectBox(box, axis) - std::fabs(sep);
        // An edge axis has to beat the best so far by more than 1e-4, so rounding cannot tilt the
        // normal of a capsule lying flat on a face.
        if (overlap < best - (i < 3 ? 0.0f : 1e-4f)) {
            best = overlap;
            out->normal = axis * Sign(sep);
        }
    }
    out->depth = std::max(best, 0.0f);
    out->point = nearest;
}

bool CapsuleBox(const Shape& a, const Shape& box, Contact* out) {
    float t = 0;
    // t locates the core point nearest the box. The contact is then the same as for a sphere of
    // the capsule's radius centred there, unless the core itself reaches the box.
    float dist2 = SegmentBoxDistanceSq(a.segmentA, a.segmentB, box, &t);
    if (dist2 > a.radius * a.radius) return false;
    if (!out) return true;
    Vector3 q = LerpUnclamped(a.segmentA, a.segmentB, t);
    if (dist2 > kParallelEpsilon * kParallelEpsilon) {
        Vector3 onBox = ToWorld(box, ClampToBox(ToLocal(box, q), box.halfExtents));
        float dist = std::sqrt(dist2);
        out->normal = (q - onBox) / dist;
        out->depth = a.radius - dist;
        out->point = onBox;
    } else {
        SegmentInsideBox(a, box, q, out);
    }
    return true;
}

bool BoxBox(const Shape& a, const Shape& b, Contact* out) {
    Vector3 d = a.centre - b.centre;
    float best = kInf;
    Vector3 bestAxis;
    // Face axes first; an edge axis must be clearly better to win, so resting faces keep
    // face normals.
    auto test = [&](Vector3 axis, float bias) {
        // Half shadows of 1 and 2 with centres 2.5 apart along the axis overlap by 0.5. One
        // negative overlap proves the boxes apart and ends the whole test; zero, exact touching,
        // still counts as contact. Sign(sep) turns the axis from b toward a.
        float sep = Dot(d, axis);
        float overlap = ProjectBox(a, axis) + ProjectBox(b, axis) - std::fabs(sep);
        if (overlap < 0) return false;
        if (overlap < best - bias) best = overlap, bestAxis = axis * Sign(sep);
        return true;
    };
    for (int i = 0; i < 3; ++i)
        if (!test(a.axes[i], 0) || !test(b.axes[i], 0)) return false;
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            Vector3 axis = Cross(a.axes[i], b.axes[j]);
            // Dividing by the length makes the overlap a true distance; otherwise the shadows of
            // edges at a small angle would look shallower than those on the face axes.
            float len = axis.Length();
            if (len < 1e-4f) continue;  // parallel edges: covered by the face axes
            if (!test(axis / len, 1e-4f)) return false;
        }
    }
    if (out) {
        out->normal = bestAxis;
        out->depth = best;
        // A single representative point: the point of b nearest a's centre, or a's centre itself
        // when that lies inside b.
        out->point = ToWorld(b, ClampToBox(ToLocal(b, a.centre), b.halfExtents));
    }
    return true;
}

bool RaySphere(Vector3 centre, float radius, Vector3 origin, Vector3 dir, float* t) {
    // Solves t² + 2bt + c = 0, which requires dir to have unit length. From 5 units in front of a
    // sphere of radius 1, b = -5, c = 24 and disc = 1, so t = 4.
    Vector3 m = origin - centre;
    float b = Dot(m, dir);
    float c = m.SqrLength() - radius * radius;
    if (c < 0 || b > 0) return false;  // starts inside, or points away
    float disc = b * b - c;
    if (disc < 0) return false;
    *t = std::max(-b - std::sqrt(disc), 0.0f);
    return true;
}

bool RayBox(const Shape& box, Vector3 origin, Vector3 dir, float* t, Vector3* normal) {
    Vector3 o = ToLocal(box, origin);
    Vector3 d = LocalDirection(box, dir);
    // The ray is inside the box while it is between both planes of every axis, so enter keeps the
    // latest entry and leave the earliest exit. For half extents of 1, a ray from x = -3 along +x
    // has enter 2 and leave 4.
    float enter = -kInf, leave = kInf;
    int axis = -1;
    for (int i = 0; i < 3; ++i) {
        float oi = Get(o, i), di = Get(d, i), h = Get(box.halfExtents, i);
        // A ray parallel to this pair of planes never crosses them: it misses if it starts outside
        // them, and otherwise the axis sets no limit.
        if (std::fabs(di) < 1e-12f) {
            if (oi < -h || oi > h) return false;
            continue;
        }
        float t1 = (-h - oi) / di, t2 = (h - oi) / di;
        if (t1 > t2) std::swap(t1, t2);
        // The plane pair entered last holds the face that is hit, so its axis supplies the normal,
        // turned against the ray.
        if (t1 > enter) enter = t1, axis = i;
        leave = std::min(leave, t2);
        if (enter > leave) return false;
    }
    if (axis < 0 || enter < 0) return false;  // starts inside, or the box is behind
    *t = enter;
    *normal = box.axes[axis] * -Sign(Get(d, axis));
    return true;
}

bool RayCapsule(const Shape& c, Vector3 origin, Vector3 dir, float* t, Vector3* normal) {
    Vector3 a = c.segmentA, b = c.segmentB;
    // Has to come before the cap tests. A ray starting inside the cylinder but outside both end
    // spheres would otherwise report a hit on a cap from within.
    if ((origin - ClosestOnSegment(a, b, origin)).SqrLength() < c.radius * c.radius) return false;
    float best = kInf;
    Vector3 ab = b - a;
    float len2 = ab.SqrLength();
    if (len2 > kParallelEpsilon) {
        // The side of the cylinder around the core, where it lies between the ends.
        Vector3 oa = origin - a;
        // Removing the parts along the core reduces the problem to a ray against a circle. qb is
        // half the usual linear coefficient, so the root below has no factors of 2 or 4.
        Vector3 dPerp = dir - ab * (Dot(dir, ab) / len2);
        Vector3 oPerp = oa - ab * (Dot(oa, ab) / len2);
        float qa = dPerp.SqrLength();
        float qb = Dot(dPerp, oPerp);
        float qc = oPerp.SqrLength() - c.radius * c.radius;
        float disc = qb * qb - qa * qc;
        if (qa > 1e-12f && disc >= 0) {
            float tc = (-qb - std::sqrt(disc)) / qa;
            // ab is not normalised, so the core's ends are at 0 and len2 here, not at 0 and its
            // length.
            float along = Dot(oa + dir * tc, ab);
            if (tc >= 0 && along >= 0 && along <= len2) best = tc;
        }
    }
    // Whole spheres are tested, including the halves hidden in the cylinder. That does no harm, as
    // a ray reaching a hidden half has already entered through the side or the other cap, and the
    // smallest distance wins.
    float tc = 0;
    if (RaySphere(a, c.radius, origin, dir, &tc)) best = std::min(best, tc);
    if (RaySphere(b, c.radius, origin, dir, &tc)) best = std::min(best, tc);
    if (best == kInf) return false;
    Vector3 p = origin + dir * best;
    *t = best;
    *normal = (p - ClosestOnSegment(a, b, p)).Normalized();
    return true;
}

// The shape's local axes in world space.
void SetAxes(Shape* s, const Quaternion& rotation) {
    // ToLocal and ProjectBox rely on unit axes, so a rotation that has drifted from unit length is
    // normalised first.
    const Quaternion q = rotation.Normalized();
    s->axes[0] = q * Vector3::Right();
    s->axes[1] = q * Vector3::Up();
    s->axes[2] = q * Vector3::Forward();
}

}  // namespace

Shape MakeSphere(Vector3 centre, float radius) {
    Shape s;
    s.kind = ShapeKind::Sphere;
    // Both core ends sit at the centre, making the sphere a capsule with an empty core, so
    // BoundsOf can treat the two kinds alike.
    s.centre = s.segmentA = s.segmentB = centre;
    s.radius = std::max(radius, 0.0f);
    return s;
}

Shape MakeBox(Vector3 centre, const Quaternion& rotation, Vector3 halfExtents) {
    Shape s;
    s.kind = ShapeKind::Box;
    s.centre = centre;
    SetAxes(&s, rotation);
    s.halfExtents = {std::max(halfExtents.x, 0.0f), std::max(halfExtents.y, 0.0f),
                     std::max(halfExtents.z, 0.0f)};
    return s;
}

Shape MakeCapsule(Vector3 centre, const Quaternion& rotation, float radius, float height) {
    Shape s;
    s.kind = ShapeKind::Capsule;
    s.centre = centre;
    SetAxes(&s, rotation);
    s.radius = std::max(radius, 0.0f);
    // Height includes the caps: height 2 with radius 0.5 puts the core ends 0.5 either side of the
    // centre. A height below twice the radius gives an empty core, so the shape is a sphere of the
    // full radius.
    float halfCore = std::max(height * 0.5f - s.radius, 0.0f);
    s.segmentA = centre - s.axes[1] * halfCore;
    s.segmentB = centre + s.axes[1] * halfCore;
    return s;
}

Aabb BoundsOf(const Shape& s) {
    if (s.kind == ShapeKind::Box) {
        Vector3 e;
        for (int i = 0; i < 3; ++i) {
            Vector3 axis = s.axes[i] * Get(s.halfExtents, i);
            // Adding absolute components finds the farthest corner in each world direction without
            // visiting all eight. A unit cube turned 45 degrees about y reaches about 0.707 along
            // x instead of 0.5.
            e += Vector3{std::fabs(axis.x), std::fabs(axis.y), std::fabs(axis.z)};
        }
        return {s.centre - e, s.centre + e};
    }
    Vector3 r{s.radius, s.radius, s.radius};
    Vector3 lo{std::min(s.segmentA.x, s.segmentB.x), std::min(s.segmentA.y, s.segmentB.y),
               std::min(s.segmentA.z, s.segmentB.z)};
    Vector3 hi{std::max(s.segmentA.x, s.segmentB.x), std::max(s.segmentA.y, s.segmentB.y),
               std::max(s.segmentA.z, s.segmentB.z)};
    return {lo - r, hi + r};
}

bool Collide(const Shape& a, const Shape& b, Contact* contact) {
    // The switch below expects a.kind not to exceed b.kind, with kinds ordered sphere, capsule,
    // box. Swapping the shapes reverses the normal, so it is negated to keep pointing from b
    // toward a; depth and point need no change.
    if (a.kind > b.kind) {
        bool hit = Collide(b, a, contact);
        if (hit && contact) contact->normal = -contact->normal;
        return hit;
    }
    switch (b.kind) {
        case ShapeKind::Sphere:
            return RoundedContact(a.centre, a.radius, b.centre, b.radius, Vector3::Up(), contact);
        case ShapeKind::Capsule:
            if (a.kind == ShapeKind::Sphere) {
                Vector3 pb = ClosestOnSegment(b.segmentA, b.segmentB, a.centre);
                return RoundedContact(a.centre, a.radius, pb, b.radius,
                                      AnyPerpendicular(b.segmentB - b.segmentA), contact);
            }
            return RoundedRounded(a, b, contact);
        case ShapeKind::Box:
            if (a.kind == ShapeKind::Sphere) return SphereBox(a, b, contact);
            if (a.kind == ShapeKind::Capsule) return CapsuleBox(a, b, contact);
            return BoxBox(a, b, contact);
    }
    return false;
}

bool RaycastShape(const Shape& s, Vector3 origin, Vector3 dir, float maxDistance, float* distance,
                  Vector3* normal) {
    float t = 0;
    Vector3 n;
    bool hit = false;
    switch (s.kind) {
        case ShapeKind::Sphere:
            hit = RaySphere(s.centre, s.radius, origin, dir, &t);
            if (hit) n = (origin + dir * t - s.centre).Normalized();
            break;
        case ShapeKind::Capsule:
            hit = RayCapsule(s, origin, dir, &t, &n);
            break;
        case ShapeKind::Box:
            hit = RayBox(s, origin, dir, &t, &n);
            break;
    }
    // The outputs are written only after this check, so a miss leaves the caller's values
    // untouched. A hit at exactly maxDistance counts.
    if (!hit || t > maxDistance) return false;
    *distance = t;
    *normal = n;
    return true;
}

void ClosestPointsOnSegments(Vector3 p0, Vector3 p1, Vector3 q0, Vector3 q1, float* s, float* t) {
    constexpr float eps = 1e-12f;
    Vector3 d1 = p1 - p0, d2 = q1 - q0, r = p0 - q0;
    float a = d1.SqrLength(), e = d2.SqrLength(), f = Dot(d2, r);
    if (a <= eps && e <= eps) {
        *s = *t = 0;
        return;
    }
    if (a <= eps) {
        *s = 0;
        *t = Clamp01(f / e);
        return;
    }
    float c = Dot(d1, r);
    if (e <= eps) {
        *t = 0;
        *s = Clamp01(-c / a);
        return;
    }
    float b = Dot(d1, d2);
    // Equals a * e times the squared sine of the angle between the segments, so the threshold is
    // relative to their lengths. For parallel segments every s is equally good at first, and 0 is
    // taken.
    float denom = a * e - b * b;
    *s = denom > eps * a * e ? Clamp01((b * f - c * e) / denom) : 0.0f;
    *t = (b * *s + f) / e;
    // Once t is clamped to an end of the second segment, the earlier s no longer belongs to it, so
    // s is solved again for that fixed end.
    if (*t < 0) {
        *t = 0;
        *s = Clamp01(-c / a);
    } else if (*t > 1) {
        *t = 1;
        *s = Clamp01((b - c) / a);
    }
}

float SegmentBoxDistanceSq(Vector3 a, Vector3 b, const Shape& box, float* tOut) {
    Vector3 p = ToLocal(box, a);
    Vector3 d = LocalDirection(box, b - a);
    auto excessSq = [&](float t) {
        float sum = 0;
        for (int i = 0; i < 3; ++i) {
            float e = std::fabs(Get(p, i) + t * Get(d, i)) - Get(box.halfExtents, i);
            if (e > 0) sum += e * e;
        }
        return sum;
    };
    // Breaks of the piecewise quadratic: where the segment crosses a face plane.
    float breaks[8] = {0, 1};
    int count = 2;
    for (int i = 0; i < 3; ++i) {
        float di = Get(d, i);
        if (std::fabs(di) < 1e-12f) continue;
        for (float side : {-1.0f, 1.0f}) {
            float t = (side * Get(box.halfExtents, i) - Get(p, i)) / di;
            if (t > 0 && t < 1) breaks[count++] = t;
        }
    }
    for (int i = 1; i < count; ++i)
        for (int k = i; k > 0 && breaks[k] < breaks[k - 1]; --k)
            std::swap(breaks[k], breaks[k - 1]);
    float best = kInf, bestT = 0;
    for (int k = 0; k + 1 < count; ++k) {
        float t0 = breaks[k], t1 = breaks[k + 1];
        // No face plane is crossed within a piece, so its midpoint tells which faces the whole
        // piece lies beyond.
        float mid = 0.5f * (t0 + t1);
        float qa = 0, qb = 0;
        for (int i = 0; i < 3; ++i) {
            float pi = Get(p, i), di = Get(d, i), h = Get(box.halfExtents, i);
            float x = pi + mid * di;
            if (x > h || x < -h) {
                // On this piece the excess along the axis is k0 + t * di. Squaring and summing
                // gives qa and qb; the constant term is dropped because it does not move the
                // minimum.
                float k0 = x > h ? pi - h : pi + h;
                qa += di * di;
                qb += 2 * di * k0;
            }
        }
        // With box half extents of 1, a segment from y = 3 to y = 2 has k0 = 2, qa = 1 and qb =
        // -4; the minimum at t = 2 is clamped to 1, where the squared distance is 1. When qa is 0
        // the distance is constant over the piece, so its start serves.
        float t = qa > 0 ? Clamp(-qb / (2 * qa), t0, t1) : t0;
        float f = excessSq(t);
        // Strict comparison keeps the earliest t among equals, so a core passing through the box
        // reports the point where it enters.
        if (f < best) best = f, bestT = t;
    }
    *tOut = bestT;
    return best;
}

}  // namespace pf
