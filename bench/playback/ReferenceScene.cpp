/*
 * Builds and drives the reference's OpenGL scene. Init opens an X11 window with an EGL OpenGL 4.5
 * core context, reads the mesh, links two programs and allocates every texture, buffer and
 * framebuffer; all later calls must come from the same thread, because that context stays current
 * there. Each frame, the caller uploads an NV12 picture when one is due (Upload), renders both
 * eyes from the luma and chroma textures (DrawEyes), composites and swaps the desktop
 * (PresentDesktop), then fences the frame (LimitFramesInFlight). MakeTargets and Upload share the
 * NV12 plane helpers, so the unpack buffer's size and the offsets copied into it agree.
 */
#include "ReferenceScene.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

namespace {

// The vertex position doubles as the view direction, because the mesh surrounds the camera at the
// origin; only the projection is applied, with no view matrix.
constexpr const char* kMeshVertex = R"(#version 450 core
layout(location = 0) in vec3 position;
uniform mat4 worldViewProj;
out vec3 direction;
void main() {
    gl_Position = worldViewProj * vec4(position, 1.0);
    direction = position;
}
)";

// The direction becomes equirectangular coordinates. Longitude comes from atan(x, -z), so looking
// down -z lands on u = 0.5, and latitude comes from asin(y). For example, d = (0, 0, -1) gives uv
// = (0.5, 0.5), the picture's centre. Y is then stretched from 16..235 and chroma from its range
// around 128 to full range before the BT.709 matrix. textureLod reads level 0 because the textures
// have only that level.
constexpr const char* kMeshFragment = R"(#version 450 core
in vec3 direction;
layout(binding = 0) uniform sampler2D lumaPlane;
layout(binding = 1) uniform sampler2D chromaPlane;
out vec4 color;
const float PI = 3.14159265;
void main() {
    vec3 d = normalize(direction);
    float longitude = atan(d.x, -d.z);
    float latitude = asin(clamp(d.y, -1.0, 1.0));
    vec2 uv = vec2(0.5 + longitude / (2.0 * PI), 0.5 - latitude / PI);
    float y = (textureLod(lumaPlane, uv, 0.0).r - 16.0 / 255.0) * (255.0 / 219.0);
    vec2 c = (textureLod(chromaPlane, uv, 0.0).rg - 128.0 / 255.0) * (255.0 / 224.0);
    vec3 rgb = vec3(y + 1.5748 * c.y, y - 0.1873 * c.x - 0.4681 * c.y, y + 1.8556 * c.x);
    color = vec4(clamp(rgb, 0.0, 1.0), 1.0);
}
)";

// A quad over the whole target from four corners made of the vertex index.
constexpr const char* kPageVertex = R"(#version 450 core
uniform vec2 crop;
out vec2 uv;
void main() {
    vec2 corner = vec2(gl_VertexID & 1, gl_VertexID >> 1);
    gl_Position = vec4(corner * 2.0 - 1.0, 0.0, 1.0);
    uv = vec2(corner.x, 1.0 - corner.y) * crop;
}
)";

// No sampler object is bound to unit 0 while the page is drawn, so this samples with the page
// texture's own filter and wrap state.
constexpr const char* kPageFragment = R"(#version 450 core
in vec2 uv;
layout(binding = 0) uniform sampler2D page;
out vec4 color;
void main() { color = texture(page, uv); }
)";

// The shader object is returned even when compilation fails, after the info log (up to 1023
// characters) is printed; the failure then shows up as a link failure in Link.
GLuint Compile(GLenum stage, const char* source) {
    const GLuint shader = glCreateShader(stage);
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    GLint ok = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char log[1024] = {};
        glGetShaderInfoLog(shader, sizeof log, nullptr, log);
        std::fprintf(stderr, "reference: shader: %s\n", log);
    }
    return shader;
}

