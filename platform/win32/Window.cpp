/*
 * Wraps each program window in a GTK toplevel that holds a vertical box with an optional menu bar
 * above a drawing area, which gets an X window of its own. GTK signals become window messages in
 * one of two ways. Input (keys, buttons, motion, wheel, menu commands and dropped files) is posted
 * to the shared message queue. Changes of size, position, activation, minimising, closing and the
 * menu loop call the window procedure at once through Send. A mutex-guarded registry maps handles
 * to live windows, so any thread can look a window up or post to it. Destroy unregisters the
 * window and tears down its widgets, but the delete waits for FreeDestroyed, which runs only when
 * no window-procedure call is on the stack.
 */
#include "win32/Window.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>

#include "win32/Keys.h"
#include "win32/MessageQueue.h"
#include "win32/NativeWindow.h"
#include "win32/Resources.h"
#include "win32/Text.h"

// After the layer's own headers: GLib defines TRUE and FALSE as macros.
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

namespace {

// The live windows by handle. The main thread inserts and erases; any thread may
// look up. Lock order: the registry, then the message queue.
struct Registry {
    std::mutex mutex;
    // Destroy erases a window's entry under the mutex before it queues the object for deletion.
    std::map<HWND, CWindow*> live;
    // Grows by 2 for each window, so handles run 2, 4, 6, … and the same handle is never given out
    // twice.
    std::uintptr_t lastHandle = 0;
};

// A function-local static, so the registry is built on first use from whichever thread gets there
// first.
Registry& Windows() {
    static Registry registry;
    return registry;
}

// Even, as window handles are; 0 is no window.
HWND NewHandle() {
    Registry& registry = Windows();
    std::lock_guard lock(registry.mutex);
    // The first window gets handle 2, the second 4, and so on.
    return reinterpret_cast<HWND>(registry.lastHandle += 2);
}

// Main thread only, like the rest of a window's life.
std::vector<CWindow*>& DestroyedWindows() {
    // Windows that have been destroyed but whose objects still exist; FreeDestroyed deletes them.
    static std::vector<CWindow*> windows;
    return windows;
}

// The number of window-procedure calls made through Send that are still on the stack. While it is
// nonzero, FreeDestroyed does nothing, so a procedure that destroys its own window still returns
// into an allocated object.
int g_sendDepth = 0;

void TraceCommand(WPARAM wParam) {
    // When the variable names a file, appends one line for each WM_COMMAND that Send sees with
    // lParam 0: its low word, then its high word. The file is opened and closed for every line.
    const char* path = std::getenv("LUMAVIEW_TRACE_COMMANDS");
    if (!path || !*path) return;
    if (FILE* f = std::fopen(path, "a")) {
        std::fprintf(f, "WM_COMMAND %u %u\n", LOWORD(wParam), HIWORD(wParam));
        std::fclose(f);
    }
}

// The executable's icon: a lens-like disc, drawn once.
GdkPixbuf* AppIconPixbuf() {
    // Drawn on the first call only; every window shares the one pixbuf, which is never freed.
    static GdkPixbuf* icon = [] {
        constexpr int size = 64;
        GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, size, size);
        guchar* pixels = gdk_pixbuf_get_pixels(pixbuf);
        int stride = gdk_pixbuf_get_rowstride(pixbuf);
        for (int y = 0; y < size; ++y) {
            for (int x = 0; x < size; ++x) {
                // The distance of the pixel's centre from the middle, in radii. Pixel (0,0) gives
                // hypot(-31.5,-31.5)/32 ≈ 1.39, which lies outside the disc and is transparent;
                // pixel (32,32) gives about 0.02, which is inner.
                double r = std::hypot(x + 0.5 - size / 2.0, y + 0.5 - size / 2.0) / (size / 2.0);
                guchar* p = pixels + y * stride + x * 4;
                bool ring = r > 0.78 && r <= 1.0;
                bool inner = r <= 0.78;
                p[0] = ring ? 230 : 30;
                // Green falls from about 187 at the centre to 112 where the ring starts (r =
                // 0.78).
                p[1] = ring ? 230 : static_cast<guchar>(90 + 100 * (1.0 - r));
                p[2] = ring ? 240 : 200;
                p[3] = (ring || inner) ? 255 : 0;
            }
        }
        return pixbuf;
    }();
    return icon;
}

