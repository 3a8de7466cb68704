// Unit meshes of the primitive shapes, built once on the CPU and uploaded by the renderer:
// a cube of side 1, a sphere of diameter 1, a cylinder of diameter 1 and height 1 along y,
// and a 1 × 1 plane in x-z facing +y, all centred on the origin, with outward normals and
// texture coordinates. A
// capsule is drawn as a cylinder and two spheres, so it needs no mesh of its own.
#pragma once

#include <cstdint>
#include <vector>

namespace app {

struct MeshVertex {
    float position[3];
    float normal[3];
    float uv[2];  // 0..1 across each face, once around round shapes
};

struct MeshData {
    std::vector<MeshVertex> vertices;
    std::vector<uint16_t> indices;  // triangles
};

MeshData UnitBox();
MeshData UnitSphere(int rings, int segments);
MeshData UnitCylinder(int segments);
MeshData UnitPlane();

}  // namespace app
