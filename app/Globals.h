#pragma once
// Program-wide values shared by the shell, the renderer, the headset devices and the
// browsers.

#include <atomic>
#include <string>
#include <vector>

#include "render/Camera.h"

// Ends the main loop and the application's own threads. Atomic because those threads
// poll it while the main thread sets it.
extern std::atomic<bool> g_Quit;
// Client size of the main window.
extern int g_WindowWidth;
extern int g_WindowHeight;
// String resources 103 and 109.
extern wchar_t g_WindowTitle[100];
extern wchar_t g_WindowClassName[100];
// 1 while no video is prepared.
extern int g_NoVideo;
// The desktop camera; the headset devices take the mouse pointer's ray from its
// projection.
extern CCamera g_Camera;
extern const std::string g_FileUrlPrefix;
// Pages by index: 0 idle desktop page, 1 playing desktop page, 2 remote test page,
// 3 library, 4 headset control panel, 5 about.
extern const std::vector<std::string> g_UiPages;
extern const std::string g_ProductVersion;
extern const std::string g_SchemePrefix;
