// Projections of the camera. Camera space keeps the world's handedness (x right, y up,
// z forward), so a point's screen z is simply its camera-space z; only the matrices handed
// to a drawer switch to the right-handed, -z-forward convention of clip space. The object's
// scale never affects the view.
#include "platform/render/camera.h"

#include <algorithm>

#include "platform/render/render.h"
#include "platform/scene/field_codecs.h"

namespace pf {

// ---------------------------------------------------------------------------------------
// Matrix4

Matrix4 Matrix4::Translation(Vector3 t) {
    // Writes just the last column, relying on a default Matrix4 being the identity; Scaling and
    // the other builders lean on the same default.
    Matrix4 r;
    r.At(0, 3) = t.x;
    r.At(1, 3) = t.y;
    r.At(2, 3) = t.z;
    return r;
}

Matrix4 Matrix4::Scaling(Vector3 s) {
    Matrix4 r;
    r.At(0, 0) = s.x;
    r.At(1, 1) = s.y;
    r.At(2, 2) = s.z;
    return r;
}

// The columns are the rotated axes times their scale, so a point is scaled, then rotated, then
// moved. With no rotation, s = (2, 1, 1) and t = (5, 0, 0), the point (1, 0, 0) lands on (7, 0,
// 0).
Matrix4 Matrix4::TRS(Vector3 t, const Quaternion& q, Vector3 s) {
    const Vector3 axes[3] = {q * Vector3::Right() * s.x, q * Vector3::Up() * s.y,
                             q * Vector3::Forward() * s.z};
    Matrix4 r;
    for (int c = 0; c < 3; ++c) {
        r.At(0, c) = axes[c].x;
        r.At(1, c) = axes[c].y;
        r.At(2, c) = axes[c].z;
    }
    r.At(0, 3) = t.x;
    r.At(1, 3) = t.y;
    r.At(2, 3) = t.z;
    return r;
}

Matrix4 Matrix4::FromAffine(const Affine& a) {
    const Vector3 columns[4] = {a.x, a.y, a.z, a.t};
    Matrix4 r;
    for (int c = 0; c < 4; ++c) {
        r.At(0, c) = columns[c].x;
        r.At(1, c) = columns[c].y;
        r.At(2, c) = columns[c].z;
    }
    return r;
}

// n and f are positive distances along -z and must differ. Depth maps to -1..1 after the divide:
// with n = 1 and f = 3, z = -1 gives -1 / 1 = -1 and z = -3 gives 3 / 3 = 1.
Matrix4 Matrix4::Perspective(float fovYDegrees, float aspect, float n, float f) {
    const float cot = 1.0f / std::tan(fovYDegrees * kDeg2Rad * 0.5f);
    Matrix4 r;
    r.At(0, 0) = cot / aspect;
    r.At(1, 1) = cot;
    r.At(2, 2) = (f + n) / (n - f);
    r.At(2, 3) = 2 * f * n / (n - f);
    r.At(3, 2) = -1;
    // The identity's 1 has to go, or w would be 1 - z instead of -z.
    r.At(3, 3) = 0;
    return r;
}

// Same depth range as Perspective, but linear and with w left at 1: for n = 1 and f = 3, z = -2
// lands on 0.
Matrix4 Matrix4::Orthographic(float halfHeight, float aspect, float n, float f) {
    Matrix4 r;
    r.At(0, 0) = 1.0f / (halfHeight * aspect);
    r.At(1, 1) = 1.0f / halfHeight;
    r.At(2, 2) = -2.0f / (f - n);
    r.At(2, 3) = -(f + n) / (f - n);
    return r;
}

// The product applies `o` first and this matrix second. Sums go into a fresh matrix, so both
// operands may be the same object.
Matrix4 Matrix4::operator*(const Matrix4& o) const {
    Matrix4 r;
    for (int row = 0; row < 4; ++row) {
        for (int col = 0; col < 4; ++col) {
            float sum = 0;
            for (int k = 0; k < 4; ++k) sum += At(row, k) * o.At(k, col);
            r.At(row, col) = sum;
        }
    }
    return r;
}

Vector3 Matrix4::MultiplyPoint(Vector3 p) const {
    float out[4];
    for (int row = 0; row < 4; ++row) {
        out[row] = At(row, 0) * p.x + At(row, 1) * p.y + At(row, 2) * p.z + At(row, 3);
    }
    // A point with w = 0 has no finite projection; it comes back undivided rather than as
    // infinities.
    const float w = out[3] != 0 ? out[3] : 1.0f;
    return {out[0] / w, out[1] / w, out[2] / w};
}

Matrix4 WorldMatrix(const SceneObject& object) {
    return Matrix4::FromAffine(object.LocalToWorld());
}

// ---------------------------------------------------------------------------------------
// Screen

static int gScreenWidth = Screen::kDefaultWidth;
static int gScreenHeight = Screen::kDefaultHeight;

int Screen::Width() { return gScreenWidth; }
int Screen::Height() { return gScreenHeight; }

void Screen::SetSize(int width, int height) {
    // A size of at least 1 keeps the divisions by width and height in ScreenToWorldPoint finite.
    gScreenWidth = std::max(width, 1);
    gScreenHeight = std::max(height, 1);
}

// ---------------------------------------------------------------------------------------
// Camera

Camera* Camera::Main() {
    // Searches enabled cameras, since OnEnable and OnDisable keep the list; the first one flagged
    // main wins. Entries may be null, hence the test before reading the flag.
    RenderWorld* world = RenderWorld::Current();
    if (!world) return nullptr;
    for (Camera* c : world->cameras.Items()) {
        if (c && c->main) return c;
    }
    return nullptr;
}

// Undoes position, then rotation. An unrotated camera at (0, 0, -10) sees the world origin at (0,
// 0, 10).
Vector3 Camera::ToCameraSpace(Vector3 world) const {
    const SceneObject& o = Owner();
    return o.Rotation().Inverse() * (world - o.Position());
}

Vector3 Camera::WorldToScreenPoint(Vector3 world) const {
    const Vector3 local = ToCameraSpace(world);
    float halfHeight = orthographicSize;
    if (!orthographic) {
        // Keep the divide finite for points on the camera plane.
        const float z = std::fabs(local.z) < 1e-6f ? std::copysign(1e-6f, local.z) : local.z;
        // Half the view's height at the point's depth. Behind the camera it is negative, which
        // mirrors x and y, so callers need the returned z to tell front from back.
        halfHeight = z * std::tan(fieldOfView * kDeg2Rad * 0.5f);
    }
    const float ndcX = local.x / (halfHeight * Aspect());
    const float ndcY = local.y / halfHeight;
    // Maps -1..1 to pixels with y growing upwards: for an orthographicSize of 5 and a height of
    // 600, local y 2.5 is 0.5 and becomes 450.
    return {(ndcX + 1) * 0.5f * float(Screen::Width()), (ndcY + 1) * 0.5f * float(Screen::Height()),
            local.z};
}

// Inverse of WorldToScreenPoint, where screen.z is the camera-space depth to place the point at.
// In perspective a depth of 0 puts every pixel on the camera's own position.
Vector3 Camera::ScreenToWorldPoint(Vector3 screen) const {
    const float ndcX = screen.x / float(Screen::Width()) * 2 - 1;
    const float ndcY = screen.y / float(Screen::Height()) * 2 - 1;
    const float halfHeight =
        orthographic ? orthographicSize : screen.z * std::tan(fieldOfView * kDeg2Rad * 0.5f);
    const Vector3 local{ndcX * halfHeight * Aspect(), ndcY * halfHeight, screen.z};
    const SceneObject& o = Owner();
    return o.Position() + o.Rotation() * local;
}

Ray Camera::ScreenPointToRay(Vector2 screen) const {
    // The ray starts on the near plane. In perspective, nearClip must not be 0, or the origin
    // would equal the camera position and leave no direction.
    const Vector3 origin = ScreenToWorldPoint({screen.x, screen.y, nearClip});
    const Vector3 direction =
        orthographic ? Owner().Forward() : (origin - Owner().Position()).Normalized();
    return {origin, direction};
}

Matrix4 Camera::ViewMatrix() const {
    // Inverse of the object's rotation and position, then z negated into -z-forward space.
    const SceneObject& o = Owner();
    const Quaternion inv = o.Rotation().Inverse();
    // inv * (p - position) equals inv * p + inv * -position, so the translation has to be rotated
    // too.
    Matrix4 view = Matrix4::TRS(inv * -o.Position(), inv, Vector3::One());
    // The whole row is negated, translation included: a point 10 units ahead gets z = -10, which
    // Perspective turns into w = 10.
    for (int c = 0; c < 4; ++c) view.At(2, c) = -view.At(2, c);
    return view;
}

// Meant to be multiplied on the left of ViewMatrix. WorldToScreenPoint and ScreenToWorldPoint work
// out the same projection by hand from these fields, so a change here has to be matched there.
Matrix4 Camera::ProjectionMatrix() const {
    return orthographic ? Matrix4::Orthographic(orthographicSize, Aspect(), nearClip, farClip)
                        : Matrix4::Perspective(fieldOfView, Aspect(), nearClip, farClip);
}

void Camera::OnEnable() { GetScene().Service<RenderWorld>().cameras.Add(this, renderSlot_); }

// renderSlot_ is all that Remove gets to find the entry, so it must stay as Add was given it in
// OnEnable.
void Camera::OnDisable() { GetScene().Service<RenderWorld>().cameras.Remove(renderSlot_); }

void Camera::Describe(Describer<Camera>& d) {
    d.PF_FIELD(main)
        .PF_FIELD(fieldOfView)
        .PF_FIELD(nearClip)
        .PF_FIELD(farClip)
        .PF_FIELD(orthographic)
        .PF_FIELD(orthographicSize)
        .PF_FIELD(backgroundColor)
        .PF_FIELD(sunDirection)
        .PF_FIELD(sunColor)
        .PF_FIELD(skyColor)
        .PF_FIELD(shadeColor)
        .PF_FIELD(groundColor)
        .PF_FIELD(groundPatchColor)
        .PF_FIELD(groundTileSize)
        .PF_FIELD(outlineColor)
        .PF_FIELD(outlineWidth)
        .PF_FIELD(shadowStrength);
}

PF_REGISTER(Camera);

}  // namespace pf
