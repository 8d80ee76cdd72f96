#pragma once
// One OpenGL 4.5 core context on an EGL display: surfaceless for a device without
// a window, or on an X11 window. The context is made current lazily on the thread
// that calls into the device, and stays current there (Device.h).

#include "d3d11/Gl.h"

namespace d3d11 {

class CEglContext {
public:
    CEglContext() = default;
    CEglContext(const CEglContext&) = delete;
    CEglContext& operator=(const CEglContext&) = delete;
    ~CEglContext();

    // nativeDisplay null: the surfaceless platform. Otherwise an X11 Display* and
    // the window to draw into.
    bool Create(void* nativeDisplay, unsigned long window, bool debug);
    bool MakeCurrent();
    bool IsCurrent() const;  // on the calling thread
    void ReleaseCurrent();
    bool SwapBuffers();
    void SetSwapInterval(int interval);
    bool HasWindow() const { return m_surface != EGL_NO_SURFACE; }
    // Asks the X server: a round trip.
    bool WindowSize(int& width, int& height) const;

private:
    EGLDisplay m_display = EGL_NO_DISPLAY;
    EGLContext m_context = EGL_NO_CONTEXT;
    EGLSurface m_surface = EGL_NO_SURFACE;
    int m_swapInterval = -1;
};

}  // namespace d3d11
