/*
 * Converts between wide text and UTF-8, one wchar_t per code point in both directions, escaping or
 * replacing bytes that are not well-formed UTF-8 as NonUtf8 asks. It also copies wide text into
 * fixed caller buffers. Utf8ToWideText decodes with DecodeOne, and WideToUtf8Text encodes with
 * AppendUtf8.
 */
#include "win32/Text.h"

#include <algorithm>

namespace {

// The wide form of a byte that is not UTF-8, and back.
constexpr char32_t kEscapeBase = 0xDC00;
// Only U+DC80..U+DCFF are escapes: bytes below 0x80 always decode, so U+DC00..U+DC7F never arise
// from a byte.
constexpr bool IsEscape(char32_t c) { return c >= 0xDC80 && c <= 0xDCFF; }

void AppendUtf8(std::string& out, char32_t c, NonUtf8 bytes) {
    if (bytes == NonUtf8::Escape && IsEscape(c)) {
        // U+DCE9 gives back the byte 0xE9.
        out += static_cast<char>(c - kEscapeBase);
        return;
    }
    // Any other surrogate, a value above U+10FFFF, and under Replace an escape too, becomes
    // U+FFFD, so Replace output is well-formed UTF-8.
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = 0xFFFD;
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// The scalar value of the well-formed sequence at p[0], with its length in `length`;
// 0 in `length` when p[0] does not start one.
char32_t DecodeOne(const unsigned char* p, std::size_t n, std::size_t& length) {
    length = 0;
    const unsigned char b = p[0];
    // The lead byte gives the count of continuation bytes; a continuation byte, or 0xF8 and above,
    // gets -1 and fails.
    const int extra = b < 0x80           ? 0
                      : (b >> 5) == 0x6  ? 1
                      : (b >> 4) == 0xE  ? 2
                      : (b >> 3) == 0x1E ? 3
                                         : -1;
    // A sequence cut off by the end of the text fails.
    if (extra < 0 || static_cast<std::size_t>(extra) >= n) return 0;
    char32_t c = extra == 0 ? b : b & (0x3F >> extra);
    for (int k = 1; k <= extra; ++k) {
        if ((p[k] & 0xC0) != 0x80) return 0;
        c = (c << 6) | (p[k] & 0x3F);
    }
    static constexpr char32_t kMin[] = {0, 0x80, 0x800, 0x10000};
    // Overlong forms fail here: C0 80 decodes to 0, below the 0x80 minimum for two bytes.
    if (c < kMin[extra] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return 0;
    length = static_cast<std::size_t>(extra) + 1;
    return c;
}

}  // namespace

std::string WideToUtf8Text(std::wstring_view text, NonUtf8 bytes) {
    std::string out;
    out.reserve(text.size());
    for (wchar_t c : text) AppendUtf8(out, static_cast<char32_t>(c), bytes);
    return out;
}

std::wstring Utf8ToWideText(std::string_view text, NonUtf8 bytes) {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    std::wstring out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        std::size_t length = 0;
        const char32_t c = DecodeOne(p + i, text.size() - i, length);
        if (length == 0) {
            // Under Escape the byte 0xE9 becomes U+DCE9; under Replace it becomes U+FFFD.
            out += static_cast<wchar_t>(bytes == NonUtf8::Escape ? kEscapeBase + p[i] : 0xFFFD);
            ++i;
            continue;
        }
        out += static_cast<wchar_t>(c);
        i += length;
    }
    return out;
}

std::size_t CopyTruncated(std::wstring_view text, wchar_t* buffer, std::size_t size) {
    // A zero size writes nothing, not even a terminator.
    if (size == 0) return 0;
    std::size_t n = std::min(text.size(), size - 1);
    text.copy(buffer, n);
    buffer[n] = L'\0';
    return n;
}
