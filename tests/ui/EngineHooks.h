#pragma once
// Tests of the browser manager link with the engine's start, pump and stop wrapped
// (manager.cmake): the calls are recorded here and no engine runs.

#include <vector>

#include "cef/Cef.h"

namespace hooks {

struct Initialization {
    CefMainArgs args;
    CefSettings settings;
    CefApp* app = nullptr;
    void* sandboxInfo = nullptr;
};

extern std::vector<Initialization> initializations;
extern int pumps;
extern int shutdowns;

void ResetEngine();

}  // namespace hooks
