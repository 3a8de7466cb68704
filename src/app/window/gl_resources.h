// OpenGL 3.3 core objects the window's renderer is made of: shader programs, uploaded meshes
// drawn with per-instance data, streamed vertex buffers and the off-screen target the scene
// is drawn into. Each owns its GL names and frees them in its destructor, so it must be
// destroyed while the context that made it is current.
#pragma once

#include <cstddef>
#include <string>

#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>

#include "app/window/shape_meshes.h"

namespace app {

// GL names have one owner: a copy would free them twice.
struct GlOwner {
    GlOwner() = default;
    GlOwner(const GlOwner&) = delete;
    GlOwner& operator=(const GlOwner&) = delete;
};

class ShaderProgram : GlOwner {
public:
    ~ShaderProgram();

    // False with the compiler's or linker's log (prefixed by `name`) when it does not build.
    bool Build(const char* name, const char* vertexSource, const char* fragmentSource,
               std::string* error);
    void Use() const { glUseProgram(program_); }
    GLint Uniform(const char* name) const { return glGetUniformLocation(program_, name); }

private:
    GLuint program_ = 0;
};

// What each drawn copy of a mesh carries: its world matrix (column-major), colour, and its
// material's texture offset with a flag saying whether the pattern shows (x, y, shown, 0).
struct MeshInstance {
    float model[16];
    float color[4];
    float texture[4];
};

// A mesh in GPU memory with an instance buffer: attribute 0 position, 1 normal, 2 texture
// coordinate, 3..6 the instance matrix columns, 7 the colour, 8 the texture offset.
class GpuMesh : GlOwner {
public:
    ~GpuMesh();

    void Upload(const MeshData& mesh);
    // Draws `count` copies whose data starts `first` instances into the buffer last filled.
    void Draw(const MeshInstance* instances, size_t count);
    void DrawRange(size_t first, size_t count);
    void FillInstances(const MeshInstance* instances, size_t count);

private:
    void PointInstances(size_t first);
    GLuint vao_ = 0, vertices_ = 0, indices_ = 0, instances_ = 0;
    GLsizei indexCount_ = 0;
    size_t capacity_ = 0;  // bytes of the instance buffer
};

// Vertices of the effects pass (lines, trails, particles, ground shadows): position,
// colour and a coordinate across the shape that softens its edge.
struct FxVertex {
    float position[3];
    float color[4];
    float uv[2];
};

class FxBuffer : GlOwner {
public:
    ~FxBuffer();

    void Create();
    void Draw(GLenum mode, const FxVertex* vertices, size_t count);
    // The first `count` vertices of the last Draw again.
    void Redraw(GLenum mode, size_t count);

private:
    GLuint vao_ = 0, buffer_ = 0;
    size_t capacity_ = 0;  // bytes
};

// The scene is drawn into a colour and depth target of its own, multisampled on a graphics
// card; that is resolved into a plain target of the same format (a multisample resolve
// must not convert formats, and the window's framebuffer may have another), then copied
// into the window's framebuffer, which ImGui draws over. Its alpha channel is free for the renderer
// while it draws.
class SceneTarget : GlOwner {
public:
    ~SceneTarget();

    // Remakes the buffers when the size changed; binds the target for drawing.
    void Begin(int width, int height);
    // Copies the colour into the window's framebuffer and binds that.
    void ResolveToWindow();

private:
    void Release();
    GLuint framebuffer_ = 0, color_ = 0, depth_ = 0;  // multisampled
    GLuint resolved_ = 0, resolvedColor_ = 0;         // only when multisampled
    GLsizei samples_ = 0;
    int width_ = 0, height_ = 0;
};

}  // namespace app
