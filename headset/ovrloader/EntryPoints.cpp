// The runtime's entry points as the program calls them. No runtime library is bound
// in this build, so each gives the result the runtime's absence calls for.

#include <cstring>

#include "headset/ovrloader/OVRTypes.h"

extern "C" void ovr_GetLastErrorInfo(ovrErrorInfo* errorInfo) {
    std::memset(errorInfo, 0, sizeof(*errorInfo));
    errorInfo->Result = ovrError_LibLoad;
}
