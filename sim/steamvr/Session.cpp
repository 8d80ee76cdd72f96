/*
 * Turns the script's head orientation into OpenVR poses. MomentAt pairs a time with the frame
 * being drawn, HeadPose builds a rotation-only matrix whose height depends on the tracking space,
 * and FillPoses places the headset pose in a caller's array.
 */
#include "Session.h"

namespace simvr {

// Before the first wait the frame is 0, the same frame as the one after the first wait.
sim::Moment Session::MomentAt(double seconds) const { return {seconds, waits > 0 ? waits - 1 : 0}; }

vr::TrackedDevicePose_t Session::HeadPose(vr::ETrackingUniverseOrigin origin,
                                          const sim::Moment& moment) const {
    const sim::HeadState head = script.HeadAt(script.At(moment));
    const auto [x, y, z, w] = head.orientation;
    vr::TrackedDevicePose_t pose{};
    // The rotation of the unit quaternion, column-vector convention.
    float(&m)[3][4] = pose.mDeviceToAbsoluteTracking.m;
    m[0][0] = 1 - 2 * (y * y + z * z);
    m[0][1] = 2 * (x * y - z * w);
    m[0][2] = 2 * (x * z + y * w);
    m[1][0] = 2 * (x * y + z * w);
    m[1][1] = 1 - 2 * (x * x + z * z);
    m[1][2] = 2 * (y * z - x * w);
    m[2][0] = 2 * (x * z - y * w);
    m[2][1] = 2 * (y * z + x * w);
    m[2][2] = 1 - 2 * (x * x + y * y);
    m[0][3] = 0.0f;
    // Only the height differs between spaces: seated poses sit at the origin, and every other
    // origin, raw included, gets the standing eye height.
    m[1][3] = origin == vr::TrackingUniverseSeated ? 0.0f : kStandingEyeHeight;
    m[2][3] = 0.0f;
    pose.eTrackingResult =
        head.tracked ? vr::TrackingResult_Running_OK : vr::TrackingResult_Uninitialized;
    pose.bPoseIsValid = head.tracked;
    pose.bDeviceIsConnected = true;
    return pose;
}

void FillPoses(const vr::TrackedDevicePose_t& head, vr::TrackedDevicePose_t* poses,
               std::uint32_t count) {
    if (!poses) return;
    for (std::uint32_t i = 0; i < count; ++i) {
        poses[i] = {};
        poses[i].eTrackingResult = vr::TrackingResult_Uninitialized;
    }
    // Index 0 is the headset's slot; an empty array is left untouched.
    if (count > 0) poses[0] = head;
}

vr::HmdMatrix34_t SeatedToStanding() {
    return {{{1, 0, 0, 0}, {0, 1, 0, kStandingEyeHeight}, {0, 0, 1, 0}}};
}

}  // namespace simvr
