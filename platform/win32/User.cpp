// The user32 entry points: window classes, windows, the message loop and the cursor,
// over CWindow and CMessageQueue.

#include "win32/User.h"

#include <signal.h>

#include <algorithm>
#include <csignal>
#include <map>
#include <string>

#include "win32/GtkSession.h"
#include "win32/Kernel.h"
#include "win32/MessageQueue.h"
#include "win32/ModalDialog.h"
#include "win32/Window.h"

// After the layer's own headers: GLib defines TRUE and FALSE as macros.
#include <glib-unix.h>
#include <gtk/gtk.h>

namespace {

struct WindowClass {
    ATOM atom;
    WNDCLASSEXW wc;
    std::wstring menuName;  // for a menu named by string; wc.lpszMenuName otherwise
};

std::map<std::wstring, WindowClass>& Classes() {
    static std::map<std::wstring, WindowClass> classes;
    return classes;
}

const WindowClass* FindClass(LPCWSTR name) {
    if (!name) return nullptr;
    if (IS_INTRESOURCE(name)) {
        auto atom = static_cast<ATOM>(reinterpret_cast<ULONG_PTR>(name));
        for (const auto& [key, c] : Classes()) {
            if (c.atom == atom) return &c;
        }
        return nullptr;
    }
    auto it = Classes().find(name);
    return it == Classes().end() ? nullptr : &it->second;
}

CWindow* Window(HWND hwnd) {
    CWindow* w = CWindow::FromHandle(hwnd);
    if (!w) SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return w;
}

int g_cursorCount = 0;

// The end of the desktop session (SIGTERM, SIGHUP) or of the run in a terminal (SIGINT,
// Ctrl+C).
constexpr int kSessionEndSignals[] = {SIGTERM, SIGHUP, SIGINT};

// The window watches those of them the program was not started with ignored. A signal
// ignored at the start (SIGHUP under nohup, SIGINT in a script's background job) stays
// ignored for the program's whole life: whoever started it so meant it to outlive that
// hang-up or interrupt. Nothing else ignores them, so "ignored now" is "ignored then".
bool Ignored(int signalNumber) {
    struct sigaction current {};
    return sigaction(signalNumber, nullptr, &current) == 0 && current.sa_handler == SIG_IGN;
}

// The first of them is told to every window as WM_ENDSESSION, so the program can end in
// order; a second one ends the process the default way. Their default comes back at the
// first one: in the teardown no loop may run any more to see a second one.
// The modal dialogs are ended first, as cancelled, and any later one ends at once: a
// dialog's loop would hold the program from its teardown, and one that a window
// procedure raises on WM_ENDSESSION runs inside this very dispatch, where nothing else
// would end it.
int OnSessionEnd(void* signalNumber) {
    static bool told = false;
    for (int sig : kSessionEndSignals)
        if (!Ignored(sig)) std::signal(sig, SIG_DFL);
    if (told) {
        std::raise(GPOINTER_TO_INT(signalNumber));
        return G_SOURCE_REMOVE;
    }
    told = true;
    EndModalDialogs();
    for (CWindow* w : CWindow::All()) w->Send(WM_ENDSESSION, TRUE, 0);
    return G_SOURCE_CONTINUE;
}

void WatchSessionEnd() {
    static bool watching = false;
    if (watching) return;
    watching = true;
    for (int sig : kSessionEndSignals) {
        if (!Ignored(sig)) g_unix_signal_add(sig, OnSessionEnd, GINT_TO_POINTER(sig));
    }
}

}  // namespace

ATOM RegisterClassExW(const WNDCLASSEXW* windowClass) {
    if (!windowClass || windowClass->cbSize != sizeof(WNDCLASSEXW) || !windowClass->lpszClassName ||
        IS_INTRESOURCE(windowClass->lpszClassName) || !windowClass->lpfnWndProc) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::wstring name = windowClass->lpszClassName;
    if (Classes().count(name)) {
        SetLastError(ERROR_CLASS_ALREADY_EXISTS);
        return 0;
    }
    static ATOM nextAtom = 0xC000;
    WindowClass c{nextAtom++, *windowClass, {}};
    if (c.wc.lpszMenuName && !IS_INTRESOURCE(c.wc.lpszMenuName)) {
        c.menuName = c.wc.lpszMenuName;
    }
    c.wc.lpszClassName = nullptr;  // the caller's text need not outlive the call
    return Classes().emplace(name, std::move(c)).first->second.atom;
}

