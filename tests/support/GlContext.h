#pragma once
// A surfaceless GL context on Mesa, for tests that draw or read textures as an
// application of their own would.

#ifndef GL_GLEXT_PROTOTYPES
#define GL_GLEXT_PROTOTYPES
#endif
#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GL/glcorearb.h>

#include <cstring>

// A GL context of an application of its own, current on this thread until the end of
// the scope, when the context current before comes back. A core profile (4.5) is
// asked for by name; without attributes the driver gives what most programs get, a
// compatibility profile.
class GlContext {
public:
    explicit GlContext(bool core)
        : m_display(
              eglGetPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr)),
          m_previousApi(eglQueryAPI()),
          m_previousDisplay(eglGetCurrentDisplay()),
          m_previousDraw(eglGetCurrentSurface(EGL_DRAW)),
          m_previousRead(eglGetCurrentSurface(EGL_READ)),
          m_previousContext(eglGetCurrentContext()) {
        const EGLint coreAttributes[] = {EGL_CONTEXT_MAJOR_VERSION,
                                         4,
                                         EGL_CONTEXT_MINOR_VERSION,
                                         5,
                                         EGL_CONTEXT_OPENGL_PROFILE_MASK,
                                         EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT,
                                         EGL_NONE};
        const EGLint defaults[] = {EGL_NONE};
        if (!eglInitialize(m_display, nullptr, nullptr) || !eglBindAPI(EGL_OPENGL_API)) return;
        m_context = eglCreateContext(m_display, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT,
                                     core ? coreAttributes : defaults);
        if (m_context == EGL_NO_CONTEXT ||
            !eglMakeCurrent(m_display, EGL_NO_SURFACE, EGL_NO_SURFACE, m_context)) {
            return;
        }
        const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
        m_profile = version && std::strstr(version, core ? "Core" : "Compatibility");
    }
    ~GlContext() {
        if (m_previousContext != EGL_NO_CONTEXT) {
            eglMakeCurrent(m_previousDisplay, m_previousDraw, m_previousRead, m_previousContext);
        } else {
            eglMakeCurrent(m_display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        }
        eglBindAPI(m_previousApi);
        if (m_context != EGL_NO_CONTEXT) eglDestroyContext(m_display, m_context);
    }
    GlContext(const GlContext&) = delete;
    GlContext& operator=(const GlContext&) = delete;

    // Whether the context is current with the profile asked for.
    bool HasProfile() const { return m_profile; }

private:
    EGLDisplay m_display;
    EGLContext m_context = EGL_NO_CONTEXT;
    bool m_profile = false;
    EGLenum m_previousApi;
    EGLDisplay m_previousDisplay;
    EGLSurface m_previousDraw, m_previousRead;
    EGLContext m_previousContext;
};
