/*
 * Drives a headset through OpenVR. Init starts the runtime and checks for the compositor. It then
 * gives each eye camera its projection and the recommended size, and makes three colour targets
 * and one depth buffer per eye. Render draws both eyes into the current ring slot, submits them
 * and advances the ring. It uses the head view that UpdatePoses stored at the end of the previous
 * frame, then blocks in the pose wait. On the first frame m_headView is still the identity, as
 * SimpleMath builds it.
 */
#include "headset/Vive.h"

#include <cmath>
#include <iostream>

#include "headset/EyePasses.h"
#include "drawing/DrawingBase.h"

using DirectX::SimpleMath::Matrix;
using DirectX::SimpleMath::Vector3;

CVive::CVive(ISystem* parent) : CVRDevice("ViveMgr", parent) {}

CVive::~CVive() {
    // The runtime is shut down only when Init got a system. The eye targets and depth buffers are
    // released after that.
    if (m_vrSystem) {
        vr::VR_Shutdown();
        m_vrSystem = nullptr;
    }
    m_rightTargets.clear();
    m_leftTargets.clear();
    for (auto& depth : m_depthBuffers) depth.reset();
}

void CVive::Init() {
    CDrawingBase& renderer = Renderer();
    ID3D11Device* device = renderer.m_device.Get();
    // Runs before the runtime is touched, so a device without DXGI ends the process even when no
    // headset is present.
    LimitFrameLatency(device);

    vr::EVRInitError error = vr::VRInitError_None;
    m_vrSystem = vr::VR_Init(&error, vr::VRApplication_Scene);
    if (error != vr::VRInitError_None) {
        m_vrSystem = nullptr;
        std::cerr << "Unable to init VR runtime: " << vr::VR_GetVRInitErrorAsEnglishDescription(error)
                  << std::endl;
        // Returns before any buffer, camera setting or target is made.
        return;
    }
    if (!vr::VR_GetGenericInterface(vr::IVRCompositor_Version, &error)) {
        std::cout << "Compositor initialization failed. See log file for details" << std::endl;
        m_vrSystem = nullptr;
        return;
    }

    CreateConstantBuffers(device);

    m_leftCamera.m_eye = 0;
    m_rightCamera.m_eye = 1;
    CCamera* cameras[2] = {&m_leftCamera, &m_rightCamera};
    for (int eye = 0; eye < 2; ++eye) {
        // Each eye's projection for the 0.01 to 1000 depth range, in Direct3D form, turned into
        // the row-vector layout.
        const Matrix projection = ConvertHmdMatrix44(m_vrSystem->GetProjectionMatrix(
            static_cast<vr::EVREye>(eye), m_nearZ, m_farZ, vr::API_DirectX));
        cameras[eye]->SetProjection(&projection);
    }

    // One size is shared by both eyes, both cameras and all six targets.
    m_vrSystem->GetRecommendedRenderTargetSize(&m_renderWidth, &m_renderHeight);
    for (CCamera* camera : cameras) {
        camera->m_width = static_cast<int>(m_renderWidth);
        camera->m_height = static_cast<int>(m_renderHeight);
        camera->m_viewport = D3D11_VIEWPORT{0.0f, 0.0f, static_cast<float>(m_renderWidth),
                                            static_cast<float>(m_renderHeight), 0.0f, 1.0f};
    }

    // Render draws slot m_targetIndex and then advances it, so each slot is drawn again only every
    // third frame.
    for (int i = 0; i < kEyeTargetRingSize; ++i) {
        m_leftTargets.push_back(std::make_unique<CRenderTarget>());
        m_rightTargets.push_back(std::make_unique<CRenderTarget>());
        m_leftTargets.back()->Create(device, m_renderWidth, m_renderHeight);
        m_rightTargets.back()->Create(device, m_renderWidth, m_renderHeight);
    }

    for (int eye = 0; eye < 2; ++eye) {
        // Printed once for each eye.
        std::cout << "Ideal size: " << m_renderWidth << "x" << m_renderHeight << std::endl;
        m_depthBuffers[eye] = std::make_unique<CEyeDepthBuffer>(
            device, static_cast<int>(m_renderWidth), static_cast<int>(m_renderHeight));
    }
}

