// The application object with its real main window, on the test's X display.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>

#include "../player/TestMedia.h"
#include "PlayerHarness.h"
#include "StartedApplication.h"
#include "app/KivApp.h"
#include "app/MainWindow.h"
#include "core/Globals.h"
#include "drawing/Camera.h"
#include "win32/MessageQueue.h"
#include "win32/Windows.h"

using namespace std::chrono_literals;

namespace {

class KivAppTest : public ::testing::Test {
protected:
    void SetUp() override {
        StartApplication(app_);
    }
    void TearDown() override {
        g_Quit = true;
        app_.reset();
    }

    // Runs the main thread's message pump as the main loop does, but without frames of
    // its own, until `done` holds (given the requests so far) or `timeout` has passed;
    // returns the frames that the menu-loop thread asked for (WM_MENU_FRAME) among the
    // messages dispatched. The window's own messages may run frames too (WM_SIZE), and
    // its start-up ones come when they come: only WM_MENU_FRAME is the thread's.
    int Pump(std::chrono::milliseconds timeout, const std::function<bool(int)>& done = nullptr) {
        const auto end = std::chrono::steady_clock::now() + timeout;
        int requests = 0;
        for (;;) {
            MSG msg;
            while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
                requests += msg.message == WM_MENU_FRAME;
                DispatchMessageW(&msg);
            }
            if ((done && done(requests)) || std::chrono::steady_clock::now() >= end) {
                return requests;
            }
            std::this_thread::sleep_for(2ms);
        }
    }

    // Waits until the menu-loop thread has posted whatever it decided to ask for while a
    // menu was open: it looks at the menu flag and posts in one step under the lock.
    void SettleMenuThread() { std::lock_guard<std::mutex> lock(app_->m_menuMutex); }

    std::optional<KivApp> app_;
};

TEST_F(KivAppTest, MenuLoopThreadHasFramesRunOnTheMainThreadOnlyWhileAMenuIsOpen) {
    EXPECT_EQ(app_->name, "App");
    EXPECT_TRUE(app_->m_controlsVisible);
    ASSERT_EQ(app_->children.size(), 5u);
    auto child = app_->children.begin();
    EXPECT_EQ((*child++)->name, "Renderer");
    EXPECT_EQ((*child++)->name, "InputMgr");
    EXPECT_EQ((*child++)->name, "ContentMgr");
    EXPECT_EQ((*child++)->name, "UIMgr");
    EXPECT_EQ((*child)->name, "DB");

    // A frame applies the capture request; only this thread ever writes
    // m_cursorCaptured, so reading it here needs no lock.
    EXPECT_EQ(Pump(300ms), 0);  // no menu: the thread waits and asks for nothing

    // With nobody pumping no frame runs here, and the thread, which asks for a frame
    // every 20 ms, runs none itself: once it has asked, the request waits in the queue.
    // The queue is looked at directly: a message pump could run the window's own frames.
    WndProc(app_->m_hWnd, WM_ENTERMENULOOP, 0, 0);
    app_->m_captureWanted = true;
    EXPECT_TRUE(harness::WaitFor([] {
        MSG msg;
        return CMessageQueue::Instance().Take(&msg, nullptr, WM_MENU_FRAME, WM_MENU_FRAME, false) &&
               msg.message == WM_MENU_FRAME;
    }));
    EXPECT_FALSE(app_->m_cursorCaptured);
    // The main thread runs the frame it asked for (the window's deactivation, should it
    // come late, clears the request: it is made again)...
    int requests = Pump(30s, [&](int requests) {
        app_->m_captureWanted = true;
        return requests >= 1 && app_->m_cursorCaptured;
    });
    EXPECT_TRUE(app_->m_cursorCaptured);
    EXPECT_GE(requests, 1);
    // ...and the thread keeps asking.
    app_->m_captureWanted = false;
    requests = Pump(30s, [&](int requests) { return requests >= 3 && !app_->m_cursorCaptured; });
    EXPECT_FALSE(app_->m_cursorCaptured);
    EXPECT_GE(requests, 3);

    // Menu closed: once what the thread asked for before is run, it asks for nothing.
    WndProc(app_->m_hWnd, WM_EXITMENULOOP, 0, 0);
    SettleMenuThread();
    Pump(0ms);
    EXPECT_EQ(Pump(300ms), 0);
}

