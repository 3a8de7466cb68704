// The main camera, its projections and the screen it projects onto.
//
// World space is left-handed (y up, +z forward, +x right); a camera looks along its
// object's forward. Screen points are pixels from the bottom left of a screen whose size
// the window sets (a headless run keeps the default 720 × 1280), and the z of a screen
// point is the distance along the camera's forward. The matrices handed to a drawer follow
// the usual column-major convention of a right-handed view space looking down -z: the view
// matrix flips z, so triangles wound clockwise in the world appear counter-clockwise on
// screen.
#pragma once

#include "platform/scene/scene.h"

namespace pf {

// A 4 × 4 matrix, column-major: m[column * 4 + row].
struct Matrix4 {
    float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

    static Matrix4 Identity() { return {}; }
    static Matrix4 Translation(Vector3 t);
    static Matrix4 Scaling(Vector3 s);
    // Translation * rotation * scale.
    static Matrix4 TRS(Vector3 t, const Quaternion& r, Vector3 s);
    static Matrix4 FromAffine(const Affine& a);
    // Clip space of a right-handed view looking down -z, depth -1..1 (OpenGL convention).
    static Matrix4 Perspective(float fovYDegrees, float aspect, float nearClip, float farClip);
    static Matrix4 Orthographic(float halfHeight, float aspect, float nearClip, float farClip);

    float At(int row, int column) const { return m[column * 4 + row]; }
    float& At(int row, int column) { return m[column * 4 + row]; }
    const float* Data() const { return m; }
    Matrix4 operator*(const Matrix4& o) const;
    Vector3 MultiplyPoint(Vector3 p) const;  // with the perspective divide
};

// The world matrix of an object: its local-to-world map.
Matrix4 WorldMatrix(const SceneObject& object);

struct Ray {
    Vector3 origin;
    Vector3 direction;  // unit length
    Vector3 GetPoint(float distance) const { return origin + direction * distance; }
};

// The size of the screen in pixels: set by the window, 720 × 1280 in headless runs. It is
// process-wide and outlives scenes.
class Screen {
public:
    static constexpr int kDefaultWidth = 720;
    static constexpr int kDefaultHeight = 1280;
    static int Width();
    static int Height();
    static Vector2 Size() { return {float(Width()), float(Height())}; }
    static float Aspect() { return float(Width()) / float(Height()); }
    // Sizes below one pixel are taken as one (a minimised window).
    static void SetSize(int width, int height);
};

class Camera : public Component {
public:
    bool main = true;        // a candidate for Camera::Main()
    float fieldOfView = 60;  // degrees, vertical (perspective)
    float nearClip = 0.1f;   // units along the forward
    float farClip = 1000;    // units along the forward
    bool orthographic = false;
    float orthographicSize = 5;  // units, half the height of the view (orthographic)
    Color backgroundColor{0.19f, 0.30f, 0.47f, 1};
    // The look of the world as the window draws it: a toon-shaded sun, the ambient from the
    // ground's side to the sky's, a ground of tiles with patches, and dark outlines.
    Vector3 sunDirection{-0.45f, 1, -0.55f};  // towards the sun
    Color sunColor{0.74f, 0.64f, 0.5f, 1};
    Color skyColor{0.55f, 0.58f, 0.74f, 1};
    Color shadeColor{0.42f, 0.38f, 0.58f, 1};
    Color groundColor{0.47f, 0.74f, 0.36f, 1};
    Color groundPatchColor{0.54f, 0.79f, 0.35f, 1};
    float groundTileSize = 2;  // units
    Color outlineColor{0.1f, 0.08f, 0.14f, 1};
    float outlineWidth = 0.025f;  // units; 0 draws none
    float shadowStrength = 0.42f;

    // The first enabled camera, in the order cameras were enabled, that has `main` set; null
    // when the current scene has none.
    static Camera* Main();

    // Pixels from the bottom left; z is the distance along the forward (negative behind the
    // camera, where x and y come out mirrored as through a pinhole).
    Vector3 WorldToScreenPoint(Vector3 world) const;
    // The inverse: screen.z is the distance along the forward.
    Vector3 ScreenToWorldPoint(Vector3 screen) const;
    // From the near clip plane through the pixel, into the scene.
    Ray ScreenPointToRay(Vector2 screen) const;
    Matrix4 ViewMatrix() const;
    Matrix4 ProjectionMatrix() const;
    float Aspect() const { return Screen::Aspect(); }

    void OnEnable() override;
    void OnDisable() override;
    static void Describe(Describer<Camera>& d);

private:
    friend class RenderWorld;
    // Camera space: x right, y up, z forward (left-handed like the world).
    Vector3 ToCameraSpace(Vector3 world) const;
    int32_t renderSlot_ = -1;
};

}  // namespace pf
