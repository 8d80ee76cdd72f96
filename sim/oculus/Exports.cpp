// The runtime library's exports: the runtime's C interface over CRuntime and its
// session, the client report, and the test hooks. The exports the client never calls
// answer with neutral values.

#include <cstring>

#include "oculus/Errors.h"
#include "oculus/Runtime.h"
#include "oculus/SimOculus.h"
#include "ovr/OVRTypes.h"

using sim::oculus::CRuntime;
using sim::oculus::CSession;
using sim::oculus::CSwapChain;
using sim::oculus::Fail;
using sim::oculus::kErrorAudioDeviceNotFound;
using sim::oculus::kErrorInvalidParameter;
using sim::oculus::kErrorUnsupported;

namespace {

// Every export reaches its session through the one runtime instance; an unknown handle gives null.
CSession* SessionOf(ovrSession session) { return CRuntime::Instance().Session(session); }

// The chain behind `chain` in `session`, or null with the last error set.
CSwapChain* SwapChainOf(ovrSession session, ovrTextureSwapChain chain) {
    CSession* owner = SessionOf(session);
    // An unknown session returns null here without a new error from this function.
    if (!owner) return nullptr;
    CSwapChain* found = owner->FindSwapChain(chain);
    if (!found) Fail(kErrorInvalidParameter, "Invalid texture swap chain");
    return found;
}

// Returned by ovr_GetTrackerDesc; with no trackers it is always zeroed.
struct TrackerDesc {
    float FrustumHFovInRadians;
    float FrustumVFovInRadians;
    float FrustumNearZInMeters;
    float FrustumFarZInMeters;
};

// Returned zeroed by ovr_GetTrackerPose; alignas(8) and pad0 fix its size and layout for the
// return by value.
struct alignas(8) TrackerPose {
    unsigned TrackerFlags;
    ovrPosef Pose;
    ovrPosef LeveledPose;
    char pad0[4];
};

// One code and one text serve every OpenGL export below.
constexpr ovrResult kOpenGlUnsupported = kErrorUnsupported;
constexpr const char* kOpenGlText = "The simulated runtime makes Direct3D textures only";

}  // namespace

