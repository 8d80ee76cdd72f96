#pragma once
// What the simulated Oculus runtime exports beyond the runtime's own interface: test
// hooks that tell what the client handed to it.
//
// Environment (beside the shared ones of sim/common/SimHeadset.h):
//   LUMAVIEW_SIM_OCULUS_NO_HMD  1: no headset is connected, ovr_Create fails with
//                               "No HMD detected"

#include "ovr/OVRTypes.h"

// The client's report through ovr_ReportClientInfo.
struct SimClientInfo {
    unsigned compilerVersion;
    int productVersion;
    int majorVersion;
    int minorVersion;
    int patchVersion;
    int buildNumber;
};

extern "C" {
// How many reports arrived since the library was loaded; the last one in *info.
int sim_GetReportedClientInfo(SimClientInfo* info);
// Whether ovr_Initialize has been called since the library was loaded; the last
// parameters it was given (null given as all zero) in *params.
int sim_GetInitParams(ovrInitParams* params);
}

using sim_GetReportedClientInfoFn = int (*)(SimClientInfo*);
using sim_GetInitParamsFn = int (*)(ovrInitParams*);
