/*
 * Maps shell32 and shlwapi calls onto Linux. The local application data folder comes from the XDG
 * data home or ~/.local/share and is created when it is missing. The path helpers join and trim
 * POSIX paths, and HDROP queries read a file list that DragFinish frees. ShellExecuteA hands a
 * URI, or an existing absolute path, to GIO's default handler.
 */
#include "win32/Shell.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "win32/Text.h"
#include "win32/Window.h"

// After the layer's own headers: GLib defines TRUE and FALSE as macros.
#include <gio/gio.h>

namespace {

// An empty HOME falls back to the password database; an empty result means neither gave a folder.
std::string HomeFolder() {
    if (const char* home = std::getenv("HOME"); home && *home) return home;
    if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) return pw->pw_dir;
    return {};
}

// Creates every missing folder of path, like mkdir -p, with the given mode.
bool MakeFolders(const std::string& path, mode_t mode) {
    // Each prefix that ends before a '/' is made, then the whole path at i == size. Starting at 1
    // skips the empty prefix of "/a/b", giving "/a" then "/a/b". Existing entries pass, so the
    // final stat decides.
    for (std::size_t i = 1; i <= path.size(); ++i) {
        if (i < path.size() && path[i] != '/') continue;
        std::string part = path.substr(0, i);
        if (mkdir(part.c_str(), mode) != 0 && errno != EEXIST) return false;
    }
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

}  // namespace

HRESULT SHGetFolderPathA(HWND, int folder, HANDLE, DWORD, LPSTR path) {
    if (!path) return E_INVALIDARG;
    // Cleared first, so that every error return leaves an empty string.
    path[0] = '\0';
    std::string result;
    // The create flag is otherwise ignored: the folder is made in every case.
    if ((folder & ~CSIDL_FLAG_CREATE) != CSIDL_LOCAL_APPDATA) return E_INVALIDARG;
    // A relative XDG_DATA_HOME is disregarded, per the XDG base directory rules.
    if (const char* data = std::getenv("XDG_DATA_HOME"); data && data[0] == '/') {
        result = data;
    } else {
        std::string home = HomeFolder();
        if (home.empty()) return E_FAIL;
        result = home + "/.local/share";
    }
    while (result.size() > 1 && result.back() == '/') result.pop_back();
    // MAX_PATH counts the terminator, so at most MAX_PATH - 1 bytes fit.
    if (result.size() >= MAX_PATH) return HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER);
    // The XDG base folders may be missing in a fresh home; on Windows these always
    // exist. One that cannot be made is still named, so that the caller's own use of
    // it fails with the reason.
    bool exists = MakeFolders(result, 0700);
    std::memcpy(path, result.c_str(), result.size() + 1);
    return exists ? S_OK : S_FALSE;
}

BOOL PathAppendA(LPSTR path, LPCSTR more) {
    if (!path || !more) return FALSE;
    std::string base = path;
    std::string tail = more;
    for (char& c : tail) {
        if (c == '\\') c = '/';
    }
    std::size_t start = 0;
    while (start < tail.size() && tail[start] == '/') ++start;
    tail.erase(0, start);
    while (base.size() > 1 && IsSeparator(base.back())) base.pop_back();
    std::string joined = base;
    if (!tail.empty()) {
        if (!joined.empty() && joined.back() != '/') joined += '/';
        joined += tail;
    }
    if (joined.size() >= MAX_PATH) return FALSE;
    std::memcpy(path, joined.c_str(), joined.size() + 1);
    return TRUE;
}

BOOL PathRemoveFileSpecW(LPWSTR path) {
    if (!path) return FALSE;
    std::wstring_view view(path);
    // Only '/' counts as a separator here. "a" becomes "", while "/" and "" give FALSE because
    // nothing lies past the cut.
    std::size_t slash = view.rfind(L'/');
    std::size_t cut;
    if (slash == std::wstring_view::npos) {
        cut = 0;
    } else if (slash == 0) {
        cut = 1;  // keep the root
    } else {
        cut = slash;
    }
    if (cut >= view.size()) return FALSE;
    path[cut] = L'\0';
    return TRUE;
}

void DragAcceptFiles(HWND hwnd, BOOL accept) {
    if (CWindow* w = CWindow::FromHandle(hwnd)) w->AcceptFiles(accept != FALSE);
}

UINT DragQueryFileW(HDROP drop, UINT index, LPWSTR buffer, UINT size) {
    if (!drop) return 0;
    if (index == 0xFFFFFFFFu) return static_cast<UINT>(drop->files.size());
    if (index >= drop->files.size()) return 0;
    const std::wstring& name = drop->files[index];
    if (!buffer) return static_cast<UINT>(name.size());
    return static_cast<UINT>(CopyTruncated(name, buffer, size));
}

void DragFinish(HDROP drop) { delete drop; }

HINSTANCE ShellExecuteA(HWND, LPCSTR operation, LPCSTR file, LPCSTR, LPCSTR, INT) {
    auto result = [](INT_PTR code) { return reinterpret_cast<HINSTANCE>(code); };
    if (operation && std::strcmp(operation, "open") != 0) return result(SE_ERR_NOASSOC);
    if (!file || !*file) return result(SE_ERR_FNF);
    std::string uri;
    // A string with a URI scheme is passed on unchanged. Anything else is a file name, which
    // g_filename_to_uri accepts only when absolute, so a relative path ends as SE_ERR_FNF.
    if (gchar* scheme = g_uri_parse_scheme(file)) {
        g_free(scheme);
        uri = file;
    } else {
        gchar* fileUri = g_filename_to_uri(file, nullptr, nullptr);
        if (!fileUri || access(file, F_OK) != 0) {
            g_free(fileUri);
            return result(SE_ERR_FNF);
        }
        uri = fileUri;
        g_free(fileUri);
    }
    GError* error = nullptr;
    // Any launch failure, whatever its cause, is reported as no association.
    if (!g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &error)) {
        g_clear_error(&error);
        return result(SE_ERR_NOASSOC);
    }
    // Any value above 32 means success to the caller.
    return result(42);
}
