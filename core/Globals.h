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
// address comparisons are all made from it. A folder whose path is not UTF-8 is named
// through a link the web engine can read (PageFolder).
extern const std::string g_FileUrlPrefix;
// The file URL of an absolute folder path with its final '/', bytes a URL cannot carry
// as they are percent-encoded (UTF-8 names byte by byte); "" for a relative path.
std::string FolderFileUrl(const std::string& folder);
// Pages by index: 0 idle desktop page, 1 playing desktop page, 2 remote test page,
// 3 library, 4 headset control panel, 5 about.
extern const std::vector<std::string> g_UiPages;
// "1.2": the version in the browsers' user agent.
extern const std::string g_ProductVersion;
// "1.2.0.1": the version the start-up banner and the About page show.
extern const std::string g_VersionString;
extern const std::string g_SchemePrefix;
