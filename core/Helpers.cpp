/*
 * Shared helpers over the Windows-style layer: logging failed results, converting UTF-16 to UTF-8,
 * naming threads, rounding up to a power of two and reading the last error's text. None keeps
 * state between calls.
 */
#include "core/Helpers.h"

#include <pthread.h>

#include <cmath>
#include <cstring>
#include <iostream>

// For the graphics layer's result codes only: they are constants, nothing is linked.
#include "d3d11/D3D11.h"
#include "win32/Kernel.h"

namespace {

// Knows only a few codes; any other gets "", so the log line ends right after the colon.
const char* HResultReason(HRESULT hr) {
    switch (hr) {
        case E_INVALIDARG:
            return "Invalid argument";
        case E_NOTIMPL:
            return "Not implemented";
        case E_FAIL:
            return "Fail";
        case E_OUTOFMEMORY:
            return "Out of memory";
        case DXGI_ERROR_INVALID_CALL:
            return "DXGI Invalid Call";
        case DXGI_ERROR_SDK_COMPONENT_MISSING:
            return "Component missing";
        case D3D11_ERROR_FILE_NOT_FOUND:
            return "File not found";
        default:
            return "";
    }
}

}  // namespace

bool CheckHResult(HRESULT hr, const std::string& what) {
    if (hr >= 0) return true;
    std::cerr << "HResult " << hr << " " << what << ": " << HResultReason(hr) << std::endl;
    return false;
}

std::string WideToUtf8(const std::wstring& text) {
    if (text.empty()) return {};
    // The first call measures the UTF-8 byte count and the second writes into a string of exactly
    // that size.
    int length = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                     nullptr, 0, nullptr, nullptr);
    std::string result(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), result.data(),
                        length, nullptr, nullptr);
    return result;
}

void SetThreadName(const char* name) {
    // The kernel keeps 15 characters of a thread's name; longer names are cut.
    char shortName[16] = {};
    // The array starts zeroed and at most 15 bytes are copied, so the name stays terminated.
    std::strncpy(shortName, name, sizeof(shortName) - 1);
    pthread_setname_np(pthread_self(), shortName);
}

unsigned NextPowerOfTwo(unsigned value) {
    // Rounds up through log2: 5 gives ceil(2.32) = 3 and so 8, while 8 stays 8. For 0 the log is
    // minus infinity, so 0 is returned.
    float exponent = std::ceil(std::log2(static_cast<float>(value)));
    if (std::isinf(exponent)) return 0;
    return static_cast<unsigned>(std::pow(2.0f, static_cast<int>(exponent)));
}

std::string GetLastErrorString() {
    DWORD code = GetLastError();
    if (code == 0) return {};
    char* buffer = nullptr;
    // The system allocates the buffer, which LocalFree releases once its text is copied; a size of
    // 0 means no text.
    DWORD size = FormatMessageA(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), reinterpret_cast<LPSTR>(&buffer),
        0, nullptr);
    if (size == 0) return {};
    std::string message(buffer, size);
    LocalFree(buffer);
    return message;
}
