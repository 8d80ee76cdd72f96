/*
 * Declares the compositor, which holds the Session by reference and so must not outlive the
 * session the client core owns. Besides that reference it keeps only submit state: whether any
 * texture was accepted, the frame whose mirror decision has been made, that decision, the two eye
 * images reused from frame to frame, and a mask of the eyes read for the mirror.
 */
#pragma once
// The simulated headset's "IVRCompositor_015". WaitGetPoses paces the program at the
// headset's refresh and answers the script's head pose. Submit takes OpenGL textures
// only, as a runtime on this platform does (anything else is an invalid texture), and
// reads one back when the eye writer or the mirror wants the frame. The rest answer
// neutral values.

#include <array>

#include "Session.h"

namespace simvr {

class CCompositor final : public vr::IVRCompositor {
public:
    // The session is referenced, not owned; whoever creates the compositor must keep the session
    // alive for as long as the compositor exists.
    explicit CCompositor(Session& session) : m_session(session) {}

    void SetTrackingSpace(vr::ETrackingUniverseOrigin origin) override;
    vr::ETrackingUniverseOrigin GetTrackingSpace() override;
    // Waits on the pacer, then fills both arrays the same way GetLastPoses does.
    vr::EVRCompositorError WaitGetPoses(vr::TrackedDevicePose_t* renderPoseArray,
                                        std::uint32_t renderPoseArrayCount,
                                        vr::TrackedDevicePose_t* gamePoseArray,
                                        std::uint32_t gamePoseArrayCount) override;
    vr::EVRCompositorError GetLastPoses(vr::TrackedDevicePose_t* renderPoseArray,
                                        std::uint32_t renderPoseArrayCount,
                                        vr::TrackedDevicePose_t* gamePoseArray,
                                        std::uint32_t gamePoseArrayCount) override;
    vr::EVRCompositorError GetLastPoseForTrackedDeviceIndex(
        vr::TrackedDeviceIndex_t device, vr::TrackedDevicePose_t* outputPose,
        vr::TrackedDevicePose_t* gamePose) override;
    // The flags are not used; the bounds pass through to the read-back.
    vr::EVRCompositorError Submit(vr::EVREye eye, const vr::Texture_t* texture,
                                  const vr::VRTextureBounds_t* bounds,
                                  vr::EVRSubmitFlags flags) override;
    void ClearLastSubmittedFrame() override;
    void PostPresentHandoff() override;
    bool GetFrameTiming(vr::Compositor_FrameTiming* timing, std::uint32_t framesAgo) override;
    float GetFrameTimeRemaining() override;
    void GetCumulativeStats(vr::Compositor_CumulativeStats* stats,
                            std::uint32_t statsSizeInBytes) override;
    void FadeToColor(float seconds, float red, float green, float blue, float alpha,
                     bool background) override;
    void FadeGrid(float seconds, bool fadeIn) override;
    vr::EVRCompositorError SetSkyboxOverride(const vr::Texture_t* textures,
                                             std::uint32_t textureCount) override;
    void ClearSkyboxOverride() override;
    void CompositorBringToFront() override;
    void CompositorGoToBack() override;
    void CompositorQuit() override;
    bool IsFullscreen() override;
    std::uint32_t GetCurrentSceneFocusProcess() override;
    std::uint32_t GetLastFrameRenderer() override;
    bool CanRenderScene() override;
    void ShowMirrorWindow() override;
    void HideMirrorWindow() override;
    bool IsMirrorWindowVisible() override;
    void CompositorDumpImages() override;
    bool ShouldAppRenderWithLowResources() override;
    void ForceInterleavedReprojectionOn(bool forceOn) override;
    void ForceReconnectProcess() override;
    void SuspendRendering(bool suspend) override;
    vr::EVRCompositorError RequestScreenshot(vr::EVRScreenshotType type,
                                             const char* previewFilename,
                                             const char* vrFilename) override;
    vr::EVRScreenshotType GetCurrentScreenshotType() override;
    vr::EVRCompositorError GetMirrorTextureD3D11(vr::EVREye eye, void* d3d11DeviceOrResource,
                                                 void** d3d11ShaderResourceView) override;
    vr::EVRCompositorError GetMirrorTextureGL(vr::EVREye eye, std::uint32_t* glTextureId,
                                              void** glSharedTextureHandle) override;
    bool ReleaseSharedGLTexture(std::uint32_t glTextureId, void* glSharedTextureHandle) override;
    void LockGLSharedTextureForAccess(void* glSharedTextureHandle) override;
    void UnlockGLSharedTextureForAccess(void* glSharedTextureHandle) override;

private:
    Session& m_session;
    // Set by the first accepted Submit and never cleared; it decides what GetLastFrameRenderer
    // reports.
    bool m_submitted = false;
    // The frame whose read-backs are decided, whether the mirror shows it, and the
    // eyes read for it so far.
    std::int64_t m_decidedFrame = -1;
    // Cleared once the mirror has been shown, so later submits in the same frame read back only
    // for the writer.
    bool m_mirrorFrame = false;
    // Indexed by the eye's enum value; each image is overwritten in place by the next read of that
    // eye.
    std::array<sim::EyeImage, 2> m_eyes;
    // One bit per eye, reset whenever a new frame's decision is made.
    unsigned m_eyesRead = 0;
};

}  // namespace simvr
