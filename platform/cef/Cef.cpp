#include "cef/Cef.h"

#include "cef/WpeBrowser.h"
#include "cef/WpeDownload.h"
#include "cef/WpeEngine.h"

int CefExecuteProcess(const CefMainArgs&, CefRefPtr<CefApp>, void*) { return -1; }

void CefEnableHighDPISupport() {}

bool CefInitialize(const CefMainArgs&, const CefSettings& settings, CefRefPtr<CefApp> application,
                   void*) {
    if (!WpeEngine::Start(settings.user_agent.ToString())) return false;
    WpeBrowser::SetNavigationHook(application ? application->GetRenderProcessHandler() : nullptr);
    return true;
}

void CefDoMessageLoopWork() {
    WpeEngine* engine = WpeEngine::Instance();
    if (engine && WpeEngine::OnMainThread()) engine->Pump();
}

void CefShutdown() {
    if (!WpeEngine::Instance() || !WpeEngine::OnMainThread()) return;
    WpeBrowser::CloseAll();
    WpeDownload::CancelAll();
    WpeBrowser::SetNavigationHook(nullptr);
    WpeEngine::Stop();
}

CefRefPtr<CefBrowser> CefBrowserHost::CreateBrowserSync(const CefWindowInfo& windowInfo,
                                                        CefRefPtr<CefClient> client,
                                                        const CefString& url,
                                                        const CefBrowserSettings&,
                                                        CefRefPtr<CefRequestContext>) {
    return WpeBrowser::Create(windowInfo, client, url);
}
