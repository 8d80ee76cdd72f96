#pragma once

#include "win32/WinTypes.h"

// The process entry: logs, working directory, the application object and the main
// loop. Returns the process exit code.
int wWinMain(HINSTANCE instance, HINSTANCE previous, LPWSTR commandLine, int showCommand);