void CVive::Render() {
    CDrawingBase& renderer = Renderer();
    ID3D11DeviceContext* context = renderer.m_context.Get();
    TakeApplication();
    ID3D11Buffer* videoConstants = m_videoConstants.Get();
    context->VSSetConstantBuffers(0, 1, &videoConstants);
    ID3D11SamplerState* sampler = renderer.m_sampler.Get();
    context->PSSetSamplers(0, 1, &sampler);

    // Only the orientation of the last pose: moving the head does not move the view.
    const Matrix& pose = m_headView;
    // Forward is minus the view's third column and up is its second, so only the orientation is
    // used.
    const Vector3 forward(-pose.m[0][2], -pose.m[1][2], -pose.m[2][2]);
    const Vector3 up(pose.m[0][1], pose.m[1][1], pose.m[2][1]);
    // Rebuilt at the origin with no translation. The look-to direction handed over is -forward,
    // the matrix's own third column.
    m_headView = DirectX::XMMatrixLookToLH(Vector3::Zero, -forward, up);
    m_lookDirection = forward;

    // The pointer ray is taken through the rebuilt view, whose eye is at the origin.
    AimPanelAndCursor(forward, PointerRay(m_headView));

    CCamera* cameras[2] = {&m_leftCamera, &m_rightCamera};
    CRenderTarget* targets[2] = {m_leftTargets[m_targetIndex].get(),
                                 m_rightTargets[m_targetIndex].get()};
    for (int eye = 0; eye < 2; ++eye) {
        ID3D11RenderTargetView* target = targets[eye]->m_renderTargetView.Get();
        // A target whose creation failed has a null view.
        if (!target) continue;  // a target that was not made is not drawn
        ID3D11DepthStencilView* depth =
            m_depthBuffers[eye] ? m_depthBuffers[eye]->m_view.Get() : nullptr;
        // Each eye target is cleared to opaque blue before drawing.
        const FLOAT blue[4] = {0.0f, 0.0f, 1.0f, 1.0f};
        BindAndClearEyeTarget(context, target, depth, blue);

        CCamera& camera = *cameras[eye];
        camera.m_view = m_headView;
        camera.m_viewDirty = false;
        // Row-vector order: the view first, then this eye's projection. Both eyes share one head
        // view and differ only by their projection.
        const Matrix viewProj = m_headView * *camera.GetProjection();
        DrawEyePasses(*this, renderer,
                      EyeView{&camera, viewProj, Matrix::Identity, forward, forward});
    }

    // Without a compositor nothing is submitted, but the ring still advances below.
    if (vr::IVRCompositor* compositor = vr::VRCompositor()) {
        for (int eye = 0; eye < 2; ++eye) {
            const vr::Texture_t texture{targets[eye]->m_texture.Get(), vr::API_DirectX,
                                        vr::ColorSpace_Gamma};
            compositor->Submit(static_cast<vr::EVREye>(eye), &texture, nullptr,
                               vr::Submit_Default);
        }
    }
    m_targetIndex = (m_targetIndex + 1) % kEyeTargetRingSize;

    // Called last, so its blocking wait paces the whole main loop. The pose it stores feeds the
    // next frame.
    UpdatePoses();
}

void CVive::UpdatePoses() {
    if (!m_vrSystem) return;
    if (vr::IVRCompositor* compositor = vr::VRCompositor()) {
        // Without a compositor the poses from the last wait stay in place.
        compositor->WaitGetPoses(m_trackedPoses, vr::k_unMaxTrackedDeviceCount, nullptr, 0);
    }
    const vr::TrackedDevicePose_t& headset = m_trackedPoses[vr::k_unTrackedDeviceIndex_Hmd];
    // With an invalid pose, the rebuilt view from this frame stays in use.
    if (!headset.bPoseIsValid) return;
    // The inverse of the head's device-to-tracking pose maps tracking space into head space.
    m_headView = ConvertHmdMatrix34(headset.mDeviceToAbsoluteTracking).Invert();

    // Only logged: the room pose itself is the view, no base orientation is applied.
    if (m_recenterRequested) {
        // The yaw of the view's third column. For example, a third column of (0, 0, 1) gives
        // atan2(-0, 1) = 0.
        m_startYaw = static_cast<float>(std::atan2(-static_cast<double>(m_headView.m[0][2]),
                                                   static_cast<double>(m_headView.m[2][2])));
        m_recenterRequested = false;
        std::cerr << "Starting yaw " << m_startYaw << std::endl;
    }
}

Matrix ConvertHmdMatrix44(const vr::HmdMatrix44_t& m) {
    Matrix result;
    for (int r = 0; r < 4; ++r) {
        // A transpose: column-vector element [c][r] becomes row-vector element [r][c].
        for (int c = 0; c < 4; ++c) result.m[r][c] = m.m[c][r];
    }
    return result;
}

Matrix ConvertHmdMatrix34(const vr::HmdMatrix34_t& m) {
    Matrix result;  // the identity: last column (0, 0, 0, 1)
    for (int r = 0; r < 4; ++r) {
        // Only the first three columns are written. Row 3 takes the pose's last column, the
        // translation, and the last column stays (0, 0, 0, 1).
        for (int c = 0; c < 3; ++c) result.m[r][c] = m.m[c][r];
    }
    return result;
}
