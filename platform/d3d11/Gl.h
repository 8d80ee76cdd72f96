#pragma once
// OpenGL 4.5 core and EGL declarations for the layer's own sources. EGL's X11 types
// stay opaque, so that Xlib's macros never reach the rest of the code.

#ifndef EGL_NO_X11
#define EGL_NO_X11
#endif
#ifndef GL_GLEXT_PROTOTYPES
#define GL_GLEXT_PROTOTYPES
#endif

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GL/glcorearb.h>

#include "win32/WinTypes.h"

namespace d3d11 {

// GL reports a failed call through error flags that stay set until read: a caller
// that must know whether its own calls failed clears them first and reads them after.
inline void ClearGlErrors() {
    for (int i = 0; i < 8 && glGetError() != GL_NO_ERROR; ++i) {
    }
}

// What the GL calls since ClearGlErrors came to.
inline HRESULT GlResult() {
    const GLenum error = glGetError();
    ClearGlErrors();
    if (error == GL_NO_ERROR) return S_OK;
    return error == GL_OUT_OF_MEMORY ? E_OUTOFMEMORY : E_INVALIDARG;
}

}  // namespace d3d11