// Returns 0 when linking fails, which MakePrograms treats as failure. The shaders are only flagged
// for deletion here; GL frees them once the program no longer holds them.
GLuint Link(const char* vertex, const char* fragment) {
    const GLuint program = glCreateProgram();
    const GLuint stages[2] = {Compile(GL_VERTEX_SHADER, vertex),
                              Compile(GL_FRAGMENT_SHADER, fragment)};
    for (GLuint stage : stages) glAttachShader(program, stage);
    glLinkProgram(program);
    for (GLuint stage : stages) glDeleteShader(stage);
    GLint ok = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &ok);
    if (!ok) {
        glDeleteProgram(program);
        return 0;
    }
    return program;
}

// Column-major perspective looking down -z.
void Perspective(float verticalFov, float aspect, float nearZ, float farZ, float* m) {
    // f is the cotangent of half the vertical angle. With the 1.9 rad that DrawEyes passes,
    // tan(0.95) ≈ 1.398, so f ≈ 0.715. Setting m[11] = -1 copies -z into w for the perspective
    // divide.
    const float f = 1.0f / std::tan(verticalFov / 2.0f);
    for (int i = 0; i < 16; ++i) m[i] = 0.0f;
    m[0] = f / aspect;
    m[5] = f;
    m[10] = (farZ + nearZ) / (nearZ - farZ);
    m[11] = -1.0f;
    m[14] = 2.0f * farZ * nearZ / (nearZ - farZ);
}

// A plane of an NV12 picture packed as the decoder's ring holds it: the luma rows, then
// ceil(height / 2) rows of ceil(width / 2) U/V pairs.
struct Nv12Plane {
    // offset is in bytes from the picture's start, and rows follow each other with no padding, so
    // a row starts at offset + r * rowBytes.
    std::size_t offset, rowBytes, rows;
    std::size_t End() const { return offset + rowBytes * rows; }
};

Nv12Plane LumaPlane(int width, int height) {
    return {0, static_cast<std::size_t>(width), static_cast<std::size_t>(height)};
}

// Odd sizes round up. For example, 1920x1080 gives 2,073,600 luma bytes, then 540 rows of 1920
// bytes, for an End of 3,110,400. That is 1.5 bytes per pixel, which sizes both the ring's
// pictures and the unpack buffer.
Nv12Plane ChromaPlane(int width, int height) {
    return {LumaPlane(width, height).End(), static_cast<std::size_t>((width + 1) / 2) * 2,
            static_cast<std::size_t>((height + 1) / 2)};
}

// Immutable storage with a single mip level; the contents stay undefined until they are uploaded
// or rendered into.
GLuint Texture2D(GLenum format, int width, int height) {
    GLuint texture = 0;
    glCreateTextures(GL_TEXTURE_2D, 1, &texture);
    glTextureStorage2D(texture, 1, format, width, height);
    return texture;
}

}  // namespace

