#pragma once
// Hands a page's address to the desktop's own web browser.

#include <string>

// Only http and https addresses (scheme in any case) reach the shell: a page must not
// be able to make the program open a local file or hand any other scheme to the
// desktop. True when the address was handed over.
bool OpenWebAddress(const std::string& url);
