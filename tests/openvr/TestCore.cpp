// A runtime client library for the loader's tests: its core does what
// LUMAVIEW_TEST_CORE says when it starts ("no-headset": Init fails with 108,
// "refuse-system": "IVRSystem_012" is not valid, "no-compositor": no compositor), and
// counts its clean-ups.

#include <cstdlib>
#include <cstring>

#include "openvr/OpenVR.h"

namespace {

int g_cleanups = 0;

bool Mode(const char* mode) {
    const char* value = std::getenv("LUMAVIEW_TEST_CORE");
    return value && std::strcmp(value, mode) == 0;
}

class CTestCore final : public vr::IVRClientCore {
public:
    vr::EVRInitError Init(vr::EVRApplicationType, const char*) override {
        return Mode("no-headset") ? vr::VRInitError_Init_HmdNotFound : vr::VRInitError_None;
    }
    void Cleanup() override { ++g_cleanups; }
    vr::EVRInitError IsInterfaceVersionValid(const char*) override {
        return Mode("refuse-system") ? vr::VRInitError_Init_InterfaceNotFound
                                     : vr::VRInitError_None;
    }
    void* GetGenericInterface(const char* name, vr::EVRInitError* error) override {
        *error = vr::VRInitError_None;
        if (std::strcmp(name, vr::IVRCompositor_Version) == 0 && Mode("no-compositor")) {
            *error = vr::VRInitError_Init_InterfaceNotFound;
            return nullptr;
        }
        return &m_object;  // never called through by the tests
    }
    bool BIsHmdPresent() override { return true; }
    const char* GetEnglishStringForHmdError(vr::EVRInitError) override { return "test core text"; }
    const char* GetIDForVRInitError(vr::EVRInitError) override { return "test core id"; }

private:
    char m_object[16] = {};
};

CTestCore g_core;

}  // namespace

extern "C" void* VRClientCoreFactory(const char* name, int* returnCode) {
    *returnCode = 0;
    return std::strcmp(name, vr::IVRClientCore_Version) == 0 ? &g_core : nullptr;
}

extern "C" int TestCoreCleanups() { return g_cleanups; }
