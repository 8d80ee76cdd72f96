/*
 * Tests CVRBrowser, the page drawn as a quad in the headset. It builds corners, texture
 * coordinates and a plane from a centre and two half-extents, turns the quad to face the wearer,
 * and casts a gaze direction from the origin onto it to move the page's pointer. Clicks and wheel
 * scrolls go to the last hit pixel, the view size is refused while the texture is busy, and page
 * messages are passed on to the manager. Each call's mouse events are read back in order from the
 * page host's record through Events().
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "../headset/VectorNear.h"
#include "BrowserFixture.h"
#include "ui/VRBrowser.h"

namespace {

using DirectX::XMFLOAT3;
using DirectX::SimpleMath::Vector3;
using Kind = fake::MouseEvent::Kind;

// A 500 x 90 page 4 units ahead of the wearer, facing them: u along +x (half-extent
// 1), v along +y (half-extent 0.5). The directions below meet its plane at exact
// points, so edges are met exactly.
class PanelTest : public BrowserFixture {
protected:
    // SetPanel takes the centre, the u and v half-extents and the pixel size, and it replaces the
    // geometry given at construction before the page is attached.
    void SetUp() override {
        BrowserFixture::SetUp();
        panel.SetPanel({0.0f, 0.0f, -4.0f}, {1.0f, 0.0f, 0.0f}, {0.0f, 0.5f, 0.0f}, 500, 90);
        panel.SetBrowser(page);
    }

    // The constructor takes the centre, then the vertical half-extent, then the horizontal one;
    // SetUp overrides these.
    CVRBrowser panel{&manager, {0.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {1.0f, 0.0f, 0.0f}};
};

// Corners are the centre minus or plus H, plus or minus V, where H = (-1.56, 0, 0) and V = (0,
// 0.3, 0.3). Corner 0 = M - H + V = (1.56, -1.7, 8.3) takes texture (0, 0), and the others go
// round from there.
TEST_F(BrowserFixture, PanelQuadAndPlaneFromTheApplicationsGeometry) {
    // centre, vertical half-extent, horizontal half-extent
    CVRBrowser panel(&manager, {0.0f, -2.0f, 8.0f}, {0.0f, 0.3f, 0.3f}, {-1.56f, 0.0f, 0.0f});
    const Vector3 corners[] = {
        {1.56f, -1.7f, 8.3f}, {-1.56f, -1.7f, 8.3f}, {-1.56f, -2.3f, 7.7f}, {1.56f, -2.3f, 7.7f}};
    const float texture[][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_TRUE(Near(panel.m_quad[i].position, corners[i], 1e-5f)) << "corner " << i;
        EXPECT_EQ(panel.m_quad[i].textureCoordinate.x, texture[i][0]);
        EXPECT_EQ(panel.m_quad[i].textureCoordinate.y, texture[i][1]);
    }
    // N = V x U, not normalised; d = -N.M
    EXPECT_TRUE(
        Near({panel.m_plane.x, panel.m_plane.y, panel.m_plane.z}, {0.0f, -0.468f, 0.468f}, 1e-6f));
    EXPECT_NEAR(panel.m_plane.w, -4.68f, 1e-5f);
    // A new panel starts visible, with its hit at (0, 0) and its texture free.
    EXPECT_TRUE(panel.m_visible);
    EXPECT_EQ(panel.m_hitU, 0.0f);
    EXPECT_EQ(panel.m_hitV, 0.0f);
    EXPECT_FALSE(panel.m_textureBusy);
}

// PlaceFacing puts the centre exactly at the given point and keeps both half-extent lengths and
// the pixel size. u becomes level and points along +x, and v tilts so it is perpendicular to the
// line of sight. For example, (0, 2, -1)/√5 · (0, -0.5, -1) = 0.
TEST_F(PanelTest, PlaceFacingTurnsThePageToTheWearerAtItsSize) {
    panel.SetPanel({0.0f, -2.0f, 8.0f}, {-1.56f, 0.0f, 0.0f}, {0.0f, 0.3f, 0.3f}, 500, 90);
    // |V| = |(0, 0.3, 0.3)| = √0.18 ≈ 0.424.
    const float lengthV = std::sqrt(0.18f);
    panel.PlaceFacing({0.0f, -0.5f, -1.0f});
    EXPECT_TRUE(Near(panel.m_centre, {0.0f, -0.5f, -1.0f}, 0.0f));
    EXPECT_TRUE(Near(panel.m_halfExtentU, {1.56f, 0.0f, 0.0f}, 1e-5f));
    EXPECT_TRUE(Near(panel.m_halfExtentV,
                     Vector3(0.0f, 2.0f / std::sqrt(5.0f), -1.0f / std::sqrt(5.0f)) * lengthV,
                     1e-5f));
    EXPECT_EQ(panel.m_pixelWidth, 500.0f);
    EXPECT_EQ(panel.m_pixelHeight, 90.0f);
    // The corners follow: the page's top is up and leans away.
    EXPECT_GT(panel.m_quad[0].position.y, panel.m_quad[3].position.y);
    EXPECT_LT(panel.m_quad[0].position.z, panel.m_quad[3].position.z);

    // A negative distance puts the centre behind the wearer and above eye height
    // (yaw 0, d = -2); the page still faces the origin squarely with a level top edge.
    const Vector3 behind(0.0f, static_cast<float>(std::sin(static_cast<double>(-0.52f))) * -2.0f,
                         2.0f);
    panel.PlaceFacing(behind);
    const Vector3 U(panel.m_halfExtentU), V(panel.m_halfExtentV);
    EXPECT_NEAR(U.Length(), 1.56f, 1e-5f);
    EXPECT_NEAR(V.Length(), lengthV, 1e-5f);
    EXPECT_EQ(U.y, 0.0f);
    // Both half-extents are perpendicular to the vector from the wearer to the centre, so the page
    // is square to the line of sight.
    EXPECT_NEAR(U.Dot(behind), 0.0f, 1e-5f);
    EXPECT_NEAR(V.Dot(behind), 0.0f, 1e-5f);
    EXPECT_GT(V.y, 0.0f);
    // Looking at the middle of its right half hits the page there.
    page->Host().events.clear();
    // The ray through centre + U/2 meets the page at u = 0.5, v = 0. That is pixel x = (0.5 + 1)/2
    // · 500 = 375 and y = 45, within one pixel for float error.
    Vector3 look = behind + U * 0.5f;
    look.Normalize();
    EXPECT_TRUE(panel.HitTest(look));
    ASSERT_EQ(Events().size(), 1u);
    EXPECT_NEAR(Events()[0].x, 375, 1);
    EXPECT_NEAR(Events()[0].y, 45, 1);
}

// The plane is z = -4, so a direction (a, b, -1) meets it at (4a, 4b). For example, 0.25 gives x =
// 1, so u = 1 and pixel 500; -0.125 gives v = -1 and pixel 90; 0.26 gives u = 1.04, a miss.
TEST_F(PanelTest, HitTestMovesThePagesPointer) {
    struct Case {
        const char* what;
        XMFLOAT3 direction;
        bool hit;
        int x, y;  // the move sent
    };
    const Case cases[] = {
        {"centre", {0.0f, 0.0f, -1.0f}, true, 250, 45},
        {"edge u = 1 (x = 500 is inside)", {0.25f, 0.0f, -1.0f}, true, 500, 45},
        {"top-left corner", {-0.25f, 0.125f, -1.0f}, true, 0, 0},
        {"bottom edge", {0.0f, -0.125f, -1.0f}, true, 250, 90},
        {"just beyond the right edge", {0.26f, 0.0f, -1.0f}, false, 0, 0},
        {"along the plane", {1.0f, 0.0f, 0.0f}, false, 0, 0},
        {"no direction yet (the cursor's start)", {0.0f, 0.0f, 0.0f}, false, 0, 0},
        {"straight away from the centre", {0.0f, 0.0f, 1.0f}, false, 0, 0},
        {"away, past the centre", {0.1f, 0.0f, 1.0f}, false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        page->Host().events.clear();
        // A value that neither a hit nor a miss would leave behind, so the test can see each case
        // overwrite it.
        panel.m_hitU = panel.m_hitV = 0.3f;
        EXPECT_EQ(panel.HitTest(c.direction), c.hit);
        const auto events = Events();
        // Every call sends exactly one Move, hit or miss; a miss moves to (0, 0).
        ASSERT_EQ(events.size(), 1u);
        EXPECT_EQ(events[0].kind, Kind::Move);
        EXPECT_EQ(events[0].x, c.x);
        EXPECT_EQ(events[0].y, c.y);
        EXPECT_FALSE(events[0].mouseLeave);
        EXPECT_EQ(events[0].modifiers, 0u);
        // A miss marks the hit as (-1, -1).
        if (!c.hit) {
            EXPECT_EQ(panel.m_hitU, -1.0f);
            EXPECT_EQ(panel.m_hitV, -1.0f);
        }
    }
}

// A hidden panel misses every direction, sends nothing and keeps its last hit.
TEST_F(PanelTest, HiddenOrPagelessPanelSendsNothing) {
    panel.m_hitU = panel.m_hitV = 0.3f;
    panel.m_visible = false;
    EXPECT_FALSE(panel.HitTest({0.0f, 0.0f, -1.0f}));
    EXPECT_FALSE(panel.HitTest({0.0f, 0.0f, 1.0f}));
    EXPECT_TRUE(Events().empty());
    EXPECT_EQ(panel.m_hitU, 0.3f);
    EXPECT_EQ(panel.m_hitV, 0.3f);

    // Without a page the answer is still geometric, and every event is dropped.
    panel.m_visible = true;
    panel.SetBrowser(nullptr);
    // The ray still meets the plane, but with no page the hit stays at 0.3 for both a hit and a
    // miss.
    EXPECT_TRUE(panel.HitTest({0.0f, 0.0f, -1.0f}));
    EXPECT_FALSE(panel.HitTest({0.0f, 0.0f, 1.0f}));
    EXPECT_EQ(panel.m_hitU, 0.3f);
    EXPECT_EQ(panel.m_hitV, 0.3f);
    // These calls only have to return: with no page attached, there is nothing to send their
    // events to.
    panel.Click();
    panel.ClickAtHit();
    panel.MouseDownAtHit();
    panel.MouseUpAtHit();
    panel.MouseMove(1, 1);
    panel.ScrollUp();
}

TEST_F(PanelTest, ClicksAndScrollsGoToTheHitPixel) {
    // u = 1, v = -1: the bottom-right corner, which counts as inside.
    ASSERT_TRUE(panel.HitTest({0.25f, -0.125f, -1.0f}));  // pixel (500, 90)
    // Drops the Move that HitTest sent, so only the events of the calls below remain.
    page->Host().events.clear();

    panel.Click();
    panel.MouseDownAtHit();
    panel.MouseUpAtHit();
    panel.ClickAtHit();
    testing::internal::CaptureStderr();
    // Only ScrollDown logs, with a space before its line end; ScrollUp writes nothing.
    panel.ScrollDown();
    const std::string downLog = testing::internal::GetCapturedStderr();
    testing::internal::CaptureStderr();
    panel.ScrollUp();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(downLog, "Scroll down \n");

    struct Expected {
        Kind kind;
        bool mouseUp;
        int deltaY;
    };
    // Click, the MouseDownAtHit/MouseUpAtHit pair and ClickAtHit each give a left-button down then
    // up with click count 1. ScrollDown gives wheel deltaY +100 and ScrollUp gives -100.
    const Expected expected[] = {{Kind::Click, false, 0},   {Kind::Click, true, 0},
                                 {Kind::Click, false, 0},   {Kind::Click, true, 0},
                                 {Kind::Click, false, 0},   {Kind::Click, true, 0},
                                 {Kind::Wheel, false, 100}, {Kind::Wheel, false, -100}};
    const auto events = Events();
    ASSERT_EQ(events.size(), std::size(expected));
    for (size_t i = 0; i < events.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(events[i].kind, expected[i].kind);
        EXPECT_EQ(events[i].x, 500);
        EXPECT_EQ(events[i].y, 90);
        EXPECT_EQ(events[i].modifiers, 0u);
        if (expected[i].kind == Kind::Click) {
            EXPECT_EQ(events[i].button, MBT_LEFT);
            EXPECT_EQ(events[i].mouseUp, expected[i].mouseUp);
            EXPECT_EQ(events[i].clickCount, 1);
        } else {
            EXPECT_EQ(events[i].deltaX, 0);
            EXPECT_EQ(events[i].deltaY, expected[i].deltaY);
        }
    }
}

// While the texture is busy, GetViewRect returns false and leaves the rect as it was. Otherwise it
// gives the page's pixel size at (0, 0). Both calls log a line either way.
TEST_F(PanelTest, ViewRectIsRefusedWhileTheTextureIsBusyAndAlwaysLogged) {
    CefRect rect(1, 2, 3, 4);
    testing::internal::CaptureStderr();
    panel.m_textureBusy = true;
    EXPECT_FALSE(panel.GetViewRect(page.get(), rect));
    EXPECT_EQ(rect, CefRect(1, 2, 3, 4));
    panel.m_textureBusy = false;
    EXPECT_TRUE(panel.GetViewRect(page.get(), rect));
    EXPECT_EQ(rect, CefRect(0, 0, 500, 90));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Size request\nSize request\n");
}

TEST_F(PanelTest, PageCommandsAndLoadEndsGoToTheManager) {
    // Every name is accepted, unknown ones included; only VIDEO acts, turning each '#' into '/'.
    for (const char* name : {"VIDEO", "NO_SUCH_COMMAND", "CLOSE"}) {
        CefRefPtr<CefProcessMessage> message = CefProcessMessage::Create(name);
        message->GetArgumentList()->SetString(0, "#media#clip.mp4");
        testing::internal::CaptureStderr();
        EXPECT_TRUE(panel.OnProcessMessageReceived(page.get(), PID_RENDERER, message)) << name;
        // Each message's log is captured and thrown away so it stays out of the test output.
        testing::internal::GetCapturedStderr();
    }
    EXPECT_EQ(app.openedFiles, std::vector<std::string>{"/media/clip.mp4"});
    // "CLOSE" is the manager's to ignore: the panel keeps its page.
    EXPECT_TRUE(panel.GetBrowser());
    EXPECT_TRUE(page->Host().closes.empty());

    // Clears the scripts sent earlier, so only the load end's script is counted.
    page->MainFrame().Clear();
    // A sub-frame with status 404 still makes the main frame receive the volume script.
    panel.OnLoadEnd(page.get(), page->MakeFrame("file:///sub.html").get(), 404);
    const auto scripts = page->MainFrame().Scripts();
    ASSERT_EQ(scripts.size(), 1u);
    EXPECT_NE(scripts[0].code.find("setVolume(0.75);"), std::string::npos);
}

}  // namespace