// The teardown ends the menu-loop thread at once, whether it waits for a menu or,
// with a menu open and nobody pumping, for a frame that never comes; and whether
// g_Quit is set (after the main loop) or not (an exception out of Init, a test),
// without setting it. A thread that is not ended hangs the join until ctest's
// timeout.
TEST_F(KivAppTest, TeardownEndsTheMenuLoopThreadWhateverTheQuitFlag) {
    struct Case {
        bool menuOpen;
        bool quit;
    } cases[] = {{false, true}, {true, true}, {false, false}, {true, false}};
    for (const Case& c : cases) {
        if (!app_) SetUp();
        if (c.menuOpen) WndProc(app_->m_hWnd, WM_ENTERMENULOOP, 0, 0);
        std::this_thread::sleep_for(50ms);
        g_Quit = c.quit;
        // A thread left waiting would hang the join: the bound only ends the case.
        auto start = std::chrono::steady_clock::now();
        app_.reset();
        EXPECT_LT(std::chrono::steady_clock::now() - start, 60s)
            << "menu open: " << c.menuOpen << ", quit: " << c.quit;
        EXPECT_EQ(g_Quit, c.quit);
    }
}

TEST_F(KivAppTest, WindowHasTheFixedOuterSizeAndTheClientSizeIsPublished) {
    RECT outer{}, client{};
    GetWindowRect(app_->m_hWnd, &outer);
    GetClientRect(app_->m_hWnd, &client);
    EXPECT_EQ(outer.left, 0);
    EXPECT_EQ(outer.top, 0);
    EXPECT_GE(outer.right - outer.left, 800);
    EXPECT_LE(outer.right - outer.left, 1200);
    EXPECT_EQ(outer.bottom - outer.top, 700);
    EXPECT_EQ(g_WindowWidth, client.right - client.left);
    EXPECT_EQ(g_WindowHeight, client.bottom - client.top);
    EXPECT_EQ(reinterpret_cast<KivApp*>(GetWindowLongPtrW(app_->m_hWnd, GWLP_USERDATA)), &*app_);
    EXPECT_EQ(
        GetMenuState(GetMenu(app_->m_hWnd), ID_DISPLAY_SPHERICAL2D, MF_BYCOMMAND) & MF_CHECKED,
        MF_CHECKED);
}

TEST_F(KivAppTest, InitGivesTheRendererTheVideoSurfaceAndTheCameraTheClientSize) {
    EXPECT_EQ(g_Camera.m_width, g_WindowWidth);
    EXPECT_EQ(g_Camera.m_height, g_WindowHeight);
    EXPECT_EQ(g_Camera.m_viewport.TopLeftX, 0.0f);
    EXPECT_EQ(g_Camera.m_viewport.TopLeftY, 0.0f);
    EXPECT_EQ(g_Camera.m_viewport.Width, static_cast<float>(g_WindowWidth));
    EXPECT_EQ(g_Camera.m_viewport.Height, static_cast<float>(g_WindowHeight));
    EXPECT_EQ(g_Camera.m_viewport.MinDepth, 0.0f);
    EXPECT_EQ(g_Camera.m_viewport.MaxDepth, 1.0f);
    EXPECT_FLOAT_EQ(g_Camera.m_aspectRatio, 1.33f);

    ASSERT_TRUE(app_->m_videoSurface.m_initialized);
    EXPECT_EQ(app_->m_videoSurface.m_width, 1920u);
    EXPECT_EQ(app_->m_videoSurface.m_height, 1080u);
    EXPECT_EQ(app_->m_renderer.m_videoSource.load(), &app_->m_videoSurface);

    // The first frame binds the planes; moving the window asks for it again.
    app_->Frame();
    EXPECT_FALSE(app_->m_renderer.m_videoViewsChanged.load());
    WndProc(app_->m_hWnd, WM_MOVE, 0, 0);
    EXPECT_TRUE(app_->m_renderer.m_videoViewsChanged.load());
    app_->Frame();
    EXPECT_FALSE(app_->m_renderer.m_videoViewsChanged.load());
}

TEST_F(KivAppTest, FrameResizesTheVideoSurfaceOnceWhenANewSizeIsPending) {
    app_->m_videoWidth = 3840;
    app_->m_videoHeight = 2160;
    app_->m_resizePending.exchange(true);
    app_->Frame();
    EXPECT_FALSE(app_->m_resizePending);
    EXPECT_TRUE(app_->m_videoSurface.m_initialized);
    EXPECT_EQ(app_->m_videoSurface.m_width, 3840u);
    EXPECT_EQ(app_->m_videoSurface.m_height, 2160u);
    EXPECT_EQ(app_->m_renderer.m_videoSource.load(), &app_->m_videoSurface);
}

