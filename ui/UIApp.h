#pragma once
// The engine's application object, one per process: it turns a page's "kiv://"
// navigation into a process message for the browser's client and cancels it.

#include "cef/Cef.h"
#include "win32/Windows.h"

class UIApp : public CefApp, public CefBrowserProcessHandler, public CefRenderProcessHandler {
public:
    // Logs the creating thread to the error log.
    UIApp();

    CefRefPtr<CefBrowserProcessHandler> GetBrowserProcessHandler() override { return this; }
    CefRefPtr<CefRenderProcessHandler> GetRenderProcessHandler() override { return this; }

    // Logs every navigation; a request the parser knows is sent to the browser's client
    // as a process message (some kinds send nothing) and the navigation is cancelled
    // (true). Anything else goes ahead (false).
    bool OnBeforeNavigation(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                            CefRefPtr<CefRequest> request, NavigationType navigationType,
                            bool isRedirect) override;

    // Handed to CefExecuteProcess and CefInitialize; always null (no sandbox).
    void* m_sandboxInfo = nullptr;
    HINSTANCE m_hInstance = nullptr;

    CEF_IMPLEMENT_REFCOUNTING(UIApp);
};
