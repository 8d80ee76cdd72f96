#pragma once
// UTF-8 <-> wide text for the layer's own use (the same conversion as
// WideCharToMultiByte/MultiByteToWideChar with CP_UTF8; ill-formed input becomes
// U+FFFD).

#include <string>
#include <string_view>

std::string WideToUtf8Text(std::wstring_view text);
std::wstring Utf8ToWideText(std::string_view text);

// Copies text into a caller's buffer of size characters: at most size - 1 and a
// terminator. Returns the number copied.
std::size_t CopyTruncated(std::wstring_view text, wchar_t* buffer, std::size_t size);
