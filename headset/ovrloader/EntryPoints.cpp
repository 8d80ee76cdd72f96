// The runtime's entry points as the program calls them: each forwards to the loaded
// runtime's function of the same name, or gives the result the runtime's absence
// calls for, so no caller ever calls through a null pointer.

#include <cstring>

#include "headset/ovrloader/Loader.h"
#include "ovr/OVRTypes.h"

namespace {

// The runtime's function bound for `entry`, typed like the entry point itself.
template <typename Function>
Function* Bound(Function&, RuntimeEntry entry) {
    // Null when the runtime is not loaded, when it lacks this export, or after UnloadRuntime. The
    // first argument serves only to deduce the function type, so the cast matches each entry
    // point's own signature.
    return reinterpret_cast<Function*>(g_RuntimeEntryPoints[static_cast<std::size_t>(entry)]);
}
// Passes this file's same-named forwarder only for its type, together with the RuntimeEntry value
// of the same name.
#define LUMAVIEW_RUNTIME(name) Bound(name, RuntimeEntry::name)

// The last version text; every call overwrites it.
char s_versionText[32];

// What the runtime is told about this client once it has started.
constexpr unsigned kCompilerVersion = 190023506;
// Together with kCompilerVersion, these values are passed to the report call in this order.
constexpr int kProductVersion = 1;
constexpr int kMajorVersion = 1;
constexpr int kMinorVersion = 3;
constexpr int kPatchVersion = 0;
constexpr int kBuildNumber = 0;

}  // namespace

