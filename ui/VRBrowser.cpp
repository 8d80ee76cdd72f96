/*
 * Shows a web page on a flat rectangular panel in 3D space, defined by a centre and two
 * half-extent vectors. BuildGeometry turns these into the four corners and the panel's plane.
 * HitTest casts a ray from the origin along a gaze direction, stores where it meets the panel as
 * texture coordinates and moves the page's mouse there. The click, button and wheel calls all act
 * on that stored point, so HitTest must come first. The texture matches the panel's pixel size
 * exactly, and m_textureBusy turns away the engine's size requests and paints while it is
 * replaced.
 */
#include "ui/VRBrowser.h"

#include <cmath>
#include <iostream>

#include "ui/OSRManager.h"

using DirectX::XMFLOAT3;
using DirectX::SimpleMath::Matrix;
using DirectX::SimpleMath::Vector3;

// The constructor takes V before U, while SetPanel takes U before V.
CVRBrowser::CVRBrowser(OSRManager* owner, const XMFLOAT3& centre, const XMFLOAT3& halfExtentV,
                       const XMFLOAT3& halfExtentU)
    : CBrowser(owner), m_centre(centre), m_halfExtentU(halfExtentU), m_halfExtentV(halfExtentV) {
    BuildGeometry();
}

CVRBrowser::~CVRBrowser() { Close(); }

void CVRBrowser::BuildGeometry() {
    const Vector3 M(m_centre), U(m_halfExtentU), V(m_halfExtentV);
    // The corners run +V−U, +V+U, −V+U, −V−U around the centre.
    m_quad[0].position = M + V - U;
    m_quad[1].position = M + V + U;
    m_quad[2].position = M - V + U;
    m_quad[3].position = M - V - U;
    // The normal is V×U, and d puts the centre on the plane: M (0,0,−2), U (1,0,0) and V (0,1,0)
    // give N (0,0,−1) and d −2.
    const Vector3 N = -U.Cross(V);
    m_plane = {N.x, N.y, N.z, -N.Dot(M)};
}

bool CVRBrowser::OnProcessMessageReceived(CefRefPtr<CefBrowser> browser, CefProcessId sourceProcess,
                                          CefRefPtr<CefProcessMessage> message) {
    if (m_owner) m_owner->OnProcessMessageReceived(browser, sourceProcess, message);
    // Reported as handled whether or not there is an owner.
    return true;
}

void CVRBrowser::OnLoadEnd(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                           int httpStatusCode) {
    if (m_owner) m_owner->OnLoadEnd(browser, frame, httpStatusCode);
}

void CVRBrowser::Close() { CloseBrowser(); }

bool CVRBrowser::Contains(int x, int y) {
    return x >= 0 && y >= 0 && static_cast<float>(x) <= m_pixelWidth &&
           static_cast<float>(y) <= m_pixelHeight;
}

void CVRBrowser::Create(ID3D11DeviceContext* context, const std::string& url, int width,
                        int height) {
    m_pixelWidth = static_cast<float>(width);
    m_pixelHeight = static_cast<float>(height);
    Init(context, width, height);
    CreateBrowser(url);
}

void CVRBrowser::SetPanel(XMFLOAT3 centre, XMFLOAT3 halfExtentU, XMFLOAT3 halfExtentV, int widthPx,
                          int heightPx) {
    m_centre = centre;
    m_halfExtentU = halfExtentU;
    m_halfExtentV = halfExtentV;
    m_pixelWidth = static_cast<float>(widthPx);
    m_pixelHeight = static_cast<float>(heightPx);
    BuildGeometry();
    UpdateTextureSize();
}

void CVRBrowser::PlaceFacing(Vector3 centre) {
    // Keeps both half-extent lengths and makes U horizontal, with V perpendicular to U and to the
    // line of sight. A centre at (0,0,−2) gives r (1,0,0) and u (0,1,0), so the panel squarely
    // faces the origin.
    const Vector3 n = DirectX::XMVector3Normalize(centre);
    const Vector3 r = n.Cross(Vector3::UnitY);
    const Vector3 u = r.Cross(n);
    const Vector3 halfExtentU =
        Vector3(DirectX::XMVector3Normalize(r)) * Vector3(m_halfExtentU).Length();
    const Vector3 halfExtentV =
        Vector3(DirectX::XMVector3Normalize(u)) * Vector3(m_halfExtentV).Length();
    SetPanel(centre, halfExtentU, halfExtentV, static_cast<int>(m_pixelWidth),
             static_cast<int>(m_pixelHeight));
}

void CVRBrowser::UpdateTextureSize() {
    // The texture takes the exact pixel size, not a power of two.
    if (m_pixelWidth == static_cast<float>(m_surface.m_width) &&
        m_pixelHeight == static_cast<float>(m_surface.m_height)) {
        return;
    }
    // The engine's size requests and paints are refused while the texture is replaced
    // (on this thread they cannot come meanwhile; see m_textureBusy).
    m_textureBusy.exchange(true);
    m_surface.Resize(static_cast<UINT>(m_pixelWidth), static_cast<UINT>(m_pixelHeight));
    if (m_effect) m_effect->SetTexture(m_surface.m_view.Get());
    m_textureBusy.exchange(false);
}