// GDK's button 3 is the right button and button 2 the middle one. Alt has no MK_ bit, so it is
// dropped.
WPARAM MouseKeys(unsigned state) {
    WPARAM keys = 0;
    if (state & GDK_BUTTON1_MASK) keys |= MK_LBUTTON;
    if (state & GDK_BUTTON3_MASK) keys |= MK_RBUTTON;
    if (state & GDK_BUTTON2_MASK) keys |= MK_MBUTTON;
    if (state & GDK_SHIFT_MASK) keys |= MK_SHIFT;
    if (state & GDK_CONTROL_MASK) keys |= MK_CONTROL;
    return keys;
}

LPARAM PointLParam(double x, double y) {
    return MAKELPARAM(static_cast<WORD>(static_cast<short>(std::floor(x))),
                      static_cast<WORD>(static_cast<short>(std::floor(y))));
}

}  // namespace

CWindow::CWindow(const Params& params)
    : m_proc(params.proc), m_handle(NewHandle()), m_menu(params.menu), m_style(params.style) {
    m_width = params.width;
    m_height = params.height;
    m_x = params.x;
    m_y = params.y;

    m_top = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    // Takes ownership of the floating toplevel. The destructor's unref balances it, so m_top stays
    // a valid object after gtk_widget_destroy in Destroy.
    g_object_ref_sink(m_top);
    SetTitle(params.title);
    gtk_window_set_resizable(GTK_WINDOW(m_top), (m_style & WS_THICKFRAME) != 0);
    // An icon that is not a system icon gets the drawn disc, a system icon gets a theme icon name,
    // and no icon leaves GTK's default.
    if (params.icon && !params.icon->system) {
        gtk_window_set_icon(GTK_WINDOW(m_top), AppIconPixbuf());
    } else if (params.icon) {
        gtk_window_set_icon_name(GTK_WINDOW(m_top), "application-x-executable");
    }

    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_container_add(GTK_CONTAINER(m_top), box);
    // Only a handle that resolves to a menu gets a bar. Its deactivate signal ends the menu loop
    // that OnMenuOpened began.
    if (CMenu* menu = CMenu::FromHandle(m_menu)) {
        m_menuBar = menu->CreateMenuBar(this);
        gtk_box_pack_start(GTK_BOX(box), m_menuBar, FALSE, FALSE, 0);
        g_signal_connect(m_menuBar, "deactivate", G_CALLBACK(OnMenuBarDeactivate), this);
    }

    // The client area: its own X window, never painted by GTK.
    m_client = gtk_drawing_area_new();
    gtk_widget_set_hexpand(m_client, TRUE);
    gtk_widget_set_vexpand(m_client, TRUE);
    // Focusable so that Focus can give the client area the keyboard.
    gtk_widget_set_can_focus(m_client, TRUE);
    gtk_widget_set_app_paintable(m_client, TRUE);
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    gtk_widget_set_double_buffered(m_client, FALSE);
    G_GNUC_END_IGNORE_DEPRECATIONS
    gtk_widget_add_events(m_client, GDK_POINTER_MOTION_MASK | GDK_BUTTON_PRESS_MASK |
                                        GDK_BUTTON_RELEASE_MASK | GDK_SCROLL_MASK);
    gtk_box_pack_start(GTK_BOX(box), m_client, TRUE, TRUE, 0);
    gtk_widget_show_all(box);

    // Every handler takes this as its data, so Disconnect removes all of them with one call per
    // widget.
    g_signal_connect(m_top, "delete-event", G_CALLBACK(OnDelete), this);
    g_signal_connect(m_top, "key-press-event", G_CALLBACK(OnKey), this);
    g_signal_connect(m_top, "key-release-event", G_CALLBACK(OnKey), this);
    g_signal_connect(m_top, "window-state-event", G_CALLBACK(OnWindowState), this);
    g_signal_connect(m_top, "configure-event", G_CALLBACK(OnConfigure), this);
    g_signal_connect(m_top, "map-event", G_CALLBACK(OnMap), this);
    g_signal_connect(m_top, "notify::is-active", G_CALLBACK(OnActiveChanged), this);
    g_signal_connect(m_client, "button-press-event", G_CALLBACK(OnButton), this);
    g_signal_connect(m_client, "button-release-event", G_CALLBACK(OnButton), this);
    g_signal_connect(m_client, "motion-notify-event", G_CALLBACK(OnMotion), this);
    g_signal_connect(m_client, "scroll-event", G_CALLBACK(OnScroll), this);
    g_signal_connect(m_client, "draw", G_CALLBACK(OnDraw), this);
    g_signal_connect(m_client, "size-allocate", G_CALLBACK(OnClientAllocate), this);
    g_signal_connect(m_top, "drag-data-received", G_CALLBACK(OnDragDataReceived), this);

    // With the default position, the window manager places the window.
    if (!params.defaultPosition) gtk_window_move(GTK_WINDOW(m_top), m_x, m_y);
    ApplyOuterSize();
    // Realising now gives the client its GdkWindow before the window is shown. ensure_native then
    // makes it a real X window, which NativeWindow hands out.
    gtk_widget_realize(m_client);
    GdkWindow* native = gtk_widget_get_window(m_client);
    gdk_window_ensure_native(native);
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    gdk_window_set_background_pattern(native, nullptr);
    G_GNUC_END_IGNORE_DEPRECATIONS

    m_clientWidth = m_width;
    m_clientHeight = std::max(0, m_height - MenuBarHeight());
    // Registered last and under the mutex, so no thread can find or post to the window before its
    // widgets exist.
    Registry& registry = Windows();
    std::lock_guard lock(registry.mutex);
    registry.live.emplace(m_handle, this);
}

