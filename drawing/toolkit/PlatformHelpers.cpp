/*
 * Builds the message text for com_exception from the result code it stores.
 */
#include "drawing/toolkit/PlatformHelpers.h"

#include <cstdio>

namespace DirectX {

const char* com_exception::what() const noexcept {
    static char s_text[64] = {};
    std::snprintf(s_text, sizeof(s_text), "Failure with HRESULT of %08X",
                  static_cast<unsigned int>(m_result));
    return s_text;
}

}  // namespace DirectX
