#pragma once
// The toolkit's failure convention: a failed Direct3D call is thrown as a
// com_exception carrying its result code.

#include <exception>

#include "win32/WinTypes.h"

namespace DirectX {

class com_exception : public std::exception {
public:
    explicit com_exception(HRESULT hr) noexcept : m_result(hr) {}

    // "Failure with HRESULT of " and the code as eight upper-case hex digits, in one
    // buffer shared by every com_exception: the text outlives the exception and the
    // next call overwrites it.
    const char* what() const noexcept override;
    HRESULT get_result() const noexcept { return m_result; }

private:
    HRESULT m_result;
};

inline void ThrowIfFailed(HRESULT hr) {
    if (FAILED(hr)) throw com_exception(hr);
}

}  // namespace DirectX
