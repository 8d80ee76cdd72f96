#pragma once
// Result and error types of the headset runtime's entry points.

#include <cstdint>

using ovrResult = std::int32_t;

constexpr ovrResult ovrSuccess = 0;
constexpr ovrResult ovrError_NotInitialized = -1004;
constexpr ovrResult ovrError_LibLoad = -3001;

inline bool OVR_SUCCESS(ovrResult result) { return result >= 0; }
inline bool OVR_FAILURE(ovrResult result) { return result < 0; }

struct ovrErrorInfo {
    ovrResult Result;
    char ErrorString[512];
};
static_assert(sizeof(ovrErrorInfo) == 516);

// The runtime's last error on this thread; without a loaded runtime the record is
// cleared and its result is ovrError_LibLoad.
extern "C" void ovr_GetLastErrorInfo(ovrErrorInfo* errorInfo);
