#pragma once
// Plain records and constants of the browser interface.

#include <cstdint>
#include <vector>

#include "cef/CefString.h"
#include "win32/Windows.h"

struct CefRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;

    CefRect() = default;
    CefRect(int x_, int y_, int width_, int height_) : x(x_), y(y_), width(width_), height(height_) {}
    void Set(int x_, int y_, int width_, int height_) { *this = CefRect(x_, y_, width_, height_); }
    friend bool operator==(const CefRect&, const CefRect&) = default;
};

struct CefPoint {
    int x = 0;
    int y = 0;

    CefPoint() = default;
    CefPoint(int x_, int y_) : x(x_), y(y_) {}
    friend bool operator==(const CefPoint&, const CefPoint&) = default;
};

// A mouse event's position in view pixels and its modifier flags.
struct CefMouseEvent {
    int x = 0;
    int y = 0;
    uint32_t modifiers = 0;
};

enum cef_mouse_button_type_t { MBT_LEFT = 0, MBT_MIDDLE, MBT_RIGHT };
enum cef_paint_element_type_t { PET_VIEW = 0, PET_POPUP };
enum cef_process_id_t { PID_BROWSER = 0, PID_RENDERER };
using CefProcessId = cef_process_id_t;

enum cef_errorcode_t {
    ERR_NONE = 0,
    ERR_FAILED = -2,
    ERR_ABORTED = -3,
    ERR_FILE_NOT_FOUND = -6,
    ERR_CONNECTION_REFUSED = -102,
    ERR_NAME_NOT_RESOLVED = -105,
    ERR_UNKNOWN_URL_SCHEME = -302,
};

enum cef_navigation_type_t {
    NAVIGATION_LINK_CLICKED = 0,
    NAVIGATION_FORM_SUBMITTED,
    NAVIGATION_BACK_FORWARD,
    NAVIGATION_RELOAD,
    NAVIGATION_FORM_RESUBMITTED,
    NAVIGATION_OTHER,
};

enum cef_window_open_disposition_t {
    WOD_UNKNOWN = 0,
    WOD_CURRENT_TAB,
    WOD_SINGLETON_TAB,
    WOD_NEW_FOREGROUND_TAB,
    WOD_NEW_BACKGROUND_TAB,
    WOD_NEW_POPUP,
    WOD_NEW_WINDOW,
    WOD_SAVE_TO_DISK,
    WOD_OFF_THE_RECORD,
    WOD_IGNORE_ACTION,
};

using cef_drag_operations_mask_t = uint32_t;

// What a page asked of a popup window; the program opens none.
struct CefPopupFeatures {
    int x = 0;
    int xSet = 0;
    int y = 0;
    int ySet = 0;
    int width = 0;
    int widthSet = 0;
    int height = 0;
    int heightSet = 0;
};

// The settings of the engine, all zero but what the program sets.
struct CefSettings {
    int no_sandbox = 0;
    int multi_threaded_message_loop = 0;
    int windowless_rendering_enabled = 0;
    CefString user_agent;
};

// Settings of one browser; every field left at zero takes the engine's default.
struct CefBrowserSettings {
    int javascript_disabled = 0;
    int plugins_disabled = 0;
};

struct CefMainArgs {
    CefMainArgs() = default;
    explicit CefMainArgs(HINSTANCE instance_) : instance(instance_) {}
    HINSTANCE instance = nullptr;
};

// How a browser is shown: windowless (its paints go to the client's render handler)
// or as a top-level window of its own with the given title, style and size.
struct CefWindowInfo {
    void SetAsWindowless(HWND parent, bool transparent) {
        parent_window = parent;
        windowless_rendering_enabled = 1;
        transparent_painting_enabled = transparent ? 1 : 0;
    }

    HWND parent_window = nullptr;
    int windowless_rendering_enabled = 0;
    int transparent_painting_enabled = 0;
    CefString window_name;
    DWORD style = 0;
    DWORD ex_style = 0;
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    // Set by the engine for a browser with a window of its own.
    HWND window = nullptr;
};
