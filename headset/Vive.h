#pragma once
// The headset device for SteamVR headsets ("ViveMgr"), through OpenVR: rings of three
// eye targets, the compositor's pose wait that paces the main loop, and the frame
// that draws both eyes from the head's last pose and submits them.

#include <cstdint>
#include <memory>
#include <vector>

#include "headset/EyeDepthBuffer.h"
#include "headset/VRDevice.h"
#include "openvr/OpenVR.h"
#include "drawing/Camera.h"
#include "drawing/Texture.h"

constexpr int kEyeTargetRingSize = 3;

class CVive : public CVRDevice {
public:
    explicit CVive(ISystem* parent);
    ~CVive() override;

    // Leaves m_vrSystem null when no runtime, headset or compositor is there.
    void Init() override;
    void Render();
    // Blocks until the compositor wants the next frame; a valid headset pose becomes
    // the next frame's head view.
    void UpdatePoses();

    vr::IVRSystem* m_vrSystem = nullptr;
    std::uint32_t m_renderWidth = 0;
    std::uint32_t m_renderHeight = 0;
    vr::TrackedDevicePose_t m_trackedPoses[vr::k_unMaxTrackedDeviceCount]{};
    float m_nearZ = 0.01f;
    float m_farZ = 1000.0f;
    CCamera m_leftCamera{{0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 1.0f}, {0.0f, 1.0f, 0.0f}};
    CCamera m_rightCamera{{0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 1.0f}, {0.0f, 1.0f, 0.0f}};
    std::vector<std::unique_ptr<CEyeDepthBuffer>> m_depthBuffers =
        std::vector<std::unique_ptr<CEyeDepthBuffer>>(2);
    std::vector<std::unique_ptr<CRenderTarget>> m_leftTargets;
    std::vector<std::unique_ptr<CRenderTarget>> m_rightTargets;
    int m_targetIndex = 0;
    DirectX::SimpleMath::Matrix m_headView;
};

// OpenVR's column-vector matrix in the row-vector form.
DirectX::SimpleMath::Matrix ConvertHmdMatrix44(const vr::HmdMatrix44_t& m);
// The 3 × 4 pose in the row-vector form: its translation becomes the last row.
DirectX::SimpleMath::Matrix ConvertHmdMatrix34(const vr::HmdMatrix34_t& m);
