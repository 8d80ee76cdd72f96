#pragma once

#include "win32/WinTypes.h"

class KivApp;

// The process entry: logs, working directory, the application object and the main
// loop. Returns the process exit code.
int wWinMain(HINSTANCE instance, HINSTANCE previous, LPWSTR commandLine, int showCommand);

// One pump of the main loop: every waiting message of the main window, offered to the
// accelerators first; the quit message sets g_Quit.
void PumpWindowMessages(KivApp& app, HACCEL accelerators);
