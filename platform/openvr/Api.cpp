// The entry points over one process-wide loaded runtime.

#include "openvr/OpenVR.h"
#include "openvr/Runtime.h"

namespace vr {
namespace {

// Loaded by the first successful VR_Init and kept until VR_Shutdown.
std::unique_ptr<openvr::CRuntime> g_runtime;
// Cached by VRCompositor; cleared on shutdown so no pointer outlives the runtime.
IVRCompositor* g_compositor = nullptr;

}  // namespace

IVRSystem* VR_Init(EVRInitError* error, EVRApplicationType applicationType) {
    EVRInitError result = VRInitError_None;
    // Loads only when none is loaded; a later call returns the same system and reports
    // VRInitError_None.
    if (!g_runtime) g_runtime = openvr::CRuntime::Load(applicationType, result);
    if (error) *error = result;
    return g_runtime ? g_runtime->System() : nullptr;
}

void VR_Shutdown() {
    g_compositor = nullptr;
    g_runtime.reset();
}

void* VR_GetGenericInterface(const char* interfaceVersion, EVRInitError* error) {
    if (!g_runtime) {
        if (error) *error = VRInitError_Init_NotInitialized;
        return nullptr;
    }
    return g_runtime->Interface(interfaceVersion, error);
}

// Prefers the loaded runtime's text, falling back to the static table when it gives null or
// nothing is loaded.
const char* VR_GetVRInitErrorAsEnglishDescription(EVRInitError error) {
    if (g_runtime) {
        if (const char* text = g_runtime->Core()->GetEnglishStringForHmdError(error)) return text;
    }
    return openvr::CRuntime::ErrorText(error);
}

IVRSystem* VRSystem() { return g_runtime ? g_runtime->System() : nullptr; }

// Fetched lazily from the runtime and cached; null while no runtime is loaded.
IVRCompositor* VRCompositor() {
    if (!g_compositor && g_runtime) {
        g_compositor =
            static_cast<IVRCompositor*>(g_runtime->Interface(IVRCompositor_Version, nullptr));
    }
    return g_compositor;
}

}  // namespace vr
