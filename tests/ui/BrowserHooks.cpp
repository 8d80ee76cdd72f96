#include "BrowserHooks.h"

#include <utility>

#include "win32/Windows.h"

namespace hooks {

std::vector<ShellCall> shellCalls;
std::vector<Creation> creations;
CefRefPtr<CefBrowser> nextBrowser;

// BrowserFixture calls this in both SetUp and TearDown, so no case sees another case's calls or a
// leftover browser.
void Reset() {
    shellCalls.clear();
    creations.clear();
    nextBrowser = nullptr;
}

}  // namespace hooks

// The wrapped functions by their linker names (see browsers.cmake).
extern "C" HINSTANCE __wrap__Z13ShellExecuteAP6HWND__PKcS2_S2_S2_i(HWND /*hwnd*/, LPCSTR operation,
                                                                   LPCSTR file, LPCSTR parameters,
                                                                   LPCSTR directory,
                                                                   INT showCommand) {
    hooks::shellCalls.push_back({operation == nullptr, file ? file : "", parameters == nullptr,
                                 directory == nullptr, showCommand});
    // ShellExecute's callers read any value above 32 as success.
    return reinterpret_cast<HINSTANCE>(static_cast<INT_PTR>(42));
}

extern "C" CefRefPtr<CefBrowser>
__wrap__ZN14CefBrowserHost17CreateBrowserSyncERK13CefWindowInfo9CefRefPtrI9CefClientERK9CefStringRK18CefBrowserSettingsS3_I17CefRequestContextE(
    const CefWindowInfo& windowInfo, CefRefPtr<CefClient> client, const CefString& url,
    const CefBrowserSettings& /*settings*/, CefRefPtr<CefRequestContext> /*requestContext*/) {
    hooks::creations.push_back({windowInfo, client.get(), url.ToString()});
    // std::exchange empties nextBrowser, so the creation after this one answers null.
    return std::exchange(hooks::nextBrowser, nullptr);
}
