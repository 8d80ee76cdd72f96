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
