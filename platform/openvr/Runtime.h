#pragma once
// One loaded OpenVR runtime: <runtime folder>/bin/linux64/vrclient.so, its client core
// ("IVRClientCore_003", from the library's VRClientCoreFactory) started as the
// program's application type, and the core's "IVRSystem_012". The runtime folder
// comes from PathRegistry.h.
//
// Errors on the way: 110 no runtime named (no VR_OVERRIDE, and no registry file, one
// that cannot be read, or one without a "runtime" entry), 100 the folder does not
// exist, 101 it has no bin/linux64, 102 the library is missing or cannot be loaded, 104 it has no factory, 105 no core
// or no "IVRSystem_012" (not valid, or not given), and whatever the core's Init
// answers. Once the core is made, a failure cleans it up before the library is
// unloaded.

#include <memory>
#include <string>

#include "openvr/OpenVR.h"

namespace openvr {

class CCompositor;

class CRuntime {
public:
    // The runtime, or null with error set.
    static std::unique_ptr<CRuntime> Load(vr::EVRApplicationType applicationType,
                                          vr::EVRInitError& error);
    // Cleans the core up, then unloads the library.
    ~CRuntime();
    CRuntime(const CRuntime&) = delete;
    CRuntime& operator=(const CRuntime&) = delete;

    vr::IVRClientCore* Core() const { return m_core; }
    vr::IVRSystem* System() const { return m_system; }
    // The core's interface of that version; for "IVRCompositor_015" the program's own
    // compositor in front of the runtime's (made once).
    void* Interface(const char* version, vr::EVRInitError* error);

    // The loader's own English text for an error (for when no core is loaded); for 110,
    // why the last Load found no runtime. The text lasts until the next Load.
    static const char* ErrorText(vr::EVRInitError error);

private:
    CRuntime() = default;
    vr::EVRInitError Start(const std::string& folder, vr::EVRApplicationType applicationType);

    void* m_library = nullptr;
    vr::IVRClientCore* m_core = nullptr;
    vr::IVRSystem* m_system = nullptr;
    std::unique_ptr<CCompositor> m_compositor;
};

}  // namespace openvr
