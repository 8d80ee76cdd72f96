/*
 * Declares the simulated headset's IVRSystem implementation, a final class whose only state is a
 * reference to the Session it is built with. Callers reach it through the IVRSystem interface, so
 * each slot keeps that interface's contract for pointers, buffer sizes and return values. The
 * Session is held by reference: it must outlive the object, and the class cannot be copy-assigned.
 */
#pragma once
// The simulated headset's "IVRSystem_012". Every slot answers: those a program needs
// for drawing (render-target size, projections, eye offsets, poses) with the
// headset's values, the rest with neutral ones (no controllers, no events, no
// properties).

#include "Session.h"

namespace simvr {

// Being final, no further subclass can override these slots behind an IVRSystem pointer.
class CSystem final : public vr::IVRSystem {
public:
    // Explicit, so a Session never converts silently into a CSystem; only a reference is stored,
    // never a copy of the Session.
    explicit CSystem(Session& session) : m_session(session) {}

    // Under OpenVR's contract the size is per eye, in pixels, written through both pointers.
    void GetRecommendedRenderTargetSize(std::uint32_t* width, std::uint32_t* height) override;
    // The convention picks the depth range that nearZ..farZ maps to: 0..1 for Direct3D, -1..1 for
    // OpenGL.
    vr::HmdMatrix44_t GetProjectionMatrix(vr::EVREye eye, float nearZ, float farZ,
                                          vr::EGraphicsAPIConvention convention) override;
    // The four values are tangents of the frustum's half-angles, from which a program can build a
    // projection for any near and far planes.
    void GetProjectionRaw(vr::EVREye eye, float* left, float* right, float* top,
                          float* bottom) override;
    // u and v run 0..1 across the eye's viewport; the result holds a sampling position for each
    // color channel.
    vr::DistortionCoordinates_t ComputeDistortion(vr::EVREye eye, float u, float v) override;
    // The eye's offset from the head's origin, so a program can place each eye's camera from the
    // single head pose.
    vr::HmdMatrix34_t GetEyeToHeadTransform(vr::EVREye eye) override;
    // frameCounter counts vsyncs; a false return means no timing is known.
    bool GetTimeSinceLastVsync(float* secondsSinceLastVsync, std::uint64_t* frameCounter) override;
    std::int32_t GetD3D9AdapterIndex() override;
    void GetDXGIOutputInfo(std::int32_t* adapterIndex) override;
    bool IsDisplayOnDesktop() override;
    bool SetDisplayVisibility(bool visibleOnDesktop) override;
    // poses holds poseCount entries, indexed by tracked device index with the headset at index 0;
    // origin chooses seated or standing space.
    void GetDeviceToAbsoluteTrackingPose(vr::ETrackingUniverseOrigin origin,
                                         float predictedSecondsToPhotonsFromNow,
                                         vr::TrackedDevicePose_t* poses,
                                         std::uint32_t poseCount) override;
    void ResetSeatedZeroPose() override;
    vr::HmdMatrix34_t GetSeatedZeroPoseToStandingAbsoluteTrackingPose() override;
    vr::HmdMatrix34_t GetRawZeroPoseToStandingAbsoluteTrackingPose() override;
    // Returns how many devices of the class exist, writing at most indexCount of them into
    // indices.
    std::uint32_t GetSortedTrackedDeviceIndicesOfClass(
        vr::ETrackedDeviceClass deviceClass, vr::TrackedDeviceIndex_t* indices,
        std::uint32_t indexCount, vr::TrackedDeviceIndex_t relativeToDevice) override;
    vr::EDeviceActivityLevel GetTrackedDeviceActivityLevel(
        vr::TrackedDeviceIndex_t device) override;
    void ApplyTransform(vr::TrackedDevicePose_t* outputPose,
                        const vr::TrackedDevicePose_t* trackedDevicePose,
                        const vr::HmdMatrix34_t* transform) override;
    vr::TrackedDeviceIndex_t GetTrackedDeviceIndexForControllerRole(
        vr::ETrackedControllerRole role) override;
    vr::ETrackedControllerRole GetControllerRoleForTrackedDeviceIndex(
        vr::TrackedDeviceIndex_t device) override;
    vr::ETrackedDeviceClass GetTrackedDeviceClass(vr::TrackedDeviceIndex_t device) override;
    bool IsTrackedDeviceConnected(vr::TrackedDeviceIndex_t device) override;
    bool GetBoolTrackedDeviceProperty(vr::TrackedDeviceIndex_t device,
                                      vr::ETrackedDeviceProperty property,
                                      vr::ETrackedPropertyError* error) override;
    float GetFloatTrackedDeviceProperty(vr::TrackedDeviceIndex_t device,
                                        vr::ETrackedDeviceProperty property,
                                        vr::ETrackedPropertyError* error) override;
    std::int32_t GetInt32TrackedDeviceProperty(vr::TrackedDeviceIndex_t device,
                                               vr::ETrackedDeviceProperty property,
                                               vr::ETrackedPropertyError* error) override;
    std::uint64_t GetUint64TrackedDeviceProperty(vr::TrackedDeviceIndex_t device,
                                                 vr::ETrackedDeviceProperty property,
                                                 vr::ETrackedPropertyError* error) override;
    vr::HmdMatrix34_t GetMatrix34TrackedDeviceProperty(vr::TrackedDeviceIndex_t device,
                                                       vr::ETrackedDeviceProperty property,
                                                       vr::ETrackedPropertyError* error) override;
    // Returns the length the string needs, terminator included, so a caller can ask with a small
    // buffer and then retry with a large enough one.
    std::uint32_t GetStringTrackedDeviceProperty(vr::TrackedDeviceIndex_t device,
                                                 vr::ETrackedDeviceProperty property, char* value,
                                                 std::uint32_t bufferSize,
                                                 vr::ETrackedPropertyError* error) override;
    const char* GetPropErrorNameFromEnum(vr::ETrackedPropertyError error) override;
    // eventSize is the size of the caller's own VREvent_t; a false return means no event is
    // waiting.
    bool PollNextEvent(vr::VREvent_t* event, std::uint32_t eventSize) override;
    bool PollNextEventWithPose(vr::ETrackingUniverseOrigin origin, vr::VREvent_t* event,
                               std::uint32_t eventSize, vr::TrackedDevicePose_t* pose) override;
    const char* GetEventTypeNameFromEnum(vr::EVREventType type) override;
    vr::HiddenAreaMesh_t GetHiddenAreaMesh(vr::EVREye eye) override;
    bool GetControllerState(vr::TrackedDeviceIndex_t device,
                            vr::VRControllerState_t* state) override;
    bool GetControllerStateWithPose(vr::ETrackingUniverseOrigin origin,
                                    vr::TrackedDeviceIndex_t device, vr::VRControllerState_t* state,
                                    vr::TrackedDevicePose_t* pose) override;
    void TriggerHapticPulse(vr::TrackedDeviceIndex_t device, std::uint32_t axisId,
                            unsigned short durationMicroseconds) override;
    const char* GetButtonIdNameFromEnum(vr::EVRButtonId button) override;
    const char* GetControllerAxisTypeNameFromEnum(vr::EVRControllerAxisType axisType) override;
    bool CaptureInputFocus() override;
    void ReleaseInputFocus() override;
    bool IsInputFocusCapturedByAnotherProcess() override;
    std::uint32_t DriverDebugRequest(vr::TrackedDeviceIndex_t device, const char* request,
                                     char* responseBuffer,
                                     std::uint32_t responseBufferSize) override;
    vr::EVRFirmwareError PerformFirmwareUpdate(vr::TrackedDeviceIndex_t device) override;
    // These two answer a runtime request to quit, the first by exiting, the second by asking the
    // user.
    void AcknowledgeQuit_Exiting() override;
    void AcknowledgeQuit_UserPrompt() override;

private:
    // Not owned; the Session's lifetime is managed elsewhere.
    Session& m_session;
};

}  // namespace simvr
