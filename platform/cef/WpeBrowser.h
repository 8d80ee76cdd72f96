#pragma once
// A browser of the engine: one web view, its host and its main frame, with the
// client's handlers called from the view's events.
//
// Threads: made, driven and closed on the main thread; the handlers run inside the
// engine's pump, except OnAfterCreated and GetViewRect at creation (inside
// CreateBrowserSync) and DoClose and OnBeforeClose when the program closes a browser
// itself (inside CloseBrowser: a client may be gone right after it). Scripts and
// loads from other threads are posted to the pump. The browser and its frame share
// one atomic count; an open browser is held by the list of open browsers, so the
// last reference can only go, on any thread, once its view is gone.

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "cef/CefApp.h"
#include "cef/CefBrowser.h"
#include "cef/CefClient.h"

#include "cef/BrowserWindow.h"
#include "cef/WpeView.h"

class WpeBrowser final : public CefBrowser, public CefBrowserHost, private WpeView::Sink,
                         private BrowserWindow::Sink {
public:
    // Makes a browser on `url`; null when the engine does not run or the window cannot
    // be made.
    static CefRefPtr<WpeBrowser> Create(const CefWindowInfo& windowInfo,
                                        CefRefPtr<CefClient> client, const CefString& url);
    // The handler asked before every navigation; null for none.
    static void SetNavigationHook(CefRefPtr<CefRenderProcessHandler> hook);
    // Closes every open browser, for the engine's end.
    static void CloseAll();
    // The open browser that shows `view`, or null.
    static CefRefPtr<WpeBrowser> FromView(const WpeView* view);

    // CefBrowser
    CefRefPtr<CefBrowserHost> GetHost() override { return this; }
    CefRefPtr<CefFrame> GetMainFrame() override { return &m_mainFrame; }
    int GetIdentifier() override { return m_id; }
    bool IsSame(CefRefPtr<CefBrowser> that) override { return that.get() == this; }
    bool IsLoading() override;
    bool SendProcessMessage(CefProcessId targetProcess,
                            CefRefPtr<CefProcessMessage> message) override;

    // CefBrowserHost
    CefRefPtr<CefBrowser> GetBrowser() override { return this; }
    CefRefPtr<CefClient> GetClient() override { return m_client; }
    HWND GetWindowHandle() override { return nullptr; }
    void CloseBrowser(bool forceClose) override;
    void WasResized() override;
    void Invalidate(PaintElementType type) override;
    void SendMouseClickEvent(const CefMouseEvent& event, MouseButtonType type, bool mouseUp,
                             int clickCount) override;
    void SendMouseMoveEvent(const CefMouseEvent& event, bool mouseLeave) override;
    void SendMouseWheelEvent(const CefMouseEvent& event, int deltaX, int deltaY) override;

    // The client while the browser is open, else null. Main thread.
    CefRefPtr<CefClient> OpenClient() const { return m_view ? m_client : nullptr; }

private:
    class Frame final : public CefFrame {
    public:
        explicit Frame(WpeBrowser& browser) : m_browser(browser) {}
        void AddRef() const override { m_browser.AddRef(); }
        bool Release() const override { return m_browser.Release(); }
        bool HasOneRef() const override { return m_browser.HasOneRef(); }

        void LoadURL(const CefString& url) override;
        void LoadString(const CefString& html, const CefString& url) override;
        void ExecuteJavaScript(const CefString& code, const CefString& scriptUrl,
                               int startLine) override;
        CefString GetURL() override;
        bool IsMain() override { return true; }
        int64_t GetIdentifier() override { return m_browser.m_id; }
        CefRefPtr<CefBrowser> GetBrowser() override { return &m_browser; }

    private:
        WpeBrowser& m_browser;
    };

    WpeBrowser(const CefWindowInfo& windowInfo, CefRefPtr<CefClient> client);
    ~WpeBrowser();

    // Runs `work` with this browser's view now on the main thread, else in the next
    // pump; nothing once the browser has closed.
    void WithView(std::function<void(WpeView&)> work);
    void ApplyViewRect();
    void PointerAt(int x, int y);

    // WpeView::Sink
    void OnViewFrame(const uint8_t* pixels, int width, int height) override;
    bool OnViewNavigation(const char* uri, WebKitNavigationType type, bool isRedirect) override;
    void OnViewNewWindow(const char* uri, const char* frameName, bool userGesture) override;
    void OnViewLoadFinished() override;
    void OnViewLoadFailed(const char* uri, const GError* error) override;
    void OnViewUri(const char* uri) override;

    // BrowserWindow::Sink
    void OnWindowPointerMotion(int x, int y) override;
    void OnWindowPointerButton(int x, int y, uint32_t button, bool pressed) override;
    void OnWindowScroll(int x, int y, double dx, double dy) override;
    void OnWindowResized(int width, int height) override;
    void OnWindowCloseRequest() override;

    const int m_id;
    CefWindowInfo m_windowInfo;
    CefRefPtr<CefClient> m_client;
    Frame m_mainFrame{*this};
    std::unique_ptr<BrowserWindow> m_window;
    std::unique_ptr<WpeView> m_view;
    // A failed load ends with WebKit's "finished" too; that one is no load end.
    bool m_loadFailed = false;
    // The pointer's place in the view as the page last saw it.
    int m_pointerX = -1;
    int m_pointerY = -1;
    mutable std::mutex m_urlMutex;
    std::string m_url;

    CEF_IMPLEMENT_REFCOUNTING(WpeBrowser);
};
