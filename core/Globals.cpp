#include "core/Globals.h"

std::atomic<bool> g_Quit{false};
int g_WindowWidth = 0;
int g_WindowHeight = 0;
std::atomic<int> g_NoVideo{1};
// Defined before g_UiPages, which is built from it.
const std::string g_FileUrlPrefix = "file:///";
const std::vector<std::string> g_UiPages = {
    g_FileUrlPrefix + "drop.html",
    g_FileUrlPrefix + "playing.html",
    "https://lumaview.example.org/test/index.html",
    g_FileUrlPrefix + "library.html",
    g_FileUrlPrefix + "index.html",
    g_FileUrlPrefix + "about.html",
};
const std::string g_ProductVersion = "1.2";
const std::string g_SchemePrefix = "kiv://";
