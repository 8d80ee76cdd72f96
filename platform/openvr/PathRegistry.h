#pragma once
// Where the OpenVR runtime is installed: the folder named by VR_OVERRIDE when it is
// set and not empty, otherwise the first entry of the "runtime" array in the path
// registry, a JSON file found at
//   VR_PATHREG_OVERRIDE (the file itself), when set and not empty, else
//   $XDG_CONFIG_HOME/openvr/openvrpaths.vrpath, when XDG_CONFIG_HOME is set and not empty, else
//   $HOME/.config/openvr/openvrpaths.vrpath.

#include <optional>
#include <string>
#include <string_view>

namespace openvr {

// The runtime folder, or nothing when neither VR_OVERRIDE nor a registry names one.
std::optional<std::string> FindRuntimeFolder();

// The registry file's path by the rules above (whether or not it exists), or nothing
// when no variable gives a place for it.
std::optional<std::string> PathRegistryFile();

// The first element of the top-level object's "runtime" array, or nothing when the text
// is not JSON, the array is empty or missing, or its first element is no string.
std::optional<std::string> FirstRuntimeEntry(std::string_view json);

}  // namespace openvr
