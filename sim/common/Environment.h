#pragma once
// The simulated headsets' environment switches, read alike everywhere.

#include <cstdlib>
#include <cstring>

namespace sim {

// A switch that is on unless set to "0".
inline bool SwitchedOff(const char* name) {
    const char* value = std::getenv(name);
    return value && std::strcmp(value, "0") == 0;
}

}  // namespace sim
