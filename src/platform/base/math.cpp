// Vector and quaternion arithmetic. Euler conversion follows the z-x-y order of math.h:
// q = qy * qx * qz, and EulerAngles() inverts it from the rotation matrix (in double), the
// pitch from the element that isolates it, falling back to a yaw-only split at the poles.
#include "platform/base/math.h"

#include <algorithm>

namespace pf {

float Clamp(float v, float lo, float hi) { return std::min(std::max(v, lo), hi); }
float Clamp01(float v) { return Clamp(v, 0.0f, 1.0f); }
float Lerp(float a, float b, float t) { return a + (b - a) * Clamp01(t); }
float LerpUnclamped(float a, float b, float t) { return a + (b - a) * t; }
float InverseLerp(float a, float b, float v) { return a == b ? 0.0f : Clamp01((v - a) / (b - a)); }
float Repeat(float t, float length) {
    return Clamp(t - std::floor(t / length) * length, 0.0f, length);
}
float DeltaAngle(float from, float to) {
    float d = Repeat(to - from, 360.0f);
    return d > 180.0f ? d - 360.0f : d;
}
float StepToward(float a, float b, float step) {
    if (a == b || (step >= 0.0f && std::fabs(b - a) <= step)) return b;
    return a + (b > a ? step : -step);
}

Vector2 Vector2::Normalized() const {
    float len = Length();
    return len > kEpsilon ? *this / len : Zero();
}
float Distance(Vector2 a, Vector2 b) { return (a - b).Length(); }
Vector2 Lerp(Vector2 a, Vector2 b, float t) { return a + (b - a) * Clamp01(t); }
Vector2 StepToward(Vector2 a, Vector2 b, float step) {
    Vector2 d = b - a;
    float len = d.Length();
    if (len == 0.0f || (step >= 0.0f && len <= step)) return b;
    return a + d / len * step;
}

Vector3 Vector3::Normalized() const {
    float len = Length();
    return len > kEpsilon ? *this / len : Zero();
}
float Distance(Vector3 a, Vector3 b) { return (a - b).Length(); }
Vector3 Lerp(Vector3 a, Vector3 b, float t) { return a + (b - a) * Clamp01(t); }
Vector3 LerpUnclamped(Vector3 a, Vector3 b, float t) { return a + (b - a) * t; }
Vector3 StepToward(Vector3 a, Vector3 b, float step) {
    Vector3 d = b - a;
    float len = d.Length();
    if (len == 0.0f || (step >= 0.0f && len <= step)) return b;
    return a + d / len * step;
}
float Angle(Vector3 from, Vector3 to) {
    float denom = std::sqrt(from.SqrLength() * to.SqrLength());
    if (denom < 1e-15f) return 0.0f;
    // atan2 of sine and cosine stays exact near 0 and 180 degrees, where acos loses them.
    return std::atan2(Cross(from, to).Length(), Dot(from, to)) * kRad2Deg;
}
bool ApproxEqual(Vector3 a, Vector3 b, float tolerance) {
    return std::fabs(a.x - b.x) <= tolerance && std::fabs(a.y - b.y) <= tolerance &&
           std::fabs(a.z - b.z) <= tolerance;
}

Quaternion Quaternion::AngleAxis(float degrees, Vector3 axis) {
    Vector3 n = axis.Normalized();
    if (n.SqrLength() == 0.0f) return Identity();
    float half = degrees * kDeg2Rad * 0.5f;
    float s = std::sin(half);
    return {n.x * s, n.y * s, n.z * s, std::cos(half)};
}

Quaternion Quaternion::Euler(Vector3 d) {
    Quaternion qx = AngleAxis(d.x, Vector3::Right());
    Quaternion qy = AngleAxis(d.y, Vector3::Up());
    Quaternion qz = AngleAxis(d.z, Vector3::Forward());
    return qy * qx * qz;
}

constexpr double kHalfPiDouble = 1.57079632679489661923;

static float WrapDegrees(double radians) {
    double a = std::fmod(radians * (90.0 / kHalfPiDouble), 360.0);
    if (a < 0) a += 360.0;
    auto f = static_cast<float>(a);
    return f >= 360.0f - 1e-4f || f == 0.0f ? 0.0f : f;  // also turns -0 into 0
}

Vector3 Quaternion::EulerAngles() const {
    // Worked in double: near the poles yaw and roll come from matrix elements as small as
    // cos(pitch), where float rounding would swamp them, and the pitch is taken with atan2,
    // which stays exact there where asin does not.
    double qx = x, qy = y, qz = z, qw = w;
    double len = std::sqrt(qx * qx + qy * qy + qz * qz + qw * qw);
    if (len < 1e-12) return Vector3::Zero();
    qx /= len, qy /= len, qz /= len, qw /= len;
    // Rotation matrix elements used by the z-x-y decomposition.
    double m12 = 2 * (qy * qz - qw * qx);      // -sin(pitch)
    double m02 = 2 * (qx * qz + qw * qy);      // sin(yaw) cos(pitch)
    double m22 = 1 - 2 * (qx * qx + qy * qy);  // cos(yaw) cos(pitch)
    double cosX = std::sqrt(m02 * m02 + m22 * m22);
    double ex, ey, ez;
    if (cosX > 1e-7) {
        ex = std::atan2(-m12, cosX);
        ey = std::atan2(m02, m22);
        double m10 = 2 * (qx * qy + qw * qz);
        double m11 = 1 - 2 * (qx * qx + qz * qz);
        ez = std::atan2(m10, m11);
    } else {
        // Gimbal lock: put the whole turn about the vertical into yaw.
        ex = m12 < 0 ? kHalfPiDouble : -kHalfPiDouble;
        double m20 = 2 * (qx * qz - qw * qy);
        double m00 = 1 - 2 * (qy * qy + qz * qz);
        ey = std::atan2(-m20, m00);
        ez = 0;
    }
    return {WrapDegrees(ex), WrapDegrees(ey), WrapDegrees(ez)};
}

Quaternion Quaternion::LookRotation(Vector3 forward, Vector3 up) {
    if (forward.y == 0 && up == Vector3::Up()) {
        // A level forward is a turn about y alone, its half-angle from the cosine fz.
        const float length = std::sqrt(forward.x * forward.x + forward.z * forward.z);
        if (length < kEpsilon) return Identity();
        const float c = forward.z / length;
        const float halfSin = std::sqrt(std::max(0.0f, (1 - c) * 0.5f));
        return {0, forward.x < 0 ? -halfSin : halfSin, 0,
                std::sqrt(std::max(0.0f, (1 + c) * 0.5f))};
    }
    Vector3 f = forward.Normalized();
    if (f.SqrLength() == 0.0f) return Identity();
    Vector3 r = Cross(up, f).Normalized();
    if (r.SqrLength() == 0.0f) {
        // Up is parallel to forward: pick any right that is perpendicular.
        r = Cross(std::fabs(f.x) < 0.9f ? Vector3::Right() : Vector3::Forward(), f);
        r = Cross(r, f).Normalized();
        if (r.SqrLength() == 0.0f) return FromToRotation(Vector3::Forward(), f);
    }
    Vector3 u = Cross(f, r);
    // Columns of the rotation matrix are r, u, f.
    float m00 = r.x, m01 = u.x, m02 = f.x;
    float m10 = r.y, m11 = u.y, m12 = f.y;
    float m20 = r.z, m21 = u.z, m22 = f.z;
    float trace = m00 + m11 + m22;
    Quaternion q;
    if (trace > 0) {
        float s = std::sqrt(trace + 1.0f) * 2;
        q = {(m21 - m12) / s, (m02 - m20) / s, (m10 - m01) / s, 0.25f * s};
    } else if (m00 > m11 && m00 > m22) {
        float s = std::sqrt(1.0f + m00 - m11 - m22) * 2;
        q = {0.25f * s, (m01 + m10) / s, (m02 + m20) / s, (m21 - m12) / s};
    } else if (m11 > m22) {
        float s = std::sqrt(1.0f + m11 - m00 - m22) * 2;
        q = {(m01 + m10) / s, 0.25f * s, (m12 + m21) / s, (m02 - m20) / s};
    } else {
        float s = std::sqrt(1.0f + m22 - m00 - m11) * 2;
        q = {(m02 + m20) / s, (m12 + m21) / s, 0.25f * s, (m10 - m01) / s};
    }
    return q.Normalized();
}

Quaternion Quaternion::FromToRotation(Vector3 from, Vector3 to) {
    Vector3 a = from.Normalized(), b = to.Normalized();
    if (a.SqrLength() == 0.0f || b.SqrLength() == 0.0f) return Identity();
    float d = Dot(a, b);
    if (d < -0.999999f) {
        Vector3 axis = Cross(Vector3::Right(), a);
        if (axis.SqrLength() < 1e-6f) axis = Cross(Vector3::Up(), a);
        return AngleAxis(180.0f, axis);
    }
    Vector3 c = Cross(a, b);
    return Quaternion{c.x, c.y, c.z, 1.0f + d}.Normalized();
}

float Angle(const Quaternion& a, const Quaternion& b) {
    // The rotation from a to b, measured by atan2 of its sine and cosine halves: acos of the
    // dot product alone reads every turn below about 0.05 degrees as zero.
    Quaternion r = a.Normalized().Conjugate() * b.Normalized();
    float s = std::sqrt(r.x * r.x + r.y * r.y + r.z * r.z);
    return 2.0f * std::atan2(s, std::fabs(r.w)) * kRad2Deg;
}

Quaternion SlerpUnclamped(const Quaternion& a, const Quaternion& b0, float t) {
    Quaternion b = b0;
    float cosom = Dot(a, b);
    if (cosom < 0) {
        cosom = -cosom;
        b = {-b.x, -b.y, -b.z, -b.w};
    }
    float k0, k1;
    if (cosom > 0.9995f) {
        k0 = 1 - t;
        k1 = t;
    } else {
        float omega = std::acos(cosom);
        float sinom = std::sin(omega);
        k0 = std::sin((1 - t) * omega) / sinom;
        k1 = std::sin(t * omega) / sinom;
    }
    return Quaternion{a.x * k0 + b.x * k1, a.y * k0 + b.y * k1, a.z * k0 + b.z * k1,
                      a.w * k0 + b.w * k1}
        .Normalized();
}

Quaternion Slerp(const Quaternion& a, const Quaternion& b, float t) {
    return SlerpUnclamped(a, b, Clamp01(t));
}

Quaternion Lerp(const Quaternion& a, const Quaternion& b0, float t) {
    t = Clamp01(t);
    float sign = Dot(a, b0) < 0 ? -1.0f : 1.0f;
    Quaternion b{b0.x * sign, b0.y * sign, b0.z * sign, b0.w * sign};
    return Quaternion{a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t,
                      a.w + (b.w - a.w) * t}
        .Normalized();
}

Quaternion RotateTowards(const Quaternion& from, const Quaternion& to, float maxDegrees) {
    float angle = Angle(from, to);
    if (angle == 0.0f) return to;
    return SlerpUnclamped(from, to, std::min(1.0f, maxDegrees / angle));
}

bool ApproxEqual(const Quaternion& a, const Quaternion& b, float toleranceDegrees) {
    return Angle(a, b) <= toleranceDegrees;
}

bool Affine::Invert(Affine* out) const {
    // The inverse of the linear part is its adjugate over the determinant.
    const Vector3 a = Cross(y, z), b = Cross(z, x), c = Cross(x, y);
    const float det = Dot(x, a);
    if (std::abs(det) < 1e-12f) return false;
    out->x = Vector3{a.x, b.x, c.x} / det;
    out->y = Vector3{a.y, b.y, c.y} / det;
    out->z = Vector3{a.z, b.z, c.z} / det;
    out->t = -out->Linear(t);
    return true;
}

Color Lerp(const Color& a, const Color& b, float t) {
    t = Clamp01(t);
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t,
            a.a + (b.a - a.a) * t};
}

}  // namespace pf
