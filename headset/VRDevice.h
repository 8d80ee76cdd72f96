#pragma once
// What the two headset devices share: the recentring request and its result, the
// look direction, the per-eye constant buffers, the frame index, the panel quad's
// distance and switch, and the distance of the control-panel page. Other systems set
// several of these fields directly (keys, the mouse wheel, the application's panel
// timing), on the main thread, where every frame runs, without a lock.

#include <memory>
#include <string>

#include "core/HeadsetApplication.h"
#include "core/System.h"
#include "d3d11/D3D11.h"
#include "drawing/toolkit/SimpleMath.h"
#include "win32/ComPtr.h"

class CDrawingBase;
class CTexture;

class CVRDevice : public ISystem {
public:
    CVRDevice(const std::string& name, ISystem* parent);
    ~CVRDevice() override;

    virtual DirectX::SimpleMath::Vector3 GetLookDirection() const;

    DirectX::SimpleMath::Vector3 m_lookDirection{0.0f, 0.0f, 0.0f};
    // Copied from the renderer at the start of every frame; not owned.
    IHeadsetApplication* m_app = nullptr;
    float m_startYaw = 0.0f;
    bool m_recenterRequested = true;
    // A half turn about the up axis until the first recentring.
    DirectX::SimpleMath::Quaternion m_baseOrientation{0.0f, 1.0f, 0.0f, 0.0f};
    Microsoft::WRL::ComPtr<ID3D11Buffer> m_videoConstants;
    Microsoft::WRL::ComPtr<ID3D11Buffer> m_panelConstants;
    long long m_frameIndex = 0;
    float m_panelDistance = 0.5f;
    float m_panelTargetDistance = 0.5f;
    float m_browserDistance = 4.2f;
    std::unique_ptr<CTexture> m_backgroundSurface;
    bool m_panelEnabled = false;

protected:
    // The device's parent in the system tree: the renderer, as the drawing base the eye
    // passes draw with.
    CDrawingBase& Renderer() const;
    // One frame queued at most; a device without the DXGI interface ends the process.
    static void LimitFrameLatency(ID3D11Device* device);
    // Binds an eye's target with its depth view (when it has one) and clears both, the
    // target to `colour`, the depth to 1 and the stencil to 0.
    static void BindAndClearEyeTarget(ID3D11DeviceContext* context,
                                      ID3D11RenderTargetView* target,
                                      ID3D11DepthStencilView* depth, const FLOAT colour[4]);
    // The two per-eye constant buffers, video then panel, filled with identity
    // matrices and zeros; a failure is logged and leaves that buffer null.
    void CreateConstantBuffers(ID3D11Device* device);
    // The renderer's application, for this frame's up-calls.
    void TakeApplication();
    // The control-panel page at the bearing of `forward`, d ahead and below eye height
    // (the pointer mode follows the bearing whatever the pitch), or, when the wearer
    // looks down in gaze mode, the controls shown instead; then the cursor is aimed.
    void AimPanelAndCursor(const DirectX::SimpleMath::Vector3& forward,
                           const DirectX::SimpleMath::Vector3& pointer);
    // The unit ray through the captured mouse's virtual pointer in the desktop
    // camera's projection, seen from the head view.
    DirectX::SimpleMath::Vector3 PointerRay(const DirectX::SimpleMath::Matrix& headView) const;
};

// The rotation by `first` followed by the rotation by `second`.
DirectX::SimpleMath::Quaternion CombineOrientations(const DirectX::SimpleMath::Quaternion& first,
                                                    const DirectX::SimpleMath::Quaternion& second);
// The rotation by `angle` radians about the up axis.
DirectX::SimpleMath::Quaternion MakeYawQuaternion(float angle);
// (length, yaw, pitch): yaw 0 looking down -z, growing to the left; the pitch is taken
// from y alone, so callers pass unit vectors.
DirectX::SimpleMath::Vector3 DirectionToSpherical(const DirectX::SimpleMath::Vector3& v);
// Where the control-panel page goes for a forward bearing `yaw` at distance d.
DirectX::SimpleMath::Vector3 ControlPanelCentre(float yaw, float distance);
