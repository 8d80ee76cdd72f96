#pragma once
// The simulated runtime's failures: the codes it gives and the last error, which
// ovr_GetLastErrorInfo reads back with its text.

#include "ovr/OVRTypes.h"

namespace sim::oculus {

constexpr ovrResult kErrorInvalidSession = -1002;
constexpr ovrResult kErrorNotInitialized = ovrError_NotInitialized;
constexpr ovrResult kErrorInvalidParameter = -1005;
constexpr ovrResult kErrorNoHmd = -1007;
constexpr ovrResult kErrorUnsupported = -1009;
constexpr ovrResult kErrorDeviceUnavailable = -1010;
constexpr ovrResult kErrorInvalidOperation = -1015;
constexpr ovrResult kErrorAudioDeviceNotFound = -2001;

// Records a failure for ovr_GetLastErrorInfo and returns its code.
ovrResult Fail(ovrResult result, const char* text);
void LastError(ovrErrorInfo* info);
// Forgets the last failure (a new start of the runtime).
void ClearLastError();

}  // namespace sim::oculus
