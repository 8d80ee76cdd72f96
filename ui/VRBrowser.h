#pragma once
// The control panel floating in the headset scene: a windowless browser whose page is
// drawn as a quad in world space, and a scene element the cursor's ray points into.
// Its page commands and load ends go on to the browser manager.

#include <atomic>
#include <string>

#include "drawing/Scene.h"
#include "ui/Browser.h"

class CVRBrowser : public CBrowser, public CSceneElement {
public:
    using Vector3 = DirectX::SimpleMath::Vector3;

    // The vertical half-extent comes before the horizontal one.
    CVRBrowser(OSRManager* owner, const DirectX::XMFLOAT3& centre,
               const DirectX::XMFLOAT3& halfExtentV, const DirectX::XMFLOAT3& halfExtentU);
    ~CVRBrowser() override;

    // Every page command goes to the manager; answered true whatever it says.
    bool OnProcessMessageReceived(CefRefPtr<CefBrowser> browser, CefProcessId sourceProcess,
                                  CefRefPtr<CefProcessMessage> message) override;
    void Close() override;
    CefPoint ToBrowserPoint(int x, int y) override { return CefPoint(x, y); }
    // Edges included.
    bool Contains(int x, int y) override;
    void ClickAtHit() override;
    // Wheel events at the hit pixel; dropped without a browser.
    void ScrollDown() override;
    void ScrollUp() override;
    // The page texture is exactly width x height.
    virtual void Create(ID3D11DeviceContext* context, const std::string& url, int width,
                        int height);
    virtual void NoOp() {}
    virtual void MouseDownAtHit();
    virtual void MouseUpAtHit();

    using CBrowser::Init;
    using CBrowser::Render;
    using CSceneElement::Init;
    // Drawn per eye through the scene while visible.
    void Render(ID3D11DeviceContext* context, const DirectX::SimpleMath::Matrix* viewProj) override;
    // Down and up at the hit pixel, straight to the host.
    void Click() override;
    // The ray from the origin along `direction` against the quad; moves the page's
    // pointer to the hit pixel, or to (0, 0) on a miss.
    bool HitTest(DirectX::XMFLOAT3 direction) override;

    // Horizontal before vertical. Rebuilds the quad and its plane and resizes the page
    // texture when the pixel size changed.
    void SetPanel(DirectX::XMFLOAT3 centre, DirectX::XMFLOAT3 halfExtentU,
                  DirectX::XMFLOAT3 halfExtentV, int widthPx, int heightPx);
    // Turns the panel, at its size, to face the origin squarely with its top edge level.
    void PlaceFacing(Vector3 centre);
    void UpdateTextureSize();

    CefRefPtr<CefRenderHandler> GetRenderHandler() override { return this; }
    // Refused while m_textureBusy is raised; logged either way.
    bool GetViewRect(CefRefPtr<CefBrowser> browser, CefRect& rect) override;
    // Dropped while m_textureBusy is raised.
    void OnPaint(CefRefPtr<CefBrowser> browser, PaintElementType type, const RectList& dirtyRects,
                 const void* buffer, int width, int height) override;
    void OnLoadEnd(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                   int httpStatusCode) override;

    DirectX::XMFLOAT3 m_centre;
    DirectX::XMFLOAT3 m_halfExtentU;
    DirectX::XMFLOAT3 m_halfExtentV;
    float m_pixelHeight = 0.0f;
    float m_pixelWidth = 0.0f;
    DirectX::XMFLOAT4 m_plane;
    float m_hitU = 0.0f;
    float m_hitV = 0.0f;
    Matrix m_world;
    // Raised while UpdateTextureSize replaces the page texture. The texture is replaced
    // on the main thread, and the engine asks for the view and paints there too, inside
    // its pump, never during a resize: no reader ever sees the flag raised. It stays as
    // the resize's guard should the two ever run apart.
    std::atomic<bool> m_textureBusy{false};

private:
    // The quad's corners and the plane from the centre and half-extents.
    void BuildGeometry();
    CefPoint HitPixel() const;
    void SendWheel(int deltaY);
};