HWND CreateWindowExW(DWORD, LPCWSTR className, LPCWSTR windowName, DWORD style, int x, int y,
                     int width, int height, HWND, HMENU menu, HINSTANCE instance, LPVOID param) {
    const WindowClass* c = FindClass(className);
    if (!c) {
        SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
        return nullptr;
    }
    if (!EnsureGtk()) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
    }
    CWindow::Params p;
    p.proc = c->wc.lpfnWndProc;
    p.icon = c->wc.hIcon;
    p.title = windowName ? windowName : L"";
    p.style = style;
    p.defaultPosition = x == CW_USEDEFAULT;
    p.x = p.defaultPosition ? 0 : x;
    p.y = p.defaultPosition ? 0 : y;
    bool defaultSize = width == CW_USEDEFAULT;
    p.width = defaultSize ? 1024 : std::max(width, 1);
    p.height = defaultSize ? 768 : std::max(height, 1);
    p.menu = menu;
    if (!p.menu && c->wc.lpszMenuName) {
        p.menu = LoadMenuW(c->wc.hInstance,
                           c->menuName.empty() ? c->wc.lpszMenuName : c->menuName.c_str());
    }

    auto* w = new CWindow(p);
    HWND hwnd = w->Handle();
    CREATESTRUCTW cs{param,      instance,  p.menu,
                     nullptr,    p.height,  p.width,
                     p.y,        p.x,       static_cast<LONG>(style),
                     windowName, className, 0};
    if (!w->Send(WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&cs)) ||
        w->Send(WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1) {
        if (CWindow::FromHandle(hwnd)) w->Destroy();
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
    }
    if (!CWindow::FromHandle(hwnd)) return nullptr;  // destroyed during creation
    w->MarkCreated();
    RECT client = w->ClientRect();
    w->Send(WM_SIZE, SIZE_RESTORED,
            MAKELPARAM(static_cast<WORD>(client.right), static_cast<WORD>(client.bottom)));
    POINT origin = w->ClientOrigin();
    w->Send(WM_MOVE, 0, MAKELPARAM(static_cast<WORD>(origin.x), static_cast<WORD>(origin.y)));
    if (g_cursorCount < 0) w->HideCursor(true);
    if (style & WS_VISIBLE) w->Show(SW_SHOW);
    WatchSessionEnd();
    return hwnd;
}

BOOL DestroyWindow(HWND hwnd) {
    CWindow* w = Window(hwnd);
    if (!w) return FALSE;
    w->Destroy();
    return TRUE;
}

BOOL IsWindow(HWND hwnd) { return CWindow::IsLive(hwnd) ? TRUE : FALSE; }

LRESULT DefWindowProcW(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    CWindow* w = CWindow::FromHandle(hwnd);
    if (!w) return 0;
    switch (message) {
        case WM_NCCREATE:
            return TRUE;
        case WM_CLOSE:
            DestroyWindow(hwnd);
            return 0;
        case WM_PAINT:
            w->Validate();
            return 0;
        case WM_SYSKEYDOWN:
            if (wParam == VK_F4 && (lParam & 0x20000000)) w->Send(WM_SYSCOMMAND, SC_CLOSE, 0);
            return 0;
        case WM_SYSCHAR:
            // Alt with a menu's access key opens that menu.
            w->OpenMenuByAccessKey(static_cast<wchar_t>(wParam));
            return 0;
        case WM_SYSCOMMAND:
            if ((wParam & 0xFFF0) == SC_CLOSE) w->Send(WM_CLOSE, 0, 0);
            return 0;
        default:
            return 0;
    }
}

LONG_PTR SetWindowLongPtrW(HWND hwnd, int index, LONG_PTR value) {
    CWindow* w = Window(hwnd);
    if (!w) return 0;
    if (index != GWLP_USERDATA) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    LONG_PTR previous = w->m_userData;
    w->m_userData = value;
    SetLastError(ERROR_SUCCESS);
    return previous;
}

LONG_PTR GetWindowLongPtrW(HWND hwnd, int index) {
    CWindow* w = Window(hwnd);
    if (!w) return 0;
    if (index != GWLP_USERDATA) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    return w->m_userData;
}

BOOL GetClientRect(HWND hwnd, LPRECT rect) {
    CWindow* w = Window(hwnd);
    if (!w || !rect) return FALSE;
    *rect = w->ClientRect();
    return TRUE;
}

BOOL GetWindowRect(HWND hwnd, LPRECT rect) {
    CWindow* w = Window(hwnd);
    if (!w || !rect) return FALSE;
    *rect = w->WindowRect();
    return TRUE;
}

BOOL SetWindowPos(HWND hwnd, HWND, int x, int y, int width, int height, UINT flags) {
    CWindow* w = Window(hwnd);
    if (!w) return FALSE;
    w->SetPos(x, y, width, height, flags);
    return TRUE;
}

BOOL ShowWindow(HWND hwnd, int command) {
    CWindow* w = Window(hwnd);
    return w && w->Show(command) ? TRUE : FALSE;
}

BOOL UpdateWindow(HWND hwnd) {
    CWindow* w = Window(hwnd);
    if (!w) return FALSE;
    if (w->NeedsPaint()) w->Send(WM_PAINT, 0, 0);
    return TRUE;
}

HDC BeginPaint(HWND hwnd, PAINTSTRUCT* paint) {
    CWindow* w = Window(hwnd);
    if (!w || !paint) return nullptr;
    *paint = PAINTSTRUCT{};
    // There is no GDI here: the handle only pairs BeginPaint with EndPaint.
    paint->hdc = reinterpret_cast<HDC>(hwnd);
    paint->rcPaint = w->ClientRect();
    w->Validate();
    return paint->hdc;
}

