/*
 * Shared machinery of the two headset devices. At start-up it caps the frame queue and makes the
 * video and panel constant buffers. Each frame it binds and clears the eye targets, and aims the
 * control-panel page and the cursor. AimPanelAndCursor reads m_app, so TakeApplication must run
 * first in the frame. Its pointer argument is the unit ray from PointerRay. The free functions
 * turn the head's forward vector into a yaw, and ControlPanelCentre turns that yaw into the page's
 * position.
 */
#include "headset/VRDevice.h"

#include <cmath>
#include <cstdlib>

#include "core/Globals.h"
#include "core/Helpers.h"
#include "headset/EyePasses.h"
#include "drawing/Camera.h"
#include "drawing/DrawingBase.h"
#include "drawing/Texture.h"
#include "win32/User.h"

using DirectX::SimpleMath::Matrix;
using DirectX::SimpleMath::Quaternion;
using DirectX::SimpleMath::Vector3;

namespace {

// The page hangs this far below the horizontal (radians, as a float widened to double).
constexpr float kPanelPitch = -0.52f;
// At or below this forward y the wearer counts as looking down.
constexpr double kLookingDown = -0.2;

}  // namespace

CVRDevice::CVRDevice(const std::string& name, ISystem* parent) : ISystem(name, parent) {}

CVRDevice::~CVRDevice() = default;

Vector3 CVRDevice::GetLookDirection() const { return m_lookDirection; }

CDrawingBase& CVRDevice::Renderer() const { return *static_cast<CDrawingBase*>(parent); }

void CVRDevice::BindAndClearEyeTarget(ID3D11DeviceContext* context,
                                      ID3D11RenderTargetView* target,
                                      ID3D11DepthStencilView* depth, const FLOAT colour[4]) {
    // Only one colour slot is bound. A null depth view binds no depth buffer, and the depth clear
    // below is skipped.
    context->OMSetRenderTargets(1, &target, depth);
    context->ClearRenderTargetView(target, colour);
    if (depth) {
        context->ClearDepthStencilView(depth, D3D11_CLEAR_DEPTH | D3D11_CLEAR_STENCIL, 1.0f, 0);
    }
}

void CVRDevice::LimitFrameLatency(ID3D11Device* device) {
    Microsoft::WRL::ComPtr<IDXGIDevice1> dxgiDevice;
    if (!device || FAILED(device->QueryInterface(IID_IDXGIDevice1,
                                                 reinterpret_cast<void**>(dxgiDevice.GetAddressOf())))) {
        MessageBoxA(nullptr, "QueryInterface failed", "VudozuvIVPlayer", MB_ICONERROR);
        std::exit(-1);
    }
    // The CPU can queue at most one frame ahead of the GPU.
    dxgiDevice->SetMaximumFrameLatency(1);
}

void CVRDevice::CreateConstantBuffers(ID3D11Device* device) {
    D3D11_BUFFER_DESC desc{};
    desc.Usage = D3D11_USAGE_DYNAMIC;
    desc.BindFlags = D3D11_BIND_CONSTANT_BUFFER;
    // A dynamic buffer with CPU write access is updated by mapping it, once per eye pass.
    desc.CPUAccessFlags = D3D11_CPU_ACCESS_WRITE;

    VideoConstants video{};
    video.worldViewProj = Matrix::Identity;
    desc.ByteWidth = sizeof(video);
    // The pitch fields mean nothing for a buffer and stay 0.
    D3D11_SUBRESOURCE_DATA data{&video, 0, 0};
    // ReleaseAndGetAddressOf drops any buffer already held, so calling this again replaces the
    // buffers instead of keeping the old ones.
    CheckHResult(device->CreateBuffer(&desc, &data, m_videoConstants.ReleaseAndGetAddressOf()),
                 "Constant OVR Buffer");

    PanelConstants panel{};
    panel.panelWorldViewProj = Matrix::Identity;
    panel.panelWorld = Matrix::Identity;
    // The description is reused; only the size and the initial data change for the panel buffer.
    desc.ByteWidth = sizeof(panel);
    data.pSysMem = &panel;
    CheckHResult(device->CreateBuffer(&desc, &data, m_panelConstants.ReleaseAndGetAddressOf()),
                 "Constant Panel OVR Buffer");
}

