/*
 * Wraps one EGL display, one OpenGL 4.5 core context and, for a window, one X11 window surface.
 * Create picks the X11 platform when given a native display and the surfaceless platform
 * otherwise, and on success leaves the context current on the calling thread. IsCurrent asks EGL
 * each time, and MakeCurrent and ReleaseCurrent rely on it. The destructor unbinds the context if
 * it is current here, then destroys the context and the surface. Without a window, SwapBuffers,
 * SetSwapInterval and WindowSize do nothing or report failure.
 */
#include "d3d11/EglContext.h"

#include <cstdio>
#include <cstring>

namespace d3d11 {
namespace {

void APIENTRY DebugMessage(GLenum, GLenum type, GLuint, GLenum severity, GLsizei,
                           const GLchar* message, const void*) {
    // Notifications are dropped; only GL_DEBUG_TYPE_ERROR is labelled an error, and every other
    // type prints as a message.
    if (severity == GL_DEBUG_SEVERITY_NOTIFICATION) return;
    std::fprintf(stderr, "d3d11: GL %s: %s\n", type == GL_DEBUG_TYPE_ERROR ? "error" : "message",
                 message);
}

}  // namespace

CEglContext::~CEglContext() {
    // No display means Create never got past eglInitialize, so there is no context or surface to
    // destroy.
    if (m_display == EGL_NO_DISPLAY) return;
    // Unbinds only when this context is current on the calling thread, so another context current
    // here stays bound.
    ReleaseCurrent();
    if (m_context != EGL_NO_CONTEXT) eglDestroyContext(m_display, m_context);
    if (m_surface != EGL_NO_SURFACE) eglDestroySurface(m_display, m_surface);
    // The display stays initialised: EGL displays are shared process-wide.
}

bool CEglContext::Create(void* nativeDisplay, unsigned long window, bool debug) {
    m_display = nativeDisplay ? eglGetPlatformDisplay(EGL_PLATFORM_X11_KHR, nativeDisplay, nullptr)
                              : eglGetPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA,
                                                      EGL_DEFAULT_DISPLAY, nullptr);
    if (m_display == EGL_NO_DISPLAY || !eglInitialize(m_display, nullptr, nullptr) ||
        !eglBindAPI(EGL_OPENGL_API)) {
        // Resetting the display makes the destructor treat the object as never created; later
        // failures keep it, so the destructor frees whatever was made.
        m_display = EGL_NO_DISPLAY;
        return false;
    }

    EGLConfig config = nullptr;
    const EGLint configAttribs[] = {EGL_SURFACE_TYPE,
                                    nativeDisplay ? EGL_WINDOW_BIT : EGL_PBUFFER_BIT,
                                    EGL_RED_SIZE,
                                    8,
                                    EGL_GREEN_SIZE,
                                    8,
                                    EGL_BLUE_SIZE,
                                    8,
                                    EGL_RENDERABLE_TYPE,
                                    EGL_OPENGL_BIT,
                                    EGL_NONE};
    EGLint count = 0;
    // The surfaceless path goes on without a config and creates the context with none; a window
    // surface needs a config, so that path fails.
    if (!eglChooseConfig(m_display, configAttribs, &config, 1, &count) || count < 1) {
        config = nullptr;
        if (nativeDisplay) return false;
    }

    const EGLint contextAttribs[] = {EGL_CONTEXT_MAJOR_VERSION,
                                     4,
                                     EGL_CONTEXT_MINOR_VERSION,
                                     5,
                                     EGL_CONTEXT_OPENGL_PROFILE_MASK,
                                     EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT,
                                     EGL_CONTEXT_OPENGL_DEBUG,
                                     debug ? EGL_TRUE : EGL_FALSE,
                                     EGL_NONE};
    m_context = eglCreateContext(m_display, config, EGL_NO_CONTEXT, contextAttribs);
    if (m_context == EGL_NO_CONTEXT) return false;

    if (nativeDisplay) {
        // The X11 platform takes a pointer to the window id, not the id, hence the address of the
        // parameter.
        m_surface = eglCreatePlatformWindowSurface(m_display, config, &window, nullptr);
        if (m_surface == EGL_NO_SURFACE) return false;
    }
    // The GL calls below need this context current; in the surfaceless case it becomes current
    // with no surface.
    if (!MakeCurrent()) return false;
    if (debug) {
        glEnable(GL_DEBUG_OUTPUT);
        glDebugMessageCallback(DebugMessage, nullptr);
    }
    return true;
}

bool CEglContext::IsCurrent() const {
    // Asked of EGL, not cached: other code on the thread may make its own context current.
    return m_context != EGL_NO_CONTEXT && eglGetCurrentContext() == m_context;
}

bool CEglContext::MakeCurrent() {
    if (IsCurrent()) return true;
    if (!eglMakeCurrent(m_display, m_surface, m_surface, m_context)) {
        std::fprintf(stderr, "d3d11: the GL context cannot be made current (EGL error 0x%x)\n",
                     eglGetError());
        return false;
    }
    return true;
}

void CEglContext::ReleaseCurrent() {
    if (!IsCurrent()) return;
    eglMakeCurrent(m_display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
}

bool CEglContext::SwapBuffers() {
    // With no surface there is nothing to present, and that counts as success.
    return m_surface == EGL_NO_SURFACE || eglSwapBuffers(m_display, m_surface);
}

void CEglContext::SetSwapInterval(int interval) {
    // m_swapInterval starts at -1, so the first call always reaches EGL, and repeats of the same
    // value are skipped.
    if (m_surface == EGL_NO_SURFACE || interval == m_swapInterval) return;
    eglSwapInterval(m_display, interval);
    m_swapInterval = interval;
}

bool CEglContext::WindowSize(int& width, int& height) const {
    if (m_surface == EGL_NO_SURFACE) return false;
    EGLint w = 0, h = 0;
    // Both sizes must be read; on failure width and height are left untouched.
    if (!eglQuerySurface(m_display, m_surface, EGL_WIDTH, &w) ||
        !eglQuerySurface(m_display, m_surface, EGL_HEIGHT, &h)) {
        return false;
    }
    width = w;
    height = h;
    return true;
}

}  // namespace d3d11
