/*
 * Opens only http or https addresses, with the scheme matched in any case, through the shell's
 * default handler; it refuses any other address by returning false.
 */
#include "ui/WebAddress.h"

#include <algorithm>
#include <cctype>
#include <string_view>

#include "win32/Windows.h"

namespace {

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    // The length check comes first, so std::equal never reads past the end of a shorter text.
    return text.size() >= prefix.size() &&
           std::equal(prefix.begin(), prefix.end(), text.begin(), [](char a, char b) {
               return std::tolower(static_cast<unsigned char>(a)) ==
                      std::tolower(static_cast<unsigned char>(b));
           });
}

}  // namespace

bool OpenWebAddress(const std::string& url) {
    if (!StartsWithNoCase(url, "http://") && !StartsWithNoCase(url, "https://")) return false;
    // The shell's result is not checked, so true means the address was handed over, not that it
    // opened.
    ShellExecuteA(nullptr, nullptr, url.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
    return true;
}
