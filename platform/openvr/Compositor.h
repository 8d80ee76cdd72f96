#pragma once
// The compositor the program gets for "IVRCompositor_015": it sits in front of the
// runtime's own and forwards every call unchanged, except that Submit turns a
// Direct3D texture record into the OpenGL record a runtime on this platform takes.
//
// A Direct3D texture of the program's layer is a GL texture stored top row first
// (Direct3D's order), while a GL consumer reads row 0 as the bottom. So the record
// becomes {GL name, API_OpenGL, same colour space} with bounds that flip v: (0, 1, 1, 0)
// when the caller gives none, the caller's with v mirrored (1 - v) otherwise. The
// layer makes the device's GL context current for the runtime's call (GlInterop.h),
// so Submit must come from the thread running frames, as every frame call does.

#include "openvr/OpenVR.h"

namespace openvr {

class CCompositor final : public vr::IVRCompositor {
public:
    explicit CCompositor(vr::IVRCompositor* runtime) : m_runtime(runtime) {}

    void SetTrackingSpace(vr::ETrackingUniverseOrigin origin) override;
    vr::ETrackingUniverseOrigin GetTrackingSpace() override;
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
    vr::IVRCompositor* m_runtime;
};

}  // namespace openvr
