// Buffers that change every frame are orphaned (re-specified) before each fill, which lets
// the driver hand out fresh storage instead of waiting for the previous frame's draws; they
// only grow, so a warm frame allocates nothing on either side.
#include "app/window/gl_resources.h"

#include <algorithm>
#include <cstring>

namespace app {

namespace {

// Returns the shader's name, or 0 with the compiler's message in `log`; a failed shader is deleted
// here, so the caller has nothing to free.
GLuint Compile(GLenum kind, const char* source, std::string* log) {
    GLuint shader = glCreateShader(kind);
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    GLint ok = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char text[2048] = {};
        glGetShaderInfoLog(shader, sizeof text - 1, nullptr, text);
        *log = text;
        glDeleteShader(shader);
        return 0;
    }
    return shader;
}

// Grows a buffer bound to `target` to hold `bytes`, or orphans it when it is big enough.
void Respecify(GLenum target, size_t bytes, size_t& capacityBytes) {
    // The capacity never drops: after a fill of 9600 bytes, one of 960 still asks for 9600. The
    // new storage has undefined contents, so each caller fills it straight afterwards.
    capacityBytes = std::max(capacityBytes, bytes);
    glBufferData(target, GLsizeiptr(capacityBytes), nullptr, GL_STREAM_DRAW);
}

// `offset` is in bytes. The call records the buffer bound to GL_ARRAY_BUFFER at this moment in the
// bound vertex array, so both must be bound first.
void FloatAttribute(GLuint index, GLint size, GLsizei stride, size_t offset) {
    glEnableVertexAttribArray(index);
    glVertexAttribPointer(index, size, GL_FLOAT, GL_FALSE, stride,
                          reinterpret_cast<const void*>(offset));
}

}  // namespace

// ---------------------------------------------------------------------------------------
// ShaderProgram

ShaderProgram::~ShaderProgram() {
    if (program_) glDeleteProgram(program_);
}

bool ShaderProgram::Build(const char* name, const char* vertexSource, const char* fragmentSource,
                          std::string* error) {
    std::string log;
    GLuint vs = Compile(GL_VERTEX_SHADER, vertexSource, &log);
    // The fragment stage is skipped when the vertex stage failed, so `log` holds the first failure
    // and a zero `fs` stands for either one.
    GLuint fs = vs ? Compile(GL_FRAGMENT_SHADER, fragmentSource, &log) : 0;
    if (!fs) {
        if (vs) glDeleteShader(vs);
        *error = std::string(name) + " shader: " + log;
        return false;
    }
    program_ = glCreateProgram();
    glAttachShader(program_, vs);
    glAttachShader(program_, fs);
    glLinkProgram(program_);
    // Deleting an attached shader only marks it: the driver keeps it until the program goes, so
    // the program alone is left to own.
    glDeleteShader(vs);
    glDeleteShader(fs);
    GLint ok = 0;
    glGetProgramiv(program_, GL_LINK_STATUS, &ok);
    if (ok) return true;
    char text[2048] = {};
    glGetProgramInfoLog(program_, sizeof text - 1, nullptr, text);
    *error = std::string(name) + " program: " + text;
    // After a failed link `program_` keeps its name, and the destructor frees it.
    return false;
}

// ---------------------------------------------------------------------------------------
// GpuMesh

GpuMesh::~GpuMesh() {
    // GL ignores the name 0 when deleting, so a mesh that was never uploaded can be destroyed too.
    GLuint buffers[] = {vertices_, indices_, instances_};
    glDeleteBuffers(3, buffers);
    glDeleteVertexArrays(1, &vao_);
}

