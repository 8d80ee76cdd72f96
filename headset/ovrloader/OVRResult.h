#pragma once

#include <string>

#include "ovr/OVRTypes.h"

// Logs a failed headset-runtime result with the runtime's own error text and returns
// false; success codes pass silently.
bool CheckOVRResult(ovrResult result, const std::string& what);
