/*
 * Answers the system interface for a single headset at index 0, with fixed optics and the shared
 * session's timing. The view frustum, projection, eye offsets and render size come from constants.
 * Poses come from the session's script through HeadPose and FillPoses, and timing reads the same
 * pacer and wait counters that the compositor updates. Property queries, events, controllers and
 * input report nothing, and their errors tell an unknown headset property apart from an invalid
 * device at any other index.
 */
#include "System.h"

#include <cmath>
#include <numbers>

namespace simvr {
namespace {

// Tangents of the half angles of view: 100 degrees vertically, the width in proportion
// to the pixels; each eye's frustum is shifted a little outwards, as lenses set apart
// give more view to the outer side.
const float kTanHalfHeight = float(std::tan(50.0 * std::numbers::pi / 180.0));
// The width follows the pixel ratio: with tan 50° ≈ 1.192 and 1080/1200 = 0.9, the half-width
// tangent is about 1.073, or roughly 94 degrees across.
const float kTanHalfWidth = kTanHalfHeight * float(kEyeWidth) / float(kEyeHeight);
constexpr float kOutwardShift = 0.05f;
// Half the distance between the eyes, 64 mm in all; it is each eye's sideways offset from the
// head.
constexpr float kHalfIpd = 0.032f;  // metres

struct Frustum {
    float left, right, top, bottom;  // tangents; right and top positive
};

// The left eye's frustum moves left and the right eye's moves right: for the left eye, left is
// about -1.123 and right about 1.023.
Frustum EyeFrustum(vr::EVREye eye) {
    const float outward = eye == vr::Eye_Left ? -kOutwardShift : kOutwardShift;
    return {-kTanHalfWidth + outward, kTanHalfWidth + outward, kTanHalfHeight, -kTanHalfHeight};
}

vr::HmdMatrix34_t Identity() { return {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}}}; }

// No property exists: the headset reports an unknown property and every other index an invalid
// device, and the result is always false.
bool NoProperty(vr::TrackedDeviceIndex_t device, vr::ETrackedPropertyError* error) {
    if (error) {
        *error = device == vr::k_unTrackedDeviceIndex_Hmd ? vr::TrackedProp_UnknownProperty
                                                          : vr::TrackedProp_InvalidDevice;
    }
    return false;
}

}  // namespace

// The size of one eye's target, not of both together.
void CSystem::GetRecommendedRenderTargetSize(std::uint32_t* width, std::uint32_t* height) {
    if (width) *width = kEyeWidth;
    if (height) *height = kEyeHeight;
}

// Right-handed, looking down -z, column vectors: the near plane goes to depth 0 (the
// DirectX convention) or -1 (OpenGL), the far plane to 1.
vr::HmdMatrix44_t CSystem::GetProjectionMatrix(vr::EVREye eye, float nearZ, float farZ,
                                               vr::EGraphicsAPIConvention convention) {
    const Frustum f = EyeFrustum(eye);
    const float width = f.right - f.left, height = f.top - f.bottom, depth = farZ - nearZ;
    vr::HmdMatrix44_t p{};
    // The x and y scales map the frustum tangents to -1..1, and the offset terms move the centre
    // to match the shifted frustum: for the left eye (1.023 - 1.123) / 2.146 ≈ -0.047.
    p.m[0][0] = 2.0f / width;
    p.m[0][2] = (f.right + f.left) / width;
    p.m[1][1] = 2.0f / height;
    p.m[1][2] = (f.top + f.bottom) / height;
    if (convention == vr::API_OpenGL) {
        // With near 0.1 and far 100, a point at z = -0.1 gets clip z -0.1 and w 0.1, so its depth
        // is -1.
        p.m[2][2] = -(farZ + nearZ) / depth;
        p.m[2][3] = -2.0f * farZ * nearZ / depth;
    } else {
        // With near 0.1 and far 100, a point at z = -0.1 gets clip z 0, so its depth is 0.
        p.m[2][2] = -farZ / depth;
        p.m[2][3] = -farZ * nearZ / depth;
    }
    // w takes -z, the distance in front of the eye, so the divide gives perspective.
    p.m[3][2] = -1.0f;
    return p;
}

// As the runtime gives them: top is the negative tangent (y down), bottom the positive.
void CSystem::GetProjectionRaw(vr::EVREye eye, float* left, float* right, float* top,
                               float* bottom) {
    const Frustum f = EyeFrustum(eye);
    if (left) *left = f.left;
    if (right) *right = f.right;
    // Negating flips y so that top comes out negative: for either eye, top is about -1.192 and
    // bottom 1.192.
    if (top) *top = -f.top;
    if (bottom) *bottom = -f.bottom;
}

vr::DistortionCoordinates_t CSystem::ComputeDistortion(vr::EVREye, float u, float v) {
    return {{u, v}, {u, v}, {u, v}};  // lenses without distortion
}

vr::HmdMatrix34_t CSystem::GetEyeToHeadTransform(vr::EVREye eye) {
    vr::HmdMatrix34_t m = Identity();
    // Each eye sits half the interpupillary distance to its own side, with no rotation and no
    // vertical or depth offset.
    m.m[0][3] = eye == vr::Eye_Left ? -kHalfIpd : kHalfIpd;
    return m;
}