extern "C" {

ovrResult ovr_Initialize(const ovrInitParams* params) {
    ovrInitParams completed{};
    // A null params gives all-zero parameters, which then receive a version request.
    if (params) completed = *params;
    // A caller's own version request is kept unchanged. Otherwise the minor version of the headers
    // built against is requested.
    if (!params || !(completed.Flags & ovrInit_RequestVersion)) {
        completed.Flags |= ovrInit_RequestVersion;
        completed.RequestedMinorVersion = OVR_MINOR_VERSION;
    }
    // Keeps only the low 24 flag bits. For example, 0x12000004 becomes 0x00000004.
    completed.Flags &= 0x00FFFFFF;

    // LoadRuntime returns 0 when the runtime is already loaded. Its failure code,
    // ovrError_LibLoad, is passed back unchanged.
    if (const int loaded = LoadRuntime(1, 1); loaded != 0) return loaded;
    // The runtime's own ovr_Initialize, not this forwarder.
    auto initialize = LUMAVIEW_RUNTIME(ovr_Initialize);
    if (!initialize) {
        // A library without the start-up call cannot be a usable runtime.
        UnloadRuntime();
        return ovrError_LibLoad;
    }
    const ovrResult result = initialize(&completed);
    // A failed start unloads the runtime, so the table is cleared and every later call takes its
    // fallback.
    if (result != 0) UnloadRuntime();

    // After a failed start the module is null and nothing is reported. The report call is looked
    // up by name through the module, not through the table.
    if (g_RuntimeModule) {
        auto report = reinterpret_cast<ovr_ReportClientInfoFn>(
            GetProcAddress(g_RuntimeModule, "ovr_ReportClientInfo"));
        if (report) {
            report(kCompilerVersion, kProductVersion, kMajorVersion, kMinorVersion, kPatchVersion,
                   kBuildNumber);
        }
    }
    // The runtime's own result is returned, even after the client report.
    return result;
}

void ovr_Shutdown() {
    // The runtime is unloaded only when it exports a shutdown call. Without one, the module stays
    // loaded.
    if (auto shutdown = LUMAVIEW_RUNTIME(ovr_Shutdown)) {
        shutdown();
        UnloadRuntime();
    }
}

const char* ovr_GetVersionString() {
    auto versionString = LUMAVIEW_RUNTIME(ovr_GetVersionString);
    // A fixed text in place of the runtime's text; it is not copied into the buffer.
    if (!versionString) return "(Unable to load LibOVR)";
    const char* text = versionString();
    // Copies at most 31 characters, and the last byte is always forced to the terminator. A null
    // text from the runtime becomes an empty string.
    std::strncpy(s_versionText, text ? text : "", sizeof(s_versionText) - 1);
    s_versionText[sizeof(s_versionText) - 1] = '\0';
    return s_versionText;
}

void ovr_GetLastErrorInfo(ovrErrorInfo* errorInfo) {
    if (auto lastErrorInfo = LUMAVIEW_RUNTIME(ovr_GetLastErrorInfo)) {
        lastErrorInfo(errorInfo);
        return;
    }
    // The fallback writes through errorInfo, so it must not be null here. All fields are zeroed,
    // and the result reports a load failure.
    std::memset(errorInfo, 0, sizeof(*errorInfo));
    errorInfo->Result = ovrError_LibLoad;
}

ovrResult ovr_Create(ovrSession* session, ovrGraphicsLuid* luid) {
    auto create = LUMAVIEW_RUNTIME(ovr_Create);
    // Without a runtime, session and luid are left untouched.
    return create ? create(session, luid) : ovrError_NotInitialized;
}

void ovr_Destroy(ovrSession session) {
    if (auto destroy = LUMAVIEW_RUNTIME(ovr_Destroy)) destroy(session);
}

ovrHmdDesc ovr_GetHmdDesc(ovrSession session) {
    auto hmdDesc = LUMAVIEW_RUNTIME(ovr_GetHmdDesc);
    // Without a runtime, every field of the descriptor is zero.
    return hmdDesc ? hmdDesc(session) : ovrHmdDesc{};
}

ovrSizei ovr_GetFovTextureSize(ovrSession session, ovrEyeType eye, ovrFovPort fov,
                               float pixelsPerDisplayPixel) {
    auto fovTextureSize = LUMAVIEW_RUNTIME(ovr_GetFovTextureSize);
    // Without a runtime the size is 0 × 0.
    return fovTextureSize ? fovTextureSize(session, eye, fov, pixelsPerDisplayPixel) : ovrSizei{};
}

ovrEyeRenderDesc ovr_GetRenderDesc(ovrSession session, ovrEyeType eye, ovrFovPort fov) {
    auto renderDesc = LUMAVIEW_RUNTIME(ovr_GetRenderDesc);
    return renderDesc ? renderDesc(session, eye, fov) : ovrEyeRenderDesc{};
}

ovrResult ovr_CreateTextureSwapChainDX(ovrSession session, IUnknown* d3dDevice,
                                       const ovrTextureSwapChainDesc* desc,
                                       ovrTextureSwapChain* outChain) {
    auto create = LUMAVIEW_RUNTIME(ovr_CreateTextureSwapChainDX);
    return create ? create(session, d3dDevice, desc, outChain) : ovrError_NotInitialized;
}

ovrResult ovr_GetTextureSwapChainLength(ovrSession session, ovrTextureSwapChain chain,
                                        int* outLength) {
    auto length = LUMAVIEW_RUNTIME(ovr_GetTextureSwapChainLength);
    return length ? length(session, chain, outLength) : ovrError_NotInitialized;
}

ovrResult ovr_GetTextureSwapChainBufferDX(ovrSession session, ovrTextureSwapChain chain, int index,
                                          IID iid, void** outBuffer) {
    auto buffer = LUMAVIEW_RUNTIME(ovr_GetTextureSwapChainBufferDX);
    return buffer ? buffer(session, chain, index, iid, outBuffer) : ovrError_NotInitialized;
}

ovrResult ovr_GetTextureSwapChainCurrentIndex(ovrSession session, ovrTextureSwapChain chain,
                                              int* outIndex) {
    auto currentIndex = LUMAVIEW_RUNTIME(ovr_GetTextureSwapChainCurrentIndex);
    return currentIndex ? currentIndex(session, chain, outIndex) : ovrError_NotInitialized;
}

ovrResult ovr_CommitTextureSwapChain(ovrSession session, ovrTextureSwapChain chain) {
    auto commit = LUMAVIEW_RUNTIME(ovr_CommitTextureSwapChain);
    return commit ? commit(session, chain) : ovrError_NotInitialized;
}

void ovr_DestroyTextureSwapChain(ovrSession session, ovrTextureSwapChain chain) {
    if (auto destroy = LUMAVIEW_RUNTIME(ovr_DestroyTextureSwapChain)) destroy(session, chain);
}

ovrResult ovr_CreateMirrorTextureDX(ovrSession session, IUnknown* d3dDevice,
                                    const ovrMirrorTextureDesc* desc,
                                    ovrMirrorTexture* outMirrorTexture) {
    auto create = LUMAVIEW_RUNTIME(ovr_CreateMirrorTextureDX);
    return create ? create(session, d3dDevice, desc, outMirrorTexture) : ovrError_NotInitialized;
}

void ovr_DestroyMirrorTexture(ovrSession session, ovrMirrorTexture mirrorTexture) {
    if (auto destroy = LUMAVIEW_RUNTIME(ovr_DestroyMirrorTexture)) destroy(session, mirrorTexture);
}

double ovr_GetPredictedDisplayTime(ovrSession session, long long frameIndex) {
    auto displayTime = LUMAVIEW_RUNTIME(ovr_GetPredictedDisplayTime);
    // Without a runtime the time is 0.0, and so is the current time below.
    return displayTime ? displayTime(session, frameIndex) : 0.0;
}

double ovr_GetTimeInSeconds() {
    auto timeInSeconds = LUMAVIEW_RUNTIME(ovr_GetTimeInSeconds);
    return timeInSeconds ? timeInSeconds() : 0.0;
}

ovrTrackingState ovr_GetTrackingState(ovrSession session, double absTime, ovrBool latencyMarker) {
    auto trackingState = LUMAVIEW_RUNTIME(ovr_GetTrackingState);
    // Without a runtime the tracking state is all zero.
    return trackingState ? trackingState(session, absTime, latencyMarker) : ovrTrackingState{};
}

ovrResult ovr_GetInputState(ovrSession session, ovrControllerType controllerType,
                            ovrInputState* inputState) {
    if (auto input = LUMAVIEW_RUNTIME(ovr_GetInputState)) {
        return input(session, controllerType, inputState);
    }
    // Zeroed so that callers see no buttons pressed. A null inputState is accepted on this path.
    if (inputState) std::memset(inputState, 0, sizeof(*inputState));
    return ovrError_NotInitialized;
}

ovrResult ovr_SubmitFrame(ovrSession session, long long frameIndex,
                          const ovrViewScaleDesc* viewScaleDesc,
                          ovrLayerHeader const* const* layerPtrList, unsigned layerCount) {
    auto submit = LUMAVIEW_RUNTIME(ovr_SubmitFrame);
    // Without a runtime nothing is submitted.
    return submit ? submit(session, frameIndex, viewScaleDesc, layerPtrList, layerCount)
                  : ovrError_NotInitialized;
}

}  // extern "C"
