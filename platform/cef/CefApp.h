#pragma once
// The application object of the engine and the calls that start, pump and stop it.
//
// Threads: CefInitialize, CefDoMessageLoopWork and CefShutdown are for the main
// thread (the one that called CefInitialize); every handler of the program runs inside
// CefDoMessageLoopWork. Called on another thread, CefDoMessageLoopWork and CefShutdown
// do nothing and say so on the standard error stream, once each.

#include "cef/CefBase.h"
#include "cef/CefBrowser.h"
#include "cef/CefClient.h"
#include "cef/CefTypes.h"
#include "cef/CefValues.h"

class CefCommandLine : public virtual CefBase {};
class CefSchemeRegistrar : public virtual CefBase {};
class CefResourceBundleHandler : public virtual CefBase {};
class CefV8Context : public virtual CefBase {};
class CefV8Exception : public virtual CefBase {};
class CefV8StackTrace : public virtual CefBase {};
class CefDOMNode : public virtual CefBase {};

class CefBrowserProcessHandler : public virtual CefBase {
public:
    virtual void OnContextInitialized() {}
};

// The page side of the engine. Only OnBeforeNavigation is called by this engine: for
// every navigation of every page (loads, links, scripts setting an address), before
// it starts.
class CefRenderProcessHandler : public virtual CefBase {
public:
    using NavigationType = cef_navigation_type_t;

    virtual void OnRenderThreadCreated(CefRefPtr<CefListValue> /*extraInfo*/) {}
    virtual void OnWebKitInitialized() {}
    virtual void OnBrowserCreated(CefRefPtr<CefBrowser> /*browser*/) {}
    virtual void OnBrowserDestroyed(CefRefPtr<CefBrowser> /*browser*/) {}
    virtual CefRefPtr<CefLoadHandler> GetLoadHandler() { return nullptr; }
    // True cancels the navigation.
    virtual bool OnBeforeNavigation(CefRefPtr<CefBrowser> /*browser*/, CefRefPtr<CefFrame> /*frame*/,
                                    CefRefPtr<CefRequest> /*request*/,
                                    NavigationType /*navigationType*/, bool /*isRedirect*/) {
        return false;
    }
    virtual void OnContextCreated(CefRefPtr<CefBrowser> /*browser*/, CefRefPtr<CefFrame> /*frame*/,
                                  CefRefPtr<CefV8Context> /*context*/) {}
    virtual void OnContextReleased(CefRefPtr<CefBrowser> /*browser*/, CefRefPtr<CefFrame> /*frame*/,
                                   CefRefPtr<CefV8Context> /*context*/) {}
    virtual void OnUncaughtException(CefRefPtr<CefBrowser> /*browser*/, CefRefPtr<CefFrame> /*frame*/,
                                     CefRefPtr<CefV8Context> /*context*/,
                                     CefRefPtr<CefV8Exception> /*exception*/,
                                     CefRefPtr<CefV8StackTrace> /*stackTrace*/) {}
    virtual void OnFocusedNodeChanged(CefRefPtr<CefBrowser> /*browser*/, CefRefPtr<CefFrame> /*frame*/,
                                      CefRefPtr<CefDOMNode> /*node*/) {}
    virtual bool OnProcessMessageReceived(CefRefPtr<CefBrowser> /*browser*/,
                                          CefProcessId /*sourceProcess*/,
                                          CefRefPtr<CefProcessMessage> /*message*/) {
        return false;
    }
};

class CefApp : public virtual CefBase {
public:
    virtual void OnBeforeCommandLineProcessing(const CefString& /*processType*/,
                                               CefRefPtr<CefCommandLine> /*commandLine*/) {}
    virtual void OnRegisterCustomSchemes(CefRefPtr<CefSchemeRegistrar> /*registrar*/) {}
    virtual CefRefPtr<CefResourceBundleHandler> GetResourceBundleHandler() { return nullptr; }
    virtual CefRefPtr<CefBrowserProcessHandler> GetBrowserProcessHandler() { return nullptr; }
    virtual CefRefPtr<CefRenderProcessHandler> GetRenderProcessHandler() { return nullptr; }
};

// The engine starts its helper processes itself: always -1 (this is the program's
// own process).
int CefExecuteProcess(const CefMainArgs& args, CefRefPtr<CefApp> application,
                      void* windowsSandboxInfo);
// Starts the engine with `application`'s handlers; false when it cannot start.
bool CefInitialize(const CefMainArgs& args, const CefSettings& settings,
                   CefRefPtr<CefApp> application, void* windowsSandboxInfo);
// Does the engine's pending work without waiting: runs queued scripts and loads,
// delivers queued process messages, paints, load events and downloads. Main thread
// only: elsewhere it does nothing (the work waits for the main thread's next call).
void CefDoMessageLoopWork();
// Closes every browser and stops the engine. Main thread only: elsewhere it does
// nothing.
void CefShutdown();
void CefEnableHighDPISupport();
