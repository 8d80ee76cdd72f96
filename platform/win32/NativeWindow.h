#pragma once
// The native window under a window handle, for the graphics layer's EGL surface.

#include "win32/WinTypes.h"

// The X11 Display* and the X window of the client area of hwnd (below the menu
// bar). False when hwnd is no window or has no X window.
bool GetNativeWindowX11(HWND hwnd, void** display, unsigned long* window);

// The size of that X window as the window layer last made it or was told it by the
// window system, without asking the X server (a round trip, which waits behind whatever
// the connection sent before): until GTK lays the window out, a size asked for by
// SetWindowPos is not yet the X window's. On the window's (GTK's) thread. False when
// hwnd is no window or has no size yet.
bool GetNativeWindowSize(HWND hwnd, int* width, int* height);
