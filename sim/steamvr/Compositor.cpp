/*
 * Carries out the compositor calls on the shared Session. WaitGetPoses waits on the pacer,
 * advances the frame count, steps the script and caches the head pose that the pose getters later
 * copy out. Submit checks for an OpenGL texture name, then decides once per frame whether the
 * mirror wants that frame, and reads an eye back only when the eye writer or the mirror needs it.
 * Once both eyes of a mirrored frame are read, the pair goes to the mirror. Most other calls do
 * nothing or answer fixed values.
 */
#include "Compositor.h"

#include <unistd.h>

#include <cstring>
#include <limits>

#include "TextureReader.h"

namespace simvr {

void CCompositor::SetTrackingSpace(vr::ETrackingUniverseOrigin origin) {
    m_session.trackingSpace = origin;
}

vr::ETrackingUniverseOrigin CCompositor::GetTrackingSpace() { return m_session.trackingSpace; }

vr::EVRCompositorError CCompositor::WaitGetPoses(vr::TrackedDevicePose_t* renderPoseArray,
                                                 std::uint32_t renderPoseArrayCount,
                                                 vr::TrackedDevicePose_t* gamePoseArray,
                                                 std::uint32_t gamePoseArrayCount) {
    // waits is one more than the value Wait returns, and MomentAt subtracts that one again, so the
    // script's moment carries Wait's value as the frame.
    m_session.waits = m_session.pacer.Wait() + 1;
    m_session.lastWait = m_session.pacer.Now();
    const sim::Moment moment = m_session.MomentAt(m_session.lastWait);
    m_session.script.Follow(moment);
    // The pose is computed once per wait and cached, so GetLastPoses and index lookups return this
    // same pose until the next wait, even if the tracking space changes in between.
    m_session.lastHead = m_session.HeadPose(m_session.trackingSpace, moment);
    return GetLastPoses(renderPoseArray, renderPoseArrayCount, gamePoseArray, gamePoseArrayCount);
}

vr::EVRCompositorError CCompositor::GetLastPoses(vr::TrackedDevicePose_t* renderPoseArray,
                                                 std::uint32_t renderPoseArrayCount,
                                                 vr::TrackedDevicePose_t* gamePoseArray,
                                                 std::uint32_t gamePoseArrayCount) {
    FillPoses(m_session.lastHead, renderPoseArray, renderPoseArrayCount);
    FillPoses(m_session.lastHead, gamePoseArray, gamePoseArrayCount);
    return vr::VRCompositorError_None;
}

vr::EVRCompositorError CCompositor::GetLastPoseForTrackedDeviceIndex(
    vr::TrackedDeviceIndex_t device, vr::TrackedDevicePose_t* outputPose,
    vr::TrackedDevicePose_t* gamePose) {
    // Indices at or past the device limit are an error; any other index but the headset gets an
    // empty, uninitialised pose, and null outputs are skipped.
    if (device >= vr::k_unMaxTrackedDeviceCount) return vr::VRCompositorError_IndexOutOfRange;
    vr::TrackedDevicePose_t pose{};
    pose.eTrackingResult = vr::TrackingResult_Uninitialized;
    if (device == vr::k_unTrackedDeviceIndex_Hmd) pose = m_session.lastHead;
    if (outputPose) *outputPose = pose;
    if (gamePose) *gamePose = pose;
    return vr::VRCompositorError_None;
}

vr::EVRCompositorError CCompositor::Submit(vr::EVREye eye, const vr::Texture_t* texture,
                                           const vr::VRTextureBounds_t* bounds,
                                           vr::EVRSubmitFlags) {
    if (eye != vr::Eye_Left && eye != vr::Eye_Right) return vr::VRCompositorError_RequestFailed;
    // The handle carries a GL texture name in a pointer, so any value too large for 32 bits cannot
    // be one and is rejected before the name is checked.
    if (!texture || texture->eType != vr::API_OpenGL) return vr::VRCompositorError_InvalidTexture;
    const auto handle = reinterpret_cast<std::uintptr_t>(texture->handle);
    if (handle > std::numeric_limits<std::uint32_t>::max() ||
        !IsSubmittableTexture(std::uint32_t(handle))) {
        return vr::VRCompositorError_InvalidTexture;
    }
    m_submitted = true;

    // Both eyes of a frame share one decision: the first Submit after a new wait asks the mirror
    // once and clears the eye mask, and the second eye follows that choice.
    const std::int64_t frame = m_session.waits;
    const double now = m_session.pacer.Now();
    if (frame != m_decidedFrame) {
        m_decidedFrame = frame;
        m_mirrorFrame = m_session.mirror.Wants(now);
        m_eyesRead = 0;
    }
    const bool write = m_session.writer.Wants(frame);
    // When neither the writer nor the mirror wants this frame, the texture is not read back at
    // all.
    if (!write && !m_mirrorFrame) return vr::VRCompositorError_None;

    sim::EyeImage& image = m_eyes[size_t(eye)];
    // The mirror alone needs no more than it shows; written eye images are full size.
    int maxWidth = 0, maxHeight = 0;
    // Limits left at zero put no bound on the read-back.
    if (!write) m_session.mirror.EyeSize(&maxWidth, &maxHeight);
    if (!ReadTexture(std::uint32_t(handle), bounds, image, maxWidth, maxHeight)) {
        return vr::VRCompositorError_TextureUsesUnsupportedFormat;
    }
    if (write) m_session.writer.Write(frame, int(eye), image);
    if (m_mirrorFrame) {
        // Bit 0 marks the left eye and bit 1 the right, so the mask reaches 3 once both are read,
        // in either order. The mirror then shows the pair, and clearing the flag keeps a repeated
        // submit in the same frame from showing it again.
        m_eyesRead |= 1u << unsigned(eye);
        if (m_eyesRead == 3u) {
            m_session.mirror.Show(m_eyes[0], m_eyes[1], now);
            m_mirrorFrame = false;
        }
    }
    return vr::VRCompositorError_None;
}

void CCompositor::ClearLastSubmittedFrame() {}

void CCompositor::PostPresentHandoff() {}

bool CCompositor::GetFrameTiming(vr::Compositor_FrameTiming*, std::uint32_t) { return false; }

float CCompositor::GetFrameTimeRemaining() {
    // The time left in one refresh period after the last wait: at 90 Hz the period is about 11.1
    // ms, so 4 ms after the wait about 7.1 ms remain, and past the period the answer stays at
    // zero.
    const double remaining = 1.0 / kRefreshHz - (m_session.pacer.Now() - m_session.lastWait);
    return remaining > 0.0 ? float(remaining) : 0.0f;
}

void CCompositor::GetCumulativeStats(vr::Compositor_CumulativeStats* stats,
                                     std::uint32_t statsSizeInBytes) {
    if (stats) std::memset(static_cast<void*>(stats), 0, statsSizeInBytes);
}

void CCompositor::FadeToColor(float, float, float, float, float, bool) {}

void CCompositor::FadeGrid(float, bool) {}

vr::EVRCompositorError CCompositor::SetSkyboxOverride(const vr::Texture_t*, std::uint32_t) {
    return vr::VRCompositorError_None;
}

void CCompositor::ClearSkyboxOverride() {}

void CCompositor::CompositorBringToFront() {}

void CCompositor::CompositorGoToBack() {}

void CCompositor::CompositorQuit() {}

bool CCompositor::IsFullscreen() { return false; }

// The program runs in the same process as this runtime.
std::uint32_t CCompositor::GetCurrentSceneFocusProcess() { return std::uint32_t(getpid()); }

std::uint32_t CCompositor::GetLastFrameRenderer() {
    // The process id is reported only after a Submit has been accepted; before that the answer is
    // 0.
    return m_submitted ? std::uint32_t(getpid()) : 0;
}

bool CCompositor::CanRenderScene() { return true; }

void CCompositor::ShowMirrorWindow() {}

void CCompositor::HideMirrorWindow() {}

// Visibility follows the mirror's own state; ShowMirrorWindow and HideMirrorWindow do not change
// it.
bool CCompositor::IsMirrorWindowVisible() { return m_session.mirror.Open(); }

void CCompositor::CompositorDumpImages() {}

bool CCompositor::ShouldAppRenderWithLowResources() { return false; }

void CCompositor::ForceInterleavedReprojectionOn(bool) {}

void CCompositor::ForceReconnectProcess() {}

void CCompositor::SuspendRendering(bool) {}

vr::EVRCompositorError CCompositor::RequestScreenshot(vr::EVRScreenshotType, const char*,
                                                      const char*) {
    return vr::VRCompositorError_RequestFailed;
}

vr::EVRScreenshotType CCompositor::GetCurrentScreenshotType() { return vr::VRScreenshotType_None; }

vr::EVRCompositorError CCompositor::GetMirrorTextureD3D11(vr::EVREye, void*, void**) {
    return vr::VRCompositorError_RequestFailed;
}

vr::EVRCompositorError CCompositor::GetMirrorTextureGL(vr::EVREye, std::uint32_t*, void**) {
    return vr::VRCompositorError_RequestFailed;
}

bool CCompositor::ReleaseSharedGLTexture(std::uint32_t, void*) { return false; }

void CCompositor::LockGLSharedTextureForAccess(void*) {}

void CCompositor::UnlockGLSharedTextureForAccess(void*) {}

}  // namespace simvr
