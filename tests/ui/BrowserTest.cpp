/*
 * Checks the browser base and its desktop and panel kinds against BrowserFixture's fake page. The
 * cases cover membership in the manager's browser set, which loads and close messages reach the
 * page, the base's mouse events, and start-up without a graphics device. The fake records loads on
 * its main frame and closes and mouse events on its host, and each case reads those records
 * afterwards.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "BrowserFixture.h"
#include "ui/UIBrowser.h"
#include "ui/VRBrowser.h"

namespace {

using Kind = fake::MouseEvent::Kind;
using Matrix = DirectX::SimpleMath::Matrix;

// The base's own mapping and containment: every point maps to (0, 0), none is inside.
class PlainBrowser : public CBrowser {
public:
    using CBrowser::CBrowser;
    // Reports no view rectangle and ignores paints, so only the base's own mouse mapping is
    // exercised.
    bool GetViewRect(CefRefPtr<CefBrowser>, CefRect&) override { return false; }
    void OnPaint(CefRefPtr<CefBrowser>, PaintElementType, const RectList&, const void*, int,
                 int) override {}
};

// A message that carries nothing but its name, which is the part the close check reads.
CefRefPtr<CefProcessMessage> Message(const char* name) { return CefProcessMessage::Create(name); }

TEST_F(BrowserFixture, BrowsersEnterTheOwnersSetForTheirLifetime) {
    {
        CUIBrowser desktop(&manager);
        CVRBrowser panel(&manager, {0, 0, -1}, {0, 1, 0}, {1, 0, 0});
        EXPECT_EQ(manager.m_browserSet,
                  (std::unordered_set<CBrowser*>{&desktop, static_cast<CBrowser*>(&panel)}));
    }
    // Both destructors ran at the closing brace above, so each browser must have left the set.
    EXPECT_TRUE(manager.m_browserSet.empty());
}

TEST_F(BrowserFixture, LoadsReachTheMainFrameOnlyWhileThereIsABrowser) {
    CUIBrowser desktop(&manager);
    desktop.LoadURL("file:///drop.html");
    // With no browser set, the load is dropped rather than queued: the check at the end finds only
    // the one load made while the page was set.
    EXPECT_FALSE(desktop.GetBrowser());

    desktop.SetBrowser(page);
    EXPECT_EQ(desktop.GetBrowser().get(), page.get());
    desktop.LoadURL("file:///playing.html");
    desktop.Close();
    EXPECT_FALSE(desktop.GetBrowser());
    desktop.LoadURL("file:///drop.html");
    // A second Close, now without a browser, adds no close to the host.
    desktop.Close();

    EXPECT_EQ(page->MainFrame().loads, std::vector<std::string>{"file:///playing.html"});
    EXPECT_EQ(page->Host().closes, std::vector<bool>{true});
}

TEST_F(BrowserFixture, OnlyTheExactCloseMessageClosesAndEveryMessageIsHandled) {
    CUIBrowser desktop(&manager);
    desktop.SetBrowser(page);
    // Wrong case, a trailing space and an empty name: each is reported as handled, yet none of
    // them closes.
    for (const char* name : {"close", "PLAY", "CLOSE ", ""}) {
        EXPECT_TRUE(desktop.OnProcessMessageReceived(page.get(), PID_RENDERER, Message(name)))
            << name;
    }
    EXPECT_TRUE(desktop.GetBrowser());
    EXPECT_TRUE(page->Host().closes.empty());

    EXPECT_TRUE(desktop.OnProcessMessageReceived(page.get(), PID_RENDERER, Message("CLOSE")));
    EXPECT_FALSE(desktop.GetBrowser());
    // After the close, a repeated CLOSE is still reported as handled but finds no browser to close
    // again.
    EXPECT_TRUE(desktop.OnProcessMessageReceived(page.get(), PID_RENDERER, Message("CLOSE")));
    desktop.LoadURL("file:///drop.html");
    EXPECT_EQ(page->Host().closes, std::vector<bool>{true});
    EXPECT_TRUE(page->MainFrame().loads.empty());
}

TEST_F(BrowserFixture, BaseMouseSendsLeftClicksAtTheOriginAndNoMoves) {
    PlainBrowser browser(&manager);
    // Without a browser the events are dropped.
    browser.MouseDown(3, 4);
    browser.MouseUp(3, 4);
    browser.MouseMove(3, 4);

    browser.SetBrowser(page);
    // MouseMove sends nothing, while down and up each become a left click at the origin, whatever
    // coordinates are given.
    browser.MouseDown(30, 40);
    browser.MouseMove(30, 40);
    browser.MouseUp(-5, 7);
    const auto events = Events();
    ASSERT_EQ(events.size(), 2u);
    for (size_t i = 0; i < events.size(); ++i) {
        EXPECT_EQ(events[i].kind, Kind::Click);
        EXPECT_EQ(events[i].x, 0);
        EXPECT_EQ(events[i].y, 0);
        EXPECT_EQ(events[i].modifiers, 0u);
        EXPECT_EQ(events[i].button, MBT_LEFT);
        EXPECT_EQ(events[i].clickCount, 1);
        // Events keep their call order, so only the second one, from MouseUp, is a release.
        EXPECT_EQ(events[i].mouseUp, i == 1);
    }
}

class BrowserTest : public DeviceFixture {};

// Start-up goes on when no graphics device could be made: the pages are still made and
// the engine's paints reach them, but they hold nothing to draw with, and draw nothing:
// not with the missing device's context, nor into a target of a device made later, where
// both quads would cover the whole target.
TEST_F(BrowserTest, BothPagesAreCreatedWithoutADeviceAndDrawNothing) {
    g_WindowWidth = 800;
    g_WindowHeight = 700;
    CUIBrowser desktop(&manager);
    CVRBrowser panel(&manager, {0, 0, 0.5f}, {0, 1, 0}, {1, 0, 0});
    // SimpleMath's default Matrix is the identity, so the panel's quad is placed directly in clip
    // space.
    const Matrix viewProj;
    // One grey buffer serves both paints; the panel's 500 x 90 paint reads only the start of it.
    const std::vector<std::uint8_t> grey(800 * 700 * 4, 0x80);
    testing::internal::CaptureStderr();
    desktop.Create(nullptr, "file:///drop.html", 0, 0, 0, 0);
    panel.Create(nullptr, "file:///index.html", 500, 90);
    desktop.OnPaint(page.get(), PET_VIEW, {CefRect(0, 0, 800, 700)}, grey.data(), 800, 700);
    panel.OnPaint(page.get(), PET_VIEW, {CefRect(0, 0, 500, 90)}, grey.data(), 500, 90);
    desktop.Render(nullptr, Matrix::Identity);
    panel.Render(nullptr, &viewProj);
    testing::internal::GetCapturedStderr();

    ASSERT_EQ(hooks::creations.size(), 2u);
    EXPECT_EQ(hooks::creations[0].url, "file:///drop.html");
    EXPECT_EQ(hooks::creations[1].url, "file:///index.html");
    CefRect rect;
    testing::internal::CaptureStderr();
    EXPECT_TRUE(desktop.GetViewRect(page.get(), rect));
    // The desktop's view follows the window size set above, and the panel's follows the size given
    // to Create.
    EXPECT_EQ(rect, CefRect(0, 0, 800, 700));
    EXPECT_TRUE(panel.GetViewRect(page.get(), rect));
    EXPECT_EQ(rect, CefRect(0, 0, 500, 90));
    testing::internal::GetCapturedStderr();

    for (CBrowser* browser : {static_cast<CBrowser*>(&desktop), static_cast<CBrowser*>(&panel)}) {
        EXPECT_FALSE(browser->m_effect);
        EXPECT_FALSE(browser->m_batch);
        EXPECT_FALSE(browser->m_surface.m_texture);
    }
    // Green: neither white nor black, the colours of a quad drawn without a page.
    const std::array<float, 4> green = {0, 1, 0, 1};
    std::vector<std::uint8_t> untouched;
    // Sixteen pixels of the green clear colour, in RGBA order: any pixel actually drawn would
    // differ from these.
    for (int pixel = 0; pixel < 4 * 4; ++pixel) untouched.insert(untouched.end(), {0, 255, 0, 255});
    EXPECT_EQ(DrawInto(4, 4, [&] { desktop.Render(context.Get(), Matrix::Identity); }, green),
              untouched);
    EXPECT_EQ(DrawInto(4, 4, [&] { panel.Render(context.Get(), &viewProj); }, green), untouched);
}

}  // namespace
