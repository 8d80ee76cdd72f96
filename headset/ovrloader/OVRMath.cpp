/*
 * Builds an eye's projection matrix from its field-of-view tangents and places both eyes from one
 * head pose. PredictEyePoses asks the runtime for the frame's predicted display time, samples
 * tracking at that time and hands the head pose to ComputeEyePoses. ComputeEyePoses turns each
 * eye's offset by the head's quaternion through the local Rotate helper and adds it to the head
 * position.
 */
#include "headset/ovrloader/OVRMath.h"

namespace {

ovrVector3f Cross(const ovrVector3f& a, const ovrVector3f& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

// v + w u + q.xyz x u with u = 2 (q.xyz x v).
ovrVector3f Rotate(const ovrQuatf& q, const ovrVector3f& v) {
    const ovrVector3f axis{q.x, q.y, q.z};
    const ovrVector3f c = Cross(axis, v);
    const ovrVector3f u{2.0f * c.x, 2.0f * c.y, 2.0f * c.z};
    const ovrVector3f t = Cross(axis, u);
    // The formula gives a pure rotation only when q is a unit quaternion; any other length also
    // scales the offset.
    return {v.x + q.w * u.x + t.x, v.y + q.w * u.y + t.y, v.z + q.w * u.z + t.z};
}

}  // namespace

ovrMatrix4f ProjectionFromFov(ovrFovPort fov, float nearZ, float farZ, unsigned flags) {
    const bool leftHanded = (flags & kProjectionLeftHanded) != 0;
    const bool reversed = (flags & kProjectionFarLessThanNear) != 0;
    // Infinite far clip is honoured only with reversed depth; without kProjectionFarLessThanNear
    // the finite branch runs and farZ is used.
    const bool infinite = reversed && (flags & kProjectionFarClipAtInfinity) != 0;
    const bool openGl = (flags & kProjectionClipRangeOpenGL) != 0;
    // h is the sign of forward z: right-handed eyes look down -z, so the last row makes clip w =
    // -z and the depth and offset terms carry the same sign.
    const float h = leftHanded ? 1.0f : -1.0f;
    const float n = nearZ;
    const float f = farZ;

    // Example: LeftTan = RightTan = 1 gives xScale 1 and xOffset 0; LeftTan 1 with RightTan 0.5
    // gives xScale 2/1.5 ≈ 1.333 and xOffset 0.5 × 1.333 × 0.5 ≈ 0.333, shifting the centre.
    const float xScale = 2.0f / (fov.LeftTan + fov.RightTan);
    const float xOffset = (fov.LeftTan - fov.RightTan) * xScale * 0.5f;
    const float yScale = 2.0f / (fov.UpTan + fov.DownTan);
    const float yOffset = (fov.UpTan - fov.DownTan) * yScale * 0.5f;

    float a;
    float b;
    if (infinite) {
        a = openGl ? -h : 0.0f;
        b = openGl ? 2.0f * n : n;
    } else {
        const float s = reversed ? -1.0f : 1.0f;
        if (openGl) {
            a = -(s * h * (n + f) / (n - f));
            b = 2.0f * (s * f) * n / (n - f);
        } else {
            // Example, right-handed, 0-to-w, not reversed, n = 1, f = 101: a = b = -1.01, so z =
            // -1 ends at depth 0 and z = -101 at depth 1; reversing swaps these ends.
            a = -((reversed ? -n : f) * h / (n - f));
            b = (s * f) * n / (n - f);
        }
    }

    ovrMatrix4f m{{{xScale, 0.0f, xOffset * h, 0.0f},
                   {0.0f, yScale, -yOffset * h, 0.0f},
                   {0.0f, 0.0f, a, b},
                   {0.0f, 0.0f, h, 0.0f}}};
    return m;
}

void ComputeEyePoses(ovrPosef headPose, const ovrVector3f hmdToEyeOffset[2],
                     ovrPosef outEyePoses[2]) {
    if (!hmdToEyeOffset || !outEyePoses) return;
    for (int eye = 0; eye < 2; ++eye) {
        const ovrVector3f offset = Rotate(headPose.Orientation, hmdToEyeOffset[eye]);
        outEyePoses[eye].Orientation = headPose.Orientation;
        outEyePoses[eye].Position = {headPose.Position.x + offset.x, headPose.Position.y + offset.y,
                                     headPose.Position.z + offset.z};
    }
}

void PredictEyePoses(ovrSession session, long long frameIndex, ovrBool latencyMarker,
                     const ovrVector3f hmdToEyeOffset[2], ovrPosef outEyePoses[2],
                     double* outSensorSampleTime) {
    // Tracking is sampled at the time the frame is expected on the display, not the current time.
    const double displayTime = ovr_GetPredictedDisplayTime(session, frameIndex);
    const ovrTrackingState state = ovr_GetTrackingState(session, displayTime, latencyMarker);
    ComputeEyePoses(state.HeadPose.ThePose, hmdToEyeOffset, outEyePoses);
    // This is the runtime clock read just after the tracking query, not the predicted display
    // time.
    if (outSensorSampleTime) *outSensorSampleTime = ovr_GetTimeInSeconds();
}