// Normally reached from FreeDestroyed after Destroy; otherwise it runs Destroy first. It frees any
// saved Alt key event and drops the reference the constructor took.
CWindow::~CWindow() {
    if (!m_destroyed) Destroy();
    if (m_lastSystemKey) gdk_event_free(static_cast<GdkEvent*>(m_lastSystemKey));
    if (m_top) g_object_unref(m_top);
}

// The pointer is returned after the lock is released; the object is deleted only on the main
// thread, through FreeDestroyed.
CWindow* CWindow::FromHandle(HWND hwnd) {
    Registry& registry = Windows();
    std::lock_guard lock(registry.mutex);
    auto it = registry.live.find(hwnd);
    return it == registry.live.end() ? nullptr : it->second;
}

bool CWindow::IsLive(HWND hwnd) { return FromHandle(hwnd) != nullptr; }

// Looks up and posts under one registry lock. Destroy erases the entry and clears the window's
// queued messages under the same lock, so a posted message is either queued before that clearing
// (and removed by it) or refused.
bool CWindow::PostIfLive(const MSG& msg) {
    Registry& registry = Windows();
    std::lock_guard lock(registry.mutex);
    if (!registry.live.count(msg.hwnd)) return false;
    CMessageQueue::Instance().Post(msg);
    return true;
}

// A snapshot: windows registered or destroyed later do not change the returned vector.
std::vector<CWindow*> CWindow::All() {
    Registry& registry = Windows();
    std::lock_guard lock(registry.mutex);
    std::vector<CWindow*> windows;
    for (const auto& [handle, w] : registry.live) windows.push_back(w);
    return windows;
}

LRESULT CWindow::Send(UINT message, WPARAM wParam, LPARAM lParam) {
    // Only WM_COMMAND with lParam 0 is traced.
    if (message == WM_COMMAND && lParam == 0) TraceCommand(wParam);
    ++g_sendDepth;
    // A window without a procedure answers 0 to every message.
    LRESULT result = m_proc ? m_proc(Handle(), message, wParam, lParam) : 0;
    --g_sendDepth;
    return result;
}

// m_destroyed is set first, so a DestroyWindow made from inside the WM_DESTROY handler returns at
// once. Both messages are sent while the window is still registered, so IsWindow is still true
// during them.
void CWindow::Destroy() {
    if (m_destroyed) return;
    m_destroyed = true;
    Send(WM_DESTROY, 0, 0);
    Send(WM_NCDESTROY, 0, 0);
    {
        Registry& registry = Windows();
        std::lock_guard lock(registry.mutex);
        registry.live.erase(m_handle);
        CMessageQueue::Instance().RemoveWindow(m_handle);
    }
    // Signals are disconnected before gtk_widget_destroy, so signals fired during the teardown
    // never reach this object.
    Disconnect();
    if (CMenu* menu = CMenu::FromHandle(m_menu)) {
        menu->DetachWidgets();
        delete menu;
    }
    m_menu = nullptr;
    gtk_widget_destroy(m_top);
    DestroyedWindows().push_back(this);
}

