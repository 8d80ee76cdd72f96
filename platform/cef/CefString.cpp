/*
 * Converts between the UTF-16 code units CefString holds and UTF-8 or wide (UCS-4) strings through
 * glib. Any conversion glib rejects yields an empty string rather than a partial one, and a null
 * pointer argument also gives an empty string.
 */
#include "cef/CefString.h"

#include <glib.h>

namespace {

// Invalid input converts to an empty string, as the engine's own strings are always
// valid and nothing from outside is trusted further.
std::u16string FromUtf8(const char* text, glong length) {
    glong written = 0;
    // A length of -1 makes glib read up to the terminating nul. `written` counts UTF-16 units, so
    // the two-byte UTF-8 "é" gives 1 and a four-byte character gives 2.
    gunichar2* units = g_utf8_to_utf16(text, length, nullptr, &written, nullptr);
    if (!units) return {};
    std::u16string result(reinterpret_cast<const char16_t*>(units), static_cast<size_t>(written));
    g_free(units);
    return result;
}

std::u16string FromWide(const wchar_t* text, size_t length) {
    // The wide forms hand wchar_t data to glib as UCS-4, which holds only where wchar_t is four
    // bytes; the build fails otherwise.
    static_assert(sizeof(wchar_t) == sizeof(gunichar));
    glong written = 0;
    gunichar2* units = g_ucs4_to_utf16(reinterpret_cast<const gunichar*>(text),
                                       static_cast<glong>(length), nullptr, &written, nullptr);
    if (!units) return {};
    std::u16string result(reinterpret_cast<const char16_t*>(units), static_cast<size_t>(written));
    g_free(units);
    return result;
}

}  // namespace

CefString::CefString(const char* utf8) : m_text(utf8 ? FromUtf8(utf8, -1) : std::u16string()) {}

CefString::CefString(const std::string& utf8)
    : m_text(FromUtf8(utf8.data(), static_cast<glong>(utf8.size()))) {}

CefString::CefString(const wchar_t* wide)
    : m_text(wide ? FromWide(wide, std::char_traits<wchar_t>::length(wide)) : std::u16string()) {}

CefString::CefString(const std::wstring& wide) : m_text(FromWide(wide.data(), wide.size())) {}

std::string CefString::ToString() const {
    glong written = 0;
    // Unpaired surrogates in the stored units make glib fail, and the result is then empty.
    gchar* text = g_utf16_to_utf8(reinterpret_cast<const gunichar2*>(m_text.data()),
                                  static_cast<glong>(m_text.size()), nullptr, &written, nullptr);
    if (!text) return {};
    std::string result(text, static_cast<size_t>(written));
    g_free(text);
    return result;
}

std::wstring CefString::ToWString() const {
    glong written = 0;
    gunichar* text = g_utf16_to_ucs4(reinterpret_cast<const gunichar2*>(m_text.data()),
                                     static_cast<glong>(m_text.size()), nullptr, &written, nullptr);
    if (!text) return {};
    std::wstring result(reinterpret_cast<const wchar_t*>(text), static_cast<size_t>(written));
    g_free(text);
    return result;
}
