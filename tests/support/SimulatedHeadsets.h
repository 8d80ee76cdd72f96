#pragma once
// Points the program's headset start-up at the simulated runtimes of the build, the way
// a user points it at a real one: the test's target defines where they were built.
//   LUMAVIEW_SIM_STEAMVR_DIR  the SteamVR runtime folder (VR_OVERRIDE)
//   LUMAVIEW_SIM_OCULUS_DIR   the folder of the signed Oculus runtime library
// Frames are not paced and no mirror window opens, so tests run at full speed and
// headless.

#include <cstdlib>
#include <string>

namespace simheadsets {

inline void Unpaced() {
    setenv("LUMAVIEW_SIM_PACING", "0", 1);
    setenv("LUMAVIEW_SIM_MIRROR", "0", 1);
}

#ifdef LUMAVIEW_SIM_STEAMVR_DIR
inline void UseSteamVR() {
    setenv("VR_OVERRIDE", LUMAVIEW_SIM_STEAMVR_DIR, 1);
    Unpaced();
}
#endif

#ifdef LUMAVIEW_SIM_OCULUS_DIR
// The probe and the runtime loader both find the library; its signature is trusted
// through the build's own root.
inline void UseOculus() {
    setenv("LIBOVR_DLL_DIR", LUMAVIEW_SIM_OCULUS_DIR "/", 1);
    setenv("LD_LIBRARY_PATH", LUMAVIEW_SIM_OCULUS_DIR, 1);
    setenv("LUMAVIEW_TRUSTED_CA", LUMAVIEW_SIM_OCULUS_DIR "/trust/root.pem", 1);
    Unpaced();
}
#endif

}  // namespace simheadsets