// Returns at once while inside any Send. Otherwise it swaps the list out before deleting, so the
// shared vector is empty while the destructors run.
void CWindow::FreeDestroyed() {
    if (g_sendDepth > 0) return;
    std::vector<CWindow*> windows;
    windows.swap(DestroyedWindows());
    for (CWindow* w : windows) delete w;
}

void CWindow::Disconnect() {
    g_signal_handlers_disconnect_by_data(m_top, this);
    g_signal_handlers_disconnect_by_data(m_client, this);
    if (m_menuBar) g_signal_handlers_disconnect_by_data(m_menuBar, this);
}

void CWindow::SetTitle(const std::wstring& title) {
    gtk_window_set_title(GTK_WINDOW(m_top), WideToUtf8Text(title, NonUtf8::Replace).c_str());
}

// If the last WM_SYSKEYDOWN that had a character saved its GDK event, that event is replayed to
// GTK with m_keysToGtk set, so OnKey passes it through. The pointer is cleared first so the event
// is freed only once. Without a saved event, the menu looks up the access key itself.
bool CWindow::OpenMenuByAccessKey(wchar_t c) {
    CMenu* menu = CMenu::FromHandle(m_menu);
    if (!menu) return false;
    if (auto* key = static_cast<GdkEvent*>(m_lastSystemKey)) {
        // GTK opens the menu itself from the key press, which its keyboard grab needs.
        m_lastSystemKey = nullptr;
        m_keysToGtk = true;
        gtk_main_do_event(key);
        m_keysToGtk = false;
        gdk_event_free(key);
        return true;
    }
    return menu->OpenByAccessKey(c);
}

// Before the bar is laid out, its allocated height can be 0 or 1; in that case the natural height
// is used.
int CWindow::MenuBarHeight() const {
    if (!m_menuBar) return 0;
    int height = gtk_widget_get_allocated_height(m_menuBar);
    if (height <= 1) gtk_widget_get_preferred_height(m_menuBar, nullptr, &height);
    return height;
}

// The outer size is what the program asks for: a fixed-size window gets it as its
// size request, a sizable one as its current size.
void CWindow::ApplyOuterSize() {
    if (m_style & WS_THICKFRAME) {
        gtk_window_resize(GTK_WINDOW(m_top), m_width, m_height);
    } else {
        gtk_widget_set_size_request(m_top, m_width, m_height);
    }
}

// A minimised window reports an empty client area; otherwise this is the last client size
// recorded.
RECT CWindow::ClientRect() const {
    if (m_minimized) return {0, 0, 0, 0};
    return {0, 0, m_clientWidth, m_clientHeight};
}

bool CWindow::NativeSize(int* width, int* height) const {
    // GDK's own record of the client area's X window: what it last made it or was told,
    // where m_clientWidth and m_clientHeight already hold a size asked for (SetPos) that
    // the window gets only at GTK's next layout. Kept while minimised.
    GdkWindow* w = gtk_widget_get_window(m_client);
    if (!w) return false;
    const int nativeWidth = gdk_window_get_width(w), nativeHeight = gdk_window_get_height(w);
    if (nativeWidth <= 0 || nativeHeight <= 0) return false;
    if (width) *width = nativeWidth;
    if (height) *height = nativeHeight;
    return true;
}

// Built from the program's recorded position and outer size, not from a query to GTK.
RECT CWindow::WindowRect() const { return {m_x, m_y, m_x + m_width, m_y + m_height}; }

// The screen position of the client's X window once it is mapped; before that, an estimate of the
// window position plus the menu bar.
POINT CWindow::ClientOrigin() const {
    GdkWindow* w = gtk_widget_get_window(m_client);
    if (w && gtk_widget_get_mapped(m_client)) {
        int x = 0, y = 0;
        gdk_window_get_origin(w, &x, &y);
        return {x, y};
    }
    return {m_x, m_y + MenuBarHeight()};
}

