#pragma once
// A browser's client and the handlers it hands the engine. Every handler call runs on
// the main thread inside CefDoMessageLoopWork.

#include <vector>

#include "cef/CefBase.h"
#include "cef/CefBrowser.h"
#include "cef/CefTypes.h"
#include "cef/CefValues.h"

// Handlers the program never supplies: the engine's defaults apply.
class CefContextMenuHandler : public virtual CefBase {};
class CefDialogHandler : public virtual CefBase {};
class CefFindHandler : public virtual CefBase {};
class CefFocusHandler : public virtual CefBase {};
class CefGeolocationHandler : public virtual CefBase {};
class CefJSDialogHandler : public virtual CefBase {};
class CefKeyboardHandler : public virtual CefBase {};
class CefRequestHandler : public virtual CefBase {};
class CefDragData : public virtual CefBase {};

// Paints of a windowless browser.
class CefRenderHandler : public virtual CefBase {
public:
    using PaintElementType = cef_paint_element_type_t;
    using RectList = std::vector<CefRect>;

    // The view's rectangle in pixels; false keeps the current size.
    virtual bool GetViewRect(CefRefPtr<CefBrowser> browser, CefRect& rect) = 0;
    // `buffer` holds width x height premultiplied BGRA pixels, rows packed, valid for
    // the call only.
    virtual void OnPaint(CefRefPtr<CefBrowser> browser, PaintElementType type,
                         const RectList& dirtyRects, const void* buffer, int width,
                         int height) = 0;
};

class CefDisplayHandler : public virtual CefBase {
public:
    virtual void OnTitleChange(CefRefPtr<CefBrowser> /*browser*/, const CefString& /*title*/) {}
};

class CefLifeSpanHandler : public virtual CefBase {
public:
    using WindowOpenDisposition = cef_window_open_disposition_t;

    // A page asks for a new window; true cancels it. The program never opens a popup
    // inside itself, whatever the answer.
    virtual bool OnBeforePopup(CefRefPtr<CefBrowser> /*browser*/, CefRefPtr<CefFrame> /*frame*/,
                               const CefString& /*targetUrl*/,
                               const CefString& /*targetFrameName*/,
                               WindowOpenDisposition /*targetDisposition*/,
                               bool /*userGesture*/, const CefPopupFeatures& /*popupFeatures*/,
                               CefWindowInfo& /*windowInfo*/, CefRefPtr<CefClient>& /*client*/,
                               CefBrowserSettings& /*settings*/, bool* /*noJavascriptAccess*/) {
        return false;
    }
    virtual void OnAfterCreated(CefRefPtr<CefBrowser> /*browser*/) {}
    // The window of the browser is closing; false lets it close.
    virtual bool DoClose(CefRefPtr<CefBrowser> /*browser*/) { return false; }
    virtual void OnBeforeClose(CefRefPtr<CefBrowser> /*browser*/) {}
};

class CefLoadHandler : public virtual CefBase {
public:
    using ErrorCode = cef_errorcode_t;

    virtual void OnLoadEnd(CefRefPtr<CefBrowser> /*browser*/, CefRefPtr<CefFrame> /*frame*/,
                           int /*httpStatusCode*/) {}
    virtual void OnLoadError(CefRefPtr<CefBrowser> /*browser*/, CefRefPtr<CefFrame> /*frame*/,
                             ErrorCode /*errorCode*/, const CefString& /*errorText*/,
                             const CefString& /*failedUrl*/) {}
};

class CefDownloadHandler : public virtual CefBase {
public:
    // A download is about to start; it goes ahead once `callback`'s Continue is called.
    virtual void OnBeforeDownload(CefRefPtr<CefBrowser> browser,
                                  CefRefPtr<CefDownloadItem> downloadItem,
                                  const CefString& suggestedName,
                                  CefRefPtr<CefBeforeDownloadCallback> callback) = 0;
    virtual void OnDownloadUpdated(CefRefPtr<CefBrowser> /*browser*/,
                                   CefRefPtr<CefDownloadItem> /*downloadItem*/,
                                   CefRefPtr<CefDownloadItemCallback> /*callback*/) {}
};

class CefDragHandler : public virtual CefBase {
public:
    using DragOperationsMask = cef_drag_operations_mask_t;

    virtual bool OnDragEnter(CefRefPtr<CefBrowser> /*browser*/, CefRefPtr<CefDragData> /*dragData*/,
                             DragOperationsMask /*mask*/) {
        return false;
    }
};

// What the engine asks of a browser's owner. A null handler means the engine's
// default behaviour.
class CefClient : public virtual CefBase {
public:
    virtual CefRefPtr<CefContextMenuHandler> GetContextMenuHandler() { return nullptr; }
    virtual CefRefPtr<CefDialogHandler> GetDialogHandler() { return nullptr; }
    virtual CefRefPtr<CefDisplayHandler> GetDisplayHandler() { return nullptr; }
    virtual CefRefPtr<CefDownloadHandler> GetDownloadHandler() { return nullptr; }
    virtual CefRefPtr<CefDragHandler> GetDragHandler() { return nullptr; }
    virtual CefRefPtr<CefFindHandler> GetFindHandler() { return nullptr; }
    virtual CefRefPtr<CefFocusHandler> GetFocusHandler() { return nullptr; }
    virtual CefRefPtr<CefGeolocationHandler> GetGeolocationHandler() { return nullptr; }
    virtual CefRefPtr<CefJSDialogHandler> GetJSDialogHandler() { return nullptr; }
    virtual CefRefPtr<CefKeyboardHandler> GetKeyboardHandler() { return nullptr; }
    virtual CefRefPtr<CefLifeSpanHandler> GetLifeSpanHandler() { return nullptr; }
    virtual CefRefPtr<CefLoadHandler> GetLoadHandler() { return nullptr; }
    virtual CefRefPtr<CefRenderHandler> GetRenderHandler() { return nullptr; }
    virtual CefRefPtr<CefRequestHandler> GetRequestHandler() { return nullptr; }
    // A message a page sent through SendProcessMessage; true when handled.
    virtual bool OnProcessMessageReceived(CefRefPtr<CefBrowser> /*browser*/,
                                          CefProcessId /*sourceProcess*/,
                                          CefRefPtr<CefProcessMessage> /*message*/) {
        return false;
    }
};
