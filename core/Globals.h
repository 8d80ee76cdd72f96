#pragma once
// Program-wide values that the shell, the renderer, the headset devices and the
// browsers read.

#include <atomic>
#include <string>
#include <vector>

// Ends the main loop and the application's own threads. Atomic because those threads
// poll it while the main thread sets it.
extern std::atomic<bool> g_Quit;
// Client size of the main window; written and read on the main thread.
extern int g_WindowWidth;
extern int g_WindowHeight;
// 1 while no video is prepared. Written on the player's threads (through the
// application's listener), read on the main thread.
extern std::atomic<int> g_NoVideo;
// The file URL of the executable's folder with a final '/': pages, script addresses and
// address comparisons are all made from it.
extern const std::string g_FileUrlPrefix;
// Pages by index: 0 idle desktop page, 1 playing desktop page, 2 remote test page,
// 3 library, 4 headset control panel, 5 about.
extern const std::vector<std::string> g_UiPages;
extern const std::string g_ProductVersion;
extern const std::string g_SchemePrefix;
