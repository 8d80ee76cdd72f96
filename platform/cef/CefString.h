#pragma once
// The browser interface's string: UTF-16 code units, converted from and to UTF-8 and
// wide strings at the edges.

#include <string>

class CefString {
public:
    CefString() = default;
    CefString(const char* utf8);
    CefString(const std::string& utf8);
    CefString(const wchar_t* wide);
    CefString(const std::wstring& wide);
    CefString(std::u16string utf16) : m_text(std::move(utf16)) {}

    std::string ToString() const;
    std::wstring ToWString() const;
    const std::u16string& ToString16() const { return m_text; }
    bool empty() const { return m_text.empty(); }
    size_t length() const { return m_text.length(); }

    // Exact comparison of the code units.
    friend bool operator==(const CefString& a, const CefString& b) { return a.m_text == b.m_text; }
    friend bool operator!=(const CefString& a, const CefString& b) { return !(a == b); }

private:
    std::u16string m_text;
};
