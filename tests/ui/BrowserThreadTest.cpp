// The off-screen browsers' engine reference is read on other threads (the progress
// thread's panel scripts, the page loads of the player's state changes) while the main
// thread makes and closes it. The thread sanitizer holds the contract.

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "BrowserHooks.h"
#include "FakeBrowser.h"
#include "TestApplication.h"
#include "ui/OSRManager.h"
#include "ui/PageScripts.h"
#include "ui/UIBrowser.h"

namespace {

class Page : public CUIBrowser {
public:
    using CUIBrowser::CUIBrowser;
    using CBrowser::CreateBrowser;
};

TEST(BrowserThreads, TheEngineBrowserIsReadElsewhereWhileTheMainThreadMakesAndClosesIt) {
    hooks::Reset();
    CTestApplication app;
    OSRManager manager{&app};
    Page page(&manager);
    std::atomic<bool> stop{false};
    std::atomic<int> reads{0};
    std::thread reader([&] {
        while (!stop) {
            page.LoadURL("file:///playing.html");
            RunPageScript(page.GetBrowser(), "reset();", MainScriptUrl());
            ++reads;
        }
    });

    // Both threads are known to have run side by side, whatever the machine's speed.
    std::vector<CefRefPtr<fake::Browser>> made;
    for (int i = 0; i < 200 || reads < 200; ++i) {
        CefRefPtr<fake::Browser> browser = new fake::Browser(i + 1);
        made.push_back(browser);
        hooks::nextBrowser = browser;
        page.CreateBrowser("file:///drop.html");
        ASSERT_EQ(page.GetBrowser().get(), browser.get());
        page.Close();
        ASSERT_FALSE(page.GetBrowser());
    }
    stop = true;
    reader.join();

    for (const CefRefPtr<fake::Browser>& browser : made) {
        EXPECT_EQ(browser->Host().closes, std::vector<bool>{true}) << browser->GetIdentifier();
    }
    hooks::Reset();
}

}  // namespace
