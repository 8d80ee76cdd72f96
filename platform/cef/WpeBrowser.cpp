/*
 * Adapts the browser interface to a WebKit view. Each WpeBrowser owns a WpeView and, unless
 * windowless, a BrowserWindow, and it stays in a process-wide open list from Create until
 * CloseBrowser. Client calls go down to the view, some queued through WpeEngine::Post. The view
 * and window call back through the OnView and OnWindow methods, which turn paints, navigations,
 * load results and input into client handler calls.
 */
#include "cef/WpeBrowser.h"

#include <algorithm>
#include <atomic>

#include "cef/WpeEngine.h"
#include "win32/GtkSession.h"
#include "win32/Windows.h"

#include <gio/gio.h>

namespace {

// Holds a reference to every open browser, so a browser with no other holder stays alive until
// CloseBrowser removes it; FromView and CloseAll search it.
std::vector<CefRefPtr<WpeBrowser>>& OpenBrowsers() {
    static std::vector<CefRefPtr<WpeBrowser>> browsers;
    return browsers;
}

// Set through SetNavigationHook; while null, OnViewNavigation returns false without building a
// request.
CefRefPtr<CefRenderProcessHandler>& NavigationHook() {
    static CefRefPtr<CefRenderProcessHandler> hook;
    return hook;
}

std::atomic<int> g_nextId{1};

// Used when the client has no size to give.
constexpr int kDefaultWidth = 800;
constexpr int kDefaultHeight = 600;

cef_navigation_type_t NavigationType(WebKitNavigationType type) {
    switch (type) {
    case WEBKIT_NAVIGATION_TYPE_LINK_CLICKED: return NAVIGATION_LINK_CLICKED;
    case WEBKIT_NAVIGATION_TYPE_FORM_SUBMITTED: return NAVIGATION_FORM_SUBMITTED;
    case WEBKIT_NAVIGATION_TYPE_BACK_FORWARD: return NAVIGATION_BACK_FORWARD;
    case WEBKIT_NAVIGATION_TYPE_RELOAD: return NAVIGATION_RELOAD;
    case WEBKIT_NAVIGATION_TYPE_FORM_RESUBMITTED: return NAVIGATION_FORM_RESUBMITTED;
    default: return NAVIGATION_OTHER;
    }
}

// Maps a WebKit or glib error by domain and code. An unlisted code in a known domain, or an
// unknown domain, gives ERR_FAILED, and every resolver error counts as an unresolved name.
cef_errorcode_t ErrorCode(const GError* error) {
    if (error->domain == WEBKIT_NETWORK_ERROR) {
        switch (error->code) {
        case WEBKIT_NETWORK_ERROR_CANCELLED: return ERR_ABORTED;
        case WEBKIT_NETWORK_ERROR_FILE_DOES_NOT_EXIST: return ERR_FILE_NOT_FOUND;
        case WEBKIT_NETWORK_ERROR_UNKNOWN_PROTOCOL: return ERR_UNKNOWN_URL_SCHEME;
        default: return ERR_FAILED;
        }
    }
    if (error->domain == WEBKIT_POLICY_ERROR) {
        switch (error->code) {
        // A navigation that became a download, or that a policy decision stopped.
        case WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE: return ERR_ABORTED;
        case WEBKIT_POLICY_ERROR_CANNOT_SHOW_URI: return ERR_UNKNOWN_URL_SCHEME;
        default: return ERR_FAILED;
        }
    }
    if (error->domain == G_IO_ERROR) {
        switch (error->code) {
        case G_IO_ERROR_CANCELLED: return ERR_ABORTED;
        case G_IO_ERROR_NOT_FOUND: return ERR_FILE_NOT_FOUND;
        case G_IO_ERROR_CONNECTION_REFUSED: return ERR_CONNECTION_REFUSED;
        case G_IO_ERROR_HOST_NOT_FOUND: return ERR_NAME_NOT_RESOLVED;
        default: return ERR_FAILED;
        }
    }
    if (error->domain == G_RESOLVER_ERROR) return ERR_NAME_NOT_RESOLVED;
    return ERR_FAILED;
}

// The text handed to OnLoadError; ERR_FAILED and any code not listed here both read ERR_FAILED.
const char* ErrorName(cef_errorcode_t code) {
    switch (code) {
    case ERR_NONE: return "ERR_NONE";
    case ERR_ABORTED: return "ERR_ABORTED";
    case ERR_FILE_NOT_FOUND: return "ERR_FILE_NOT_FOUND";
    case ERR_CONNECTION_REFUSED: return "ERR_CONNECTION_REFUSED";
    case ERR_NAME_NOT_RESOLVED: return "ERR_NAME_NOT_RESOLVED";
    case ERR_UNKNOWN_URL_SCHEME: return "ERR_UNKNOWN_URL_SCHEME";
    default: return "ERR_FAILED";
    }
}

uint32_t WpeButton(cef_mouse_button_type_t type) {
    switch (type) {
    case MBT_MIDDLE: return 3;
    case MBT_RIGHT: return 2;
    default: return 1;
    }
}

}  // namespace

