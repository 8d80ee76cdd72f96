#pragma once
// The simulated SteamVR headset while a program has the runtime initialised: its
// script, frame pacing, eye images and mirror, and the headset's pose.
//
// The headset: 1080 x 1200 pixels per eye at 90 Hz, about 100 degrees of view, 1.7 m
// above the standing floor. Its pose is the script's orientation (the script's
// "recenter" and "enter" have no OpenVR counterpart here and are not used); a
// script in frames counts the frames that WaitGetPoses began.

#include <cstdint>

#include "common/SimHeadset.h"
#include "openvr/OpenVR.h"

namespace simvr {

constexpr std::uint32_t kEyeWidth = 1080;
constexpr std::uint32_t kEyeHeight = 1200;
constexpr double kRefreshHz = 90.0;
constexpr float kStandingEyeHeight = 1.7f;

struct Session {
    sim::CScript script = sim::CScript::FromEnvironment();
    sim::CPacer pacer{kRefreshHz};
    sim::CEyeWriter writer;
    sim::CMirror mirror{"Simulated SteamVR headset"};
    vr::ETrackingUniverseOrigin trackingSpace = vr::TrackingUniverseStanding;
    std::int64_t waits = 0;              // WaitGetPoses calls so far: the frame being drawn
    double lastWait = 0.0;               // pacer seconds at the end of the last wait
    vr::TrackedDevicePose_t lastHead{};  // the headset's pose of the last wait

    // The session's moment `seconds` into it, in the frame being drawn.
    sim::Moment MomentAt(double seconds) const;
    // The headset at that moment in that tracking space.
    vr::TrackedDevicePose_t HeadPose(vr::ETrackingUniverseOrigin origin,
                                     const sim::Moment& moment) const;
};

// Fills a pose array: index 0 the headset, every other index a device not connected.
void FillPoses(const vr::TrackedDevicePose_t& head, vr::TrackedDevicePose_t* poses,
               std::uint32_t count);

// From the seated origin (at eye height) to the standing one (on the floor).
vr::HmdMatrix34_t SeatedToStanding();

}  // namespace simvr