// The seconds since the last wait serve as the time since vsync, and the frame counter is the
// session's wait count; both are always reported as available.
bool CSystem::GetTimeSinceLastVsync(float* secondsSinceLastVsync, std::uint64_t* frameCounter) {
    if (secondsSinceLastVsync) {
        *secondsSinceLastVsync = float(m_session.pacer.Now() - m_session.lastWait);
    }
    if (frameCounter) *frameCounter = std::uint64_t(m_session.waits);
    return true;
}

std::int32_t CSystem::GetD3D9AdapterIndex() { return 0; }

void CSystem::GetDXGIOutputInfo(std::int32_t* adapterIndex) {
    if (adapterIndex) *adapterIndex = 0;
}

bool CSystem::IsDisplayOnDesktop() { return false; }

bool CSystem::SetDisplayVisibility(bool) { return false; }

void CSystem::GetDeviceToAbsoluteTrackingPose(vr::ETrackingUniverseOrigin origin,
                                              float predictedSecondsToPhotonsFromNow,
                                              vr::TrackedDevicePose_t* poses,
                                              std::uint32_t poseCount) {
    // The prediction is added to the current pacer time, while the frame stays the one being
    // drawn, so only the time in the script's moment moves ahead.
    const double seconds = m_session.pacer.Now() + predictedSecondsToPhotonsFromNow;
    FillPoses(m_session.HeadPose(origin, m_session.MomentAt(seconds)), poses, poseCount);
}

void CSystem::ResetSeatedZeroPose() {}

vr::HmdMatrix34_t CSystem::GetSeatedZeroPoseToStandingAbsoluteTrackingPose() {
    // Going from the seated to the standing origin only raises by the standing eye height, the
    // same offset HeadPose adds.
    return SeatedToStanding();
}

// The raw zero pose is treated as the standing origin itself.
vr::HmdMatrix34_t CSystem::GetRawZeroPoseToStandingAbsoluteTrackingPose() { return Identity(); }

std::uint32_t CSystem::GetSortedTrackedDeviceIndicesOfClass(vr::ETrackedDeviceClass deviceClass,
                                                            vr::TrackedDeviceIndex_t* indices,
                                                            std::uint32_t indexCount,
                                                            vr::TrackedDeviceIndex_t) {
    // Only the headset class has a member; the count 1 is returned even when no array space is
    // given, so callers can size their buffer.
    if (deviceClass != vr::TrackedDeviceClass_HMD) return 0;
    if (indices && indexCount > 0) indices[0] = vr::k_unTrackedDeviceIndex_Hmd;
    return 1;
}

vr::EDeviceActivityLevel CSystem::GetTrackedDeviceActivityLevel(vr::TrackedDeviceIndex_t device) {
    return device == vr::k_unTrackedDeviceIndex_Hmd ? vr::k_EDeviceActivityLevel_UserInteraction
                                                    : vr::k_EDeviceActivityLevel_Unknown;
}

void CSystem::ApplyTransform(vr::TrackedDevicePose_t* outputPose,
                             const vr::TrackedDevicePose_t* trackedDevicePose,
                             const vr::HmdMatrix34_t* transform) {
    // If any pointer is null, the output is left untouched.
    if (!outputPose || !trackedDevicePose || !transform) return;
    // The input is copied first, so the output may point at the same pose as the input.
    const vr::TrackedDevicePose_t in = *trackedDevicePose;
    const auto& t = transform->m;
    const auto& p = in.mDeviceToAbsoluteTracking.m;
    vr::TrackedDevicePose_t out = in;
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 4; ++c) {
            // This is the transform times the pose, taking the pose's implicit bottom row as 0 0 0
            // 1, so the translation column also gains the transform's translation.
            out.mDeviceToAbsoluteTracking.m[r][c] = t[r][0] * p[0][c] + t[r][1] * p[1][c] +
                                                    t[r][2] * p[2][c] + (c == 3 ? t[r][3] : 0.0f);
        }
        // Velocities are directions, so they only rotate with the transform's 3x3 part and take no
        // translation.
        out.vVelocity.v[r] =
            t[r][0] * in.vVelocity.v[0] + t[r][1] * in.vVelocity.v[1] + t[r][2] * in.vVelocity.v[2];
        out.vAngularVelocity.v[r] = t[r][0] * in.vAngularVelocity.v[0] +
                                    t[r][1] * in.vAngularVelocity.v[1] +
                                    t[r][2] * in.vAngularVelocity.v[2];
    }
    *outputPose = out;
}

vr::TrackedDeviceIndex_t CSystem::GetTrackedDeviceIndexForControllerRole(
    vr::ETrackedControllerRole) {
    return vr::k_unTrackedDeviceIndexInvalid;
}

vr::ETrackedControllerRole CSystem::GetControllerRoleForTrackedDeviceIndex(
    vr::TrackedDeviceIndex_t) {
    return vr::TrackedControllerRole_Invalid;
}