// Returns null before the engine exists, off the main thread, or when a windowed browser finds no
// GTK session. The size is the window info's when positive, else 800x600. A windowless browser
// takes its render handler's rectangle over both when that is positive: width 0 with a handler
// answering 1280x720 gives 1280x720.
CefRefPtr<WpeBrowser> WpeBrowser::Create(const CefWindowInfo& windowInfo,
                                         CefRefPtr<CefClient> client, const CefString& url) {
    if (!WpeEngine::Instance() || !WpeEngine::OnMainThread()) return nullptr;
    const bool windowless = windowInfo.windowless_rendering_enabled != 0;
    if (!windowless && !EnsureGtk()) return nullptr;

    CefRefPtr<WpeBrowser> browser = new WpeBrowser(windowInfo, client);
    int width = windowInfo.width > 0 ? windowInfo.width : kDefaultWidth;
    int height = windowInfo.height > 0 ? windowInfo.height : kDefaultHeight;
    if (windowless) {
        CefRefPtr<CefRenderHandler> render = client ? client->GetRenderHandler() : nullptr;
        CefRect rect;
        if (render && render->GetViewRect(browser, rect) && rect.width > 0 && rect.height > 0) {
            width = rect.width;
            height = rect.height;
        }
    } else {
        browser->m_window.reset(new BrowserWindow(*browser, windowInfo.window_name.ToString(),
                                                  width, height,
                                                  (windowInfo.style & WS_THICKFRAME) != 0));
    }
    browser->m_view.reset(
        new WpeView(*browser, width, height, windowInfo.transparent_painting_enabled != 0));
    OpenBrowsers().push_back(browser);
    // The client hears of the browser through OnAfterCreated before its first address starts
    // loading; an empty address loads nothing.
    if (CefRefPtr<CefLifeSpanHandler> life = client ? client->GetLifeSpanHandler() : nullptr) {
        life->OnAfterCreated(browser.get());
    }
    if (!url.empty() && browser->m_view) browser->m_view->LoadUri(url.ToString());
    return browser;
}

void WpeBrowser::SetNavigationHook(CefRefPtr<CefRenderProcessHandler> hook) {
    NavigationHook() = std::move(hook);
}

void WpeBrowser::CloseAll() {
    // Iterates a copy, as each CloseBrowser erases its browser from the list being walked.
    std::vector<CefRefPtr<WpeBrowser>> open = OpenBrowsers();
    for (auto& browser : open) browser->CloseBrowser(true);
}

CefRefPtr<WpeBrowser> WpeBrowser::FromView(const WpeView* view) {
    // Null for a view that no open browser owns, such as one whose browser has already closed.
    for (auto& browser : OpenBrowsers()) {
        if (browser->m_view.get() == view) return browser;
    }
    return nullptr;
}

WpeBrowser::WpeBrowser(const CefWindowInfo& windowInfo, CefRefPtr<CefClient> client)
    : m_id(g_nextId++), m_windowInfo(windowInfo), m_client(std::move(client)) {}

WpeBrowser::~WpeBrowser() = default;

void WpeBrowser::WithView(std::function<void(WpeView&)> work) {
    // The queued work holds its own reference, so the browser outlives the wait. It checks the
    // view when it runs, so work for a browser closed in between is dropped.
    auto later = [self = CefRefPtr<WpeBrowser>(this), work] {
        if (self->m_view) work(*self->m_view);
    };
    if (!WpeEngine::OnMainThread()) {
        WpeEngine::Post(std::move(later));
        return;
    }
    // On the main thread the call goes ahead at once, unless calls from other threads
    // wait in the queue: then it waits behind them, so that a load or script asked for
    // later never runs before one asked for earlier.
    if (WpeEngine::PostIfPending(std::move(later))) return;
    if (WpeEngine::Instance() && m_view) work(*m_view);
}

bool WpeBrowser::IsLoading() { return m_view && m_view->IsLoading(); }

