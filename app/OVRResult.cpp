#include <iostream>

#include "app/Helpers.h"

// Kept apart from the other helpers so that only programs that talk to the
// headset runtime link its entry points.
bool CheckOVRResult(ovrResult result, const std::string& what) {
    if (result >= 0) return true;
    ovrErrorInfo info{};
    ovr_GetLastErrorInfo(&info);
    std::cerr << "OVRResult " << result << " " << what << ": " << info.ErrorString << std::endl;
    return false;
}