void GpuMesh::Upload(const MeshData& mesh) {
    glGenVertexArrays(1, &vao_);
    glGenBuffers(1, &vertices_);
    glGenBuffers(1, &indices_);
    glGenBuffers(1, &instances_);
    // Bound before any attribute is set, because the vertex array records the attribute pointers
    // and the index buffer that later draws use.
    glBindVertexArray(vao_);
    glBindBuffer(GL_ARRAY_BUFFER, vertices_);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(mesh.vertices.size() * sizeof(MeshVertex)),
                 mesh.vertices.data(), GL_STATIC_DRAW);
    FloatAttribute(0, 3, sizeof(MeshVertex), offsetof(MeshVertex, position));
    FloatAttribute(1, 3, sizeof(MeshVertex), offsetof(MeshVertex, normal));
    FloatAttribute(2, 2, sizeof(MeshVertex), offsetof(MeshVertex, uv));
    // The index buffer's binding belongs to the vertex array, so it has to stay bound until the
    // vertex array itself is unbound. Indices are 16-bit, matching GL_UNSIGNED_SHORT in DrawRange.
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indices_);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(mesh.indices.size() * sizeof(uint16_t)),
                 mesh.indices.data(), GL_STATIC_DRAW);
    indexCount_ = GLsizei(mesh.indices.size());
    // A divisor of 1 advances attributes 3 to 8 once per copy instead of once per vertex. The
    // vertex array keeps it, so PointInstances only has to move the pointers.
    for (GLuint i = 3; i <= 8; ++i) glVertexAttribDivisor(i, 1);
    PointInstances(0);
    glBindVertexArray(0);
}

// Starts the instance attributes at instance `first`; the mesh's vertex array must be bound. An
// instance is 24 floats, 96 bytes, so `first` = 10 gives a base of 960, with matrix column 2 at
// 992, the colour at 1024 and the texture offset at 1040.
void GpuMesh::PointInstances(size_t first) {
    glBindBuffer(GL_ARRAY_BUFFER, instances_);
    const size_t base = first * sizeof(MeshInstance);
    for (GLuint column = 0; column < 4; ++column) {
        FloatAttribute(3 + column, 4, sizeof(MeshInstance),
                       base + offsetof(MeshInstance, model) + column * 4 * sizeof(float));
    }
    FloatAttribute(7, 4, sizeof(MeshInstance), base + offsetof(MeshInstance, color));
    FloatAttribute(8, 4, sizeof(MeshInstance), base + offsetof(MeshInstance, texture));
}

// Replaces everything filled before. The buffer keeps its name when its storage is renewed, so the
// vertex array's pointers still refer to it.
void GpuMesh::FillInstances(const MeshInstance* instances, size_t count) {
    glBindBuffer(GL_ARRAY_BUFFER, instances_);
    Respecify(GL_ARRAY_BUFFER, count * sizeof(MeshInstance), capacity_);
    glBufferSubData(GL_ARRAY_BUFFER, 0, GLsizeiptr(count * sizeof(MeshInstance)), instances);
}

// `first + count` must stay within the last fill. The pointers are set on every call because the
// previous draw may have left them at another `first`.
void GpuMesh::DrawRange(size_t first, size_t count) {
    if (count == 0) return;
    glBindVertexArray(vao_);
    PointInstances(first);
    glDrawElementsInstanced(GL_TRIANGLES, indexCount_, GL_UNSIGNED_SHORT, nullptr, GLsizei(count));
    glBindVertexArray(0);
}

// Overwrites what FillInstances stored, so ranges of an earlier fill can't be drawn after it.
void GpuMesh::Draw(const MeshInstance* instances, size_t count) {
    if (count == 0) return;
    FillInstances(instances, count);
    DrawRange(0, count);
}

// ---------------------------------------------------------------------------------------
// FxBuffer

FxBuffer::~FxBuffer() {
    glDeleteBuffers(1, &buffer_);
    glDeleteVertexArrays(1, &vao_);
}

// Must run once before the first Draw. The pointers are set here for good, since draws start at
// vertex 0 and the buffer's name doesn't change.
void FxBuffer::Create() {
    glGenVertexArrays(1, &vao_);
    glGenBuffers(1, &buffer_);
    glBindVertexArray(vao_);
    glBindBuffer(GL_ARRAY_BUFFER, buffer_);
    FloatAttribute(0, 3, sizeof(FxVertex), offsetof(FxVertex, position));
    FloatAttribute(1, 4, sizeof(FxVertex), offsetof(FxVertex, color));
    FloatAttribute(2, 2, sizeof(FxVertex), offsetof(FxVertex, uv));
    glBindVertexArray(0);
}

