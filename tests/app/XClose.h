#pragma once

// Asks a top-level window to close as a window manager does when the user clicks its
// close button (WM_DELETE_WINDOW). Kept apart from the tests: Xlib's macros clash with
// GoogleTest's names.
bool SendDeleteWindow(unsigned long window);
