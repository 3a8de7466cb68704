// Flat faces (box, plane, cylinder caps) get vertices of their own so their normals stay
// sharp; the sphere and the cylinder's side share vertices along their smooth surface.
#include "app/window/shape_meshes.h"

#include <cmath>

namespace app {

namespace {

constexpr float kTau = 6.28318530717958647692f;

void AddVertex(MeshData& mesh, float x, float y, float z, float nx, float ny, float nz, float u,
               float v) {
    mesh.vertices.push_back({{x, y, z}, {nx, ny, nz}, {u, v}});
}

// Two triangles over four vertices already added, in the order given.
void AddQuad(MeshData& mesh, uint16_t a, uint16_t b, uint16_t c, uint16_t d) {
    // The quad is split along the diagonal from a to c, and both triangles keep the winding of the
    // order given.
    mesh.indices.insert(mesh.indices.end(), {a, b, c, a, c, d});
}

// The index the next added vertex will get, so it is taken before adding. Indices are 16 bits
// wide, which limits a mesh to 65536 vertices.
uint16_t NextIndex(const MeshData& mesh) { return uint16_t(mesh.vertices.size()); }

// A disc of radius 0.5 at height y facing ny (+1 or -1).
void AddCap(MeshData& mesh, float y, float ny, int segments) {
    const uint16_t centre = NextIndex(mesh);
    AddVertex(mesh, 0, y, 0, 0, ny, 0, 0.5f, 0.5f);
    // One rim vertex more than there are segments: the last repeats the first position, so the
    // triangles below need no wrap-around. 8 segments give a centre and 9 rim vertices.
    for (int i = 0; i <= segments; ++i) {
        const float a = kTau * float(i) / float(segments);
        const float x = 0.5f * std::cos(a), z = 0.5f * std::sin(a);
        AddVertex(mesh, x, y, z, 0, ny, 0, x + 0.5f, z + 0.5f);
    }
    for (int i = 0; i < segments; ++i) {
        mesh.indices.insert(mesh.indices.end(),
                            {centre, uint16_t(centre + 1 + i), uint16_t(centre + 2 + i)});
    }
}

}  // namespace

// Six faces of four vertices each: 24 vertices and 36 indices.
MeshData UnitBox() {
    MeshData mesh;
    // For each face: its normal axis and sign, and two axes spanning it.
    const int axes[3][3] = {{0, 1, 2}, {1, 2, 0}, {2, 0, 1}};
    for (const auto& axis : axes) {
        for (float sign : {1.0f, -1.0f}) {
            const uint16_t first = NextIndex(mesh);
            const float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
            for (const auto& c : corners) {
                float p[3], n[3] = {0, 0, 0};
                p[axis[0]] = 0.5f * sign;
                p[axis[1]] = 0.5f * c[0];
                // Mirroring the second spanning axis with the sign keeps the winding
                // counter-clockwise seen from outside: the +x face runs along +y then +z, the -x
                // face along +y then -z.
                p[axis[2]] = 0.5f * c[1] * sign;
                n[axis[0]] = sign;
                AddVertex(mesh, p[0], p[1], p[2], n[0], n[1], n[2], (c[0] + 1) * 0.5f,
                          (c[1] + 1) * 0.5f);
            }
            AddQuad(mesh, first, uint16_t(first + 1), uint16_t(first + 2), uint16_t(first + 3));
        }
    }
    return mesh;
}

// Rows run from the top pole to the bottom one, rings + 1 of them, each with segments + 1
// vertices. The last column repeats the first position with u = 1, so the texture does not run
// backwards across the seam.
MeshData UnitSphere(int rings, int segments) {
    MeshData mesh;
    for (int r = 0; r <= rings; ++r) {
        const float polar = kTau * 0.5f * float(r) / float(rings);
        const float y = std::cos(polar), ring = std::sin(polar);
        for (int s = 0; s <= segments; ++s) {
            const float a = kTau * float(s) / float(segments);
            const float x = ring * std::cos(a), z = ring * std::sin(a);
            // On a sphere about the origin the unit direction is also the normal; halved, it is
            // the position.
            AddVertex(mesh, 0.5f * x, 0.5f * y, 0.5f * z, x, y, z, float(s) / float(segments),
                      float(r) / float(rings));
        }
    }
    const int row = segments + 1;
    for (int r = 0; r < rings; ++r) {
        for (int s = 0; s < segments; ++s) {
            // With 8 segments a row holds 9 vertices, so ring 1, segment 2 is index 11.
            const auto at = [&](int rr, int ss) { return uint16_t(rr * row + ss); };
            // At each pole one triangle of the quad collapses to practically no area, as that
            // whole row lies on one point.
            AddQuad(mesh, at(r, s), at(r, s + 1), at(r + 1, s + 1), at(r + 1, s));
        }
    }
    return mesh;
}

MeshData UnitCylinder(int segments) {
    MeshData mesh;
    for (int i = 0; i <= segments; ++i) {
        const float a = kTau * float(i) / float(segments);
        const float x = std::cos(a), z = std::sin(a);
        const float u = float(i) / float(segments);
        // Vertices go in bottom and top pairs, 2i and 2i + 1, which the index loop below relies
        // on.
        AddVertex(mesh, 0.5f * x, -0.5f, 0.5f * z, x, 0, z, u, 0);
        AddVertex(mesh, 0.5f * x, 0.5f, 0.5f * z, x, 0, z, u, 1);
    }
    for (int i = 0; i < segments; ++i) {
        const auto bottom = uint16_t(2 * i), top = uint16_t(2 * i + 1);
        // Adding 2 steps to the next pair; the last quad ends on the repeated pair at the seam.
        AddQuad(mesh, bottom, top, uint16_t(top + 2), uint16_t(bottom + 2));
    }
    // The caps index from the current vertex count, so they can follow the side directly.
    AddCap(mesh, 0.5f, 1, segments);
    AddCap(mesh, -0.5f, -1, segments);
    return mesh;
}

MeshData UnitPlane() {
    MeshData mesh;
    const float corners[4][2] = {{-0.5f, -0.5f}, {0.5f, -0.5f}, {0.5f, 0.5f}, {-0.5f, 0.5f}};
    // Corners lie within -0.5..0.5, so adding 0.5 gives the texture coordinates.
    for (const auto& c : corners) AddVertex(mesh, c[0], 0, c[1], 0, 1, 0, c[0] + 0.5f, c[1] + 0.5f);
    AddQuad(mesh, 0, 1, 2, 3);
    return mesh;
}

}  // namespace app