void FxBuffer::Draw(GLenum mode, const FxVertex* vertices, size_t count) {
    if (count == 0) return;
    glBindVertexArray(vao_);
    glBindBuffer(GL_ARRAY_BUFFER, buffer_);
    Respecify(GL_ARRAY_BUFFER, count * sizeof(FxVertex), capacity_);
    glBufferSubData(GL_ARRAY_BUFFER, 0, GLsizeiptr(count * sizeof(FxVertex)), vertices);
    glDrawArrays(mode, 0, GLsizei(count));
    glBindVertexArray(0);
}

// Uploads nothing, so `count` may not exceed that of the last Draw; `mode` may differ from it.
void FxBuffer::Redraw(GLenum mode, size_t count) {
    if (count == 0) return;
    glBindVertexArray(vao_);
    glDrawArrays(mode, 0, GLsizei(count));
    glBindVertexArray(0);
}

// ---------------------------------------------------------------------------------------
// SceneTarget

SceneTarget::~SceneTarget() { Release(); }

void SceneTarget::Release() {
    GLuint renderbuffers[] = {color_, depth_, resolvedColor_};
    GLuint framebuffers[] = {framebuffer_, resolved_};
    glDeleteRenderbuffers(3, renderbuffers);
    glDeleteFramebuffers(2, framebuffers);
    // Zeroed names make a second Release harmless and tell Begin to build the target again.
    framebuffer_ = color_ = depth_ = resolved_ = resolvedColor_ = 0;
}

// Four samples smooth the edges for little cost on a graphics card; a software rasteriser
// pays for every sample, so it draws one.
static GLsizei Samples() {
    const char* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    if (renderer && (std::strstr(renderer, "llvmpipe") || std::strstr(renderer, "softpipe"))) {
        // Zero samples gives ordinary single-sample storage, and makes Begin and ResolveToWindow
        // leave out the resolve target.
        return 0;
    }
    GLint most = 0;
    glGetIntegerv(GL_MAX_SAMPLES, &most);
    return std::min<GLint>(4, most);
}

static GLuint Renderbuffer(GLsizei samples, GLenum format, int width, int height) {
    GLuint name = 0;
    glGenRenderbuffers(1, &name);
    glBindRenderbuffer(GL_RENDERBUFFER, name);
    glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, format, width, height);
    return name;
}

void SceneTarget::Begin(int width, int height) {
    // The framebuffer test covers the first call and any call after a Release, even when the size
    // is the same.
    if (width != width_ || height != height_ || !framebuffer_) {
        Release();
        width_ = width;
        height_ = height;
        samples_ = Samples();
        // Colour and depth take the same sample count, which a complete framebuffer requires.
        color_ = Renderbuffer(samples_, GL_RGBA8, width, height);
        depth_ = Renderbuffer(samples_, GL_DEPTH_COMPONENT24, width, height);
        if (samples_ > 0) {
            resolvedColor_ = Renderbuffer(0, GL_RGBA8, width, height);
            glGenFramebuffers(1, &resolved_);
            glBindFramebuffer(GL_FRAMEBUFFER, resolved_);
            glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER,
                                      resolvedColor_);
        }
        glGenFramebuffers(1, &framebuffer_);
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, color_);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth_);
    }
    // Needed on frames that rebuild nothing as well, since ResolveToWindow leaves the window's
    // framebuffer bound.
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
    glViewport(0, 0, width_, height_);
}

// Source and destination rectangles are equal, as a multisample resolve requires. Read and draw
// bindings are left pointing at different framebuffers.
static void Blit(GLuint from, GLuint to, int width, int height) {
    glBindFramebuffer(GL_READ_FRAMEBUFFER, from);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, to);
    glBlitFramebuffer(0, 0, width, height, 0, 0, width, height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
}

// With 4 samples the colour goes from `framebuffer_` to `resolved_` to the window; with 0 it goes
// to the window directly.
void SceneTarget::ResolveToWindow() {
    GLuint plain = framebuffer_;
    if (samples_ > 0) {
        Blit(framebuffer_, resolved_, width_, height_);
        plain = resolved_;
    }
    Blit(plain, 0, width_, height_);
    // Binding GL_FRAMEBUFFER sets both the read and the draw side, ending the split that Blit
    // left.
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

}  // namespace app