// As the controls hide after idling: the cursor hidden, the panel quad on its way in.
TEST_F(KivAppTest, ShowControlsShowsTheCursorSendsThePanelOutAndStampsTheTime) {
    CRenderer& renderer = app_->m_renderer;
    app_->m_controlsVisible = false;
    renderer.m_cursor.m_visible = false;
    renderer.m_oculus.m_panelTargetDistance = 1.0f;
    renderer.m_steamVR.m_panelTargetDistance = 1.0f;
    auto microseconds = [] {
        return std::chrono::duration_cast<std::chrono::microseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    };

    const auto before = microseconds();
    testing::internal::CaptureStderr();
    app_->ShowControls();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Show controls\n");
    const auto after = microseconds();

    EXPECT_TRUE(app_->m_controlsVisible);
    EXPECT_TRUE(app_->ControlsVisible());
    EXPECT_TRUE(renderer.m_cursor.m_visible);
    EXPECT_EQ(renderer.m_oculus.m_panelTargetDistance, 5.0f);
    EXPECT_EQ(renderer.m_steamVR.m_panelTargetDistance, 5.0f);
    // The player's clock: the monotonic one, in microseconds.
    EXPECT_GE(app_->m_lastActivityUs, before);
    EXPECT_LE(app_->m_lastActivityUs, after);
}

}  // namespace

