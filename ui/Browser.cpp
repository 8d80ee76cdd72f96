/*
 * CBrowser's shared machinery. Construction adds the object to the owner's m_browserSet and
 * destruction removes it. Init builds the effect, input layout, batch and page texture that
 * DrawQuad and UploadPaint then use. CreateBrowser makes the windowless engine browser and stores
 * it through SetBrowser. Every later call reaches it only through GetBrowser's locked copy, and
 * CloseBrowser clears it again. Mouse calls map window pixels through the virtual ToBrowserPoint
 * before they reach the engine host.
 */
#include "ui/Browser.h"

#include "ui/BrowserApplication.h"
#include "ui/OSRManager.h"

using Microsoft::WRL::ComPtr;

// Corners run top-left, top-right, bottom-right, bottom-left across the whole clip space. Texture
// v is flipped against y: position (-1, 1) takes texel (0, 0) and (1, -1) takes (1, 1), so the
// texture's first row is drawn at the top.
CBrowser::CBrowser(OSRManager* owner)
    : m_owner(owner),
      m_quad{{{-1.0f, 1.0f, 0.0f}, {0.0f, 0.0f}},
             {{1.0f, 1.0f, 0.0f}, {1.0f, 0.0f}},
             {{1.0f, -1.0f, 0.0f}, {1.0f, 1.0f}},
             {{-1.0f, -1.0f, 0.0f}, {0.0f, 1.0f}}} {
    // The destructor erases the same pointer, so the set holds only live browsers. A null owner
    // skips both steps.
    if (m_owner) m_owner->m_browserSet.insert(this);
}

CBrowser::~CBrowser() {
    if (m_owner) m_owner->m_browserSet.erase(this);
}

bool CBrowser::OnProcessMessageReceived(CefRefPtr<CefBrowser> /*browser*/,
                                        CefProcessId /*sourceProcess*/,
                                        CefRefPtr<CefProcessMessage> message) {
    // Close is virtual and empty here, so in a plain CBrowser a "CLOSE" message is consumed with
    // no effect.
    if (message && message->GetName() == CefString("CLOSE")) Close();
    return true;
}

CefRefPtr<CefBrowser> CBrowser::GetBrowser() const {
    // The copy is made under the lock, so the caller's reference stays valid even if the main
    // thread swaps the member right after.
    std::lock_guard<std::mutex> lock(m_browserMutex);
    return m_browser;
}

void CBrowser::SetBrowser(CefRefPtr<CefBrowser> browser) {
    std::lock_guard<std::mutex> lock(m_browserMutex);
    // The old browser ends up in the parameter and is let go only after the lock has been
    // released.
    m_browser.swap(browser);
}

void CBrowser::Init(ID3D11DeviceContext* context, int textureWidth, int textureHeight) {
    ComPtr<ID3D11Device> device;
    // Without a context, device stays null and the block below is skipped.
    if (context) context->GetDevice(device.GetAddressOf());
    // Start-up goes on without a graphics device: then there is nothing to draw with,
    // and the page texture keeps the page size and reports its own failure.
    if (device) {
        m_effect = std::make_unique<DirectX::BasicEffect>(device.Get());
        m_effect->SetTextureEnabled(true);

        const void* byteCode = nullptr;
        size_t byteCodeLength = 0;
        m_effect->GetVertexShaderBytecode(&byteCode, &byteCodeLength);
        // The layout is built from the effect's own vertex shader bytecode, so it matches the
        // shader that Apply installs. ReleaseAndGetAddressOf drops any layout from an earlier
        // Init.
        device->CreateInputLayout(Vertex::InputElements, Vertex::InputElementCount, byteCode,
                                  byteCodeLength, m_inputLayout.ReleaseAndGetAddressOf());

        m_batch = std::make_unique<DirectX::PrimitiveBatch<Vertex>>(context);
    }
    m_surface.Create(device.Get(), static_cast<UINT>(textureWidth),
                     static_cast<UINT>(textureHeight));
    // The texture view exists only after Create, so the effect is bound to it last.
    if (m_effect) m_effect->SetTexture(m_surface.m_view.Get());
}

void CBrowser::SendClick(int x, int y, bool mouseUp) {
    CefRefPtr<CefBrowser> browser = GetBrowser();
    if (!browser) return;
    // Unlike MouseMove, there is no Contains check: a click anywhere is sent, at whatever point
    // ToBrowserPoint gives (0, 0 in this base class).
    const CefPoint p = ToBrowserPoint(x, y);
    CefMouseEvent event;
    event.x = p.x;
    event.y = p.y;
    browser->GetHost()->SendMouseClickEvent(event, MBT_LEFT, mouseUp, 1);
}

void CBrowser::MouseDown(int x, int y) { SendClick(x, y, false); }

void CBrowser::MouseUp(int x, int y) { SendClick(x, y, true); }

void CBrowser::MouseMove(int x, int y) {
    CefRefPtr<CefBrowser> browser = GetBrowser();
    if (!browser || !Contains(x, y)) return;
    const CefPoint p = ToBrowserPoint(x, y);
    CefMouseEvent event;
    event.x = p.x;
    event.y = p.y;
    // false means the mouse is not leaving the view.
    browser->GetHost()->SendMouseMoveEvent(event, false);
}

void CBrowser::LoadURL(const std::string& url) {
    if (CefRefPtr<CefBrowser> browser = GetBrowser()) browser->GetMainFrame()->LoadURL(url);
}

void CBrowser::CreateBrowser(const std::string& url) {
    // A second call while a browser exists does nothing, so at most one engine browser belongs to
    // this object.
    if (GetBrowser()) return;
    IBrowserApplication* application = m_owner ? m_owner->Application() : nullptr;
    // The parent is the application's main window when both exist, otherwise null.
    m_windowInfo.SetAsWindowless(application ? application->MainWindow() : nullptr, true);
    // This object is the client. Its AddRef does nothing, so the engine's references never own it.
    SetBrowser(
        CefBrowserHost::CreateBrowserSync(m_windowInfo, this, url, m_browserSettings, nullptr));
}

void CBrowser::DrawQuad(ID3D11DeviceContext* context) {
    // Nothing to draw with before Init.
    if (!m_effect || !m_batch) return;
    // Apply sets shaders and texture before the input layout and the batch use them.
    m_effect->Apply(context);
    context->IASetInputLayout(m_inputLayout.Get());
    m_batch->Begin();
    m_batch->DrawQuad(m_quad[0], m_quad[1], m_quad[2], m_quad[3]);
    m_batch->End();
}

void CBrowser::UploadPaint(const void* buffer, int width, int height) {
    // Four bytes per BGRA pixel, rows packed: width 1280 gives 5120 bytes per row, and height 720
    // gives 3,686,400 bytes in all.
    const UINT rowBytes = static_cast<UINT>(width) * 4;
    m_surface.UpdateRows(buffer, rowBytes * static_cast<UINT>(height), rowBytes, height, nullptr);
}

void CBrowser::CloseBrowser() {
    CefRefPtr<CefBrowser> browser = GetBrowser();
    if (!browser) return;
    // The browser is force-closed and then cleared at once, so GetBrowser returns null from here
    // on, even before the engine finishes closing it.
    browser->GetHost()->CloseBrowser(true);
    SetBrowser(nullptr);
}
