#pragma once
// A window (HWND): a GTK top-level holding the menu bar and, below it, the client
// area, a drawing area with an X window of its own that GTK never paints (the
// graphics layer draws into it). GTK's signals become Windows messages: input and
// menu commands are posted to the queue, size, move, activation, closing and the
// menu loop are sent to the window procedure at once, as Windows sends them.
//
// Threads: a window belongs to the main thread, which runs GTK; every member below
// is called there, except FromHandle, IsLive and PostIfLive, which any thread may
// call. The registry of live windows is guarded by a lock of its own; Destroy takes
// the window out of it and drops its queued messages under that lock, and
// PostIfLive checks and queues under it too, so a message is never queued for a
// window that is gone. Handles are numbers that are never reused, so a stale handle
// cannot reach a window created later.

#include <set>
#include <string>
#include <vector>

#include "win32/Menu.h"
#include "win32/Shell.h"

typedef struct _GtkWidget GtkWidget;
typedef struct _GdkEventKey GdkEventKey;
typedef struct _GdkEventButton GdkEventButton;
typedef struct _GdkEventMotion GdkEventMotion;
typedef struct _GdkEventScroll GdkEventScroll;
typedef struct _GdkEventWindowState GdkEventWindowState;
typedef struct _GdkEventConfigure GdkEventConfigure;
typedef struct _GdkEventAny GdkEventAny;
typedef struct _GdkDragContext GdkDragContext;
typedef struct _GtkSelectionData GtkSelectionData;
typedef struct _GParamSpec GParamSpec;
typedef struct _GObject GObject;
typedef struct _cairo cairo_t;

// The files of one drop (HDROP).
struct HDROP__ {
    std::vector<std::wstring> files;
};

class CWindow final : public CMenu::ISink {
public:
    struct Params {
        WNDPROC proc = nullptr;
        HICON icon = nullptr;
        std::wstring title;
        DWORD style = 0;
        int x = 0, y = 0, width = 0, height = 0;
        bool defaultPosition = false;
        HMENU menu = nullptr;
    };

    explicit CWindow(const Params& params);
    ~CWindow();
    CWindow(const CWindow&) = delete;
    CWindow& operator=(const CWindow&) = delete;

    HWND Handle() const { return m_handle; }
    // The live window behind a handle, or null. Only the main thread may use the
    // window it returns.
    static CWindow* FromHandle(HWND hwnd);
    static bool IsLive(HWND hwnd);
    // Queues msg for its window, unless that window is not live (false).
    static bool PostIfLive(const MSG& msg);
    static std::vector<CWindow*> All();

    // Calls the window procedure; WM_COMMAND from menus and accelerators is traced to
    // the file LUMAVIEW_TRACE_COMMANDS names, when it is set.
    LRESULT Send(UINT message, WPARAM wParam, LPARAM lParam);
    // WM_DESTROY and WM_NCDESTROY, then the widgets and the menu go. The object itself
    // is freed by FreeDestroyed once no window procedure runs.
    void Destroy();
    static void FreeDestroyed();

    WNDPROC m_proc;
    LONG_PTR m_userData = 0;

    HMENU Menu() const { return m_menu; }
    GtkWidget* TopLevel() const { return m_top; }
    bool OpenMenuByAccessKey(wchar_t c);
    void SetTitle(const std::wstring& title);

    RECT ClientRect() const;
    RECT WindowRect() const;
    POINT ClientOrigin() const;
    void SetPos(int x, int y, int width, int height, UINT flags);
    // From here on size and move changes are sent (after WM_CREATE).
    void MarkCreated() { m_created = true; }
    bool Show(int command);
    bool NeedsPaint() const { return m_needsPaint; }
    void Validate() { m_needsPaint = false; }
    bool IsActive() const;
    void Activate();
    // Activates the window and gives its client area the keyboard focus.
    void Focus();
    void AcceptFiles(bool accept);
    void HideCursor(bool hidden);
    bool NativeWindow(void** display, unsigned long* window) const;
    // The size of the client area's X window as GDK last made it or was told it,
    // minimised or not; false before it has one.
    bool NativeSize(int* width, int* height) const;

private:
    void OnMenuCommand(UINT id) override;
    void OnMenuOpened() override;

    void Post(UINT message, WPARAM wParam, LPARAM lParam, unsigned time, double rootX, double rootY,
              wchar_t character = 0);
    int MenuBarHeight() const;
    void ApplyOuterSize();
    void UpdateClientSize(int width, int height);
    void SendMove();
    void Disconnect();

    static int OnDelete(GtkWidget*, GdkEventAny*, void* self);
    static int OnKey(GtkWidget*, GdkEventKey* event, void* self);
    static int OnButton(GtkWidget*, GdkEventButton* event, void* self);
    static int OnMotion(GtkWidget*, GdkEventMotion* event, void* self);
    static int OnScroll(GtkWidget*, GdkEventScroll* event, void* self);
    static int OnWindowState(GtkWidget*, GdkEventWindowState* event, void* self);
    static int OnConfigure(GtkWidget*, GdkEventConfigure* event, void* self);
    static int OnMap(GtkWidget*, GdkEventAny*, void* self);
    static int OnDraw(GtkWidget*, cairo_t*, void* self);
    static void OnClientAllocate(GtkWidget*, void* allocation, void* self);
    static void OnActiveChanged(GObject*, GParamSpec*, void* self);
    static void OnMenuBarDeactivate(GtkWidget*, void* self);
    static void OnDragDataReceived(GtkWidget*, GdkDragContext*, int x, int y,
                                   GtkSelectionData* data, unsigned info, unsigned time,
                                   void* self);

    const HWND m_handle;
    GtkWidget* m_top = nullptr;
    GtkWidget* m_menuBar = nullptr;
    GtkWidget* m_client = nullptr;
    HMENU m_menu = nullptr;
    DWORD m_style;
    int m_x = 0, m_y = 0, m_width = 0, m_height = 0;
    int m_clientWidth = -1, m_clientHeight = -1;
    bool m_minimized = false;
    bool m_needsPaint = true;
    bool m_inMenuLoop = false;
    bool m_activateOnMap = false;
    bool m_destroyed = false;
    bool m_created = false;
    bool m_wasActive = false;
    std::set<unsigned> m_keysHeld;
    // The last key press with Alt, handed back to GTK when the window procedure leaves
    // its WM_SYSCHAR to the default handling (menu access keys).
    void* m_lastSystemKey = nullptr;
    bool m_keysToGtk = false;
};