BOOL EndPaint(HWND hwnd, const PAINTSTRUCT*) { return IsWindow(hwnd); }

BOOL ClientToScreen(HWND hwnd, LPPOINT point) {
    CWindow* w = Window(hwnd);
    if (!w || !point) return FALSE;
    POINT origin = w->ClientOrigin();
    point->x += origin.x;
    point->y += origin.y;
    return TRUE;
}

BOOL SetForegroundWindow(HWND hwnd) {
    CWindow* w = Window(hwnd);
    if (!w) return FALSE;
    w->Activate();
    return TRUE;
}

HWND GetFocus() {
    for (CWindow* w : CWindow::All()) {
        if (w->IsActive()) return w->Handle();
    }
    return nullptr;
}

HWND SetFocus(HWND hwnd) {
    HWND previous = GetFocus();
    CWindow* w = Window(hwnd);
    if (!w) return nullptr;
    w->Focus();
    return previous;
}

HMENU GetMenu(HWND hwnd) {
    CWindow* w = Window(hwnd);
    return w ? w->Menu() : nullptr;
}

BOOL PeekMessageW(LPMSG msg, HWND hwnd, UINT filterMin, UINT filterMax, UINT removeFlags) {
    if (!msg) return FALSE;
    CWindow::FreeDestroyed();
    PumpGtk();
    CMessageQueue& queue = CMessageQueue::Instance();
    if (queue.Take(msg, hwnd, filterMin, filterMax, (removeFlags & PM_REMOVE) != 0)) return TRUE;
    // WM_PAINT is made, not posted: it comes while a window's client needs painting.
    bool wantsPaint =
        (filterMin == 0 && filterMax == 0) || (filterMin <= WM_PAINT && WM_PAINT <= filterMax);
    if (!wantsPaint || hwnd == reinterpret_cast<HWND>(-1)) return FALSE;
    for (CWindow* w : CWindow::All()) {
        if (w->NeedsPaint() && (!hwnd || hwnd == w->Handle())) {
            *msg = MSG{w->Handle(), WM_PAINT, 0, 0, 0, {0, 0}};
            return TRUE;
        }
    }
    return FALSE;
}

BOOL PostMessageW(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    MSG msg{hwnd, message, wParam, lParam, 0, {0, 0}};
    if (!hwnd) {
        CMessageQueue::Instance().Post(msg);
        return TRUE;
    }
    // Checked and queued in one step: a window destroyed meanwhile on the main thread
    // either gets the message dropped with the rest of its queue or refuses it here.
    if (!CWindow::PostIfLive(msg)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    return TRUE;
}

LRESULT SendMessageW(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    CWindow* w = Window(hwnd);
    return w ? w->Send(message, wParam, lParam) : 0;
}

void PostQuitMessage(int exitCode) { CMessageQueue::Instance().PostQuit(exitCode); }

BOOL TranslateMessage(const MSG* msg) {
    if (!msg || (msg->message != WM_KEYDOWN && msg->message != WM_SYSKEYDOWN)) return FALSE;
    wchar_t c = CMessageQueue::Instance().CharacterOf(*msg);
    if (!c) return FALSE;
    MSG character = *msg;
    character.message = msg->message == WM_SYSKEYDOWN ? WM_SYSCHAR : WM_CHAR;
    character.wParam = static_cast<WPARAM>(c);
    CMessageQueue::Instance().PostFront(character);
    return TRUE;
}

LRESULT DispatchMessageW(const MSG* msg) {
    if (!msg || !msg->hwnd) return 0;
    CWindow* w = Window(msg->hwnd);
    if (!w) return 0;
    LRESULT result = w->Send(msg->message, msg->wParam, msg->lParam);
    if (msg->message == WM_PAINT && CWindow::FromHandle(msg->hwnd)) {
        // A window procedure that does not paint would otherwise get WM_PAINT for ever.
        w->Validate();
    }
    return result;
}

short GetKeyState(int virtualKey) {
    return CMessageQueue::Instance().IsKeyDown(virtualKey) ? static_cast<short>(0x8000) : 0;
}

int ShowCursor(BOOL show) {
    int before = g_cursorCount;
    g_cursorCount += show ? 1 : -1;
    bool wasHidden = before < 0;
    bool hidden = g_cursorCount < 0;
    if (wasHidden != hidden) {
        for (CWindow* w : CWindow::All()) w->HideCursor(hidden);
    }
    return g_cursorCount;
}

BOOL SetCursorPos(int x, int y) {
    if (!EnsureGtk()) return FALSE;
    GdkDisplay* display = gdk_display_get_default();
    GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(display));
    if (!pointer) return FALSE;
    gdk_device_warp(pointer, gdk_display_get_default_screen(display), x, y);
    return TRUE;
}

BOOL GetCursorPos(LPPOINT point) {
    if (!point || !EnsureGtk()) return FALSE;
    GdkDisplay* display = gdk_display_get_default();
    GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(display));
    if (!pointer) return FALSE;
    int x = 0, y = 0;
    gdk_device_get_position(pointer, nullptr, &x, &y);
    *point = {x, y};
    return TRUE;
}