vr::ETrackedDeviceClass CSystem::GetTrackedDeviceClass(vr::TrackedDeviceIndex_t device) {
    return device == vr::k_unTrackedDeviceIndex_Hmd ? vr::TrackedDeviceClass_HMD
                                                    : vr::TrackedDeviceClass_Invalid;
}

bool CSystem::IsTrackedDeviceConnected(vr::TrackedDeviceIndex_t device) {
    return device == vr::k_unTrackedDeviceIndex_Hmd;
}

bool CSystem::GetBoolTrackedDeviceProperty(vr::TrackedDeviceIndex_t device,
                                           vr::ETrackedDeviceProperty,
                                           vr::ETrackedPropertyError* error) {
    return NoProperty(device, error);
}

float CSystem::GetFloatTrackedDeviceProperty(vr::TrackedDeviceIndex_t device,
                                             vr::ETrackedDeviceProperty,
                                             vr::ETrackedPropertyError* error) {
    NoProperty(device, error);
    return 0.0f;
}

std::int32_t CSystem::GetInt32TrackedDeviceProperty(vr::TrackedDeviceIndex_t device,
                                                    vr::ETrackedDeviceProperty,
                                                    vr::ETrackedPropertyError* error) {
    NoProperty(device, error);
    return 0;
}

std::uint64_t CSystem::GetUint64TrackedDeviceProperty(vr::TrackedDeviceIndex_t device,
                                                      vr::ETrackedDeviceProperty,
                                                      vr::ETrackedPropertyError* error) {
    NoProperty(device, error);
    return 0;
}

vr::HmdMatrix34_t CSystem::GetMatrix34TrackedDeviceProperty(vr::TrackedDeviceIndex_t device,
                                                            vr::ETrackedDeviceProperty,
                                                            vr::ETrackedPropertyError* error) {
    NoProperty(device, error);
    return {};
}

std::uint32_t CSystem::GetStringTrackedDeviceProperty(vr::TrackedDeviceIndex_t device,
                                                      vr::ETrackedDeviceProperty, char* value,
                                                      std::uint32_t bufferSize,
                                                      vr::ETrackedPropertyError* error) {
    NoProperty(device, error);
    // Any buffer with room gets an empty string, and the returned length 0 means no data.
    if (value && bufferSize > 0) value[0] = '\0';
    return 0;
}

// Codes not listed here share one fallback name.
const char* CSystem::GetPropErrorNameFromEnum(vr::ETrackedPropertyError error) {
    switch (error) {
        case vr::TrackedProp_Success:
            return "TrackedProp_Success";
        case vr::TrackedProp_UnknownProperty:
            return "TrackedProp_UnknownProperty";
        case vr::TrackedProp_InvalidDevice:
            return "TrackedProp_InvalidDevice";
        default:
            return "TrackedProp_Unknown";
    }
}

// No events are ever queued, so polling loops end at once.
bool CSystem::PollNextEvent(vr::VREvent_t*, std::uint32_t) { return false; }

bool CSystem::PollNextEventWithPose(vr::ETrackingUniverseOrigin, vr::VREvent_t*, std::uint32_t,
                                    vr::TrackedDevicePose_t*) {
    return false;
}

const char* CSystem::GetEventTypeNameFromEnum(vr::EVREventType) { return "VREvent_Unknown"; }

// An empty mesh means no area of the eye targets is hidden.
vr::HiddenAreaMesh_t CSystem::GetHiddenAreaMesh(vr::EVREye) { return {nullptr, 0}; }

bool CSystem::GetControllerState(vr::TrackedDeviceIndex_t, vr::VRControllerState_t*) {
    return false;
}

bool CSystem::GetControllerStateWithPose(vr::ETrackingUniverseOrigin, vr::TrackedDeviceIndex_t,
                                         vr::VRControllerState_t*, vr::TrackedDevicePose_t*) {
    return false;
}

void CSystem::TriggerHapticPulse(vr::TrackedDeviceIndex_t, std::uint32_t, unsigned short) {}

const char* CSystem::GetButtonIdNameFromEnum(vr::EVRButtonId) { return "k_EButton_Unknown"; }

const char* CSystem::GetControllerAxisTypeNameFromEnum(vr::EVRControllerAxisType) {
    return "k_eControllerAxis_None";
}

// Capturing focus always succeeds, and releasing it does nothing.
bool CSystem::CaptureInputFocus() { return true; }

void CSystem::ReleaseInputFocus() {}

bool CSystem::IsInputFocusCapturedByAnotherProcess() { return false; }

std::uint32_t CSystem::DriverDebugRequest(vr::TrackedDeviceIndex_t, const char*,
                                          char* responseBuffer, std::uint32_t responseBufferSize) {
    // The response is an empty string with length 0 whenever the buffer has room.
    if (responseBuffer && responseBufferSize > 0) responseBuffer[0] = '\0';
    return 0;
}

vr::EVRFirmwareError CSystem::PerformFirmwareUpdate(vr::TrackedDeviceIndex_t) {
    return vr::VRFirmwareError_None;
}

void CSystem::AcknowledgeQuit_Exiting() {}

void CSystem::AcknowledgeQuit_UserPrompt() {}

}  // namespace simvr