bool WpeBrowser::SendProcessMessage(CefProcessId, CefRefPtr<CefProcessMessage> message) {
    // The message reaches the client on a later pump, tagged as coming from the renderer whatever
    // target was named; the result is whatever Post returns.
    if (!message) return false;
    return WpeEngine::Post([self = CefRefPtr<WpeBrowser>(this), message] {
        if (CefRefPtr<CefClient> client = self->OpenClient()) {
            client->OnProcessMessageReceived(self.get(), PID_RENDERER, message);
        }
    });
}

void WpeBrowser::CloseBrowser(bool forceClose) {
    if (!m_view) return;
    CefRefPtr<WpeBrowser> self(this);  // the open list lets go below
    CefRefPtr<CefLifeSpanHandler> life = m_client ? m_client->GetLifeSpanHandler() : nullptr;
    // A handler's DoClose answering true keeps the browser open unless the close is forced; a
    // forced close goes ahead either way.
    if (life && life->DoClose(this) && !forceClose) return;
    {
        // The window is torn down inside a GTK scope and the view after it. OnBeforeClose comes
        // last, once the browser has left the open list.
        WpeEngine::GtkScope scope;
        m_window.reset();
    }
    m_view.reset();
    auto& open = OpenBrowsers();
    open.erase(std::remove(open.begin(), open.end(), self), open.end());
    if (life) life->OnBeforeClose(this);
    // A second CloseBrowser on the same browser returns at its first line, since the view is
    // already gone.
    m_client = nullptr;
}

void WpeBrowser::WasResized() {
    WpeEngine::Post([self = CefRefPtr<WpeBrowser>(this)] { self->ApplyViewRect(); });
}

void WpeBrowser::ApplyViewRect() {
    CefRefPtr<CefClient> client = OpenClient();
    CefRefPtr<CefRenderHandler> render = client ? client->GetRenderHandler() : nullptr;
    CefRect rect;
    // Only a windowless browser follows the render handler; a windowed one is sized by its window
    // through OnWindowResized.
    if (!m_window && render && render->GetViewRect(this, rect)) {
        m_view->SetSize(rect.width, rect.height);
    }
}

void WpeBrowser::Invalidate(PaintElementType type) {
    if (type != PET_VIEW) return;
    // The engine paints only what changed; a frame of the current size is the picture
    // the page shows now. One of another size waits for the engine's next.
    WpeEngine::Post([self = CefRefPtr<WpeBrowser>(this)] {
        WpeView* view = self->m_view.get();
        // Nothing is sent before the engine's first frame, and a stored frame goes through
        // OnViewFrame's size check like any other.
        if (view && !view->Frame().empty()) {
            self->OnViewFrame(view->Frame().data(), view->FrameWidth(), view->FrameHeight());
        }
    });
}

void WpeBrowser::PointerAt(int x, int y) {
    // Repeated positions are dropped, so a click at the spot of the last move sends the view no
    // extra motion event.
    if (x == m_pointerX && y == m_pointerY) return;
    m_pointerX = x;
    m_pointerY = y;
    m_view->PointerMotion(x, y);
}

void WpeBrowser::SendMouseClickEvent(const CefMouseEvent& event, MouseButtonType type,
                                     bool mouseUp, int) {
    if (!m_view) return;
    PointerAt(event.x, event.y);
    // The view hears the pointer move to the click's spot first, then the press or release; the
    // click count is not passed on.
    m_view->PointerButton(event.x, event.y, WpeButton(type), !mouseUp);
}

void WpeBrowser::SendMouseMoveEvent(const CefMouseEvent& event, bool) {
    if (m_view) PointerAt(event.x, event.y);
}

void WpeBrowser::SendMouseWheelEvent(const CefMouseEvent& event, int deltaX, int deltaY) {
    // The two conventions agree: positive scrolls up (or left), the content moves down.
    if (m_view) m_view->Axis(event.x, event.y, deltaX, deltaY);
}

void WpeBrowser::OnViewFrame(const uint8_t* pixels, int width, int height) {
    // A windowed browser shows each frame in its own window and never calls the render handler.
    if (m_window) {
        m_window->ShowFrame(pixels, width, height);
        return;
    }
    // A frame still on its way from before a resize does not fit the client's picture
    // of the new size.
    if (width != m_view->Width() || height != m_view->Height()) return;
    CefRefPtr<CefClient> client = OpenClient();
    if (CefRefPtr<CefRenderHandler> render = client ? client->GetRenderHandler() : nullptr) {
        render->OnPaint(this, PET_VIEW, {CefRect(0, 0, width, height)}, pixels, width, height);
    }
}

