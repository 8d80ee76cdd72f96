/*
 * Implements the client core that the exported factory hands out, as one global instance, g_core.
 * Init builds the shared Session and then the system and compositor that are built from it, and
 * Cleanup destroys all three. Interface lookups compare version strings exactly and return nothing
 * until Init has run. Error names come from a small fixed table, with fallback strings for any
 * code it does not list.
 */
#include "ClientCore.h"

#include <cstring>

namespace simvr {
namespace {

struct ErrorName {
    vr::EVRInitError error;
    const char* id;
    const char* english;
};

// Each entry pairs an init error with its identifier and its English text; codes absent here get
// the fallback strings of the two lookups below.
constexpr ErrorName kErrors[] = {
    {vr::VRInitError_None, "VRInitError_None", "No error (0)"},
    {vr::VRInitError_Unknown, "VRInitError_Unknown", "Unknown error (1)"},
    {vr::VRInitError_Init_InstallationNotFound, "VRInitError_Init_InstallationNotFound",
     "Installation not found (100)"},
    {vr::VRInitError_Init_InstallationCorrupt, "VRInitError_Init_InstallationCorrupt",
     "Installation corrupt (101)"},
    {vr::VRInitError_Init_VRClientDLLNotFound, "VRInitError_Init_VRClientDLLNotFound",
     "Client library not found (102)"},
    {vr::VRInitError_Init_FactoryNotFound, "VRInitError_Init_FactoryNotFound",
     "Factory function not found (104)"},
    {vr::VRInitError_Init_InterfaceNotFound, "VRInitError_Init_InterfaceNotFound",
     "Interface not found (105)"},
    {vr::VRInitError_Init_HmdNotFound, "VRInitError_Init_HmdNotFound", "Headset not found (108)"},
    {vr::VRInitError_Init_NotInitialized, "VRInitError_Init_NotInitialized",
     "Not initialised (109)"},
    {vr::VRInitError_Init_PathRegistryNotFound, "VRInitError_Init_PathRegistryNotFound",
     "Path registry not found (110)"},
};

const ErrorName* Find(vr::EVRInitError error) {
    for (const ErrorName& e : kErrors) {
        if (e.error == error) return &e;
    }
    return nullptr;
}

// A null name never matches, so callers may pass null without checking it first.
bool Is(const char* name, const char* version) { return name && std::strcmp(name, version) == 0; }

CClientCore g_core;

}  // namespace

// The application type and startup info are not used; a second Init while a session exists returns
// success and keeps the existing session, system and compositor.
vr::EVRInitError CClientCore::Init(vr::EVRApplicationType, const char*) {
    if (!m_session) {
        m_session = std::make_unique<Session>();
        m_system = std::make_unique<CSystem>(*m_session);
        m_compositor = std::make_unique<CCompositor>(*m_session);
    }
    return vr::VRInitError_None;
}

// The compositor and system were built from the session and use it, so they are released before
// it.
void CClientCore::Cleanup() {
    m_compositor.reset();
    m_system.reset();
    m_session.reset();
}

vr::EVRInitError CClientCore::IsInterfaceVersionValid(const char* interfaceVersion) {
    return Is(interfaceVersion, vr::IVRSystem_Version) ||
                   Is(interfaceVersion, vr::IVRCompositor_Version)
               ? vr::VRInitError_None
               : vr::VRInitError_Init_InterfaceNotFound;
}

// Before Init or after Cleanup every request reports not-initialised and returns null; the error
// pointer is optional.
void* CClientCore::GetGenericInterface(const char* nameAndVersion, vr::EVRInitError* error) {
    void* object = nullptr;
    vr::EVRInitError result = vr::VRInitError_None;
    if (!m_session) {
        result = vr::VRInitError_Init_NotInitialized;
    } else if (Is(nameAndVersion, vr::IVRSystem_Version)) {
        object = static_cast<vr::IVRSystem*>(m_system.get());
    } else if (Is(nameAndVersion, vr::IVRCompositor_Version)) {
        object = static_cast<vr::IVRCompositor*>(m_compositor.get());
    } else {
        result = vr::VRInitError_Init_InterfaceNotFound;
    }
    if (error) *error = result;
    return object;
}

bool CClientCore::BIsHmdPresent() { return true; }

const char* CClientCore::GetEnglishStringForHmdError(vr::EVRInitError error) {
    const ErrorName* e = Find(error);
    return e ? e->english : "Unknown error";
}

const char* CClientCore::GetIDForVRInitError(vr::EVRInitError error) {
    const ErrorName* e = Find(error);
    return e ? e->id : "VRInitError_Unknown";
}

}  // namespace simvr

// Only the exact client-core version string is accepted; the return code is written only when a
// pointer is given, and every success returns the same global instance.
extern "C" __attribute__((visibility("default"))) void* VRClientCoreFactory(
    const char* interfaceName, int* returnCode) {
    const bool known = interfaceName && std::strcmp(interfaceName, vr::IVRClientCore_Version) == 0;
    if (returnCode) {
        *returnCode = known ? vr::VRInitError_None : vr::VRInitError_Init_InterfaceNotFound;
    }
    return known ? static_cast<vr::IVRClientCore*>(&simvr::g_core) : nullptr;
}
