#pragma once
// How many times a piece of text occurs in another, overlapping occurrences included:
// for tests that count log lines.

#include <cstddef>
#include <string_view>
#include <type_traits>

// For wide text: CountOf<wchar_t>(text, needle).
template <class CharT>
std::size_t CountOf(std::type_identity_t<std::basic_string_view<CharT>> text,
                    std::type_identity_t<std::basic_string_view<CharT>> needle) {
    std::size_t count = 0;
    for (auto at = text.find(needle); at != text.npos; at = text.find(needle, at + 1)) ++count;
    return count;
}

inline std::size_t CountOf(std::string_view text, std::string_view needle) {
    return CountOf<char>(text, needle);
}