// Sizes are clamped to at least 1. With a 24-pixel bar, an 800 x 600 request sends WM_SIZE for 800
// x 576. WM_MOVE and WM_SIZE go out after any show or hide.
void CWindow::SetPos(int x, int y, int width, int height, UINT flags) {
    bool moved = false;
    if (!(flags & SWP_NOMOVE) && (x != m_x || y != m_y)) {
        m_x = x;
        m_y = y;
        gtk_window_move(GTK_WINDOW(m_top), x, y);
        moved = true;
    }
    bool sized = false;
    if (!(flags & SWP_NOSIZE)) {
        m_width = std::max(width, 1);
        m_height = std::max(height, 1);
        ApplyOuterSize();
        sized = true;
    }
    // With both flags set, the window is shown and then hidden.
    if (flags & SWP_SHOWWINDOW) Show((flags & SWP_NOACTIVATE) ? SW_SHOWNOACTIVATE : SW_SHOW);
    if (flags & SWP_HIDEWINDOW) Show(SW_HIDE);
    if (moved) SendMove();
    if (sized) UpdateClientSize(m_width, std::max(0, m_height - MenuBarHeight()));
}

// Sends width in the low word and height in the high word: 800 x 576 gives lParam 0x02400320.
// While minimised, OnWindowState sends WM_SIZE instead.
void CWindow::UpdateClientSize(int width, int height) {
    // Allocations while the widgets are built are provisional.
    if (!m_created || m_minimized || (width == m_clientWidth && height == m_clientHeight)) return;
    m_clientWidth = width;
    m_clientHeight = height;
    Send(WM_SIZE, SIZE_RESTORED, MAKELPARAM(static_cast<WORD>(width), static_cast<WORD>(height)));
}

void CWindow::SendMove() {
    if (!m_created) return;
    POINT origin = ClientOrigin();
    Send(WM_MOVE, 0, MAKELPARAM(static_cast<WORD>(origin.x), static_cast<WORD>(origin.y)));
}

// Returns the visibility before the call. Every command except SW_HIDE marks the client area as
// needing paint.
bool CWindow::Show(int command) {
    bool wasVisible = gtk_widget_get_visible(m_top);
    switch (command) {
        case SW_HIDE:
            gtk_widget_hide(m_top);
            return wasVisible;
        case SW_MINIMIZE:
        case SW_SHOWMINIMIZED:
            gtk_widget_show(m_top);
            gtk_window_iconify(GTK_WINDOW(m_top));
            break;
        case SW_MAXIMIZE:
            gtk_window_maximize(GTK_WINDOW(m_top));
            gtk_widget_show(m_top);
            break;
        case SW_RESTORE:
            gtk_window_deiconify(GTK_WINDOW(m_top));
            gtk_window_unmaximize(GTK_WINDOW(m_top));
            gtk_widget_show(m_top);
            break;
        // Covers the plain show commands. A visible window is activated unless the command is
        // SW_SHOWNOACTIVATE; a hidden one is shown, and OnMap activates it once it is mapped.
        default:
            if (wasVisible) {
                if (command != SW_SHOWNOACTIVATE) Activate();
            } else {
                m_activateOnMap = command != SW_SHOWNOACTIVATE;
                gtk_widget_show(m_top);
            }
            break;
    }
    m_needsPaint = true;
    return wasVisible;
}

bool CWindow::IsActive() const { return gtk_window_is_active(GTK_WINDOW(m_top)); }

void CWindow::Activate() { gtk_window_present(GTK_WINDOW(m_top)); }

void CWindow::Focus() {
    Activate();
    gtk_widget_grab_focus(m_client);
}

// Accepts URI lists dropped anywhere on the toplevel as copies. The data arrives in
// OnDragDataReceived.
void CWindow::AcceptFiles(bool accept) {
    if (accept) {
        static GtkTargetEntry target{const_cast<char*>("text/uri-list"), 0, 0};
        gtk_drag_dest_set(
            m_top, static_cast<GtkDestDefaults>(GTK_DEST_DEFAULT_MOTION | GTK_DEST_DEFAULT_DROP),
            &target, 1, GDK_ACTION_COPY);
    } else {
        gtk_drag_dest_unset(m_top);
    }
}

