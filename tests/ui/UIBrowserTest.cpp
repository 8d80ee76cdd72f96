/*
 * Tests CUIBrowser, the desktop copy of the page, attached to the fixture's recording page. They
 * cover pixel hit-testing of its window rectangle and mapping window points to page points, and
 * the handling of a failed load: an escaped error page in the failed frame plus a script in the
 * main frame. They also check that popups are refused while plain web addresses are handed to the
 * shell, and that downloads continue with a save dialog from another thread. Each test sets the
 * rectangle or calls the handler directly and reads what the fake page, the shell hook or the
 * download callback recorded.
 */
#include <gtest/gtest.h>

#include <string>

#include "BrowserFixture.h"
#include "ui/PageScripts.h"
#include "ui/UIBrowser.h"
#include "win32/Windows.h"

namespace {

// Runs the fixture's setup before attaching its page, so every test sees the page already set on
// the desktop browser.
class DesktopPageTest : public BrowserFixture {
protected:
    void SetUp() override {
        BrowserFixture::SetUp();
        desktop.SetBrowser(page);
    }

    CUIBrowser desktop{&manager};
};

// Both far edges are inside: with x 10 and width 100, x runs from 10 to 110 inclusive (101
// pixels), and y runs from 20 to 70. ToBrowserPoint only subtracts the origin, with no clamping,
// so (0, 0) maps to (-10, -20).
TEST_F(DesktopPageTest, ContainsAndMapsWindowPixelsOfItsRectangle) {
    desktop.m_x = 10;
    desktop.m_y = 20;
    desktop.m_width = 100;
    desktop.m_height = 50;
    struct Case {
        int x, y;
        bool inside;
    };
    const Case cases[] = {{10, 20, true},   {110, 70, true}, {60, 45, true},
                          {9, 20, false},   {10, 19, false}, {111, 70, false},
                          {110, 71, false}, {-1, 30, false}, {30, -5, false}};
    for (const Case& c : cases) {
        EXPECT_EQ(desktop.Contains(c.x, c.y), c.inside) << c.x << ", " << c.y;
    }
    EXPECT_EQ(desktop.ToBrowserPoint(15, 25), CefPoint(5, 5));
    EXPECT_EQ(desktop.ToBrowserPoint(0, 0), CefPoint(-10, -20));
}

// ERR_ABORTED writes nothing anywhere. Any other error loads the error page, with its numeric
// code, into the failed frame at the failed address, and runs one script in the main frame that
// hides '#ad'.
TEST_F(DesktopPageTest, FailedLoadShowsTheErrorPageUnlessAborted) {
    CefRefPtr<fake::Frame> failed = page->MakeFrame("file:///missing.html");
    desktop.OnLoadError(page.get(), failed.get(), ERR_ABORTED, "ERR_ABORTED",
                        "file:///missing.html");
    EXPECT_TRUE(page->MainFrame().Scripts().empty());
    EXPECT_TRUE(failed->strings.empty());

    desktop.OnLoadError(page.get(), failed.get(), ERR_FILE_NOT_FOUND, "ERR_FILE_NOT_FOUND",
                        "file:///missing.html");
    const auto scripts = page->MainFrame().Scripts();
    ASSERT_EQ(scripts.size(), 1u);
    EXPECT_EQ(scripts[0].code, "document.querySelector('#ad').style.display='none';");
    EXPECT_EQ(scripts[0].url, MainScriptUrl());
    EXPECT_EQ(scripts[0].line, 0);
    ASSERT_EQ(failed->strings.size(), 1u);
    EXPECT_EQ(failed->strings[0].html,
              "<html><body bgcolor=\"white\"><h2>Failed to load URL file:///missing.html with "
              "error ERR_FILE_NOT_FOUND (-6).</h2></body></html>");
    EXPECT_EQ(failed->strings[0].url, "file:///missing.html");
    EXPECT_TRUE(page->MainFrame().strings.empty());

    // The page is made of the address, which the page that failed chose.
    desktop.OnLoadError(page.get(), failed.get(), ERR_NAME_NOT_RESOLVED, "ERR_NAME_NOT_RESOLVED",
                        "http://x/<script>");
    ASSERT_EQ(failed->strings.size(), 2u);
    // The address is escaped in the page, so "<script>" never appears in it as markup.
    EXPECT_EQ(failed->strings[1].html.find("<script>"), std::string::npos);
    EXPECT_EQ(failed->strings[1].url, "http://x/<script>");
}

// OnBeforePopup returns true for every address, so no popup window is made. Only the http and
// https schemes, in any letter case, go to the shell, and "httpx" does not count. The shell is
// called with the default verb, the address as the file, no parameters, no directory and
// SW_SHOWNORMAL.
TEST_F(DesktopPageTest, PopupsNeverOpenAndOnlyWebAddressesReachTheShell) {
    struct Case {
        const char* url;
        bool toShell;
    };
    const Case cases[] = {
        {"https://example.org/page?a=1", true},
        {"http://example.org", true},
        {"HTTPS://Example.org/", true},
        {"file:///etc/passwd", false},
        {"/home/user/movie.mp4", false},
        {"javascript:alert(1)", false},
        {"kiv://PLAY", false},
        {"mailto:someone@example.org", false},
        {"httpx://example.org", false},
        {"", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        hooks::shellCalls.clear();
        CefWindowInfo windowInfo;
        CefRefPtr<CefClient> client;
        CefBrowserSettings settings;
        bool noJavascriptAccess = false;
        EXPECT_TRUE(desktop.OnBeforePopup(page.get(), &page->MainFrame(), c.url, "",
                                          WOD_NEW_FOREGROUND_TAB, true, CefPopupFeatures(),
                                          windowInfo, client, settings, &noJavascriptAccess));
        if (!c.toShell) {
            EXPECT_TRUE(hooks::shellCalls.empty());
            continue;
        }
        ASSERT_EQ(hooks::shellCalls.size(), 1u);
        const hooks::ShellCall& call = hooks::shellCalls[0];
        EXPECT_TRUE(call.defaultVerb);
        EXPECT_EQ(call.file, c.url);
        EXPECT_TRUE(call.noParameters);
        EXPECT_TRUE(call.noDirectory);
        EXPECT_EQ(call.showCommand, SW_SHOWNORMAL);
    }
}

// The request is logged on the calling thread. Wait blocks until the callback is called, which
// happens on a different thread with the suggested name unchanged (space included) and the save
// dialog asked for.
TEST_F(DesktopPageTest, DownloadsContinueWithTheSaveDialogOnAnotherThread) {
    CefRefPtr<fake::BeforeDownloadCallback> callback = new fake::BeforeDownloadCallback;
    CefRefPtr<fake::DownloadItem> item = new fake::DownloadItem;
    testing::internal::CaptureStdout();
    desktop.OnBeforeDownload(page.get(), item.get(), "report 1.pdf", callback.get());
    EXPECT_EQ(
        testing::internal::GetCapturedStdout(),
        "Requested download report 1.pdf on thread " + std::to_string(GetCurrentThreadId()) + "\n");
    const auto calls = callback->Wait();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].path, "report 1.pdf");
    EXPECT_TRUE(calls[0].showDialog);
    EXPECT_NE(calls[0].thread, static_cast<pid_t>(GetCurrentThreadId()));
}

}  // namespace
