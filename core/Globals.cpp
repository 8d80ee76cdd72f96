#include "core/Globals.h"

#include "core/Helpers.h"
#include "core/PageFolder.h"
#include "win32/Windows.h"

// After the layer's headers: GLib defines TRUE and FALSE as macros.
#include <glib.h>

namespace {

std::string ExecutableFolder() {
    wchar_t module[4096] = {};
    DWORD length = GetModuleFileNameW(nullptr, module, 4096);
    std::string path = WideToUtf8(std::wstring(module, length));
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? "/" : path.substr(0, slash + 1);
}

// Made before the prefix below, and gone after it at the program's end.
const PageFolder g_pageFolder(ExecutableFolder());

}  // namespace

std::string FolderFileUrl(const std::string& folder) {
    gchar* uri = g_filename_to_uri(folder.c_str(), nullptr, nullptr);
    if (!uri) return {};
    std::string url = uri;
    g_free(uri);
    return url;
}

std::atomic<bool> g_Quit{false};
int g_WindowWidth = 0;
int g_WindowHeight = 0;
std::atomic<int> g_NoVideo{1};
// Defined before g_UiPages, which is built from it.
const std::string g_FileUrlPrefix = FolderFileUrl(g_pageFolder.Path());
const std::vector<std::string> g_UiPages = {
    g_FileUrlPrefix + "drop.html",
    g_FileUrlPrefix + "playing.html",
    "https://lumaview.example.org/test/index.html",
    g_FileUrlPrefix + "library.html",
    g_FileUrlPrefix + "index.html",
    g_FileUrlPrefix + "about.html",
};
const std::string g_ProductVersion = "1.2";
const std::string g_VersionString = "1.2.0.1";
const std::string g_SchemePrefix = "kiv://";
