#pragma once
// The common base of the program's two windowless browsers (the desktop page and the
// headset control panel): the client of one off-screen browser, whose page image it
// keeps in a BGRA texture and draws as one textured quad.
//
// Threads: the main thread makes, drives, draws and closes the browser, and the engine
// calls the handlers there, inside its pump. GetBrowser and LoadURL may be called from
// any thread (the progress thread's panel scripts, the page loads of the player's state
// changes): the engine browser is only ever reached through a reference taken under
// a lock, and the engine queues what other threads ask of it for its next pump.

#include <memory>
#include <mutex>
#include <string>

#include "cef/CefClient.h"
#include "d3d11/D3D11.h"
#include "drawing/Texture.h"
#include "drawing/toolkit/Effects.h"
#include "drawing/toolkit/PrimitiveBatch.h"
#include "drawing/toolkit/SimpleMath.h"
#include "drawing/toolkit/VertexTypes.h"
#include "win32/ComPtr.h"

class OSRManager;

class CBrowser : public CefClient,
                 public CefRenderHandler,
                 public CefDisplayHandler,
                 public CefLifeSpanHandler,
                 public CefLoadHandler,
                 public CefDownloadHandler,
                 public CefDragHandler {
public:
    using Matrix = DirectX::SimpleMath::Matrix;
    using Vertex = DirectX::VertexPositionTexture;

    // Registers the browser in the owner's set (the owner may be null in tests).
    explicit CBrowser(OSRManager* owner);
    CBrowser(const CBrowser&) = delete;
    CBrowser& operator=(const CBrowser&) = delete;
    ~CBrowser() override;

    // The application owns its browsers by value: the engine's references own nothing.
    void AddRef() const override {}
    bool Release() const override { return false; }
    bool HasOneRef() const override { return false; }

    CefRefPtr<CefDisplayHandler> GetDisplayHandler() override { return this; }
    CefRefPtr<CefDownloadHandler> GetDownloadHandler() override { return this; }
    CefRefPtr<CefDragHandler> GetDragHandler() override { return this; }
    CefRefPtr<CefLifeSpanHandler> GetLifeSpanHandler() override { return this; }
    CefRefPtr<CefLoadHandler> GetLoadHandler() override { return this; }
    // "CLOSE" closes the browser; every message counts as handled.
    bool OnProcessMessageReceived(CefRefPtr<CefBrowser> browser, CefProcessId sourceProcess,
                                  CefRefPtr<CefProcessMessage> message) override;

    // The effect, batch, input layout and the page texture at the given size.
    virtual void Init(ID3D11DeviceContext* context, int textureWidth, int textureHeight);
    virtual void Close() {}
    virtual void SetRect(unsigned /*x*/, unsigned /*y*/, unsigned /*width*/, unsigned /*height*/) {}
    virtual void Render(ID3D11DeviceContext* /*context*/, Matrix /*matrix*/) {}
    virtual CefPoint ToBrowserPoint(int /*x*/, int /*y*/) { return CefPoint(0, 0); }
    virtual bool Contains(int /*x*/, int /*y*/) { return false; }
    // Left button only, click count 1, no modifiers. Without a browser the event is
    // dropped.
    virtual void MouseDown(int x, int y);
    virtual void MouseUp(int x, int y);
    // Sent only inside Contains.
    virtual void MouseMove(int x, int y);
    // Into the main frame; nothing without a browser. Any thread.
    virtual void LoadURL(const std::string& url);
    virtual void ClickAtHit() {}
    virtual void ScrollDown() {}
    virtual void ScrollUp() {}

    // A new reference to the engine browser; null before creation and after Close. Any
    // thread.
    CefRefPtr<CefBrowser> GetBrowser() const;
    // Replaces the engine browser (creation and Close do; tests give fakes). Main thread.
    void SetBrowser(CefRefPtr<CefBrowser> browser);

    // Downloads a page starts here are left alone: Continue is never called.
    void OnBeforeDownload(CefRefPtr<CefBrowser> /*browser*/,
                          CefRefPtr<CefDownloadItem> /*downloadItem*/,
                          const CefString& /*suggestedName*/,
                          CefRefPtr<CefBeforeDownloadCallback> /*callback*/) override {}

    OSRManager* m_owner;
    std::unique_ptr<DirectX::BasicEffect> m_effect;
    std::unique_ptr<DirectX::PrimitiveBatch<Vertex>> m_batch;
    Microsoft::WRL::ComPtr<ID3D11InputLayout> m_inputLayout;
    CBGRSurface m_surface;
    Vertex m_quad[4];
    CefWindowInfo m_windowInfo;
    CefBrowserSettings m_browserSettings;

protected:
    // The windowless browser on `url`, only when there is none yet.
    void CreateBrowser(const std::string& url);
    // The quad with the effect as the caller set it up.
    void DrawQuad(ID3D11DeviceContext* context);
    // The whole packed BGRA buffer into the page texture, whatever part changed.
    void UploadPaint(const void* buffer, int width, int height);
    // Force-closes the browser; harmless without one.
    void CloseBrowser();

private:
    void SendClick(int x, int y, bool mouseUp);

    mutable std::mutex m_browserMutex;
    CefRefPtr<CefBrowser> m_browser;  // under m_browserMutex
};
