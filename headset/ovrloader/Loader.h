#pragma once
// Finds the headset runtime's library, checks its code signature against the one
// accepted signer chain, loads it and binds its exports into a process-wide table.
// Everything here runs on the main thread; the table and the module are unguarded,
// so nothing may load or unload while an entry point is in use.

#include <cstddef>

#include "win32/Kernel.h"
#include "wintrust/WinTrust.h"

// The runtime's exports, in the order of g_RuntimeEntryPoints.
// clang-format off
#define LUMAVIEW_OVR_RUNTIME_EXPORTS(X)                                                      \
    X(ovr_InitializeRenderingShimVersion) X(ovr_Initialize) X(ovr_Shutdown)                  \
    X(ovr_GetVersionString) X(ovr_GetLastErrorInfo) X(ovr_GetHmdDesc) X(ovr_GetTrackerCount) \
    X(ovr_GetTrackerDesc) X(ovr_Create) X(ovr_Destroy) X(ovr_GetSessionStatus)               \
    X(ovr_SetTrackingOriginType) X(ovr_GetTrackingOriginType) X(ovr_RecenterTrackingOrigin)  \
    X(ovr_ClearShouldRecenterFlag) X(ovr_GetTrackingState) X(ovr_GetTrackerPose)             \
    X(ovr_GetInputState) X(ovr_GetConnectedControllerTypes) X(ovr_SetControllerVibration)    \
    X(ovr_GetFovTextureSize) X(ovr_SubmitFrame) X(ovr_GetRenderDesc)                         \
    X(ovr_GetPredictedDisplayTime) X(ovr_GetTimeInSeconds) X(ovr_GetBool) X(ovr_SetBool)     \
    X(ovr_GetInt) X(ovr_SetInt) X(ovr_GetFloat) X(ovr_SetFloat) X(ovr_GetFloatArray)         \
    X(ovr_SetFloatArray) X(ovr_GetString) X(ovr_SetString) X(ovr_TraceMessage)               \
    X(ovr_CreateTextureSwapChainDX) X(ovr_CreateMirrorTextureDX)                             \
    X(ovr_GetTextureSwapChainBufferDX) X(ovr_GetMirrorTextureBufferDX)                       \
    X(ovr_GetAudioDeviceOutWaveId) X(ovr_GetAudioDeviceInWaveId)                             \
    X(ovr_GetAudioDeviceOutGuidStr) X(ovr_GetAudioDeviceOutGuid)                             \
    X(ovr_GetAudioDeviceInGuidStr) X(ovr_GetAudioDeviceInGuid)                               \
    X(ovr_CreateTextureSwapChainGL) X(ovr_CreateMirrorTextureGL)                             \
    X(ovr_GetTextureSwapChainBufferGL) X(ovr_GetMirrorTextureBufferGL)                       \
    X(ovr_GetTextureSwapChainLength) X(ovr_GetTextureSwapChainCurrentIndex)                  \
    X(ovr_GetTextureSwapChainDesc) X(ovr_CommitTextureSwapChain)                             \
    X(ovr_DestroyTextureSwapChain) X(ovr_DestroyMirrorTexture) X(ovr_SetQueueAheadFraction)  \
    X(ovr_Lookup)
// clang-format on

// An export's position in g_RuntimeEntryPoints.
enum class RuntimeEntry : std::size_t {
#define LUMAVIEW_OVR_ENTRY(name) name,
    LUMAVIEW_OVR_RUNTIME_EXPORTS(LUMAVIEW_OVR_ENTRY)
#undef LUMAVIEW_OVR_ENTRY
        Count
};
constexpr std::size_t kRuntimeEntryPointCount = static_cast<std::size_t>(RuntimeEntry::Count);
static_assert(kRuntimeEntryPointCount == 58);

extern const char* const kRuntimeEntryPointNames[kRuntimeEntryPointCount];

// Null while no runtime is loaded.
extern HMODULE g_RuntimeModule;
// Null entries are not bound: no runtime loaded, or the loaded one lacks the name.
extern FARPROC g_RuntimeEntryPoints[kRuntimeEntryPointCount];

// One certificate of an accepted chain, by its exact names.
struct ExpectedCertificate {
    const wchar_t* issuer;
    const wchar_t* subject;
};
// Signing certificate first, root last.
struct ExpectedSignerChain {
    ExpectedCertificate certificates[3];
};
extern const ExpectedSignerChain kExpectedSignerChains[1];

// 0 when a runtime is loaded (also when one already was), -3001 otherwise.
int LoadRuntime(int requestedProductVersion, int requestedMajorVersion);
// The module of the first accepted candidate, or null; `path` holds the last file tried.
HMODULE FindRuntimeLibrary(int requestedProductVersion, int requestedMajorVersion, wchar_t* path,
                           std::size_t capacity);
HMODULE OpenRuntimeLibrary(const wchar_t* path);
// The open handle of the verified file (the caller closes it once the library is
// loaded), or INVALID_HANDLE_VALUE.
HANDLE VerifyRuntimeSigner(const wchar_t* fullPath);
// 0: the chain matches; -1: no signer or chain, or not three certificates; -2: a
// self-signed certificate that is no trusted root, or a test certificate; -3: a name
// differs.
int MatchSignerChain(const ExpectedSignerChain* expected, const CRYPT_PROVIDER_SGNR* signer);
void UnloadRuntime();
