#pragma once
// The reference's drawing, plain EGL and OpenGL 4.5 written apart from the program's
// layers: an X11 window of the program's size with one GL context current on the
// calling thread for the whole run, and per frame
// - an NV12 upload (luma R8, chroma RG8 at half size) when a new picture is due: its
//   rows copied into a mapped pixel-unpack buffer, both planes updated from it,
// - per eye, into an RGBA8 target of the headset's size with a 32-bit float depth
//   buffer: clear, then the inside-out mesh of vidozor.obj (non-indexed triangles,
//   12-byte positions), each fragment sampling both planes and converting BT.709
//   limited range to RGB on the equirectangular mapping,
// - the desktop: a multisampled RGBA8 buffer of the window's size cleared to white,
//   a page-sized texture drawn over it with alpha blending, resolved, copied upside
//   down into the window and swapped (interval 0),
// - at most one frame in flight (a fence per frame, the previous one waited for).

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <X11/Xlib.h>

#define GL_GLEXT_PROTOTYPES
#include <GL/glcorearb.h>

#include <cstdint>
#include <string>

struct ReferenceSizes {
    int windowWidth = 1280, windowHeight = 720, samples = 4;
    int eyeWidth = 1080, eyeHeight = 1200;
    int pageWidth = 2048, pageHeight = 1024;  // the desktop page's texture
};

class CReferenceScene {
public:
    CReferenceScene() = default;
    ~CReferenceScene();
    CReferenceScene(const CReferenceScene&) = delete;
    CReferenceScene& operator=(const CReferenceScene&) = delete;

    // Opens the window and makes everything; false (with a line on stderr) on failure.
    bool Init(const ReferenceSizes& sizes, const std::string& meshPath, int videoWidth,
              int videoHeight);
    void Upload(const std::uint8_t* nv12);
    // Both eyes; with `countPixels`, the samples each eye's mesh wrote are read back.
    void DrawEyes(bool countPixels);
    void PresentDesktop();
    // Fences the frame just presented and waits for the one before it.
    void LimitFramesInFlight();

    std::uint64_t PixelsWritten() const { return m_pixelsWritten; }
    int MeshVertices() const { return m_meshVertices; }

private:
    bool OpenWindow();
    bool LoadMesh(const std::string& path);
    bool MakePrograms();
    void MakeTargets();

    ReferenceSizes m_sizes;
    int m_videoWidth = 0, m_videoHeight = 0;
    Display* m_x = nullptr;
    Window m_window = 0;
    EGLDisplay m_display = EGL_NO_DISPLAY;
    EGLContext m_context = EGL_NO_CONTEXT;
    EGLSurface m_surface = EGL_NO_SURFACE;

    GLuint m_meshBuffer = 0, m_meshArray = 0;
    int m_meshVertices = 0;
    GLuint m_quadArray = 0;
    GLuint m_meshProgram = 0, m_pageProgram = 0;
    GLint m_matrixLocation = -1, m_cropLocation = -1;
    GLuint m_luma = 0, m_chroma = 0, m_unpack = 0, m_sampler = 0, m_page = 0;
    GLuint m_eyeColor[2] = {}, m_eyeDepth[2] = {}, m_eyeFramebuffer[2] = {};
    GLuint m_desktopColor = 0, m_desktopFramebuffer = 0;
    GLuint m_resolveColor = 0, m_resolveFramebuffer = 0;
    GLuint m_query = 0;
    GLsync m_previousFrame = nullptr;
    std::uint64_t m_pixelsWritten = 0;
};
