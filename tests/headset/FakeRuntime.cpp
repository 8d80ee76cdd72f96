// Tiny runtime libraries for the loader's tests, one per variant, each exporting a few
// of the runtime's names:
//   FAKE_RUNTIME_A       version "runtime A"; ovr_Initialize gives FAKE_OVR_INIT_RESULT
//                        (environment, default 0); ovr_ReportClientInfo sets
//                        FAKE_OVR_REPORTED=1 in the environment, which outlives the library;
//                        loading it appends "loaded" to the file FAKE_OVR_MARK names
//   FAKE_RUNTIME_B       a 40-character version, and ovr_GetTimeInSeconds (42.5)
//   FAKE_RUNTIME_NOINIT  no ovr_Initialize

#include <cstdio>
#include <cstdlib>

#include "ovr/OVRTypes.h"

extern "C" {

#if defined(FAKE_RUNTIME_A)
// Code of the library that runs as soon as it is mapped, before any of its functions
// is called.
__attribute__((constructor)) static void MarkLoaded() {
    if (const char* mark = std::getenv("FAKE_OVR_MARK")) {
        if (std::FILE* file = std::fopen(mark, "a")) {
            std::fputs("loaded\n", file);
            std::fclose(file);
        }
    }
}

const char* ovr_GetVersionString() { return "runtime A"; }
ovrResult ovr_Initialize(const ovrInitParams*) {
    const char* result = std::getenv("FAKE_OVR_INIT_RESULT");
    return result ? std::atoi(result) : 0;
}
ovrResult ovr_ReportClientInfo(unsigned, int, int, int, int, int) {
    setenv("FAKE_OVR_REPORTED", "1", 1);
    return 0;
}
#elif defined(FAKE_RUNTIME_B)
const char* ovr_GetVersionString() { return "runtime B 012345678901234567890123456789"; }
ovrResult ovr_Initialize(const ovrInitParams*) { return 0; }
double ovr_GetTimeInSeconds() { return 42.5; }
#elif defined(FAKE_RUNTIME_NOINIT)
const char* ovr_GetVersionString() { return "runtime without start-up"; }
#endif

void ovr_Shutdown() {}

}  // extern "C"
