#pragma once
// The headset device for Oculus headsets ("OVRMgr"): the runtime session, one swap
// chain and depth buffer per eye, the eye cameras, and the frame that tracks the
// head, draws both eyes and submits them as one layer.

#include <memory>

#include "headset/EyeDepthBuffer.h"
#include "headset/EyeTextureChain.h"
#include "headset/VRDevice.h"
#include "ovr/OVRTypes.h"
#include "drawing/Camera.h"

class COVR : public CVRDevice {
public:
    explicit COVR(ISystem* parent);
    ~COVR() override;

    // Ends the process when the runtime cannot start or an eye's chain cannot be made;
    // returns with m_initialized false when the runtime finds no headset.
    void Init() override;
    // Once, and only after a complete Init.
    void Shutdown();
    void Render();
    // The remote's Enter button: one pause toggle per press, however long it is held.
    void PollRemote();

    CCamera m_leftCamera{{0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 1.0f}, {0.0f, 1.0f, 0.0f}};
    CCamera m_rightCamera{{0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 1.0f}, {0.0f, 1.0f, 0.0f}};
    bool m_initialized = false;
    ovrSession m_session = nullptr;
    ovrGraphicsLuid m_luid{};
    ovrHmdDesc m_hmdDesc{};
    ovrMirrorTexture m_mirrorTexture = nullptr;
    std::unique_ptr<CEyeTextureChain> m_eyeChains[ovrEye_Count];
    std::unique_ptr<CEyeDepthBuffer> m_depthBuffers[ovrEye_Count];
    ovrEyeRenderDesc m_eyeRenderDesc[ovrEye_Count]{};
    ovrMirrorTextureDesc m_mirrorDesc{};
    ovrRecti m_eyeViewports[ovrEye_Count]{};
    ID3D11DeviceContext* m_context = nullptr;
    ovrInputState m_remoteState{};
    bool m_enterHeld = false;
};
