#include "core/Globals.h"

#include <cctype>
#include <cstdio>
#include <string_view>

#include "core/Helpers.h"
#include "win32/Windows.h"

namespace {

// "file://" and the executable's folder, percent-encoded but for the characters a
// path may carry as they are.
std::string ExecutableFolderUrl() {
    wchar_t module[4096] = {};
    DWORD length = GetModuleFileNameW(nullptr, module, 4096);
    std::string path = WideToUtf8(std::wstring(module, length));
    const std::size_t slash = path.find_last_of('/');
    const std::string folder = slash == std::string::npos ? "/" : path.substr(0, slash + 1);
    std::string url = "file://";
    for (unsigned char c : folder) {
        if (std::isalnum(c) || std::string_view("/-._~!$&'()*+,;=:@").find(c) != std::string_view::npos) {
            url += static_cast<char>(c);
        } else {
            char escaped[4];
            std::snprintf(escaped, sizeof(escaped), "%%%02X", c);
            url += escaped;
        }
    }
    return url;
}

}  // namespace

std::atomic<bool> g_Quit{false};
int g_WindowWidth = 0;
int g_WindowHeight = 0;
std::atomic<int> g_NoVideo{1};
// Defined before g_UiPages, which is built from it.
const std::string g_FileUrlPrefix = ExecutableFolderUrl();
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
