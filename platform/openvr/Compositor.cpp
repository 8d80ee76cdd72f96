/*
 * CCompositor stands in front of a runtime compositor held as m_runtime. Submit catches textures
 * marked as Direct3D and turns each into an OpenGL record: the GL texture name behind the Direct3D
 * texture, with bounds flipped vertically. It then hands that record to the runtime. Afterward it
 * has the Direct3D layer take back the GL state the runtime may have changed. Every other method
 * passes its arguments to the runtime unchanged and returns its result.
 */
#include "openvr/Compositor.h"

#include <cstdint>

#include "d3d11/D3D11.h"
#include "d3d11/GlInterop.h"

namespace openvr {
namespace {

// The OpenGL record and bounds for a Direct3D texture record of the program's layer.
vr::EVRCompositorError Translate(const vr::Texture_t& texture, const vr::VRTextureBounds_t* bounds,
                                 vr::Texture_t& glTexture, vr::VRTextureBounds_t& glBounds) {
    // Left 0 unless GetGlTexture succeeds.
    unsigned name = 0;
    // The handle holds an ID3D11Texture2D pointer, so it is cast to that type before being widened
    // to ID3D11Resource.
    auto resource = static_cast<ID3D11Resource*>(static_cast<ID3D11Texture2D*>(texture.handle));
    // The null check comes first, so a null handle never reaches GetGlTexture; either failure
    // reports InvalidTexture.
    if (!texture.handle || FAILED(d3d11::GetGlTexture(resource, &name))) {
        return vr::VRCompositorError_InvalidTexture;
    }
    // The GL name travels in the handle as an integer cast to a pointer, and the colour space is
    // kept as given.
    glTexture = {reinterpret_cast<void*>(std::uintptr_t(name)), vr::API_OpenGL,
                 texture.eColorSpace};
    // Null bounds mean the whole texture.
    const vr::VRTextureBounds_t whole = {0.0f, 0.0f, 1.0f, 1.0f};
    const vr::VRTextureBounds_t& b = bounds ? *bounds : whole;
    // GL rows run bottom up, so only v is mirrored: the top half, v 0 to 0.5, becomes vMin 1.0 and
    // vMax 0.5.
    glBounds = {b.uMin, 1.0f - b.vMin, b.uMax, 1.0f - b.vMax};
    return vr::VRCompositorError_None;
}

}  // namespace

vr::EVRCompositorError CCompositor::Submit(vr::EVREye eye, const vr::Texture_t* texture,
                                           const vr::VRTextureBounds_t* bounds,
                                           vr::EVRSubmitFlags flags) {
    // Null or non-Direct3D textures go to the runtime untouched, along with their bounds and
    // flags.
    if (!texture || texture->eType != vr::API_DirectX) {
        return m_runtime->Submit(eye, texture, bounds, flags);
    }
    // Zeroed, so nothing unset reaches the runtime.
    vr::Texture_t glTexture{};
    vr::VRTextureBounds_t glBounds{};
    // A failed translation returns before any submit, so no GL state needs reclaiming.
    if (vr::EVRCompositorError error = Translate(*texture, bounds, glTexture, glBounds);
        error != vr::VRCompositorError_None) {
        return error;
    }
    // glTexture and glBounds are locals: the runtime may read them only during this call.
    const vr::EVRCompositorError result = m_runtime->Submit(eye, &glTexture, &glBounds, flags);
    // The runtime ran GL in the program's context and need not have left it as it was.
    d3d11::ReclaimGlState(static_cast<ID3D11Texture2D*>(texture->handle));
    return result;
}

// Everything else goes to the runtime as it is.

void CCompositor::SetTrackingSpace(vr::ETrackingUniverseOrigin origin) {
    m_runtime->SetTrackingSpace(origin);
}

vr::ETrackingUniverseOrigin CCompositor::GetTrackingSpace() {
    return m_runtime->GetTrackingSpace();
}

// Pose arrays and their counts are passed as given; this layer neither checks nor fills them.
vr::EVRCompositorError CCompositor::WaitGetPoses(vr::TrackedDevicePose_t* renderPoseArray,
                                                 std::uint32_t renderPoseArrayCount,
                                                 vr::TrackedDevicePose_t* gamePoseArray,
                                                 std::uint32_t gamePoseArrayCount) {
    return m_runtime->WaitGetPoses(renderPoseArray, renderPoseArrayCount, gamePoseArray,
                                   gamePoseArrayCount);
}

vr::EVRCompositorError CCompositor::GetLastPoses(vr::TrackedDevicePose_t* renderPoseArray,
                                                 std::uint32_t renderPoseArrayCount,
                                                 vr::TrackedDevicePose_t* gamePoseArray,
                                                 std::uint32_t gamePoseArrayCount) {
    return m_runtime->GetLastPoses(renderPoseArray, renderPoseArrayCount, gamePoseArray,
                                   gamePoseArrayCount);
}

vr::EVRCompositorError CCompositor::GetLastPoseForTrackedDeviceIndex(
    vr::TrackedDeviceIndex_t device, vr::TrackedDevicePose_t* outputPose,
    vr::TrackedDevicePose_t* gamePose) {
    return m_runtime->GetLastPoseForTrackedDeviceIndex(device, outputPose, gamePose);
}

void CCompositor::ClearLastSubmittedFrame() { m_runtime->ClearLastSubmittedFrame(); }

void CCompositor::PostPresentHandoff() { m_runtime->PostPresentHandoff(); }

// framesAgo and the timing record go through unchanged, and so does the runtime's success flag.
bool CCompositor::GetFrameTiming(vr::Compositor_FrameTiming* timing, std::uint32_t framesAgo) {
    return m_runtime->GetFrameTiming(timing, framesAgo);
}

float CCompositor::GetFrameTimeRemaining() { return m_runtime->GetFrameTimeRemaining(); }

// The size in bytes is forwarded as given; the runtime alone decides how much of stats it fills.
void CCompositor::GetCumulativeStats(vr::Compositor_CumulativeStats* stats,
                                     std::uint32_t statsSizeInBytes) {
    m_runtime->GetCumulativeStats(stats, statsSizeInBytes);
}

void CCompositor::FadeToColor(float seconds, float red, float green, float blue, float alpha,
                              bool background) {
    m_runtime->FadeToColor(seconds, red, green, blue, alpha, background);
}

void CCompositor::FadeGrid(float seconds, bool fadeIn) { m_runtime->FadeGrid(seconds, fadeIn); }

// Unlike Submit, skybox textures are not translated: Direct3D records reach the runtime as they
// are.
vr::EVRCompositorError CCompositor::SetSkyboxOverride(const vr::Texture_t* textures,
                                                      std::uint32_t textureCount) {
    return m_runtime->SetSkyboxOverride(textures, textureCount);
}

void CCompositor::ClearSkyboxOverride() { m_runtime->ClearSkyboxOverride(); }

void CCompositor::CompositorBringToFront() { m_runtime->CompositorBringToFront(); }

void CCompositor::CompositorGoToBack() { m_runtime->CompositorGoToBack(); }

void CCompositor::CompositorQuit() { m_runtime->CompositorQuit(); }

bool CCompositor::IsFullscreen() { return m_runtime->IsFullscreen(); }

std::uint32_t CCompositor::GetCurrentSceneFocusProcess() {
    return m_runtime->GetCurrentSceneFocusProcess();
}

std::uint32_t CCompositor::GetLastFrameRenderer() { return m_runtime->GetLastFrameRenderer(); }

bool CCompositor::CanRenderScene() { return m_runtime->CanRenderScene(); }

void CCompositor::ShowMirrorWindow() { m_runtime->ShowMirrorWindow(); }

void CCompositor::HideMirrorWindow() { m_runtime->HideMirrorWindow(); }

bool CCompositor::IsMirrorWindowVisible() { return m_runtime->IsMirrorWindowVisible(); }

void CCompositor::CompositorDumpImages() { m_runtime->CompositorDumpImages(); }

bool CCompositor::ShouldAppRenderWithLowResources() {
    return m_runtime->ShouldAppRenderWithLowResources();
}

void CCompositor::ForceInterleavedReprojectionOn(bool forceOn) {
    m_runtime->ForceInterleavedReprojectionOn(forceOn);
}

void CCompositor::ForceReconnectProcess() { m_runtime->ForceReconnectProcess(); }

void CCompositor::SuspendRendering(bool suspend) { m_runtime->SuspendRendering(suspend); }

vr::EVRCompositorError CCompositor::RequestScreenshot(vr::EVRScreenshotType type,
                                                      const char* previewFilename,
                                                      const char* vrFilename) {
    return m_runtime->RequestScreenshot(type, previewFilename, vrFilename);
}

vr::EVRScreenshotType CCompositor::GetCurrentScreenshotType() {
    return m_runtime->GetCurrentScreenshotType();
}

// Forwarded without any Direct3D to GL translation, unlike Submit.
vr::EVRCompositorError CCompositor::GetMirrorTextureD3D11(vr::EVREye eye,
                                                          void* d3d11DeviceOrResource,
                                                          void** d3d11ShaderResourceView) {
    return m_runtime->GetMirrorTextureD3D11(eye, d3d11DeviceOrResource, d3d11ShaderResourceView);
}

// The GL name and shared handle come straight from the runtime.
vr::EVRCompositorError CCompositor::GetMirrorTextureGL(vr::EVREye eye, std::uint32_t* glTextureId,
                                                       void** glSharedTextureHandle) {
    return m_runtime->GetMirrorTextureGL(eye, glTextureId, glSharedTextureHandle);
}

// Takes the name and handle pair that GetMirrorTextureGL returned.
bool CCompositor::ReleaseSharedGLTexture(std::uint32_t glTextureId, void* glSharedTextureHandle) {
    return m_runtime->ReleaseSharedGLTexture(glTextureId, glSharedTextureHandle);
}

// Forwarded as given; pairs with UnlockGLSharedTextureForAccess on the same handle.
void CCompositor::LockGLSharedTextureForAccess(void* glSharedTextureHandle) {
    m_runtime->LockGLSharedTextureForAccess(glSharedTextureHandle);
}

void CCompositor::UnlockGLSharedTextureForAccess(void* glSharedTextureHandle) {
    m_runtime->UnlockGLSharedTextureForAccess(glSharedTextureHandle);
}

}  // namespace openvr
