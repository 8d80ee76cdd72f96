#pragma once
// One web view of the engine: a WebKitWebView over the fdo backend's exportable view
// backend, whose frames arrive as shared-memory buffers and are copied into a packed
// BGRA buffer (premultiplied alpha, rows width * 4 bytes).
//
// Main thread only, with the engine running. The sink is called from inside the
// engine's pump. The view logs what the program would otherwise never hear of: a
// script of the program that fails (each failure once per document), and a web
// process that ends under the page (which it then loads again).

#include <cstdint>
#include <string>
#include <unordered_set>
#include <vector>

// Before GLib, which defines TRUE and FALSE as macros.
#include "win32/WinTypes.h"

#include <wpe/webkit.h>

struct wpe_view_backend;
struct wpe_view_backend_exportable_fdo;
struct wpe_fdo_shm_exported_buffer;

class WpeView {
public:
    class Sink {
    public:
        // A new frame, width x height packed BGRA, valid for the call.
        virtual void OnViewFrame(const uint8_t* pixels, int width, int height) = 0;
        // Before a navigation of any frame of the page; true ignores it.
        virtual bool OnViewNavigation(const char* uri, WebKitNavigationType type,
                                      bool isRedirect) = 0;
        // The page asks for a new window (a link with a target, window.open). The view
        // never opens one.
        virtual void OnViewNewWindow(const char* uri, const char* frameName,
                                     bool userGesture) = 0;
        // The main frame finished loading (after a failure too).
        virtual void OnViewLoadFinished() = 0;
        virtual void OnViewLoadFailed(const char* uri, const GError* error) = 0;
        // The page's address changed.
        virtual void OnViewUri(const char* uri) = 0;

    protected:
        ~Sink() = default;
    };

    // A transparent view paints nothing where the page paints nothing.
    WpeView(Sink& sink, int width, int height, bool transparent);
    ~WpeView();
    WpeView(const WpeView&) = delete;
    WpeView& operator=(const WpeView&) = delete;

    // The view behind a WebKit view made here, or null.
    static WpeView* FromWebView(WebKitWebView* view);

    void LoadUri(const std::string& uri);
    // Shows `html` as the page at `uri`.
    void LoadHtml(const std::string& html, const std::string& uri);
    void RunJavaScript(const std::string& code);
    void SetSize(int width, int height);
    int Width() const { return m_width; }
    int Height() const { return m_height; }

    // Pointer input in view pixels. Buttons are WPE's numbers: 1 left, 2 right, 3 middle.
    void PointerMotion(int x, int y);
    void PointerButton(int x, int y, uint32_t button, bool pressed);
    // WPE's axis sign: positive y scrolls up (the DOM's deltaY is negative).
    void Axis(int x, int y, double dx, double dy);

    // Inside the engine's pump, from the view's own signals and script results.
    void OnLoadEvent(WebKitLoadEvent event);
    void OnScriptFailed(const std::string& message);
    void OnWebProcessTerminated(WebKitWebProcessTerminationReason reason);

    bool IsLoading() const;
    // The HTTP status of the main resource; 0 for pages that are not HTTP.
    int StatusCode() const;

    // The last frame, packed; empty before the first.
    const std::vector<uint8_t>& Frame() const { return m_frame; }
    int FrameWidth() const { return m_frameWidth; }
    int FrameHeight() const { return m_frameHeight; }

private:
    // The exportable backend outlives this object when WebKit keeps the web view alive
    // a little longer; its frames then go nowhere.
    struct ExportTarget {
        WpeView* view = nullptr;
        wpe_view_backend_exportable_fdo* exportable = nullptr;
    };

    static void ExportShmBuffer(void* data, wpe_fdo_shm_exported_buffer* buffer);
    void Pointer(uint32_t type, int x, int y, uint32_t button, uint32_t state);

    Sink& m_sink;
    ExportTarget* m_target = nullptr;
    wpe_view_backend* m_backend = nullptr;
    WebKitWebView* m_view = nullptr;
    int m_width;
    int m_height;
    std::vector<uint8_t> m_frame;
    int m_frameWidth = 0;
    int m_frameHeight = 0;
    uint32_t m_buttons = 0;  // WPE's modifier bits of the buttons held down
    // Loaded again after its web process died, and not yet finished loading.
    bool m_reloadingAfterCrash = false;
    // The script failures logged since the page's document was last replaced.
    std::unordered_set<std::string> m_scriptFailuresSaid;
};