bool CVRBrowser::GetViewRect(CefRefPtr<CefBrowser> /*browser*/, CefRect& rect) {
    std::cerr << "Size request\n";
    if (m_textureBusy.load()) return false;
    rect = CefRect(0, 0, static_cast<int>(m_pixelWidth), static_cast<int>(m_pixelHeight));
    return true;
}

void CVRBrowser::OnPaint(CefRefPtr<CefBrowser> /*browser*/, PaintElementType /*type*/,
                         const RectList& /*dirtyRects*/, const void* buffer, int width,
                         int height) {
    if (m_textureBusy.load()) return;
    UploadPaint(buffer, width, height);
}

void CVRBrowser::Render(ID3D11DeviceContext* context, const Matrix* viewProj) {
    if (!m_visible || !m_effect) return;
    // m_world is applied before viewProj; viewProj must not be null.
    m_effect->SetWorld(m_world * *viewProj);
    DrawQuad(context);
}

CefPoint CVRBrowser::HitPixel() const {
    // After a miss both hit values are −1, so the pixel is (−width, −height).
    return CefPoint(static_cast<int>(m_hitU * m_pixelWidth),
                    static_cast<int>(m_hitV * m_pixelHeight));
}

bool CVRBrowser::HitTest(XMFLOAT3 direction) {
    if (!m_visible) return false;
    const Vector3 d(direction), M(m_centre), U(m_halfExtentU), V(m_halfExtentV);
    const Vector3 p =
        DirectX::XMPlaneIntersectLine(DirectX::XMLoadFloat4(&m_plane), DirectX::XMVectorZero(), d);
    const Vector3 r = p - M;
    // |U·r| ≤ |U|² means r's projection onto U is within one half-extent.
    const float uu = U.LengthSquared();
    const float vv = V.LengthSquared();
    // NaN from a line along the plane fails every comparison. The intersection is the
    // line's, so a point behind the origin is refused too: without that, a panel facing
    // the wearer would be hit by looking straight away from its centre (r = 0).
    const bool hit = d.Dot(p) >= 0.0f && d.Dot(r) >= 0.0f && std::fabs(U.Dot(r)) <= uu &&
                     std::fabs(V.Dot(r)) <= vv;
    // With no browser the hit is reported but neither stored nor sent.
    if (!GetBrowser()) return hit;
    if (hit) {
        // Maps U·r/|U|² from −1..1 to 0..1. v is flipped so that r = +V, the side of corners 0 and
        // 1, gives row 0.
        m_hitU = 0.5f * U.Dot(r) / uu + 0.5f;
        m_hitV = 1.0f - (0.5f * V.Dot(r) / vv + 0.5f);
        const CefPoint pixel = HitPixel();
        MouseMove(pixel.x, pixel.y);
    } else {
        m_hitU = -1.0f;
        m_hitV = -1.0f;
        MouseMove(0, 0);
    }
    return hit;
}

void CVRBrowser::Click() {
    CefRefPtr<CefBrowser> browser = GetBrowser();
    if (!browser) return;
    const CefPoint pixel = HitPixel();
    CefMouseEvent event;
    event.x = pixel.x;
    event.y = pixel.y;
    CefRefPtr<CefBrowserHost> host = browser->GetHost();
    // Sends button-down then button-up straight to the host; ClickAtHit sends the same pair
    // through the base class's MouseDown and MouseUp.
    host->SendMouseClickEvent(event, MBT_LEFT, false, 1);
    host->SendMouseClickEvent(event, MBT_LEFT, true, 1);
}

void CVRBrowser::ClickAtHit() {
    MouseDownAtHit();
    MouseUpAtHit();
}

void CVRBrowser::MouseDownAtHit() {
    const CefPoint pixel = HitPixel();
    MouseDown(pixel.x, pixel.y);
}

void CVRBrowser::MouseUpAtHit() {
    const CefPoint pixel = HitPixel();
    MouseUp(pixel.x, pixel.y);
}

void CVRBrowser::SendWheel(int deltaY) {
    CefRefPtr<CefBrowser> browser = GetBrowser();
    if (!browser) return;
    const CefPoint pixel = HitPixel();
    CefMouseEvent event;
    event.x = pixel.x;
    event.y = pixel.y;
    // Sends no horizontal scroll. ScrollDown passes +100 and ScrollUp −100.
    browser->GetHost()->SendMouseWheelEvent(event, 0, deltaY);
}

void CVRBrowser::ScrollDown() {
    std::cerr << "Scroll down \n";
    SendWheel(100);
}

void CVRBrowser::ScrollUp() { SendWheel(-100); }
