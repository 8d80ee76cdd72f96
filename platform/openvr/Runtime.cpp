/*
 * Loads an OpenVR runtime from the folder the path registry gives, starts its client core and
 * keeps its system interface. Load finds the folder and stores any registry failure, which
 * ErrorText returns for error 110. Start then runs the folder checks, dlopen, the factory, core
 * Init and the system lookup in that order, and returns at the first failure. Load then drops the
 * object, and the destructor releases only the steps that succeeded. Interface hands out further
 * interfaces and wraps the compositor once in CCompositor.
 */
#include "openvr/Runtime.h"

#include <dlfcn.h>

#include <cstring>
#include <filesystem>

#include "openvr/Compositor.h"
#include "openvr/PathRegistry.h"

namespace openvr {

namespace {

// Why the last Load found no runtime folder in a registry that is there; empty otherwise.
std::string& RegistryFailure() {
    // The string is static so ErrorText can hand out its c_str after Load returns. Each Load
    // overwrites it, so a Load that finds a folder, or finds no registry file, leaves it empty.
    static std::string text;
    return text;
}

}  // namespace

std::unique_ptr<CRuntime> CRuntime::Load(vr::EVRApplicationType applicationType,
                                         vr::EVRInitError& error) {
    RuntimeLocation location = FindRuntimeFolder();
    RegistryFailure() = std::move(location.failure);
    if (!location.folder) {
        error = vr::VRInitError_Init_PathRegistryNotFound;
        return nullptr;
    }
    std::unique_ptr<CRuntime> runtime(new CRuntime);
    error = runtime->Start(*location.folder, applicationType);
    if (error != vr::VRInitError_None) return nullptr;  // the destructor undid the start
    return runtime;
}

vr::EVRInitError CRuntime::Start(const std::string& folder,
                                 vr::EVRApplicationType applicationType) {
    namespace fs = std::filesystem;
    std::error_code ec;
    // With an error_code, is_directory does not throw; an error such as denied permission counts
    // as no folder.
    if (!fs::is_directory(folder, ec)) return vr::VRInitError_Init_InstallationNotFound;
    const fs::path bin = fs::path(folder) / "bin" / "linux64";
    if (!fs::is_directory(bin, ec)) return vr::VRInitError_Init_InstallationCorrupt;

    // RTLD_NOW resolves every symbol here, so a library with an unresolved one fails now with 102
    // rather than later.
    m_library = dlopen((bin / "vrclient.so").c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!m_library) return vr::VRInitError_Init_VRClientDLLNotFound;
    auto factory =
        reinterpret_cast<vr::VRClientCoreFactoryFn>(dlsym(m_library, "VRClientCoreFactory"));
    if (!factory) return vr::VRInitError_Init_FactoryNotFound;
    int code = vr::VRInitError_None;
    // The factory may report a failure through code. A nonzero code is passed on; a null result
    // with code 0 becomes 105.
    m_core = static_cast<vr::IVRClientCore*>(factory(vr::IVRClientCore_Version, &code));
    if (!m_core) {
        return code != vr::VRInitError_None ? vr::EVRInitError(code)
                                            : vr::VRInitError_Init_InterfaceNotFound;
    }

    // A failed Init still leaves m_core set, so the destructor calls Cleanup on it.
    if (vr::EVRInitError error = m_core->Init(applicationType, nullptr);
        error != vr::VRInitError_None) {
        return error;
    }
    // A runtime that does not accept IVRSystem_012 is refused as 105 before the interface is asked
    // for.
    if (m_core->IsInterfaceVersionValid(vr::IVRSystem_Version) != vr::VRInitError_None) {
        return vr::VRInitError_Init_InterfaceNotFound;
    }
    vr::EVRInitError error = vr::VRInitError_None;
    m_system =
        static_cast<vr::IVRSystem*>(m_core->GetGenericInterface(vr::IVRSystem_Version, &error));
    if (!m_system) {
        return error != vr::VRInitError_None ? error : vr::VRInitError_Init_InterfaceNotFound;
    }
    return vr::VRInitError_None;
}

CRuntime::~CRuntime() {
    // The wrapper goes first, while its runtime pointer is still live. Cleanup comes before
    // dlclose because the core's code is in that library.
    m_compositor.reset();
    if (m_core) m_core->Cleanup();
    if (m_library) dlclose(m_library);
}

void* CRuntime::Interface(const char* version, vr::EVRInitError* error) {
    if (!version) {
        if (error) *error = vr::VRInitError_Init_InterfaceNotFound;
        return nullptr;
    }
    vr::EVRInitError result = vr::VRInitError_None;
    void* object = nullptr;
    // Only the compositor is kept. The first request builds one CCompositor, and later requests
    // return it without asking the runtime again.
    const bool compositor = std::strcmp(version, vr::IVRCompositor_Version) == 0;
    if (compositor && m_compositor) {
        object = m_compositor.get();
    } else {
        object = m_core->GetGenericInterface(version, &result);
        if (!object && result == vr::VRInitError_None) {
            result = vr::VRInitError_Init_InterfaceNotFound;
        }
        if (object && compositor) {
            m_compositor = std::make_unique<CCompositor>(static_cast<vr::IVRCompositor*>(object));
            object = m_compositor.get();
        }
    }
    // When an object is returned, error is reported as none, even if the runtime set a code.
    if (error) *error = object ? vr::VRInitError_None : result;
    return object;
}

const char* CRuntime::ErrorText(vr::EVRInitError error) {
    switch (error) {
        case vr::VRInitError_None:
            return "No error (0)";
        case vr::VRInitError_Unknown:
            return "Unknown error (1)";
        case vr::VRInitError_Init_InstallationNotFound:
            return "Runtime installation not found (100)";
        case vr::VRInitError_Init_InstallationCorrupt:
            return "Runtime installation corrupt: no bin/linux64 folder (101)";
        case vr::VRInitError_Init_VRClientDLLNotFound:
            return "Runtime client library vrclient.so not found or not loadable (102)";
        case vr::VRInitError_Init_FactoryNotFound:
            return "Runtime client library has no VRClientCoreFactory (104)";
        case vr::VRInitError_Init_InterfaceNotFound:
            return "Interface not found in the runtime (105)";
        case vr::VRInitError_Init_HmdNotFound:
            return "Headset not found (108)";
        case vr::VRInitError_Init_NotInitialized:
            return "OpenVR not initialised (109)";
        case vr::VRInitError_Init_PathRegistryNotFound:
            // The registry failure stored by the last Load, when there was one, with its reason
            // and "(110)" appended.
            if (!RegistryFailure().empty()) return RegistryFailure().c_str();
            return "OpenVR path registry not found: no runtime is registered (110)";
    }
    return "Unknown OpenVR error";
}

}  // namespace openvr
