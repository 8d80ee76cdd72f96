#pragma once
// Kernel services: the thread's last error and its text, text conversions,
// debugger output, the process's paths and heap. Files and run-time libraries have
// headers of their own, included here so this one header gives every kernel call.

#include "win32/Files.h"
#include "win32/Library.h"
#include "win32/WinTypes.h"

DWORD GetLastError();
void SetLastError(DWORD code);
// Sets the thread's last error from a C library errno value.
void SetLastErrorFromErrno(int error);

constexpr DWORD FORMAT_MESSAGE_ALLOCATE_BUFFER = 0x00000100;
constexpr DWORD FORMAT_MESSAGE_IGNORE_INSERTS = 0x00000200;
constexpr DWORD FORMAT_MESSAGE_FROM_SYSTEM = 0x00001000;
constexpr WORD LANG_NEUTRAL = 0x00;
constexpr WORD SUBLANG_DEFAULT = 0x01;
constexpr DWORD MAKELANGID(WORD primary, WORD sub) {
    return (static_cast<DWORD>(sub) << 10) | primary;
}

// Only FORMAT_MESSAGE_FROM_SYSTEM messages are known. With ALLOCATE_BUFFER, buffer
// is really a char** that receives memory to be released with LocalFree.
DWORD FormatMessageA(DWORD flags, LPCVOID source, DWORD messageId, DWORD languageId, LPSTR buffer,
                     DWORD size, void* arguments);
void* LocalFree(void* memory);

constexpr UINT CP_ACP = 0;
constexpr UINT CP_UTF8 = 65001;
// UTF-8 <-> wide text (UTF-32 here). A length of -1 means "up to and including the
// terminator"; an output size of 0 asks for the length needed. Ill-formed input
// becomes U+FFFD.
int WideCharToMultiByte(UINT codePage, DWORD flags, LPCWSTR wide, int wideLength, LPSTR out,
                        int outSize, LPCSTR defaultChar, BOOL* usedDefault);
int MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR text, int textLength, LPWSTR out,
                        int outSize);

// There is no debugger output channel here: the text goes to the system log at
// debug priority, where a developer can follow it.
void OutputDebugStringA(LPCSTR text);

// The process's error mode. No system error box exists here to suppress, so the mode
// is only kept and handed back.
constexpr UINT SEM_FAILCRITICALERRORS = 0x0001;
constexpr UINT SEM_NOGPFAULTERRORBOX = 0x0002;
// The previous mode.
UINT SetErrorMode(UINT mode);

// The calling thread's system-wide id (the kernel's thread id), as logs show it.
DWORD GetCurrentThreadId();

// Thread priorities within the process's class, as the thread's nice value: the main
// thread's (the process's) for normal, 3 more for below normal, 6 more for lowest.
// Threads started later by the thread take its priority.
// Only the calling thread's pseudo handle is taken (anything else: FALSE with
// ERROR_INVALID_HANDLE); a priority above the thread's present one needs a privilege
// the process may lack (FALSE with ERROR_ACCESS_DENIED); other values: FALSE with
// ERROR_INVALID_PARAMETER.
constexpr int THREAD_PRIORITY_LOWEST = -2;
constexpr int THREAD_PRIORITY_BELOW_NORMAL = -1;
constexpr int THREAD_PRIORITY_NORMAL = 0;
HANDLE GetCurrentThread();
BOOL SetThreadPriority(HANDLE thread, int priority);

// Paths and the process.
constexpr DWORD MAX_PATH = 260;

// The executable's module (null gives it too).
HMODULE GetModuleHandleW(LPCWSTR moduleName);
// The full path of the executable (module null) or of a loaded library. A path that
// does not fit is cut to size - 1 characters and a terminator; the result is then
// size and the last error ERROR_INSUFFICIENT_BUFFER. 0 on failure.
DWORD GetModuleFileNameW(HMODULE module, LPWSTR fileName, DWORD size);
// The current directory's length without the terminator; when the buffer is too
// small, the size needed including the terminator.
DWORD GetCurrentDirectoryW(DWORD size, LPWSTR buffer);
BOOL SetCurrentDirectoryW(LPCWSTR path);

// The process heap over the C library's allocator: one heap, no serialisation
// flags of its own (malloc is thread-safe).
constexpr DWORD HEAP_ZERO_MEMORY = 0x00000008;
HANDLE GetProcessHeap();
// Null when the memory cannot be had or heap is not the process heap. A size of 0
// still gives a distinct block, as on Windows.
LPVOID HeapAlloc(HANDLE heap, DWORD flags, SIZE_T bytes);
// Freeing null succeeds.
BOOL HeapFree(HANDLE heap, DWORD flags, LPVOID memory);