namespace {

// Runs frames as the main loop does until `done` holds; false when it does not within
// a generous time.
bool FramesUntil(KivApp& app, const std::function<bool()>& done) {
    auto end = std::chrono::steady_clock::now() + 20s;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        app.Frame();
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

std::string PageUrl(CBrowser& page) {
    CefRefPtr<CefBrowser> browser = page.GetBrowser();
    return browser ? browser->GetMainFrame()->GetURL().ToString() : std::string();
}

// The desktop page's and the panel's addresses once the pages have taken the loads
// asked for, pumping frames as the main loop does.
bool PagesShow(KivApp& app, const std::string& desktop, const std::string& panel) {
    return FramesUntil(app, [&] {
        return PageUrl(app.m_uiBrowser) == desktop && PageUrl(app.m_vrPanel) == panel;
    });
}

bool DesktopShows(KivApp& app, const std::string& desktop) {
    return FramesUntil(app, [&] { return PageUrl(app.m_uiBrowser) == desktop; });
}

}  // namespace

// What the application does when the player reports a state, on whatever thread the
// player reports it: a prepared video brings the playing page, the capture and the
// video; its end, its stop or its close while it opens or plays take them away again.
TEST_F(KivAppTest, PlayerStatesSwitchThePagesTheCaptureRequestAndTheNoVideoFlag) {
    ASSERT_TRUE(PagesShow(*app_, g_UiPages[0], g_UiPages[4]));
    auto report = [&](int oldState, int newState) {
        testing::internal::CaptureStderr();
        std::thread([&] { app_->OnStateChanged(&app_->m_player, oldState, newState); }).join();
        return testing::internal::GetCapturedStderr();
    };
    // Each prepared video reloads the panel as well; its page is checked once.
    auto prepare = [&] {
        EXPECT_EQ(report(CPlayer::STATE_OPENING, CPlayer::STATE_PREPARED), "Player prepared\n");
        EXPECT_TRUE(app_->m_captureWanted.load());
        EXPECT_EQ(g_NoVideo.load(), 0);
        EXPECT_TRUE(app_->m_renderer.m_videoViewsChanged.load());
        EXPECT_TRUE(DesktopShows(*app_, g_UiPages[1]));
    };
    prepare();
    EXPECT_TRUE(PagesShow(*app_, g_UiPages[1], g_UiPages[4]));

    struct Leave {
        int from, to;
        const char* line;
    } leaves[] = {
        {CPlayer::STATE_PREPARED, CPlayer::STATE_FINISHED, "Player finished\n"},
        {CPlayer::STATE_OPENING, CPlayer::STATE_FINISHED, "Player finished\n"},
        {CPlayer::STATE_PREPARED, CPlayer::STATE_DESTROYING, "Player closed\n"},
        {CPlayer::STATE_OPENING, CPlayer::STATE_DESTROYING, "Player closed\n"},
    };
    for (const Leave& leave : leaves) {
        SCOPED_TRACE(std::to_string(leave.from) + " -> " + std::to_string(leave.to));
        if (&leave != leaves) prepare();
        EXPECT_EQ(report(leave.from, leave.to), leave.line);
        EXPECT_FALSE(app_->m_captureWanted.load());
        EXPECT_EQ(g_NoVideo.load(), 1);
        EXPECT_TRUE(DesktopShows(*app_, g_UiPages[0]));
    }

    // The other transitions leave everything as it is: those of a video still shown,
    // and the close of one that has already finished.
    prepare();
    const std::pair<int, int> others[] = {
        {CPlayer::STATE_PREPARED, CPlayer::STATE_CLOSED},
        {CPlayer::STATE_PREPARED, CPlayer::STATE_OPENING},
        {CPlayer::STATE_FINISHED, CPlayer::STATE_DESTROYING},
        {CPlayer::STATE_DESTROYING, CPlayer::STATE_CLOSED},
    };
    for (auto [from, to] : others) {
        SCOPED_TRACE(std::to_string(from) + " -> " + std::to_string(to));
        EXPECT_EQ(report(from, to), "");
        EXPECT_TRUE(app_->m_captureWanted.load());
        EXPECT_EQ(g_NoVideo.load(), 0);
    }
}

TEST_F(KivAppTest, TheDisplayFormatMovesTheMenuCheckExceptForFormatFive) {
    auto checked = [&](UINT item) { return MenuItemChecked(app_->m_hWnd, item); };
    app_->DetectDisplayFormat("/videos/canyon_3dv.mp4");
    EXPECT_EQ(app_->m_renderer.m_displayFormat, 2);
    EXPECT_TRUE(checked(ID_DISPLAY_OVERUNDER));
    EXPECT_FALSE(checked(ID_DISPLAY_SPHERICAL2D));

    // Format 5 has no item: the check stays where it was, and the next choice checks
    // its own item without unchecking the old one.
    app_->m_renderer.m_displayFormat = 5;
    app_->SetDisplayFormat(1);
    EXPECT_TRUE(checked(ID_DISPLAY_SPHERICAL3D));
    EXPECT_TRUE(checked(ID_DISPLAY_OVERUNDER));

    // A name without a tag returns to format 0.
    app_->DetectDisplayFormat("/videos/plain.mp4");
    EXPECT_EQ(app_->m_renderer.m_displayFormat, 0);
    EXPECT_TRUE(checked(ID_DISPLAY_SPHERICAL2D));
    EXPECT_FALSE(checked(ID_DISPLAY_SPHERICAL3D));
}

// Real files through the real player: a video wider than the largest texture is closed
// with an error and the drop page, and the surface is made again for the next video,
// whose pictures reach it. A video that replaces a playing one goes straight from the
// one to the other, not through the drop page.
TEST_F(KivAppTest, AVideoWhoseSurfaceCannotBeMadeIsClosedAndTheNextOnePlays) {
    // More pictures than the player queues, so that the small clip's input cannot end
    // before its pictures are shown.
    const std::string small =
        testmedia::Make("app-64x48-10s.mkv", testmedia::Video("64x48", 10) + " -c:v ffv1");
    const std::string wide = testmedia::Make(
        "app-32768x16.mkv", "-f lavfi -i color=c=gray:s=32768x16:r=25:d=2 -c:v ffv1");
    ASSERT_FALSE(small.empty() || wide.empty());
    KivApp& app = *app_;
    CPlayer& player = app.m_player;
    auto picturesShown = [&] {
        return FramesUntil(app, [&] { return player.m_firstFrameShown.load(); });
    };
    // Made before the player's threads run, which write to it.
    harness::LogCopy log(std::cerr);

    app.OpenFile(small);
    ASSERT_TRUE(picturesShown());
    EXPECT_TRUE(PagesShow(app, g_UiPages[1], g_UiPages[4]));

    app.OpenFile(small);
    EXPECT_EQ(log.Count("Player closed\n"), 0u) << log.Text();
    EXPECT_TRUE(app.m_captureWanted.load());
    EXPECT_EQ(g_NoVideo.load(), 0);
    ASSERT_TRUE(picturesShown());

    app.OpenFile(wide);
    ASSERT_TRUE(FramesUntil(app, [&] { return player.m_state.load() == CPlayer::STATE_CLOSED; }))
        << log.Text();
    EXPECT_EQ(log.Count("Error: Failed to create a video surface of 32768x16\n"), 1u) << log.Text();
    EXPECT_EQ(log.Count("Player closed\n"), 1u) << log.Text();
    EXPECT_FALSE(app.m_captureWanted.load());
    EXPECT_EQ(g_NoVideo.load(), 1);
    EXPECT_TRUE(DesktopShows(app, g_UiPages[0]));

    app.OpenFile(small);
    ASSERT_TRUE(picturesShown());
    EXPECT_EQ(app.m_videoSurface.m_width, 64u);
    EXPECT_EQ(app.m_videoSurface.m_height, 48u);
    EXPECT_EQ(g_NoVideo.load(), 0);
    EXPECT_TRUE(DesktopShows(app, g_UiPages[1]));
}

// A dropped file reaches the player, and FFmpeg, by the name it was dropped as: a name
// that is not UTF-8 (a Latin-1 name from an old archive) with its own bytes, and a link
// by its own name, whose layout tag sets the display format, not by its target's, and a
// relative name by the working folder as the shell reached it, links and all.
TEST_F(KivAppTest, ADroppedVideoPlaysByTheNameItWasDroppedAs) {
    const std::string args = testmedia::Video("64x48", 10) + " -c:v ffv1";
    const std::string latin1 = testmedia::Make("app-dropped-\xFF\xFE.mkv", args);
    const std::string target = testmedia::Make("render-0042.mkv", args);
    ASSERT_FALSE(latin1.empty() || target.empty());
    const std::string link = testmedia::Produce("Canyon_3dv.mkv", [](const auto& temporary) {
        std::filesystem::create_symlink("render-0042.mkv", temporary);
        return true;
    });
    // A folder reached through a link whose name carries the tag: the shell's working
    // folder keeps the link's name, and so does a relative name dropped from there.
    const std::string trip = testmedia::Produce("trip", [](const auto& temporary) {
        std::filesystem::create_directory(temporary);
        std::filesystem::create_symlink("../render-0042.mkv", temporary / "inner.mkv");
        return true;
    });
    const std::filesystem::path folder = std::filesystem::path(link).parent_path();
    const std::string tagged = testmedia::Produce("Trip_3dv.d", [](const auto& temporary) {
        std::filesystem::create_directory_symlink("trip", temporary);
        return true;
    });
    ASSERT_FALSE(trip.empty() || tagged.empty());
    const struct {
        const char* what;
        std::string from;   // the working folder, as the shell reached it
        std::string given;  // to the drop tool
        std::string opened;
        int format;
    } cases[] = {
        {"not UTF-8", folder, latin1, latin1, DisplayFormat::Spherical2D},
        {"a link", folder, link, link, DisplayFormat::OverUnder180},
        {"a link, relative", folder, "./Canyon_3dv.mkv", link, DisplayFormat::OverUnder180},
        {"relative, in a linked folder", tagged, "inner.mkv", tagged + "/inner.mkv",
         DisplayFormat::OverUnder180},
    };
    KivApp& app = *app_;
    void* display = nullptr;
    unsigned long window = 0;
    ASSERT_TRUE(GetNativeWindowX11(app.m_hWnd, &display, &window));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        app.m_player.Destroy();
        app.m_player.m_playlist.clear();
        app.SetDisplayFormat(DisplayFormat::SideBySide180);
        // Made before the player's threads run, which write to it.
        harness::LogCopy log(std::cerr);

        // The drop tool waits for the window's answers, which the pump below gives.
        const std::string drop = "cd '" + c.from + "' && " + XDND_DROP_EXE + " " +
                                 std::to_string(window) + " '" + c.given + "'";
        std::atomic<int> dropped{-1};
        std::thread dropper([&] { dropped = std::system(drop.c_str()); });
        Pump(30s, [&](int) { return dropped != -1 && !app.m_player.m_playlist.empty(); });
        dropper.join();
        EXPECT_EQ(dropped, 0);
        EXPECT_EQ(app.m_player.m_playlist, std::vector<std::string>{c.opened});
        EXPECT_EQ(app.m_renderer.m_displayFormat, c.format);
        EXPECT_TRUE(FramesUntil(app, [&] { return app.m_player.m_firstFrameShown.load(); }))
            << log.Text();
        // The program's own errors begin a line with "Error: ". A panel script that meets
        // the panel page still loading is logged by the web layer as a ReferenceError,
        // which is no fault: the page takes its state again once it has loaded.
        EXPECT_EQ(("\n" + log.Text()).find("\nError: "), std::string::npos) << log.Text();
    }
}
