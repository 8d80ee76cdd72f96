#pragma once
// Points the program's headset start-up at the simulated runtimes of the build, the way
// a user points it at a real one: the test's target defines where they were built.
//   LUMAVIEW_SIM_STEAMVR_DIR  the SteamVR runtime folder (VR_OVERRIDE)
//   LUMAVIEW_SIM_OCULUS_DIR   the folder of the signed Oculus runtime library
// The Use functions set this process's environment, with frames unpaced and no mirror
// window, so tests run at full speed and headless; the Environment functions give the
// same variables for a program the test starts.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace simheadsets {

using Environment = std::vector<std::pair<std::string, std::string>>;

inline void Apply(const Environment& environment) {
    for (const auto& [name, value] : environment) setenv(name.c_str(), value.c_str(), 1);
}

inline void Unpaced() { Apply({{"LUMAVIEW_SIM_PACING", "0"}, {"LUMAVIEW_SIM_MIRROR", "0"}}); }

// A folder for LUMAVIEW_USB_ROOT laid out like /sys/bus/usb/devices: no device, or one
// ("1-1") of the given vendor id.
inline void MakeUsbBus(const std::filesystem::path& root, const std::string& vendorId = "") {
    std::filesystem::create_directories(root);
    if (vendorId.empty()) return;
    const std::filesystem::path device = root / "1-1";
    std::filesystem::create_directories(device);
    std::ofstream(device / "idVendor") << vendorId << '\n';
    std::ofstream(device / "idProduct") << "0031\n";
    std::ofstream(device / "serial") << "WMHD0000000000\n";
}

#ifdef LUMAVIEW_SIM_STEAMVR_DIR
inline Environment SteamVREnvironment() { return {{"VR_OVERRIDE", LUMAVIEW_SIM_STEAMVR_DIR}}; }

inline void UseSteamVR() {
    Apply(SteamVREnvironment());
    Unpaced();
}
#endif

#ifdef LUMAVIEW_SIM_OCULUS_DIR
// The probe (by the library's bare name) and the runtime loader both find the library;
// its signature is trusted through the build's own root. The headset itself must be on
// the USB bus as well (MakeUsbBus with vendor 2833).
inline Environment OculusEnvironment(const std::string& folder = LUMAVIEW_SIM_OCULUS_DIR) {
    return {{"LIBOVR_DLL_DIR", folder + "/"},
            {"LD_LIBRARY_PATH", folder},
            {"LUMAVIEW_TRUSTED_CA", LUMAVIEW_SIM_OCULUS_DIR "/trust/root.pem"}};
}

inline void UseOculus() {
    Apply(OculusEnvironment());
    Unpaced();
}
#endif

}  // namespace simheadsets