// This is read anew every frame, so a change of application in the renderer is seen on the next
// frame.
void CVRDevice::TakeApplication() { m_app = Renderer().m_app; }

Vector3 CVRDevice::PointerRay(const Matrix& headView) const {
    // Without an application the cursor is taken as (0, 0, 0) in window coordinates.
    std::array<float, 3> cursor = m_app ? m_app->VirtualCursor() : std::array<float, 3>{};
    // Unprojects through the full window rectangle, with 0.001 and 1000 as the viewport depth
    // range, the desktop camera's projection and the given head view. The world matrix is the
    // identity.
    Vector3 p = DirectX::XMVector3Unproject(
        Vector3(cursor[0], cursor[1], cursor[2]), 0.0f, 0.0f, static_cast<float>(g_WindowWidth),
        static_cast<float>(g_WindowHeight), 0.001f, 1000.0f, *g_Camera.GetProjection(), headView,
        Matrix::Identity);
    // With a head view whose eye sits at the origin, as the Vive frame builds, the unprojected
    // point is already a direction, and normalizing makes it unit length.
    p.Normalize();
    return p;
}

void CVRDevice::AimPanelAndCursor(const Vector3& forward, const Vector3& pointer) {
    CCursor* cursor = Renderer().m_scene.m_cursor;
    if (!cursor) return;
    const bool pointerMode = cursor->m_pointerMode;
    // In pointer mode the page always follows. In gaze mode it follows while forward.y is above
    // -0.2, about 11.5° below the horizon. For example, forward.y = -0.3 shows the controls
    // instead.
    if (pointerMode || static_cast<double>(forward.y) > kLookingDown) {
        // Only the yaw is kept. The page's height comes from the fixed kPanelPitch, whatever the
        // wearer's pitch.
        Vector3 centre = ControlPanelCentre(DirectionToSpherical(forward).y, m_browserDistance);
        if (m_app) m_app->PlaceControlPanel({centre.x, centre.y, centre.z});
    } else if (m_app) {
        m_app->ShowControls();
    }
    // The cursor is aimed every frame, even when there is no application.
    cursor->SetDirection(pointerMode ? pointer : forward);
}

Quaternion CombineOrientations(const Quaternion& a, const Quaternion& b) {
    // The components of the Hamilton product second × first, written out in full. Two unit
    // quaternions give a unit result, up to rounding.
    return Quaternion(b.w * a.x + b.x * a.w + b.y * a.z - b.z * a.y,
                      b.w * a.y - b.x * a.z + b.y * a.w + b.z * a.x,
                      b.w * a.z + b.x * a.y - b.y * a.x + b.z * a.w,
                      b.w * a.w - b.x * a.x - b.y * a.y - b.z * a.z);
}

Quaternion MakeYawQuaternion(float angle) {
    return DirectX::XMQuaternionRotationAxis(Vector3::UnitY, angle);
}

Vector3 DirectionToSpherical(const Vector3& v) {
    const float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    // Example: forward (0, 0, -1) gives atan2(0, 1) = 0. Forward (-1, 0, 0) gives atan2(1, 0) =
    // π/2, a quarter turn to the left.
    const double yaw = std::atan2(static_cast<double>(-v.x), static_cast<double>(-v.z));
    // asin of a y outside [-1, 1] is NaN, which is why the input must be a unit vector.
    const double pitch = std::asin(static_cast<double>(v.y));
    return Vector3(length, static_cast<float>(yaw), static_cast<float>(pitch));
}

Vector3 ControlPanelCentre(float yaw, float distance) {
    const double angle = yaw;
    // Example: yaw 0 with d = 4.2 gives (0, sin(-0.52)·4.2, -4.2) ≈ (0, -2.09, -4.2). The
    // horizontal part always has length d, and the height is added on top of it.
    return Vector3(-static_cast<float>(std::sin(angle)) * distance,
                   static_cast<float>(std::sin(static_cast<double>(kPanelPitch))) * distance,
                   -static_cast<float>(std::cos(angle)) * distance);
}
