#pragma once
// A browser (one page view), its host (sizing, input, closing) and its frames, and the
// download records a browser's client is handed.
//
// Threads: the engine runs on the main thread, inside CefDoMessageLoopWork. Browsers
// and frames are counted atomically and may be held and released on any thread.
// CefBrowser::GetMainFrame, CefBrowser::SendProcessMessage, CefFrame::ExecuteJavaScript
// and CefFrame::LoadURL may be called on any thread: off the main thread the work is
// queued and carried out in the next CefDoMessageLoopWork, and a call on the main
// thread waits behind work already queued, so each browser takes its loads and scripts
// in the order they were asked for. Every other call is for the main thread.

#include <cstdint>

#include "cef/CefBase.h"
#include "cef/CefTypes.h"
#include "cef/CefValues.h"

class CefBrowser;
class CefClient;
// The program never passes one; complete so that a null reference can be passed.
class CefRequestContext : public virtual CefBase {};

class CefFrame : public virtual CefBase {
public:
    virtual void LoadURL(const CefString& url) = 0;
    // Shows `html` as a page whose address is `url`.
    virtual void LoadString(const CefString& html, const CefString& url) = 0;
    // Runs `code` in the page later; `scriptUrl` and `startLine` name it in the
    // page's error reports.
    virtual void ExecuteJavaScript(const CefString& code, const CefString& scriptUrl,
                                   int startLine) = 0;
    virtual CefString GetURL() = 0;
    virtual bool IsMain() = 0;
    virtual int64_t GetIdentifier() = 0;
    virtual CefRefPtr<CefBrowser> GetBrowser() = 0;
};

class CefBrowserHost : public virtual CefBase {
public:
    using MouseButtonType = cef_mouse_button_type_t;
    using PaintElementType = cef_paint_element_type_t;

    // Makes a browser on `url`: windowless when the window info says so (its paints
    // go to the client's render handler), else in a top-level window of its own.
    // Null when the engine cannot make it.
    static CefRefPtr<CefBrowser> CreateBrowserSync(const CefWindowInfo& windowInfo,
                                                   CefRefPtr<CefClient> client,
                                                   const CefString& url,
                                                   const CefBrowserSettings& settings,
                                                   CefRefPtr<CefRequestContext> requestContext);

    virtual CefRefPtr<CefBrowser> GetBrowser() = 0;
    virtual CefRefPtr<CefClient> GetClient() = 0;
    virtual HWND GetWindowHandle() = 0;
    virtual void CloseBrowser(bool forceClose) = 0;
    // The view asks the render handler's GetViewRect again.
    virtual void WasResized() = 0;
    // The view is painted again.
    virtual void Invalidate(PaintElementType type) = 0;
    virtual void SendMouseClickEvent(const CefMouseEvent& event, MouseButtonType type,
                                     bool mouseUp, int clickCount) = 0;
    virtual void SendMouseMoveEvent(const CefMouseEvent& event, bool mouseLeave) = 0;
    // Positive deltaY scrolls up (the content moves down).
    virtual void SendMouseWheelEvent(const CefMouseEvent& event, int deltaX, int deltaY) = 0;
};

class CefBrowser : public virtual CefBase {
public:
    virtual CefRefPtr<CefBrowserHost> GetHost() = 0;
    virtual CefRefPtr<CefFrame> GetMainFrame() = 0;
    virtual int GetIdentifier() = 0;
    virtual bool IsSame(CefRefPtr<CefBrowser> that) = 0;
    virtual bool IsLoading() = 0;
    // Queues `message` for the browser's client, which receives it in the next
    // CefDoMessageLoopWork.
    virtual bool SendProcessMessage(CefProcessId targetProcess,
                                    CefRefPtr<CefProcessMessage> message) = 0;
};

class CefDownloadItem : public virtual CefBase {
public:
    virtual bool IsInProgress() = 0;
    virtual bool IsComplete() = 0;
    virtual bool IsCanceled() = 0;
    virtual int GetPercentComplete() = 0;
    virtual int64_t GetTotalBytes() = 0;
    virtual int64_t GetReceivedBytes() = 0;
    virtual CefString GetFullPath() = 0;
    virtual CefString GetURL() = 0;
    virtual CefString GetSuggestedFileName() = 0;
};

// Answers the client's OnBeforeDownload; may be called on any thread.
class CefBeforeDownloadCallback : public virtual CefBase {
public:
    // Saves under `downloadPath` (a bare name goes into the working directory);
    // `showDialog` lets the user choose the place first.
    virtual void Continue(const CefString& downloadPath, bool showDialog) = 0;
};

class CefDownloadItemCallback : public virtual CefBase {
public:
    virtual void Cancel() = 0;
};
