#pragma once
// Where the OpenVR runtime is installed: the folder named by VR_OVERRIDE when it is
// set and not empty, otherwise the first entry of the "runtime" array in the path
// registry, a JSON file found at
//   VR_PATHREG_OVERRIDE (the file itself), when set and not empty, else
//   $XDG_CONFIG_HOME/openvr/openvrpaths.vrpath, when XDG_CONFIG_HOME is set and not empty, else
//   $HOME/.config/openvr/openvrpaths.vrpath.
// The registry must be a regular file: a folder, FIFO or device in its place is
// refused without waiting on it.

#include <optional>
#include <string>

namespace openvr {

struct RuntimeLocation {
    std::optional<std::string> folder;
    // Without a folder, and with a registry file there: why, as the loader's English
    // text for error 110 (the file cannot be read, and the reason, or it names no
    // runtime). Empty when there is no registry file.
    std::string failure;
};

RuntimeLocation FindRuntimeFolder();

// The registry file's path by the rules above (whether or not it exists), or nothing
// when no variable gives a place for it.
std::optional<std::string> PathRegistryFile();

}  // namespace openvr
