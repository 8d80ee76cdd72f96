#pragma once
// What the client computes from the runtime's data: an eye's projection and the
// eye poses of a frame.

#include "ovr/OVRTypes.h"

// Flags of ProjectionFromFov.
constexpr unsigned kProjectionLeftHanded = 1;
constexpr unsigned kProjectionFarLessThanNear = 2;    // reversed depth
constexpr unsigned kProjectionFarClipAtInfinity = 4;  // only together with reversed depth
constexpr unsigned kProjectionClipRangeOpenGL = 8;    // clip z from -w to w (else 0 to w)

// Rows for column vectors (v' = M v), off-centre by the field of view's tangents.
ovrMatrix4f ProjectionFromFov(ovrFovPort fov, float nearZ, float farZ, unsigned flags);

// The eye poses predicted for a frame; outSensorSampleTime may be null.
void PredictEyePoses(ovrSession session, long long frameIndex, ovrBool latencyMarker,
                     const ovrVector3f hmdToEyeOffset[2], ovrPosef outEyePoses[2],
                     double* outSensorSampleTime);

// Both eyes of one head pose: the head's orientation, the head's position plus the
// eye's offset turned by that orientation. Null pointers do nothing.
void ComputeEyePoses(ovrPosef headPose, const ovrVector3f hmdToEyeOffset[2],
                     ovrPosef outEyePoses[2]);
