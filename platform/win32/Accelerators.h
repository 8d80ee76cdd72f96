#pragma once
// Accelerator tables (HACCEL) from the executable's resources.

#include <span>

#include "win32/User.h"

// The command an input message triggers in the table, or -1. Virtual-key entries
// match key-downs with exactly their Shift, Ctrl and Alt state; character entries
// match WM_CHAR, or WM_SYSCHAR when they carry FALT.
int MatchAccelerator(std::span<const ACCEL> table, const MSG& msg, bool shift, bool control);
