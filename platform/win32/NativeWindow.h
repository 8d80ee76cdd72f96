#pragma once
// The native window under a window handle, for the graphics layer's EGL surface.

#include "win32/WinTypes.h"

// The X11 Display* and the X window of the client area of hwnd (below the menu
// bar). False when hwnd is no window or has no X window.
bool GetNativeWindowX11(HWND hwnd, void** display, unsigned long* window);
