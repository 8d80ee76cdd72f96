#include "win32/Library.h"

#include <dlfcn.h>
#include <strings.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <map>
#include <mutex>
#include <string>

#include "win32/Files.h"
#include "win32/Kernel.h"
#include "win32/Text.h"

namespace {

// A snapshot is loaded as /proc/self/fd/N, and the dynamic loader takes a name it
// already holds for the same library. So the descriptor behind that name stays open
// while the library is loaded: the number cannot be reused for another snapshot whose
// load would then be answered with this library. One descriptor per load.
std::mutex g_snapshotMutex;
std::multimap<void*, int> g_snapshotFds;

// System libraries whose functions this platform builds into the program itself
// (the signature verifier's, exported from the executable): loading one by name gives
// the program's own module, where GetProcAddress finds them.
constexpr const char* kBuiltInLibraries[] = {"wintrust", "crypt32"};

bool IsBuiltIn(const std::string& name) {
    return std::any_of(std::begin(kBuiltInLibraries), std::end(kBuiltInLibraries),
                       [&](const char* builtIn) { return strcasecmp(name.c_str(), builtIn) == 0; });
}

std::string LibraryPath(std::string name) {
    if (name.find('/') != std::string::npos) return FullPathText(name);
    if (name.back() == '.') {
        name.pop_back();
    } else if (name.find('.') == std::string::npos) {
        name += ".so";
    }
    return SearchPathText(nullptr, name);
}

}  // namespace

HMODULE LoadLibraryW(LPCWSTR fileName) {
    if (!fileName || !*fileName) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    std::string name = WideToUtf8Text(fileName);
    if (IsBuiltIn(name)) return static_cast<HMODULE>(dlopen(nullptr, RTLD_NOW));
    std::string path = LibraryPath(std::move(name));
    if (path.empty()) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    int snapshot = DuplicateSnapshotFd(path);
    if (snapshot >= 0) {
        path = "/proc/self/fd/" + std::to_string(snapshot);
    } else if (!IsRegularFile(path)) {
        // dlopen would wait for good in the open of a FIFO.
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module) {
        if (const char* error = dlerror()) OutputDebugStringA(error);
        if (snapshot >= 0) close(snapshot);
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    if (snapshot >= 0) {
        std::lock_guard lock(g_snapshotMutex);
        g_snapshotFds.emplace(module, snapshot);
    }
    return static_cast<HMODULE>(module);
}

FARPROC GetProcAddress(HMODULE module, LPCSTR procName) {
    if (!module) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    // Windows takes a value below 0x10000 as an ordinal; no library here has those.
    if (reinterpret_cast<std::uintptr_t>(procName) >> 16 == 0) {
        SetLastError(ERROR_PROC_NOT_FOUND);
        return nullptr;
    }
    void* symbol = dlsym(module, procName);
    if (!symbol) {
        SetLastError(ERROR_PROC_NOT_FOUND);
        return nullptr;
    }
    return reinterpret_cast<FARPROC>(symbol);
}

BOOL FreeLibrary(HMODULE module) {
    if (!module) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // Taken out before the library goes, so a load that reuses the handle's address
    // cannot be mixed up with it; closed after, once the loader is done with the name.
    int snapshot = -1;
    {
        std::lock_guard lock(g_snapshotMutex);
        if (auto it = g_snapshotFds.find(module); it != g_snapshotFds.end()) {
            snapshot = it->second;
            g_snapshotFds.erase(it);
        }
    }
    int result = dlclose(module);
    if (snapshot >= 0) close(snapshot);
    if (result != 0) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return TRUE;
}
