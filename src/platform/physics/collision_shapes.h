// Exact tests between the shapes of the collision world: spheres, oriented boxes and
// capsules placed in world space.
//
// Spheres and capsules are "rounded" shapes: a core segment (a single point for a sphere)
// grown by a radius, so every test between two of them is a segment distance. Boxes keep
// their local axes in world space; a rounded shape meets a box through the distance from
// its core to the box, and two boxes meet through separating axes.
#pragma once

#include <cstdint>

#include "platform/base/math.h"

namespace pf {

enum class ShapeKind : uint8_t { Sphere, Capsule, Box };

struct Aabb {
    Vector3 min;
    Vector3 max;
};
// Evaluates every comparison, with no early exit: one branch for the caller to predict.
constexpr bool Overlaps(const Aabb& a, const Aabb& b) {
    return (a.min.x <= b.max.x) & (b.min.x <= a.max.x) & (a.min.y <= b.max.y) &
           (b.min.y <= a.max.y) & (a.min.z <= b.max.z) & (b.min.z <= a.max.z);
}

// A shape in world space with the derived data the tests read. Build it with MakeSphere,
// MakeBox or MakeCapsule.
struct Shape {
    ShapeKind kind = ShapeKind::Sphere;
    Vector3 centre;
    Vector3 axes[3] = {Vector3::Right(), Vector3::Up(), Vector3::Forward()};  // local x, y, z
    Vector3 halfExtents;                                                      // box
    float radius = 0;                                                         // sphere, capsule
    Vector3 segmentA, segmentB;  // sphere, capsule: ends of the core (equal for a sphere)
};

Shape MakeSphere(Vector3 centre, float radius);
Shape MakeBox(Vector3 centre, const Quaternion& rotation, Vector3 halfExtents);
// height is the full length along the local y axis, caps included; a height of at most
// twice the radius makes the capsule a sphere.
Shape MakeCapsule(Vector3 centre, const Quaternion& rotation, float radius, float height);

Aabb BoundsOf(const Shape& shape);
// Inline: the world moves every collider of a moving body by it each step.
inline void Translate(Shape* shape, Vector3 delta) {
    shape->centre += delta;
    shape->segmentA += delta;
    shape->segmentB += delta;
}

struct Contact {
    Vector3 normal;   // unit; points from b toward a: moving a by normal * depth separates them
    float depth = 0;  // >= 0; zero when the shapes just touch
    Vector3 point;    // a point of the touching region, on or near one of the surfaces
};

// True when a and b overlap or touch; fills *contact when it is not null.
bool Collide(const Shape& a, const Shape& b, Contact* contact);

// Distance along the unit direction to where the ray enters the shape, if that is within
// maxDistance. A ray that starts inside (or on) the shape does not hit it.
bool RaycastShape(const Shape& shape, Vector3 origin, Vector3 direction, float maxDistance,
                  float* distance, Vector3* normal);

// Parameters s, t in [0, 1] of the closest points p0 + s (p1 - p0) and q0 + t (q1 - q0).
void ClosestPointsOnSegments(Vector3 p0, Vector3 p1, Vector3 q0, Vector3 q1, float* s, float* t);
// Squared distance from segment a-b to a box, and the parameter t in [0, 1] of a nearest
// point of the segment.
float SegmentBoxDistanceSq(Vector3 a, Vector3 b, const Shape& box, float* t);

}  // namespace pf
