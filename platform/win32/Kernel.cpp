/*
 * Each thread keeps its own last error, and a small table translates between Windows error codes
 * and errno values in both directions. The table also gives each code its message text for
 * FormatMessageA. The remaining calls map Windows calls onto the C library: text conversion goes
 * through the UTF-8 helpers, debugger output goes to syslog, thread priority becomes a nice value,
 * modules go through dlopen, and the heap is malloc. Failures are reported through SetLastError or
 * SetLastErrorFromErrno.
 */
#include "win32/Kernel.h"

#include <dlfcn.h>
#include <link.h>
#include <sys/resource.h>
#include <syslog.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <string>
#include <vector>

#include "win32/Text.h"

namespace {

// thread_local, so an error set by one thread is never seen by GetLastError on another, as on
// Windows.
thread_local DWORD t_lastError = ERROR_SUCCESS;

struct ErrorMapping {
    DWORD code;
    int error;
};

// Each code and each errno appears once, so the lookup gives the same pair in either direction.
// For example, ENOTDIR is reported as ERROR_PATH_NOT_FOUND, and ERANGE as
// ERROR_INSUFFICIENT_BUFFER.
constexpr ErrorMapping kErrorMap[] = {
    {ERROR_FILE_NOT_FOUND, ENOENT},      {ERROR_ACCESS_DENIED, EACCES},
    {ERROR_INVALID_HANDLE, EBADF},       {ERROR_NOT_ENOUGH_MEMORY, ENOMEM},
    {ERROR_BAD_FORMAT, ENOEXEC},         {ERROR_INVALID_PARAMETER, EINVAL},
    {ERROR_INSUFFICIENT_BUFFER, ERANGE}, {ERROR_ALREADY_EXISTS, EEXIST},
    {ERROR_PATH_NOT_FOUND, ENOTDIR},
};

// Module, entry-point and file-type errors have no errno of their own.
const char* OwnMessage(DWORD code) {
    switch (code) {
        case ERROR_MOD_NOT_FOUND:
            return "The specified module could not be found.";
        case ERROR_PROC_NOT_FOUND:
            return "The specified procedure could not be found.";
        case ERROR_BAD_FILE_TYPE:
            return "Not a regular file.";
        default:
            return nullptr;
    }
}

// Own messages are checked first. Otherwise a mapped code gets its errno's strerror text with a
// full stop added; for ERROR_FILE_NOT_FOUND that is strerror(ENOENT) plus ".". An unmapped code
// gives empty text, which FormatMessageA reports as not found.
std::string SystemMessage(DWORD code) {
    if (const char* text = OwnMessage(code)) return text;
    for (const ErrorMapping& m : kErrorMap) {
        if (m.code == code) {
            std::string text = std::strerror(m.error);
            return text + ".";
        }
    }
    return {};
}

}  // namespace

DWORD GetLastError() { return t_lastError; }

void SetLastError(DWORD code) { t_lastError = code; }

// The first entry with a matching errno wins. Errno 0 clears the error, and any unmapped errno,
// such as ENAMETOOLONG, becomes ERROR_INVALID_PARAMETER.
void SetLastErrorFromErrno(int error) {
    for (const ErrorMapping& m : kErrorMap) {
        if (m.error == error) {
            t_lastError = m.code;
            return;
        }
    }
    t_lastError = error == 0 ? ERROR_SUCCESS : ERROR_INVALID_PARAMETER;
}

