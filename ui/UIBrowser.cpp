/*
 * Draws a web page that the engine renders off-screen onto a textured quad in the main window.
 * Create fixes the page size, allocates a power-of-two texture, places the quad and only then
 * starts the browser. SetRect later moves or resizes the quad, grows the texture through
 * UpdateTextureSize and crops it with texture coordinates. OnPaint uploads each frame into that
 * texture. Load errors, downloads and popups are also handled here; a popup's address is handed to
 * OpenWebAddress.
 */
#include "ui/UIBrowser.h"

#include <iostream>

#include "core/Globals.h"
#include "core/Helpers.h"
#include "ui/DownloadContinueTask.h"
#include "ui/PageScripts.h"
#include "ui/WebAddress.h"
#include "win32/Windows.h"

namespace {

// 0 stands for the window's client size.
unsigned OrWindowSize(unsigned size, int windowSize) {
    return size != 0 ? size : static_cast<unsigned>(windowSize);
}

}  // namespace

CUIBrowser::CUIBrowser(OSRManager* owner) : CBrowser(owner) {}

CUIBrowser::~CUIBrowser() { Close(); }

void CUIBrowser::Close() { CloseBrowser(); }

void CUIBrowser::Create(ID3D11DeviceContext* context, const std::string& url, unsigned x,
                        unsigned y, unsigned width, unsigned height) {
    // Init needs the texture size, and SetRect below compares against the surface, so the sizes
    // are settled first. A 0×0 request in a 1280×720 window gives a 2048×1024 texture, which
    // SetRect then finds large enough.
    m_width = OrWindowSize(width, g_WindowWidth);
    m_height = OrWindowSize(height, g_WindowHeight);
    m_texWidth = NextPowerOfTwo(m_width);
    m_texHeight = NextPowerOfTwo(m_height);
    Init(context, static_cast<int>(m_texWidth), static_cast<int>(m_texHeight));
    SetRect(x, y, width, height);
    if (m_effect) m_effect->SetTexture(m_surface.m_view.Get());
    CreateBrowser(url);
}

void CUIBrowser::SetRect(unsigned x, unsigned y, unsigned width, unsigned height) {
    m_x = x;
    m_y = y;
    m_width = OrWindowSize(width, g_WindowWidth);
    m_height = OrWindowSize(height, g_WindowHeight);

    // The quad is scaled by the given size over the window size, so 512 wide in a 1024-wide window
    // gives sx 0.5. A size of 0 keeps a scale of 1, matching the window-sized m_width.
    const float sx =
        width != 0 ? static_cast<float>(width) / static_cast<float>(g_WindowWidth) : 1.0f;
    const float sy =
        height != 0 ? static_cast<float>(height) / static_cast<float>(g_WindowHeight) : 1.0f;
    m_world =
        Matrix(DirectX::XMMatrixScaling(sx, sy, 1.0f)) *
        Matrix(DirectX::XMMatrixTranslation(static_cast<float>(x), static_cast<float>(y), 0.0f));
    if (m_effect) m_effect->SetWorld(m_world);

    UpdateTextureSize();

    // Only the top-left m_width×m_height of the texture holds the page. A 600-wide page in a
    // 1024-wide texture gives u up to 0.5859375.
    m_uScale = static_cast<float>(m_width) / static_cast<float>(m_texWidth);
    m_vScale = static_cast<float>(m_height) / static_cast<float>(m_texHeight);
    m_quad[0].textureCoordinate = {0.0f, 0.0f};
    m_quad[1].textureCoordinate = {m_uScale, 0.0f};
    m_quad[2].textureCoordinate = {m_uScale, m_vScale};
    m_quad[3].textureCoordinate = {0.0f, m_vScale};
}

void CUIBrowser::UpdateTextureSize() {
    // Starts from the surface's real size, so the texture never shrinks. A 1024×1024 surface and a
    // 1100×700 page become 2048×1024, and the effect is pointed at the new view.
    m_texWidth = m_surface.m_width;
    m_texHeight = m_surface.m_height;
    if (m_width <= m_texWidth && m_height <= m_texHeight) return;
    m_texWidth = NextPowerOfTwo(m_width);
    m_texHeight = NextPowerOfTwo(m_height);
    m_surface.Resize(m_texWidth, m_texHeight);
    if (m_effect) m_effect->SetTexture(m_surface.m_view.Get());
}

void CUIBrowser::Render(ID3D11DeviceContext* context, Matrix /*matrix*/) { DrawQuad(context); }

CefPoint CUIBrowser::ToBrowserPoint(int x, int y) {
    return CefPoint(x - static_cast<int>(m_x), y - static_cast<int>(m_y));
}

bool CUIBrowser::Contains(int x, int y) {
    const auto ux = static_cast<unsigned>(x);
    const auto uy = static_cast<unsigned>(y);
    return m_x <= ux && ux <= m_x + m_width && m_y <= uy && uy <= m_y + m_height;
}

bool CUIBrowser::GetViewRect(CefRefPtr<CefBrowser> /*browser*/, CefRect& rect) {
    std::cerr << "Size request\n";
    rect = CefRect(static_cast<int>(m_x), static_cast<int>(m_y), static_cast<int>(m_width),
                   static_cast<int>(m_height));
    return true;
}

void CUIBrowser::OnPaint(CefRefPtr<CefBrowser> /*browser*/, PaintElementType /*type*/,
                         const RectList& /*dirtyRects*/, const void* buffer, int width,
                         int height) {
    UploadPaint(buffer, width, height);
}

void CUIBrowser::OnLoadError(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                             ErrorCode errorCode, const CefString& errorText,
                             const CefString& failedUrl) {
    // For any other error, the '#ad' element is hidden in the current document. The frame then
    // gets the error page, loaded under the failed address so that address stays the frame's URL.
    if (errorCode == ERR_ABORTED) return;
    RunPageScript(browser, "document.querySelector('#ad').style.display='none';", MainScriptUrl());
    frame->LoadString(MakeErrorPage(failedUrl.ToString(), errorText.ToString(), errorCode),
                      failedUrl);
}

void CUIBrowser::OnBeforeDownload(CefRefPtr<CefBrowser> /*browser*/,
                                  CefRefPtr<CefDownloadItem> /*downloadItem*/,
                                  const CefString& suggestedName,
                                  CefRefPtr<CefBeforeDownloadCallback> callback) {
    std::cout << "Requested download " << suggestedName.ToString() << " on thread "
              << GetCurrentThreadId() << std::endl;
    DownloadContinueTask::Start(callback, suggestedName);
}

bool CUIBrowser::OnBeforePopup(CefRefPtr<CefBrowser> /*browser*/, CefRefPtr<CefFrame> /*frame*/,
                               const CefString& targetUrl, const CefString& /*targetFrameName*/,
                               WindowOpenDisposition /*targetDisposition*/, bool /*userGesture*/,
                               const CefPopupFeatures& /*popupFeatures*/,
                               CefWindowInfo& /*windowInfo*/, CefRefPtr<CefClient>& /*client*/,
                               CefBrowserSettings& /*settings*/, bool* /*noJavascriptAccess*/) {
    OpenWebAddress(targetUrl.ToString());
    // Returning true cancels the popup once its address has gone to OpenWebAddress.
    return true;
}