extern "C" {

// Start-up and errors.
ovrBool ovr_InitializeRenderingShimVersion(int) { return 1; }

ovrResult ovr_Initialize(const ovrInitParams* params) {
    // The runtime keeps the parameters, which sim_GetInitParams later reads back.
    return CRuntime::Instance().Initialize(params);
}

void ovr_Shutdown() { CRuntime::Instance().Shutdown(); }

const char* ovr_GetVersionString() { return "1.3.0-lumaview-sim"; }

// A null info pointer is ignored.
void ovr_GetLastErrorInfo(ovrErrorInfo* errorInfo) { sim::oculus::LastError(errorInfo); }

ovrResult ovr_ReportClientInfo(unsigned compilerVersion, int productVersion, int majorVersion,
                               int minorVersion, int patchVersion, int buildNumber) {
    // The client's report is kept for the test hook sim_GetReportedClientInfo.
    CRuntime::Instance().ReportClientInfo(
        {compilerVersion, productVersion, majorVersion, minorVersion, patchVersion, buildNumber});
    return ovrSuccess;
}

// Trace messages are dropped and 0 is returned.
int ovr_TraceMessage(int, const char*) { return 0; }

// The headset and its session.
ovrHmdDesc ovr_GetHmdDesc(ovrSession session) {
    // Without a session the runtime still tells whether a headset is there.
    if (!session) return CRuntime::HeadsetConnected() ? CSession::HmdDesc() : ovrHmdDesc{};
    // An unknown session gets a zeroed description.
    return SessionOf(session) ? CSession::HmdDesc() : ovrHmdDesc{};
}

// No trackers, so their descriptions and poses come back zeroed.
unsigned ovr_GetTrackerCount(ovrSession) { return 0; }

TrackerDesc ovr_GetTrackerDesc(ovrSession, unsigned) { return {}; }

ovrResult ovr_Create(ovrSession* session, ovrGraphicsLuid* luid) {
    // Creating the session and filling the luid are left to the runtime.
    return CRuntime::Instance().CreateSession(session, luid);
}

void ovr_Destroy(ovrSession session) { CRuntime::Instance().DestroySession(session); }

ovrResult ovr_GetSessionStatus(ovrSession session, sim::oculus::SessionStatus* status) {
    CSession* owner = SessionOf(session);
    // An unknown session returns kErrorInvalidSession directly; the status is computed at the
    // runtime's current time.
    if (!owner) return sim::oculus::kErrorInvalidSession;
    if (!status) return Fail(kErrorInvalidParameter, "No status given");
    *status = owner->Status(CRuntime::Instance().Now());
    return ovrSuccess;
}

// Tracking.
ovrResult ovr_SetTrackingOriginType(ovrSession session, int) {
    // The origin type is ignored; any known session succeeds.
    return SessionOf(session) ? ovrSuccess : sim::oculus::kErrorInvalidSession;
}

int ovr_GetTrackingOriginType(ovrSession) { return 0; }

// Recentring only clears the session's recentre request, as ovr_ClearShouldRecenterFlag does.
ovrResult ovr_RecenterTrackingOrigin(ovrSession session) {
    CSession* owner = SessionOf(session);
    if (!owner) return sim::oculus::kErrorInvalidSession;
    owner->ClearRecenter();
    return ovrSuccess;
}

void ovr_ClearShouldRecenterFlag(ovrSession session) {
    if (CSession* owner = SessionOf(session)) owner->ClearRecenter();
}

ovrTrackingState ovr_GetTrackingState(ovrSession session, double absTime, ovrBool) {
    CSession* owner = SessionOf(session);
    // absTime goes to the session unchanged; the third argument is ignored.
    return owner ? owner->TrackingState(absTime) : ovrTrackingState{};
}

TrackerPose ovr_GetTrackerPose(ovrSession, unsigned) { return {}; }

ovrResult ovr_GetInputState(ovrSession session, ovrControllerType controllerType,
                            ovrInputState* inputState) {
    CSession* owner = SessionOf(session);
    if (!owner) {
        // The caller's state is zeroed on an unknown session, so no button reads as held.
        if (inputState) std::memset(inputState, 0, sizeof(*inputState));
        return sim::oculus::kErrorInvalidSession;
    }
    // The input is read at the runtime's current time, not at a frame's time.
    return owner->InputState(controllerType, inputState, CRuntime::Instance().Now());
}

unsigned ovr_GetConnectedControllerTypes(ovrSession session) {
    // Only the remote is ever connected, and only with a known session.
    return SessionOf(session) ? static_cast<unsigned>(ovrControllerType_Remote) : 0u;
}

ovrResult ovr_SetControllerVibration(ovrSession, ovrControllerType, float, float) {
    // Vibration always fails, as no controller that vibrates exists.
    return Fail(sim::oculus::kErrorDeviceUnavailable, "Controller not connected");
}

// Frames.
ovrSizei ovr_GetFovTextureSize(ovrSession session, ovrEyeType, ovrFovPort fov,
                               float pixelsPerDisplayPixel) {
    // The size and render description depend only on their arguments, but need a known session.
    return SessionOf(session) ? CSession::FovTextureSize(fov, pixelsPerDisplayPixel) : ovrSizei{};
}

ovrEyeRenderDesc ovr_GetRenderDesc(ovrSession session, ovrEyeType eye, ovrFovPort fov) {
    return SessionOf(session) ? CSession::RenderDesc(eye, fov) : ovrEyeRenderDesc{};
}

ovrResult ovr_SubmitFrame(ovrSession session, long long, const ovrViewScaleDesc*,
                          ovrLayerHeader const* const* layerPtrList, unsigned layerCount) {
    CSession* owner = SessionOf(session);
    if (!owner) return sim::oculus::kErrorInvalidSession;
    // Only the layers go to the session, timed by the runtime's clock; the frame index and view
    // scale are ignored.
    return owner->SubmitFrame(layerPtrList, layerCount, CRuntime::Instance().Now());
}

double ovr_GetPredictedDisplayTime(ovrSession session, long long) {
    CSession* owner = SessionOf(session);
    // The frame index is ignored; the prediction comes from the current time.
    return owner ? owner->PredictedDisplayTime(CRuntime::Instance().Now()) : 0.0;
}

double ovr_GetTimeInSeconds() { return CRuntime::Instance().Now(); }

// Accepted and ignored.
ovrResult ovr_SetQueueAheadFraction(ovrSession, float) { return ovrSuccess; }

// Properties: nothing is stored; every read gives the caller's default.
ovrBool ovr_GetBool(ovrSession, const char*, ovrBool defaultValue) { return defaultValue; }
// Every setter reports failure with 0.
ovrBool ovr_SetBool(ovrSession, const char*, ovrBool) { return 0; }
int ovr_GetInt(ovrSession, const char*, int defaultValue) { return defaultValue; }
ovrBool ovr_SetInt(ovrSession, const char*, int) { return 0; }
float ovr_GetFloat(ovrSession, const char*, float defaultValue) { return defaultValue; }
ovrBool ovr_SetFloat(ovrSession, const char*, float) { return 0; }
// No array is stored, so 0 values are returned.
unsigned ovr_GetFloatArray(ovrSession, const char*, float*, unsigned) { return 0; }
ovrBool ovr_SetFloatArray(ovrSession, const char*, const float*, unsigned) { return 0; }
const char* ovr_GetString(ovrSession, const char*, const char* defaultValue) {
    return defaultValue;
}
ovrBool ovr_SetString(ovrSession, const char*, const char*) { return 0; }

// Nothing can be looked up: data is set to null and the failure is recorded.
ovrResult ovr_Lookup(const char*, void** data) {
    if (data) *data = nullptr;
    return Fail(kErrorUnsupported, "Nothing to look up");
}

// Direct3D textures.
ovrResult ovr_CreateTextureSwapChainDX(ovrSession session, IUnknown* d3dDevice,
                                       const ovrTextureSwapChainDesc* desc,
                                       ovrTextureSwapChain* outChain) {
    CSession* owner = SessionOf(session);
    if (!owner) return sim::oculus::kErrorInvalidSession;
    // The session checks the description and fills outChain.
    return owner->CreateSwapChain(d3dDevice, desc, outChain);
}

ovrResult ovr_GetTextureSwapChainLength(ovrSession session, ovrTextureSwapChain chain,
                                        int* outLength) {
    CSwapChain* found = SwapChainOf(session, chain);
    // SwapChainOf has recorded the error for an unknown chain; an unknown session gives the same
    // code.
    if (!found) return kErrorInvalidParameter;
    if (!outLength) return Fail(kErrorInvalidParameter, "No length pointer given");
    *outLength = found->Length();
    return ovrSuccess;
}

ovrResult ovr_GetTextureSwapChainBufferDX(ovrSession session, ovrTextureSwapChain chain, int index,
                                          IID iid, void** outBuffer) {
    CSwapChain* found = SwapChainOf(session, chain);
    if (!found) {
        // Set to null so the output holds no stale pointer when the chain is unknown.
        if (outBuffer) *outBuffer = nullptr;
        return kErrorInvalidParameter;
    }
    // The chain checks the index and the interface it is asked for.
    return found->Buffer(index, iid, outBuffer);
}

ovrResult ovr_GetTextureSwapChainCurrentIndex(ovrSession session, ovrTextureSwapChain chain,
                                              int* outIndex) {
    CSwapChain* found = SwapChainOf(session, chain);
    if (!found) return kErrorInvalidParameter;
    if (!outIndex) return Fail(kErrorInvalidParameter, "No index pointer given");
    *outIndex = found->CurrentIndex();
    return ovrSuccess;
}

ovrResult ovr_GetTextureSwapChainDesc(ovrSession session, ovrTextureSwapChain chain,
                                      ovrTextureSwapChainDesc* outDesc) {
    CSwapChain* found = SwapChainOf(session, chain);
    if (!found) return kErrorInvalidParameter;
    if (!outDesc) return Fail(kErrorInvalidParameter, "No description pointer given");
    *outDesc = found->Desc();
    return ovrSuccess;
}

ovrResult ovr_CommitTextureSwapChain(ovrSession session, ovrTextureSwapChain chain) {
    CSwapChain* found = SwapChainOf(session, chain);
    if (!found) return kErrorInvalidParameter;
    // The chain's own Commit takes the frame; nothing else is checked here.
    found->Commit();
    return ovrSuccess;
}

void ovr_DestroyTextureSwapChain(ovrSession session, ovrTextureSwapChain chain) {
    // An unknown session does nothing.
    if (CSession* owner = SessionOf(session)) owner->DestroySwapChain(chain);
}

ovrResult ovr_CreateMirrorTextureDX(ovrSession session, IUnknown* d3dDevice,
                                    const ovrMirrorTextureDesc* desc,
                                    ovrMirrorTexture* outMirrorTexture) {
    CSession* owner = SessionOf(session);
    if (!owner) return sim::oculus::kErrorInvalidSession;
    return owner->CreateMirrorTexture(d3dDevice, desc, outMirrorTexture);
}

ovrResult ovr_GetMirrorTextureBufferDX(ovrSession session, ovrMirrorTexture mirrorTexture, IID iid,
                                       void** outBuffer) {
    // Cleared first, so both failures below leave null.
    if (outBuffer) *outBuffer = nullptr;
    CSession* owner = SessionOf(session);
    if (!owner) return sim::oculus::kErrorInvalidSession;
    const sim::oculus::CMirrorTexture* mirror = owner->FindMirrorTexture(mirrorTexture);
    // An unknown mirror texture records its own error text.
    if (!mirror) return Fail(kErrorInvalidParameter, "Invalid mirror texture");
    return mirror->Buffer(iid, outBuffer);
}

void ovr_DestroyMirrorTexture(ovrSession session, ovrMirrorTexture mirrorTexture) {
    if (CSession* owner = SessionOf(session)) owner->DestroyMirrorTexture(mirrorTexture);
}

// OpenGL textures: not made by this runtime.
ovrResult ovr_CreateTextureSwapChainGL(ovrSession, const ovrTextureSwapChainDesc*,
                                       ovrTextureSwapChain* outChain) {
    // The output handle is cleared and the same unsupported error is recorded as for every OpenGL
    // export.
    if (outChain) *outChain = nullptr;
    return Fail(kOpenGlUnsupported, kOpenGlText);
}
ovrResult ovr_CreateMirrorTextureGL(ovrSession, const ovrMirrorTextureDesc*,
                                    ovrMirrorTexture* outMirrorTexture) {
    if (outMirrorTexture) *outMirrorTexture = nullptr;
    return Fail(kOpenGlUnsupported, kOpenGlText);
}
// The GL name outputs are left untouched.
ovrResult ovr_GetTextureSwapChainBufferGL(ovrSession, ovrTextureSwapChain, int, unsigned*) {
    return Fail(kOpenGlUnsupported, kOpenGlText);
}
ovrResult ovr_GetMirrorTextureBufferGL(ovrSession, ovrMirrorTexture, unsigned*) {
    return Fail(kOpenGlUnsupported, kOpenGlText);
}

// Audio: the simulated headset has no sound devices.
ovrResult ovr_GetAudioDeviceOutWaveId(unsigned*) {
    // Each audio query fails with kErrorAudioDeviceNotFound and leaves its output untouched.
    return Fail(kErrorAudioDeviceNotFound, "No audio device");
}
ovrResult ovr_GetAudioDeviceInWaveId(unsigned*) {
    return Fail(kErrorAudioDeviceNotFound, "No audio device");
}
ovrResult ovr_GetAudioDeviceOutGuidStr(wchar_t*) {
    return Fail(kErrorAudioDeviceNotFound, "No audio device");
}
ovrResult ovr_GetAudioDeviceOutGuid(GUID*) {
    return Fail(kErrorAudioDeviceNotFound, "No audio device");
}
ovrResult ovr_GetAudioDeviceInGuidStr(wchar_t*) {
    return Fail(kErrorAudioDeviceNotFound, "No audio device");
}
ovrResult ovr_GetAudioDeviceInGuid(GUID*) {
    return Fail(kErrorAudioDeviceNotFound, "No audio device");
}

// Test hooks.
int sim_GetReportedClientInfo(SimClientInfo* info) {
    // Copies the client report the runtime kept; the int result is the runtime's answer.
    return CRuntime::Instance().ReportedClientInfo(info);
}

// Copies the parameters given to ovr_Initialize; the int result comes from the runtime.
int sim_GetInitParams(ovrInitParams* params) { return CRuntime::Instance().InitParams(params); }

}  // extern "C"
