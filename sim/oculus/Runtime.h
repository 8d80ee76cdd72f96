#pragma once
// The simulated runtime's process-wide state: started or not, its clock, the one
// session, and what the client told it (kept for the test hooks).

#include <memory>

#include "common/SimHeadset.h"
#include "oculus/Session.h"
#include "oculus/SimOculus.h"
#include "ovr/OVRTypes.h"

namespace sim::oculus {

// Called from the client's one frame thread, as the real runtime's client calls it.
class CRuntime {
public:
    static CRuntime& Instance();

    ovrResult Initialize(const ovrInitParams* params);
    void Shutdown();
    // Seconds on the runtime's clock, which starts when the library is loaded.
    double Now() const { return m_clock.Now(); }

    // LUMAVIEW_SIM_OCULUS_NO_HMD=1 unplugs the headset.
    static bool HeadsetConnected();
    ovrResult CreateSession(ovrSession* session, ovrGraphicsLuid* luid);
    void DestroySession(ovrSession session);
    // The live session behind `session`; null, with the last error set, otherwise.
    CSession* Session(ovrSession session);

    void ReportClientInfo(const SimClientInfo& info);
    int ReportedClientInfo(SimClientInfo* info) const;
    int InitParams(ovrInitParams* params) const;

private:
    CRuntime() = default;

    CPacer m_clock;
    bool m_initialized = false;
    int m_initializeCalls = 0;
    ovrInitParams m_params{};
    int m_reports = 0;
    SimClientInfo m_report{};
    std::unique_ptr<CSession> m_session;
};

}  // namespace sim::oculus
