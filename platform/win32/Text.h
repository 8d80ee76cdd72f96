#pragma once
// UTF-8 <-> wide text: the one conversion of the layer, behind WideCharToMultiByte and
// MultiByteToWideChar with CP_UTF8 as well.
//
// Linux file names are bytes, not always UTF-8 (a Latin-1 name from an old archive is
// not). By default each byte that is not part of a well-formed UTF-8 sequence becomes
// the lone surrogate U+DC80..U+DCFF (U+DC00 + the byte) in the wide form, and such a
// surrogate becomes that byte again, so that every byte string comes back unchanged.
// Overlong forms, encoded surrogates, code points above U+10FFFF and cut sequences are
// not well-formed: they go byte by byte. Text handed to a reader that takes UTF-8 only
// (GTK, the pages) asks for Replace instead: U+FFFD for each such byte and for every
// surrogate or value that no UTF-8 can carry.

#include <string>
#include <string_view>

enum class NonUtf8 { Escape, Replace };

std::string WideToUtf8Text(std::wstring_view text, NonUtf8 bytes = NonUtf8::Escape);
std::wstring Utf8ToWideText(std::string_view text, NonUtf8 bytes = NonUtf8::Escape);

// Copies text into a caller's buffer of size characters: at most size - 1 and a
// terminator. Returns the number copied.
std::size_t CopyTruncated(std::wstring_view text, wchar_t* buffer, std::size_t size);
