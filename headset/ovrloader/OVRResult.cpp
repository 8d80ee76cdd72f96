/*
 * Logs a negative runtime result with the runtime's last error text.
 */
#include "headset/ovrloader/OVRResult.h"

#include <iostream>

bool CheckOVRResult(ovrResult result, const std::string& what) {
    if (result >= 0) return true;
    ovrErrorInfo info{};
    ovr_GetLastErrorInfo(&info);
    std::cerr << "OVRResult " << result << " " << what << ": " << info.ErrorString << std::endl;
    return false;
}