// Only the client area's cursor changes. A null cursor makes it use its parent's cursor again.
void CWindow::HideCursor(bool hidden) {
    GdkWindow* w = gtk_widget_get_window(m_client);
    if (!w) return;
    if (hidden) {
        GdkCursor* blank = gdk_cursor_new_for_display(gdk_window_get_display(w), GDK_BLANK_CURSOR);
        gdk_window_set_cursor(w, blank);
        g_object_unref(blank);
    } else {
        gdk_window_set_cursor(w, nullptr);
    }
}

// False before the client is realised or when GDK is not on X11. The XID is the client's own X
// window, not the toplevel's.
bool CWindow::NativeWindow(void** display, unsigned long* window) const {
    GdkWindow* w = gtk_widget_get_window(m_client);
    if (!w || !GDK_IS_X11_WINDOW(w)) return false;
    if (display) *display = GDK_DISPLAY_XDISPLAY(gdk_window_get_display(w));
    if (window) *window = GDK_WINDOW_XID(w);
    return true;
}

void CWindow::Post(UINT message, WPARAM wParam, LPARAM lParam, unsigned time, double rootX,
                   double rootY, wchar_t character) {
    // The root coordinates become the message's point.
    MSG msg{Handle(), message, wParam,
            lParam,   time,    {static_cast<LONG>(rootX), static_cast<LONG>(rootY)}};
    CMessageQueue::Instance().Post(msg, character);
}

void CWindow::OnMenuCommand(UINT id) {
    // Posted rather than sent, with 0 in the high word and the time of the current GTK event.
    Post(WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), 0), 0, gtk_get_current_event_time(), 0, 0);
}

void CWindow::OnMenuOpened() {
    // Guards against nested openings, so only one WM_ENTERMENULOOP goes out until the bar's
    // deactivate sends the matching WM_EXITMENULOOP.
    if (m_inMenuLoop) return;
    m_inMenuLoop = true;
    Send(WM_ENTERMENULOOP, FALSE, 0);
}

void CWindow::OnMenuBarDeactivate(GtkWidget*, void* self) {
    auto* w = static_cast<CWindow*>(self);
    if (!w->m_inMenuLoop) return;
    w->m_inMenuLoop = false;
    w->Send(WM_EXITMENULOOP, FALSE, 0);
}

int CWindow::OnDelete(GtkWidget*, GdkEventAny*, void* self) {
    // Only DestroyWindow destroys a window; closing asks the window procedure.
    static_cast<CWindow*>(self)->Send(WM_CLOSE, 0, 0);
    // TRUE stops GTK's default handler, which would destroy the window.
    return TRUE;
}

int CWindow::OnKey(GtkWidget*, GdkEventKey* event, void* self) {
    auto* w = static_cast<CWindow*>(self);
    // Set only while OpenMenuByAccessKey replays a key; returning FALSE lets GTK handle that key.
    if (w->m_keysToGtk) return FALSE;
    GdkKeymap* keymap = gdk_keymap_get_for_display(gdk_window_get_display(event->window));
    // Virtual keys name the key, not the character: Shift+'1' is still '1'.
    guint base = event->keyval;
    gdk_keymap_translate_keyboard_state(keymap, event->hardware_keycode,
                                        static_cast<GdkModifierType>(0), event->group, &base,
                                        nullptr, nullptr, nullptr);
    int vk = VirtualKeyFromKeyval(base);
    if (!vk) vk = VirtualKeyFromKeyval(event->keyval);
    // Keys with no virtual-key code are swallowed and post nothing.
    if (!vk) return TRUE;

    bool released = event->type == GDK_KEY_RELEASE;
    bool control = (event->state & GDK_CONTROL_MASK) != 0;
    // Pressing Alt itself counts as Alt held, so that key-down is a system key.
    bool alt = (event->state & GDK_MOD1_MASK) != 0 || (vk == VK_MENU && !released);
    // Alt without Control, or F10, makes a system message.
    bool system = (alt && !control) || vk == VK_F10;
    // Auto-repeat presses find their keycode already in m_keysHeld; every release counts as
    // previously down.
    bool wasDown = released || w->m_keysHeld.count(event->hardware_keycode) != 0;
    if (released) {
        w->m_keysHeld.erase(event->hardware_keycode);
    } else {
        w->m_keysHeld.insert(event->hardware_keycode);
    }

    UINT message =
        released ? (system ? WM_SYSKEYUP : WM_KEYUP) : (system ? WM_SYSKEYDOWN : WM_KEYDOWN);
    LPARAM lParam = KeyMessageLParam(event->hardware_keycode - 8, system && alt, wasDown, released);
    wchar_t character = static_cast<wchar_t>(gdk_keyval_to_unicode(event->keyval));
    if (control &&
        ((character >= L'a' && character <= L'z') || (character >= L'A' && character <= L'Z'))) {
        // Control turns a letter into its control character: Ctrl+C, 'c' = 0x63, becomes 0x03.
        character &= 0x1F;
    }
    // The copy lets OpenMenuByAccessKey replay an Alt+letter press to GTK. Only the latest one is
    // kept.
    if (message == WM_SYSKEYDOWN && character) {
        if (w->m_lastSystemKey) gdk_event_free(static_cast<GdkEvent*>(w->m_lastSystemKey));
        w->m_lastSystemKey = gdk_event_copy(reinterpret_cast<GdkEvent*>(event));
    }
    // A key-up carries no character.
    w->Post(message, static_cast<WPARAM>(vk), lParam, event->time, 0, 0, released ? 0 : character);
    return TRUE;
}