// The context is released from this thread before it and the surface are destroyed and EGL is
// terminated. Only after that is the X window destroyed and the display closed. Every step is
// guarded, so a half-finished Init tears down cleanly.
CReferenceScene::~CReferenceScene() {
    if (m_display != EGL_NO_DISPLAY) {
        eglMakeCurrent(m_display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        if (m_context != EGL_NO_CONTEXT) eglDestroyContext(m_display, m_context);
        if (m_surface != EGL_NO_SURFACE) eglDestroySurface(m_display, m_surface);
        eglTerminate(m_display);
    }
    if (m_x) {
        if (m_window) XDestroyWindow(m_x, m_window);
        XCloseDisplay(m_x);
    }
}

// The window asks only for structure events, so the loop waits for MapNotify. This ensures the
// window is mapped before the EGL surface is made on it. Any failure returns false and leaves what
// was already made to the destructor.
bool CReferenceScene::OpenWindow() {
    m_x = XOpenDisplay(nullptr);
    if (!m_x) return false;
    m_window = XCreateSimpleWindow(m_x, DefaultRootWindow(m_x), 0, 0, m_sizes.windowWidth,
                                   m_sizes.windowHeight, 0, 0, 0);
    XStoreName(m_x, m_window, "playback reference");
    XSelectInput(m_x, m_window, StructureNotifyMask);
    XMapWindow(m_x, m_window);
    for (XEvent event;;) {
        XNextEvent(m_x, &event);
        if (event.type == MapNotify) break;
    }

    m_display = eglGetPlatformDisplay(EGL_PLATFORM_X11_KHR, m_x, nullptr);
    if (m_display == EGL_NO_DISPLAY || !eglInitialize(m_display, nullptr, nullptr) ||
        !eglBindAPI(EGL_OPENGL_API)) {
        return false;
    }
    const EGLint configAttributes[] = {
        EGL_SURFACE_TYPE,    EGL_WINDOW_BIT, EGL_RED_SIZE, 8, EGL_GREEN_SIZE, 8, EGL_BLUE_SIZE, 8,
        EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT, EGL_NONE};
    EGLConfig config = nullptr;
    EGLint count = 0;
    // Only one config is asked for: 8-bit RGB, window-capable and desktop OpenGL. No depth is
    // requested, because the eyes draw into their own depth textures.
    if (!eglChooseConfig(m_display, configAttributes, &config, 1, &count) || count < 1) {
        return false;
    }
    const EGLint contextAttributes[] = {EGL_CONTEXT_MAJOR_VERSION,
                                        4,
                                        EGL_CONTEXT_MINOR_VERSION,
                                        5,
                                        EGL_CONTEXT_OPENGL_PROFILE_MASK,
                                        EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT,
                                        EGL_NONE};
    m_context = eglCreateContext(m_display, config, EGL_NO_CONTEXT, contextAttributes);
    // On the X11 platform, the native window argument is a pointer to the Window, hence &m_window.
    m_surface = eglCreatePlatformWindowSurface(m_display, config, &m_window, nullptr);
    if (m_context == EGL_NO_CONTEXT || m_surface == EGL_NO_SURFACE ||
        !eglMakeCurrent(m_display, m_surface, m_surface, m_context)) {
        return false;
    }
    // Interval 0 keeps eglSwapBuffers from waiting for vertical blank, so the display's refresh
    // does not cap the measured rate.
    eglSwapInterval(m_display, 0);
    return true;
}

// Only "v" and "f" lines are read. Each face takes its first three 1-based indices, and these are
// expanded into a flat list of positions. A corner such as "3/1/2" fails the next read, which
// leaves index 0 and rejects the mesh. A face may only name vertices listed before it: with 4
// vertices (12 floats), index 4 passes (12 ≤ 12) but index 5 fails (15 > 12).
bool CReferenceScene::LoadMesh(const std::string& path) {
    std::ifstream file(path);
    if (!file) return false;
    std::vector<float> positions, triangles;
    for (std::string line; std::getline(file, line);) {
        std::istringstream fields(line);
        std::string keyword;
        fields >> keyword;
        if (keyword == "v") {
            float x = 0, y = 0, z = 0;
            fields >> x >> y >> z;
            positions.insert(positions.end(), {x, y, z});
        } else if (keyword == "f") {
            for (int corner = 0; corner < 3; ++corner) {
                std::size_t index = 0;
                fields >> index;
                if (index == 0 || 3 * index > positions.size()) return false;
                triangles.insert(triangles.end(), positions.begin() + 3 * (index - 1),
                                 positions.begin() + 3 * index);
            }
        }
    }
    // Three floats make one corner, so 12 triangles give 36 vertices.
    m_meshVertices = static_cast<int>(triangles.size() / 3);
    glCreateBuffers(1, &m_meshBuffer);
    glNamedBufferStorage(m_meshBuffer, static_cast<GLsizeiptr>(triangles.size() * sizeof(float)),
                         triangles.data(), 0);
    glCreateVertexArrays(1, &m_meshArray);
    // The 12-byte stride and attribute 0 match the shader's vec3 at location 0.
    glVertexArrayVertexBuffer(m_meshArray, 0, m_meshBuffer, 0, 3 * sizeof(float));
    glEnableVertexArrayAttrib(m_meshArray, 0);
    glVertexArrayAttribFormat(m_meshArray, 0, 3, GL_FLOAT, GL_FALSE, 0);
    glVertexArrayAttribBinding(m_meshArray, 0, 0);
    // The page's vertex shader builds its corners from gl_VertexID and needs no buffer, but the
    // core profile still needs a bound vertex array to draw.
    glCreateVertexArrays(1, &m_quadArray);
    return m_meshVertices > 0;
}

bool CReferenceScene::MakePrograms() {
    m_meshProgram = Link(kMeshVertex, kMeshFragment);
    m_pageProgram = Link(kPageVertex, kPageFragment);
    if (!m_meshProgram || !m_pageProgram) return false;
    m_matrixLocation = glGetUniformLocation(m_meshProgram, "worldViewProj");
    m_cropLocation = glGetUniformLocation(m_pageProgram, "crop");
    return true;
}

// The unpack buffer holds one whole packed picture. GL_MAP_WRITE_BIT is required in its storage
// flags for Upload to map it for writing. The sampler repeats, so a linear lookup near the u = 0/1
// seam blends across the picture's left and right edges.
void CReferenceScene::MakeTargets() {
    m_luma = Texture2D(GL_R8, m_videoWidth, m_videoHeight);
    m_chroma = Texture2D(GL_RG8, (m_videoWidth + 1) / 2, (m_videoHeight + 1) / 2);
    glCreateBuffers(1, &m_unpack);
    glNamedBufferStorage(m_unpack,
                         static_cast<GLsizeiptr>(ChromaPlane(m_videoWidth, m_videoHeight).End()),
                         nullptr, GL_MAP_WRITE_BIT);
    glCreateSamplers(1, &m_sampler);
    glSamplerParameteri(m_sampler, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glSamplerParameteri(m_sampler, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glSamplerParameteri(m_sampler, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glSamplerParameteri(m_sampler, GL_TEXTURE_WRAP_T, GL_REPEAT);

    // The page: a still picture, uploaded once.
    m_page = Texture2D(GL_RGBA8, m_sizes.pageWidth, m_sizes.pageHeight);
    std::vector<std::uint32_t> page(static_cast<std::size_t>(m_sizes.pageWidth) *
                                    m_sizes.pageHeight);
    // The colour alternates every 64 texels in row-major order. With the default width of 2048,
    // which is a multiple of 64, the stripes line up into vertical columns.
    for (std::size_t i = 0; i < page.size(); ++i) {
        page[i] = (i / 64) % 2 ? 0xff404040u : 0x80c0c0c0u;
    }
    glTextureSubImage2D(m_page, 0, 0, 0, m_sizes.pageWidth, m_sizes.pageHeight, GL_RGBA,
                        GL_UNSIGNED_BYTE, page.data());

    // Each eye gets its own colour and depth textures at the headset's size, attached to its own
    // framebuffer.
    for (int eye = 0; eye < 2; ++eye) {
        m_eyeColor[eye] = Texture2D(GL_RGBA8, m_sizes.eyeWidth, m_sizes.eyeHeight);
        m_eyeDepth[eye] = Texture2D(GL_DEPTH_COMPONENT32F, m_sizes.eyeWidth, m_sizes.eyeHeight);
        glCreateFramebuffers(1, &m_eyeFramebuffer[eye]);
        glNamedFramebufferTexture(m_eyeFramebuffer[eye], GL_COLOR_ATTACHMENT0, m_eyeColor[eye], 0);
        glNamedFramebufferTexture(m_eyeFramebuffer[eye], GL_DEPTH_ATTACHMENT, m_eyeDepth[eye], 0);
    }
    // A multisampled texture cannot be shown or flipped directly, so the single-sample resolve
    // target below receives it first.
    glCreateTextures(GL_TEXTURE_2D_MULTISAMPLE, 1, &m_desktopColor);
    glTextureStorage2DMultisample(m_desktopColor, m_sizes.samples, GL_RGBA8, m_sizes.windowWidth,
                                  m_sizes.windowHeight, GL_TRUE);
    glCreateFramebuffers(1, &m_desktopFramebuffer);
    glNamedFramebufferTexture(m_desktopFramebuffer, GL_COLOR_ATTACHMENT0, m_desktopColor, 0);
    m_resolveColor = Texture2D(GL_RGBA8, m_sizes.windowWidth, m_sizes.windowHeight);
    glCreateFramebuffers(1, &m_resolveFramebuffer);
    glNamedFramebufferTexture(m_resolveFramebuffer, GL_COLOR_ATTACHMENT0, m_resolveColor, 0);
    // DrawEyes reuses one query for both eyes, reading each result before the next begins.
    glCreateQueries(GL_SAMPLES_PASSED, 1, &m_query);
}

// The order is fixed. Every GL call needs the context that OpenWindow makes current, and the video
// size must be stored before MakeTargets sizes the textures and the unpack buffer.
bool CReferenceScene::Init(const ReferenceSizes& sizes, const std::string& meshPath, int videoWidth,
                           int videoHeight) {
    m_sizes = sizes;
    m_videoWidth = videoWidth;
    m_videoHeight = videoHeight;
    if (!OpenWindow()) {
        std::fprintf(stderr, "reference: no window with a GL 4.5 context\n");
        return false;
    }
    if (!LoadMesh(meshPath)) {
        std::fprintf(stderr, "reference: cannot read the mesh %s\n", meshPath.c_str());
        return false;
    }
    if (!MakePrograms()) {
        std::fprintf(stderr, "reference: the shaders do not link\n");
        return false;
    }
    MakeTargets();
    // Rows are packed tightly. With an odd width such as 1921, GL's default 4-byte row alignment
    // would read each row at the wrong offset.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    return true;
}

void CReferenceScene::Upload(const std::uint8_t* nv12) {
    // Streamed as a GL program streams pictures: the rows written into the mapped unpack
    // buffer (its old contents dropped: the driver need not wait for an earlier upload),
    // then both planes updated from it.
    const Nv12Plane luma = LumaPlane(m_videoWidth, m_videoHeight);
    const Nv12Plane chroma = ChromaPlane(m_videoWidth, m_videoHeight);
    // If mapping fails, the picture is dropped and the textures keep the previous one.
    auto* mapped = static_cast<std::uint8_t*>(
        glMapNamedBufferRange(m_unpack, 0, static_cast<GLsizeiptr>(chroma.End()),
                              GL_MAP_WRITE_BIT | GL_MAP_INVALIDATE_BUFFER_BIT));
    if (!mapped) return;
    for (const Nv12Plane& plane : {luma, chroma}) {
        for (std::size_t r = 0; r < plane.rows; ++r) {
            // The ring's layout and the buffer's layout are the same, so one offset serves as both
            // the source and the destination.
            const std::size_t at = plane.offset + r * plane.rowBytes;
            std::memcpy(mapped + at, nv12 + at, plane.rowBytes);
        }
    }
    glUnmapNamedBuffer(m_unpack);
    glBindBuffer(GL_PIXEL_UNPACK_BUFFER, m_unpack);
    // While a pixel-unpack buffer is bound, the last argument is a byte offset into it rather than
    // a client pointer.
    glTextureSubImage2D(m_luma, 0, 0, 0, m_videoWidth, m_videoHeight, GL_RED, GL_UNSIGNED_BYTE,
                        reinterpret_cast<const void*>(luma.offset));
    glTextureSubImage2D(m_chroma, 0, 0, 0, (m_videoWidth + 1) / 2, (m_videoHeight + 1) / 2, GL_RG,
                        GL_UNSIGNED_BYTE, reinterpret_cast<const void*>(chroma.offset));
    glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
}

// Both eyes use the same matrix, with no per-eye offset, so they differ only in their target. The
// aspect is 1080 / 1200 = 0.9 with the default sizes.
void CReferenceScene::DrawEyes(bool countPixels) {
    float projection[16];
    Perspective(1.9f, float(m_sizes.eyeWidth) / float(m_sizes.eyeHeight), 0.01f, 1000.0f,
                projection);
    glUseProgram(m_meshProgram);
    glUniformMatrix4fv(m_matrixLocation, 1, GL_FALSE, projection);
    glBindVertexArray(m_meshArray);
    glBindTextureUnit(0, m_luma);
    glBindTextureUnit(1, m_chroma);
    glBindSampler(0, m_sampler);
    glBindSampler(1, m_sampler);
    glDisable(GL_BLEND);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    glViewport(0, 0, m_sizes.eyeWidth, m_sizes.eyeHeight);
    const float blue[4] = {0, 0, 1, 1};
    const float far = 1.0f;
    for (int eye = 0; eye < 2; ++eye) {
        glBindFramebuffer(GL_FRAMEBUFFER, m_eyeFramebuffer[eye]);
        // Depth is cleared to 1.0 and tested with GL_LESS, so the first fragment the mesh draws at
        // each pixel passes.
        glClearNamedFramebufferfv(m_eyeFramebuffer[eye], GL_COLOR, 0, blue);
        glClearNamedFramebufferfv(m_eyeFramebuffer[eye], GL_DEPTH, 0, &far);
        // Reading GL_QUERY_RESULT waits until the GPU has finished that eye's draw, so counting
        // stalls each eye. The counts add up across calls.
        if (countPixels) glBeginQuery(GL_SAMPLES_PASSED, m_query);
        glDrawArrays(GL_TRIANGLES, 0, m_meshVertices);
        if (countPixels) {
            glEndQuery(GL_SAMPLES_PASSED);
            GLuint64 samples = 0;
            glGetQueryObjectui64v(m_query, GL_QUERY_RESULT, &samples);
            m_pixelsWritten += samples;
        }
    }
    // The samplers are unbound so the page drawn afterwards on unit 0 samples with the texture's
    // own state.
    glBindSampler(0, 0);
    glBindSampler(1, 0);
}

void CReferenceScene::PresentDesktop() {
    const int w = m_sizes.windowWidth, h = m_sizes.windowHeight;
    const float white[4] = {1, 1, 1, 1};
    glBindFramebuffer(GL_FRAMEBUFFER, m_desktopFramebuffer);
    glViewport(0, 0, w, h);
    glClearNamedFramebufferfv(m_desktopFramebuffer, GL_COLOR, 0, white);
    glDisable(GL_DEPTH_TEST);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glUseProgram(m_pageProgram);
    glUniform2f(m_cropLocation, float(w) / float(m_sizes.pageWidth),
                float(h) / float(m_sizes.pageHeight));
    glBindTextureUnit(0, m_page);
    glBindVertexArray(m_quadArray);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    glBlitNamedFramebuffer(m_desktopFramebuffer, m_resolveFramebuffer, 0, 0, w, h, 0, 0, w, h,
                           GL_COLOR_BUFFER_BIT, GL_NEAREST);
    glBlitNamedFramebuffer(m_resolveFramebuffer, 0, 0, 0, w, h, 0, h, w, 0, GL_COLOR_BUFFER_BIT,
                           GL_NEAREST);
    eglSwapBuffers(m_display, m_surface);
}

void CReferenceScene::LimitFramesInFlight() {
    // The fence is inserted after the swap. The wait flushes, so the previous fence can signal,
    // and gives up after one second; its result is not checked. The first call has no previous
    // frame and does not wait.
    const GLsync presented = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
    if (m_previousFrame) {
        glClientWaitSync(m_previousFrame, GL_SYNC_FLUSH_COMMANDS_BIT, 1000000000ull);
        glDeleteSync(m_previousFrame);
    }
    m_previousFrame = presented;
}
