/*
 * Holds the simulated runtime's single process-wide state behind Instance(). Initialize must come
 * before CreateSession, which makes the one CSession and hands out its address as the ovrSession
 * handle. Session() maps a handle back to that object, and DestroySession or Shutdown frees it.
 * Initialize and ReportClientInfo also record what the client passed, for the test-hook getters to
 * read back.
 */
#include "oculus/Runtime.h"

#include <cstdlib>
#include <cstring>

#include "oculus/Errors.h"

namespace sim::oculus {
bool CRuntime::HeadsetConnected() {
    const char* value = std::getenv("LUMAVIEW_SIM_OCULUS_NO_HMD");
    // Only the exact value "1" unplugs the headset; unset, "0" or "true" all leave it connected.
    return !value || std::strcmp(value, "1") != 0;
}

CRuntime& CRuntime::Instance() {
    static CRuntime runtime;
    return runtime;
}

ovrResult CRuntime::Initialize(const ovrInitParams* params) {
    ++m_initializeCalls;
    // A null pointer is recorded as zeroed parameters; a later call overwrites them and leaves any
    // open session in place.
    m_params = params ? *params : ovrInitParams{};
    ClearLastError();
    m_initialized = true;
    return ovrSuccess;
}

void CRuntime::Shutdown() {
    m_session.reset();
    m_initialized = false;
}

ovrResult CRuntime::CreateSession(ovrSession* session, ovrGraphicsLuid* luid) {
    if (!session) return Fail(kErrorInvalidParameter, "No session pointer given");
    *session = nullptr;
    if (!m_initialized) return Fail(kErrorNotInitialized, "The runtime is not initialized");
    if (!HeadsetConnected()) return Fail(kErrorNoHmd, "No HMD detected");
    if (m_session) return Fail(kErrorInvalidOperation, "A session is already open");
    m_session = std::make_unique<CSession>(Now());
    *session = reinterpret_cast<ovrSession>(m_session.get());
    if (luid) *luid = ovrGraphicsLuid{};
    return ovrSuccess;
}

void CRuntime::DestroySession(ovrSession session) {
    if (session && Session(session)) m_session.reset();
}

CSession* CRuntime::Session(ovrSession session) {
    if (!m_session || reinterpret_cast<ovrSession>(m_session.get()) != session) {
        Fail(kErrorInvalidSession, "Invalid session");
        return nullptr;
    }
    return m_session.get();
}

void CRuntime::ReportClientInfo(const SimClientInfo& info) {
    ++m_reports;
    m_report = info;
}

int CRuntime::ReportedClientInfo(SimClientInfo* info) const {
    if (info) *info = m_report;
    return m_reports;
}

int CRuntime::InitParams(ovrInitParams* params) const {
    if (params) *params = m_params;
    return m_initializeCalls;
}

}  // namespace sim::oculus
