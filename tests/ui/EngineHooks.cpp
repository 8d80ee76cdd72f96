/*
 * Records each call of the wrapped engine start, pump and stop: the start keeps its arguments and
 * reports success, pump and stop bump counters, and ResetEngine empties all three so each test
 * starts from none.
 */
#include "EngineHooks.h"

namespace hooks {

std::vector<Initialization> initializations;
int pumps = 0;
int shutdowns = 0;

void ResetEngine() {
    initializations.clear();
    pumps = 0;
    shutdowns = 0;
}

}  // namespace hooks

// The wrapped functions by their linker names (see manager.cmake).
extern "C" bool __wrap__Z13CefInitializeRK11CefMainArgsRK11CefSettings9CefRefPtrI6CefAppEPv(
    const CefMainArgs& args, const CefSettings& settings, CefRefPtr<CefApp> application,
    void* sandboxInfo) {
    hooks::initializations.push_back({args, settings, application.get(), sandboxInfo});
    return true;
}

extern "C" void __wrap__Z20CefDoMessageLoopWorkv() { ++hooks::pumps; }

extern "C" void __wrap__Z11CefShutdownv() { ++hooks::shutdowns; }
