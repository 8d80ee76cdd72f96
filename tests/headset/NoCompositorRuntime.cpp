// A SteamVR runtime that serves the system interface but no compositor, for the
// start-up that has to give up on it. Its system is never called on that path.

#include <cstring>

#include "openvr/OpenVR.h"

namespace {

// True only for a non-null name equal to the version, so a null name is refused instead of
// reaching strcmp.
bool Is(const char* name, const char* version) { return name && std::strcmp(name, version) == 0; }

// Only its address is used: a non-null pointer to hand out as the system interface.
char g_systemStandIn;

class CCore : public vr::IVRClientCore {
public:
    vr::EVRInitError Init(vr::EVRApplicationType, const char*) override {
        return vr::VRInitError_None;
    }
    void Cleanup() override {}
    vr::EVRInitError IsInterfaceVersionValid(const char* version) override {
        return Is(version, vr::IVRSystem_Version) ? vr::VRInitError_None
                                                  : vr::VRInitError_Init_InterfaceNotFound;
    }
    // Only the system version is served; any other, the compositor's included, gets
    // InterfaceNotFound and a null pointer, with the error written only when a pointer to it is
    // given.
    void* GetGenericInterface(const char* version, vr::EVRInitError* error) override {
        const bool system = Is(version, vr::IVRSystem_Version);
        if (error) *error = system ? vr::VRInitError_None : vr::VRInitError_Init_InterfaceNotFound;
        return system ? &g_systemStandIn : nullptr;
    }
    bool BIsHmdPresent() override { return true; }
    const char* GetEnglishStringForHmdError(vr::EVRInitError) override { return "No compositor"; }
    const char* GetIDForVRInitError(vr::EVRInitError) override { return "VRInitError_Unknown"; }
};

CCore g_core;

}  // namespace

// Exported with default visibility so it can be looked up by name; only the client core version
// returns the shared core.
extern "C" __attribute__((visibility("default"))) void* VRClientCoreFactory(const char* name,
                                                                           int* returnCode) {
    const bool known = Is(name, vr::IVRClientCore_Version);
    if (returnCode) {
        *returnCode = known ? vr::VRInitError_None : vr::VRInitError_Init_InterfaceNotFound;
    }
    return known ? static_cast<vr::IVRClientCore*>(&g_core) : nullptr;
}
