/*
 * Backs the browser interface's entry points with the WPE-based engine. CefInitialize starts the
 * engine with the settings' user agent and installs the application's render-process handler as
 * the navigation hook. CefDoMessageLoopWork pumps the engine, and CefShutdown tears it down. Both
 * of those check the thread through OnEngineThread, each with its own flag, so each logs at most
 * once.
 */
#include "cef/Cef.h"

#include <atomic>
#include <iostream>

#include "cef/WpeBrowser.h"
#include "cef/WpeDownload.h"
#include "cef/WpeEngine.h"

namespace {

// The engine's calls for the main thread, made on another: they do nothing, and the
// log says so the first time, since the work they were meant to do silently waits.
bool OnEngineThread(const char* call, std::atomic<bool>& said) {
    if (WpeEngine::OnMainThread()) return true;
    // exchange returns the earlier value, so only the first off-thread call logs, even when
    // threads race.
    if (!said.exchange(true)) {
        std::cerr << "cef: " << call << " called off the main thread does nothing" << std::endl;
    }
    return false;
}

}  // namespace

int CefExecuteProcess(const CefMainArgs&, CefRefPtr<CefApp>, void*) { return -1; }

void CefEnableHighDPISupport() {}

bool CefInitialize(const CefMainArgs&, const CefSettings& settings, CefRefPtr<CefApp> application,
                   void*) {
    if (!WpeEngine::Start(settings.user_agent.ToString())) return false;
    WpeBrowser::SetNavigationHook(application ? application->GetRenderProcessHandler() : nullptr);
    return true;
}

void CefDoMessageLoopWork() {
    static std::atomic<bool> said{false};
    WpeEngine* engine = WpeEngine::Instance();
    if (engine && OnEngineThread("CefDoMessageLoopWork", said)) engine->Pump();
}

void CefShutdown() {
    static std::atomic<bool> said{false};
    if (!WpeEngine::Instance() || !OnEngineThread("CefShutdown", said)) return;
    // Browsers and downloads go first while the engine is still running; the hook is cleared
    // before the engine stops.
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