DWORD FormatMessageA(DWORD flags, LPCVOID, DWORD messageId, DWORD, LPSTR buffer, DWORD size,
                     void*) {
    if (!(flags & FORMAT_MESSAGE_FROM_SYSTEM) || !buffer) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::string text = SystemMessage(messageId);
    if (text.empty()) {
        SetLastError(317);  // ERROR_MR_MID_NOT_FOUND
        return 0;
    }
    // Windows system messages end in a line break, so callers that trim it keep working. The
    // returned length counts it but not the terminator.
    text += "\r\n";
    if (flags & FORMAT_MESSAGE_ALLOCATE_BUFFER) {
        char* memory = static_cast<char*>(std::malloc(text.size() + 1));
        if (!memory) {
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return 0;
        }
        std::memcpy(memory, text.c_str(), text.size() + 1);
        *reinterpret_cast<char**>(buffer) = memory;
    } else {
        if (text.size() + 1 > size) {
            SetLastError(ERROR_INSUFFICIENT_BUFFER);
            return 0;
        }
        std::memcpy(buffer, text.c_str(), text.size() + 1);
    }
    return static_cast<DWORD>(text.size());
}

void* LocalFree(void* memory) {
    std::free(memory);
    return nullptr;
}

int WideCharToMultiByte(UINT, DWORD, LPCWSTR wide, int wideLength, LPSTR out, int outSize, LPCSTR,
                        BOOL* usedDefault) {
    if (usedDefault) *usedDefault = FALSE;
    if (!wide || wideLength == 0 || outSize < 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // With a length of -1, n includes the terminator, so the converted text and the returned count
    // include the NUL byte too. Otherwise no terminator is written.
    std::size_t n = wideLength < 0 ? std::wcslen(wide) + 1 : static_cast<std::size_t>(wideLength);
    std::string text = WideToUtf8Text(std::wstring_view(wide, n));
    // An output size of 0 is a size query: the needed length is returned and out is not touched.
    if (outSize == 0) return static_cast<int>(text.size());
    if (text.size() > static_cast<std::size_t>(outSize)) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    std::memcpy(out, text.data(), text.size());
    return static_cast<int>(text.size());
}

int MultiByteToWideChar(UINT, DWORD, LPCSTR text, int textLength, LPWSTR out, int outSize) {
    if (!text || textLength == 0 || outSize < 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::size_t n = textLength < 0 ? std::strlen(text) + 1 : static_cast<std::size_t>(textLength);
    std::wstring wide = Utf8ToWideText(std::string_view(text, n));
    if (outSize == 0) return static_cast<int>(wide.size());
    if (wide.size() > static_cast<std::size_t>(outSize)) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    wide.copy(out, wide.size());
    return static_cast<int>(wide.size());
}

void OutputDebugStringA(LPCSTR text) {
    if (text) syslog(LOG_DEBUG, "%s", text);
}

UINT SetErrorMode(UINT mode) {
    // exchange stores the new mode and returns the old one in one atomic step, so concurrent
    // callers each get a distinct previous value.
    static std::atomic<UINT> s_mode{0};
    return s_mode.exchange(mode);
}

DWORD GetCurrentThreadId() { return static_cast<DWORD>(gettid()); }

HANDLE GetCurrentThread() { return reinterpret_cast<HANDLE>(static_cast<LONG_PTR>(-2)); }

BOOL SetThreadPriority(HANDLE thread, int priority) {
    if (thread != GetCurrentThread()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    int below = 0;
    switch (priority) {
        case THREAD_PRIORITY_NORMAL:
            below = 0;
            break;
        case THREAD_PRIORITY_BELOW_NORMAL:
            below = 3;
            break;
        case THREAD_PRIORITY_LOWEST:
            below = 6;
            break;
        default:
            SetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
    }
    // The process's class is the main thread's nice value (the one `nice` started it
    // with). On Linux a thread id names the one thread for PRIO_PROCESS.
    errno = 0;
    const int base = getpriority(PRIO_PROCESS, static_cast<id_t>(getpid()));
    // For example, with the process at nice 5, below normal gives 8. Lowest from nice 15 gives 21,
    // capped at 19, the highest nice value. If the process's value cannot be read, the offset is
    // used alone.
    const int nice = std::min(errno == 0 ? base + below : below, 19);
    if (setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), nice) != 0) {
        SetLastError(errno == EACCES || errno == EPERM ? ERROR_ACCESS_DENIED
                                                       : ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return TRUE;
}

HMODULE GetModuleHandleW(LPCWSTR moduleName) {
    if (moduleName) {
        std::string name = WideToUtf8Text(moduleName);
        void* handle = dlopen(name.c_str(), RTLD_LAZY | RTLD_NOLOAD);
        if (!handle) SetLastError(ERROR_MOD_NOT_FOUND);
        // Like Windows' GetModuleHandle, this takes no reference of its own.
        if (handle) dlclose(handle);
        return static_cast<HMODULE>(handle);
    }
    static void* self = dlopen(nullptr, RTLD_LAZY);
    return static_cast<HMODULE>(self);
}

DWORD GetModuleFileNameW(HMODULE module, LPWSTR fileName, DWORD size) {
    std::string path;
    if (!module || module == GetModuleHandleW(nullptr)) {
        std::vector<char> buffer(4096);
        // readlink writes no terminator and truncates silently, so a result that fills the whole
        // buffer is treated as too long. ENAMETOOLONG has no table entry and so becomes
        // ERROR_INVALID_PARAMETER.
        ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (n < 0 || static_cast<std::size_t>(n) >= buffer.size()) {
            SetLastErrorFromErrno(n < 0 ? errno : ENAMETOOLONG);
            return 0;
        }
        path.assign(buffer.data(), static_cast<std::size_t>(n));
    } else {
        link_map* map = nullptr;
        if (dlinfo(module, RTLD_DI_LINKMAP, &map) != 0 || !map || !map->l_name) {
            SetLastError(ERROR_MOD_NOT_FOUND);
            return 0;
        }
        // l_name is the path the loader recorded for the library.
        path = map->l_name;
    }
    std::wstring wide = Utf8ToWideText(path);
    if (!fileName || size == 0) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    std::size_t copied = CopyTruncated(wide, fileName, size);
    if (copied < wide.size()) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return size;
    }
    SetLastError(ERROR_SUCCESS);
    return static_cast<DWORD>(copied);
}

DWORD GetCurrentDirectoryW(DWORD size, LPWSTR buffer) {
    std::vector<char> path(4096);
    // On ERANGE the buffer doubles (4096, 8192, ...) until the path fits; any other failure is
    // reported.
    while (!getcwd(path.data(), path.size())) {
        if (errno != ERANGE) {
            SetLastErrorFromErrno(errno);
            return 0;
        }
        path.resize(path.size() * 2);
    }
    std::wstring wide = Utf8ToWideText(path.data());
    // A null buffer or a too-small size returns the length plus one for the terminator, and
    // nothing is copied.
    if (!buffer || wide.size() + 1 > size) return static_cast<DWORD>(wide.size() + 1);
    CopyTruncated(wide, buffer, size);
    return static_cast<DWORD>(wide.size());
}

BOOL SetCurrentDirectoryW(LPCWSTR path) {
    if (!path) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (chdir(WideToUtf8Text(path).c_str()) != 0) {
        SetLastErrorFromErrno(errno);
        return FALSE;
    }
    return TRUE;
}

HANDLE GetProcessHeap() {
    // Any fixed, non-null value does: there is only the C library's allocator behind it.
    static char processHeap;
    return &processHeap;
}

LPVOID HeapAlloc(HANDLE heap, DWORD flags, SIZE_T bytes) {
    if (heap != GetProcessHeap()) return nullptr;
    // A request for 0 bytes asks for 1, so the caller gets a distinct non-null block that HeapFree
    // accepts.
    std::size_t size = bytes ? bytes : 1;
    return (flags & HEAP_ZERO_MEMORY) ? std::calloc(1, size) : std::malloc(size);
}

BOOL HeapFree(HANDLE heap, DWORD, LPVOID memory) {
    if (heap != GetProcessHeap()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    std::free(memory);
    return TRUE;
}
