#include "oculus/Errors.h"

#include <cstdio>
#include <cstring>

namespace sim::oculus {
namespace {

// The client calls the runtime from its one frame thread.
ovrErrorInfo s_lastError{};

}  // namespace

ovrResult Fail(ovrResult result, const char* text) {
    s_lastError.Result = result;
    std::snprintf(s_lastError.ErrorString, sizeof(s_lastError.ErrorString), "%s", text);
    return result;
}

void LastError(ovrErrorInfo* info) {
    if (info) *info = s_lastError;
}

void ClearLastError() { s_lastError = ovrErrorInfo{}; }

}  // namespace sim::oculus
