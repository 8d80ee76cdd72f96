// The headset panel's own page on the real engine, off screen: its controls reach the
// program through the navigation hook as the process messages the page commands take.

#include <gtest/gtest.h>

#include <chrono>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "StreamCapture.h"
#include "cef/Cef.h"
#include "core/Globals.h"
#include "ui/UIApp.h"

namespace {

class PanelClient : public CefClient, public CefRenderHandler {
public:
    CefRefPtr<CefRenderHandler> GetRenderHandler() override { return this; }

    bool GetViewRect(CefRefPtr<CefBrowser>, CefRect& rect) override {
        rect = CefRect(0, 0, 500, 90);
        return true;
    }
    void OnPaint(CefRefPtr<CefBrowser>, PaintElementType, const RectList&, const void*, int,
                 int) override {}
    bool OnProcessMessageReceived(CefRefPtr<CefBrowser>, CefProcessId,
                                  CefRefPtr<CefProcessMessage> message) override {
        messages.push_back(message->GetName().ToString());
        return true;
    }

    std::vector<std::string> messages;

    CEF_IMPLEMENT_REFCOUNTING(PanelClient);
};

// Pumps the engine, as the program's frames do, until `done` or a generous deadline.
template <typename Done>
bool PumpUntil(Done done) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!done() && std::chrono::steady_clock::now() < end) {
        CefDoMessageLoopWork();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return done();
}

TEST(PanelPage, EachSkipButtonSendsTheRequestForTheWayItsLabelSays) {
    StreamCapture out(std::cout);
    StreamCapture err(std::cerr);
    CefRefPtr<UIApp> app = new UIApp();
    CefSettings settings;
    settings.no_sandbox = 1;
    ASSERT_TRUE(CefInitialize(CefMainArgs(), settings, app, nullptr));
    {
        CefRefPtr<PanelClient> client = new PanelClient();
        CefWindowInfo info;
        info.SetAsWindowless(nullptr, false);
        CefRefPtr<CefBrowser> browser = CefBrowserHost::CreateBrowserSync(
            info, client, FolderFileUrl(LUMAVIEW_BIN_DIR "/") + "index.html",
            CefBrowserSettings(), nullptr);
        ASSERT_TRUE(browser);
        // The page reports its box once, a moment after its load; then it is quiet.
        ASSERT_TRUE(PumpUntil([&] { return !client->messages.empty(); })) << out.Text();
        EXPECT_EQ(client->messages, std::vector<std::string>{"LOAD"});

        // The player's "NEXT" steps ten seconds back and its "PREVIOUS" ten seconds on.
        struct Case {
            const char* label;
            const char* message;
        } cases[] = {{"Back 10 seconds", "NEXT"}, {"Ahead 10 seconds", "PREVIOUS"}};
        for (const Case& c : cases) {
            SCOPED_TRACE(c.label);
            client->messages.clear();
            browser->GetMainFrame()->ExecuteJavaScript(
                std::string("document.querySelector('button[aria-label=\"") + c.label +
                    "\"]').click();",
                "", 0);
            EXPECT_TRUE(PumpUntil([&] { return !client->messages.empty(); })) << out.Text();
            EXPECT_EQ(client->messages, std::vector<std::string>{c.message});
        }
        browser->GetHost()->CloseBrowser(true);
    }
    CefShutdown();
}

}  // namespace
