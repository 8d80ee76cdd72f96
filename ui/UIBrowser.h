#pragma once
// The page that fills the main window. Its texture is sized to powers of two not
// smaller than the page and never shrinks; the quad's texture coordinates crop the
// part the page uses.

#include <string>

#include "ui/Browser.h"

class CUIBrowser : public CBrowser {
public:
    explicit CUIBrowser(OSRManager* owner);
    ~CUIBrowser() override;

    void Close() override;
    // A width or height of 0 means the window's client size; given sizes scale the
    // quad relative to the window.
    void SetRect(unsigned x, unsigned y, unsigned width, unsigned height) override;
    // Draws with the world matrix SetRect gave the effect; `matrix` is not used.
    void Render(ID3D11DeviceContext* context, Matrix matrix) override;
    CefPoint ToBrowserPoint(int x, int y) override;
    // Edges included; compared unsigned, so negative coordinates are outside.
    bool Contains(int x, int y) override;
    virtual void Create(ID3D11DeviceContext* context, const std::string& url, unsigned x,
                        unsigned y, unsigned width, unsigned height);
    // Grows the texture to the next powers of two when the page outgrows it.
    void UpdateTextureSize();

    CefRefPtr<CefRenderHandler> GetRenderHandler() override { return this; }
    bool GetViewRect(CefRefPtr<CefBrowser> browser, CefRect& rect) override;
    void OnPaint(CefRefPtr<CefBrowser> browser, PaintElementType type, const RectList& dirtyRects,
                 const void* buffer, int width, int height) override;
    // Any failure but an aborted load shows the error page under the failed address.
    void OnLoadError(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, ErrorCode errorCode,
                     const CefString& errorText, const CefString& failedUrl) override;
    // Accepted under the suggested name, with the save dialog, from a thread of its own.
    void OnBeforeDownload(CefRefPtr<CefBrowser> browser, CefRefPtr<CefDownloadItem> downloadItem,
                          const CefString& suggestedName,
                          CefRefPtr<CefBeforeDownloadCallback> callback) override;
    // Web addresses go to the desktop's browser; no popup ever opens here.
    bool OnBeforePopup(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                       const CefString& targetUrl, const CefString& targetFrameName,
                       WindowOpenDisposition targetDisposition, bool userGesture,
                       const CefPopupFeatures& popupFeatures, CefWindowInfo& windowInfo,
                       CefRefPtr<CefClient>& client, CefBrowserSettings& settings,
                       bool* noJavascriptAccess) override;

    unsigned m_width = 1024;
    unsigned m_height = 768;
    unsigned m_x = 0;
    unsigned m_y = 0;
    float m_uScale = 1.0f;
    float m_vScale = 1.0f;
    unsigned m_texWidth = 0;
    unsigned m_texHeight = 0;
    Matrix m_world;
};