int CWindow::OnButton(GtkWidget*, GdkEventButton* event, void* self) {
    // Double and triple clicks also arrive as single presses; Windows sends them as
    // such to a class without CS_DBLCLKS.
    if (event->type != GDK_BUTTON_PRESS && event->type != GDK_BUTTON_RELEASE) return TRUE;
    bool down = event->type == GDK_BUTTON_PRESS;
    UINT message = 0;
    WPARAM button = 0;
    unsigned mask = 0;
    switch (event->button) {
        case 1:
            message = down ? WM_LBUTTONDOWN : WM_LBUTTONUP, button = MK_LBUTTON,
            mask = GDK_BUTTON1_MASK;
            break;
        case 2:
            message = down ? WM_MBUTTONDOWN : WM_MBUTTONUP, button = MK_MBUTTON,
            mask = GDK_BUTTON2_MASK;
            break;
        case 3:
            message = down ? WM_RBUTTONDOWN : WM_RBUTTONUP, button = MK_RBUTTON,
            mask = GDK_BUTTON3_MASK;
            break;
        default:
            return TRUE;
    }
    // GDK's state holds the buttons as they were before the event. Dropping this button and adding
    // it back only on presses gives the state after the event: a left release with the right
    // button held gives MK_RBUTTON.
    WPARAM keys = MouseKeys(event->state & ~mask) | (down ? button : 0);
    static_cast<CWindow*>(self)->Post(message, keys, PointLParam(event->x, event->y), event->time,
                                      event->x_root, event->y_root);
    return TRUE;
}

int CWindow::OnMotion(GtkWidget*, GdkEventMotion* event, void* self) {
    static_cast<CWindow*>(self)->Post(WM_MOUSEMOVE, MouseKeys(event->state),
                                      PointLParam(event->x, event->y), event->time, event->x_root,
                                      event->y_root);
    return TRUE;
}

// Only vertical notches count; other directions post nothing. A notch down gives delta -120,
// carried in the high word as 0xFF88.
int CWindow::OnScroll(GtkWidget*, GdkEventScroll* event, void* self) {
    int delta = 0;
    if (event->direction == GDK_SCROLL_UP) delta = WHEEL_DELTA;
    if (event->direction == GDK_SCROLL_DOWN) delta = -WHEEL_DELTA;
    if (delta == 0) return TRUE;
    // WM_MOUSEWHEEL carries screen coordinates.
    WPARAM wParam = MAKEWPARAM(static_cast<WORD>(MouseKeys(event->state)),
                               static_cast<WORD>(static_cast<short>(delta)));
    static_cast<CWindow*>(self)->Post(WM_MOUSEWHEEL, wParam,
                                      PointLParam(event->x_root, event->y_root), event->time,
                                      event->x_root, event->y_root);
    return TRUE;
}

