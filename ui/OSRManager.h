#pragma once
// The browser manager ("UIMgr"): starts, pumps and stops the engine, passes the desktop
// mouse to the desktop page and the wheel to the headset panel, opens the About window,
// and is the client of the About window's browser. The panel hands it its page
// commands and load ends too.
//
// Threads: the main thread only. The engine calls the handlers inside Update, which
// pumps it there (a pump on any other thread does nothing); the only other thread is
// each download's short continuation.
//
// Lifetime: the engine runs from Init until Release, or until the manager is destroyed,
// whichever comes first. A reference of the manager's own type, CefRefPtr<OSRManager>,
// is its owner's: letting go of it runs Release (the non-const overload below is the one
// it calls), so the application's reference stops the engine when it goes. The engine
// holds the manager through its interfaces (CefClient, the handlers), whose references
// only count. No reference frees the manager, and the application never does (KivApp.h),
// so in the program its destructor never runs.

#include <list>
#include <unordered_set>

#include "cef/Cef.h"
#include "core/System.h"
#include "win32/Windows.h"

class CBrowser;
class CPlayer;
class IBrowserApplication;

class OSRManager : public ISystem,
                   public CefClient,
                   public CefRenderHandler,
                   public CefDisplayHandler,
                   public CefLifeSpanHandler,
                   public CefLoadHandler,
                   public CefDownloadHandler,
                   public CefDragHandler {
public:
    explicit OSRManager(ISystem* parent);
    // Stops the engine if Init started it and Release has not stopped it.
    ~OSRManager() override;
    OSRManager(const OSRManager&) = delete;
    OSRManager& operator=(const OSRManager&) = delete;

    // The tree parent as the application; null when the parent is something else.
    IBrowserApplication* Application() const;

    using ISystem::Init;
    // Starts the engine with `app` (a UIApp, whose instance handle and sandbox
    // information it takes) and keeps the player. Once, before any browser exists.
    virtual void Init(CefRefPtr<CefApp> app, HWND parent, CPlayer* player);
    // Stops the engine, once (later calls do nothing). Main thread. A CefRefPtr<OSRManager>
    // that lets go calls this one.
    void Release() override;
    // One non-blocking pump of the engine; once per frame.
    virtual void Update();
    // A left click on the desktop page at window pixel (x, y); nothing while the page
    // has no browser.
    virtual void OnMouseDown(int x, int y);
    virtual void OnMouseUp(int x, int y);
    virtual void OnMouseMove(int x, int y);
    // Scrolls the wheel target: down for a negative delta, up otherwise.
    virtual void OnMouseWheel(float delta);
    // Opens the About window unless it is open.
    void ShowAbout();

    // The engine's count, through its interfaces' references: it never frees the manager
    // nor stops the engine.
    void AddRef() const override { m_refCount.AddRef(); }
    bool Release() const override {
        m_refCount.Release();
        return false;
    }
    bool HasOneRef() const override { return m_refCount.HasOneRef(); }

    CefRefPtr<CefDisplayHandler> GetDisplayHandler() override { return this; }
    CefRefPtr<CefDownloadHandler> GetDownloadHandler() override { return this; }
    CefRefPtr<CefDragHandler> GetDragHandler() override { return this; }
    CefRefPtr<CefLifeSpanHandler> GetLifeSpanHandler() override { return this; }
    CefRefPtr<CefLoadHandler> GetLoadHandler() override { return this; }
    CefRefPtr<CefRenderHandler> GetRenderHandler() override { return this; }

    // Page commands: drive the player, open a file, set the dwell cursor, and answer
    // the sending page where the command needs it. Always true.
    bool OnProcessMessageReceived(CefRefPtr<CefBrowser> browser, CefProcessId sourceProcess,
                                  CefRefPtr<CefProcessMessage> message) override;

    // The main window's client size at construction. The engine never asks: the
    // manager's only browser has a window of its own.
    bool GetViewRect(CefRefPtr<CefBrowser> browser, CefRect& rect) override;
    void OnPaint(CefRefPtr<CefBrowser> browser, PaintElementType type,
                 const RectList& dirtyRects, const void* buffer, int width,
                 int height) override;

    // The About page's popups: a web address goes to the desktop's browser; no popup
    // window is made, whatever the address.
    bool OnBeforePopup(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                       const CefString& targetUrl, const CefString& targetFrameName,
                       WindowOpenDisposition targetDisposition, bool userGesture,
                       const CefPopupFeatures& popupFeatures, CefWindowInfo& windowInfo,
                       CefRefPtr<CefClient>& client, CefBrowserSettings& settings,
                       bool* noJavascriptAccess) override;
    void OnAfterCreated(CefRefPtr<CefBrowser> browser) override;
    bool DoClose(CefRefPtr<CefBrowser> browser) override;
    void OnBeforeClose(CefRefPtr<CefBrowser> browser) override;

    // Brings a freshly loaded page up to date (initial state, library, version).
    void OnLoadEnd(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                   int httpStatusCode) override;
    // Shows the error page in the failed frame, except for an aborted load.
    void OnLoadError(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                     ErrorCode errorCode, const CefString& errorText,
                     const CefString& failedUrl) override;

    // Every download goes ahead through the engine's save dialog; each completed one
    // adds its path to "movindex.txt" in the working directory, once its file is in
    // place.
    void OnBeforeDownload(CefRefPtr<CefBrowser> browser, CefRefPtr<CefDownloadItem> downloadItem,
                          const CefString& suggestedName,
                          CefRefPtr<CefBeforeDownloadCallback> callback) override;
    void OnDownloadUpdated(CefRefPtr<CefBrowser> browser, CefRefPtr<CefDownloadItem> downloadItem,
                           CefRefPtr<CefDownloadItemCallback> callback) override;

    CPlayer* m_player = nullptr;
    bool m_aboutOpen = false;
    CefRefPtr<CefBrowser> m_aboutBrowser;
    CBrowser* m_wheelTarget = nullptr;
    std::list<CefRefPtr<CefBrowser>> m_browsers;
    std::unordered_set<CBrowser*> m_browserSet;
    CefBrowserSettings m_browserSettings;

private:
    bool IsAboutBrowser(CefRefPtr<CefBrowser> browser) const;
    void ClickDesktopPage(int x, int y, bool mouseUp);
    void ShutDownEngine();

    CefRefCount m_refCount;
    bool m_engineStarted = false;
    bool m_engineStopped = false;
    int m_viewWidth;
    int m_viewHeight;
};
