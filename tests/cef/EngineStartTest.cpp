// The engine's start when its backend cannot be loaded: the link wraps wpe_loader_init
// (CMakeLists.txt), which then refuses, as it does where the backend is missing.

#include <gtest/gtest.h>

#include <iostream>
#include <string>

#include "StreamCapture.h"
#include "cef/Cef.h"

extern "C" bool __wrap_wpe_loader_init(const char*) { return false; }

TEST(EngineStart, ABackendThatCannotBeLoadedIsLoggedAndLeavesNoEngine) {
    StreamCapture log(std::cerr);
    CefSettings settings;
    settings.user_agent = "Vudozuviv1.2r";
    EXPECT_FALSE(CefInitialize(CefMainArgs(), settings, nullptr, nullptr));
    const std::string said =
        "cef: the web engine cannot start: its backend libWPEBackend-fdo-1.0.so.1 could not "
        "be loaded\n";
    EXPECT_EQ(log.Text(), said);

    // Without an engine there is no page, and nothing to pump or stop.
    CefWindowInfo info;
    info.SetAsWindowless(nullptr, false);
    EXPECT_FALSE(
        CefBrowserHost::CreateBrowserSync(info, nullptr, "about:blank", CefBrowserSettings(), nullptr));
    CefDoMessageLoopWork();
    CefShutdown();
    // A second try says it again.
    EXPECT_FALSE(CefInitialize(CefMainArgs(), settings, nullptr, nullptr));
    EXPECT_EQ(log.Text(), said + said);
}