int CWindow::OnWindowState(GtkWidget*, GdkEventWindowState* event, void* self) {
    auto* w = static_cast<CWindow*>(self);
    // Only changes to minimisation matter. FALSE lets GTK's other handlers run.
    if (!(event->changed_mask & GDK_WINDOW_STATE_ICONIFIED)) return FALSE;
    bool minimized = (event->new_window_state & GDK_WINDOW_STATE_ICONIFIED) != 0;
    if (minimized == w->m_minimized) return FALSE;
    w->m_minimized = minimized;
    if (minimized) {
        w->Send(WM_SIZE, SIZE_MINIMIZED, 0);
    } else {
        // On restore, the recorded client size is sent again.
        w->Send(
            WM_SIZE, SIZE_RESTORED,
            MAKELPARAM(static_cast<WORD>(w->m_clientWidth), static_cast<WORD>(w->m_clientHeight)));
    }
    return FALSE;
}

int CWindow::OnConfigure(GtkWidget*, GdkEventConfigure*, void* self) {
    auto* w = static_cast<CWindow*>(self);
    int x = 0, y = 0;
    gtk_window_get_position(GTK_WINDOW(w->m_top), &x, &y);
    // SetPos records its target before moving, so the configure event that follows its own move
    // finds no change and sends no second WM_MOVE.
    if (x != w->m_x || y != w->m_y) {
        w->m_x = x;
        w->m_y = y;
        w->SendMove();
    }
    return FALSE;
}

int CWindow::OnMap(GtkWidget*, GdkEventAny*, void* self) {
    auto* w = static_cast<CWindow*>(self);
    // Showing a window activates it, as on Windows; without a window manager that is
    // the keyboard focus.
    if (w->m_activateOnMap) {
        w->m_activateOnMap = false;
        w->Activate();
    }
    return FALSE;
}

int CWindow::OnDraw(GtkWidget*, cairo_t*, void* self) {
    static_cast<CWindow*>(self)->m_needsPaint = true;
    // TRUE keeps GTK from drawing; the draw only marks the area for painting by the program.
    return TRUE;
}

void CWindow::OnClientAllocate(GtkWidget*, void* allocation, void* self) {
    auto* a = static_cast<GdkRectangle*>(allocation);
    static_cast<CWindow*>(self)->UpdateClientSize(a->width, a->height);
}

void CWindow::OnActiveChanged(GObject*, GParamSpec*, void* self) {
    auto* w = static_cast<CWindow*>(self);
    // m_wasActive filters out repeated notifications. The high word is 1 while minimised.
    bool active = w->IsActive();
    if (active == w->m_wasActive) return;
    w->m_wasActive = active;
    w->Send(WM_ACTIVATE, MAKEWPARAM(active ? WA_ACTIVE : WA_INACTIVE, w->m_minimized ? 1 : 0), 0);
}

void CWindow::OnDragDataReceived(GtkWidget*, GdkDragContext*, int, int, GtkSelectionData* data,
                                 unsigned, unsigned time, void* self) {
    auto* w = static_cast<CWindow*>(self);
    auto drop = std::make_unique<HDROP__>();
    if (gchar** uris = gtk_selection_data_get_uris(data)) {
        for (gchar** uri = uris; *uri; ++uri) {
            // URIs that are not local files give no path and are skipped.
            if (gchar* path = g_filename_from_uri(*uri, nullptr, nullptr)) {
                drop->files.push_back(Utf8ToWideText(path));
                g_free(path);
            }
        }
        g_strfreev(uris);
    }
    // A drop with no local files posts nothing.
    if (drop->files.empty()) return;
    // The HDROP leaves the unique_ptr and travels in wParam.
    w->Post(WM_DROPFILES, reinterpret_cast<WPARAM>(drop.release()), 0, time, 0, 0);
}

// False for an unknown handle or when the client has no X window.
bool GetNativeWindowX11(HWND hwnd, void** display, unsigned long* window) {
    CWindow* w = CWindow::FromHandle(hwnd);
    return w && w->NativeWindow(display, window);
}

// False for an unknown handle or when GDK has no positive size for the client's window.
bool GetNativeWindowSize(HWND hwnd, int* width, int* height) {
    CWindow* w = CWindow::FromHandle(hwnd);
    return w && w->NativeSize(width, height);
}
