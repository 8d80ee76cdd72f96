#pragma once
// The simulated runtime's client core, "IVRClientCore_003", the one object its
// library's VRClientCoreFactory hands out. Init starts a session (Session.h) and
// Cleanup ends it; the system and compositor interfaces live as long as the session.

#include <memory>

#include "Compositor.h"
#include "System.h"

namespace simvr {

class CClientCore final : public vr::IVRClientCore {
public:
    vr::EVRInitError Init(vr::EVRApplicationType applicationType, const char* startupInfo) override;
    void Cleanup() override;
    vr::EVRInitError IsInterfaceVersionValid(const char* interfaceVersion) override;
    void* GetGenericInterface(const char* nameAndVersion, vr::EVRInitError* error) override;
    bool BIsHmdPresent() override;
    const char* GetEnglishStringForHmdError(vr::EVRInitError error) override;
    const char* GetIDForVRInitError(vr::EVRInitError error) override;

private:
    std::unique_ptr<Session> m_session;
    std::unique_ptr<CSystem> m_system;
    std::unique_ptr<CCompositor> m_compositor;
};

}  // namespace simvr
