#pragma once
// The browser tests link with two functions wrapped (browsers.cmake): the shell's
// ShellExecuteA, which would open the desktop's browser, and the engine's
// CreateBrowserSync, which would start a real page. Both record their calls here, and
// a creation answers the browser the test has put in `nextBrowser`.

#include <string>
#include <vector>

#include "cef/Cef.h"

namespace hooks {

struct ShellCall {
    bool defaultVerb = false;  // a null operation
    std::string file;
    bool noParameters = false;
    bool noDirectory = false;
    INT showCommand = 0;
};

struct Creation {
    CefWindowInfo windowInfo;
    CefClient* client = nullptr;
    std::string url;
};

extern std::vector<ShellCall> shellCalls;
extern std::vector<Creation> creations;
// Answered, and cleared, by the next creation; null answers a failed creation.
extern CefRefPtr<CefBrowser> nextBrowser;

void Reset();

}  // namespace hooks