// Returns the hook's answer, or false when none is set; the hook sees a new request carrying only
// the address.
bool WpeBrowser::OnViewNavigation(const char* uri, WebKitNavigationType type, bool isRedirect) {
    CefRefPtr<CefRenderProcessHandler> hook = NavigationHook();
    if (!hook) return false;
    CefRefPtr<CefRequest> request = CefRequest::Create();
    request->SetURL(uri);
    return hook->OnBeforeNavigation(this, &m_mainFrame, request, NavigationType(type), isRedirect);
}

void WpeBrowser::OnViewNewWindow(const char* uri, const char* frameName, bool userGesture) {
    CefRefPtr<CefClient> client = OpenClient();
    CefRefPtr<CefLifeSpanHandler> life = client ? client->GetLifeSpanHandler() : nullptr;
    if (!life) return;
    // The handler gets copies of the window info and client to change; its changes are dropped,
    // and the disposition it sees is always WOD_NEW_FOREGROUND_TAB.
    CefWindowInfo windowInfo = m_windowInfo;
    CefRefPtr<CefClient> popupClient = client;
    CefBrowserSettings settings;
    bool noJavascriptAccess = false;
    // Whatever the answer, the view opens nothing.
    life->OnBeforePopup(this, &m_mainFrame, uri, frameName ? frameName : "",
                        WOD_NEW_FOREGROUND_TAB, userGesture, CefPopupFeatures(), windowInfo,
                        popupClient, settings, &noJavascriptAccess);
}

void WpeBrowser::OnViewLoadFinished() {
    // After OnViewLoadFailed, the next finish is swallowed, so the client hears OnLoadError but
    // not OnLoadEnd. The flag clears itself for the load after.
    if (std::exchange(m_loadFailed, false)) return;
    CefRefPtr<CefClient> client = OpenClient();
    if (CefRefPtr<CefLoadHandler> load = client ? client->GetLoadHandler() : nullptr) {
        load->OnLoadEnd(this, &m_mainFrame, m_view->StatusCode());
    }
}

void WpeBrowser::OnViewLoadFailed(const char* uri, const GError* error) {
    // Set before the handler lookup and even with no handler, so the following finish is skipped
    // either way.
    m_loadFailed = true;
    CefRefPtr<CefClient> client = OpenClient();
    if (CefRefPtr<CefLoadHandler> load = client ? client->GetLoadHandler() : nullptr) {
        cef_errorcode_t code = ErrorCode(error);
        load->OnLoadError(this, &m_mainFrame, code, ErrorName(code), uri ? uri : "");
    }
}

void WpeBrowser::OnViewUri(const char* uri) {
    // Guarded by the same mutex Frame::GetURL takes, so a reader never sees a half-written
    // address.
    std::lock_guard<std::mutex> lock(m_urlMutex);
    m_url = uri;
}

void WpeBrowser::OnWindowPointerMotion(int x, int y) {
    if (m_view) PointerAt(x, y);
}

void WpeBrowser::OnWindowPointerButton(int x, int y, uint32_t button, bool pressed) {
    if (!m_view) return;
    PointerAt(x, y);
    m_view->PointerButton(x, y, button, pressed);
}

void WpeBrowser::OnWindowScroll(int x, int y, double dx, double dy) {
    if (m_view) m_view->Axis(x, y, dx, dy);
}

void WpeBrowser::OnWindowResized(int width, int height) {
    if (m_view) m_view->SetSize(width, height);
}

void WpeBrowser::OnWindowCloseRequest() {
    // The client hears of it inside the pump, like of everything else the page does.
    WpeEngine::Post([self = CefRefPtr<WpeBrowser>(this)] { self->CloseBrowser(false); });
}

void WpeBrowser::Frame::LoadURL(const CefString& url) {
    m_browser.WithView([url = url.ToString()](WpeView& view) { view.LoadUri(url); });
}

void WpeBrowser::Frame::LoadString(const CefString& html, const CefString& url) {
    m_browser.WithView([html = html.ToString(), url = url.ToString()](WpeView& view) {
        view.LoadHtml(html, url);
    });
}

void WpeBrowser::Frame::ExecuteJavaScript(const CefString& code, const CefString& scriptUrl, int) {
    // WebKit 2.38 takes no address for a script; the engine reads it from this line for
    // its error reports and stack traces.
    std::string script = code.ToString();
    // The newline keeps the directive off the script's last line, where a trailing line comment
    // would swallow it; startLine is not used.
    if (!scriptUrl.empty()) script += "\n//# sourceURL=" + scriptUrl.ToString();
    m_browser.WithView([script = std::move(script)](WpeView& view) { view.RunJavaScript(script); });
}

CefString WpeBrowser::Frame::GetURL() {
    std::lock_guard<std::mutex> lock(m_browser.m_urlMutex);
    return m_browser.m_url;
}
