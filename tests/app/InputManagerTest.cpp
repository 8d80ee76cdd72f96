// The keyboard and the mouse of the main window, on a real application (window,
// renderer, web engine) on the test's X display. The two pages' browsers are swapped
// for recording ones while a test runs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "../ui/FakeBrowser.h"
#include "StartedApplication.h"
#include "app/DisplayFormats.h"
#include "app/KivApp.h"
#include "core/Globals.h"
#include "win32/Windows.h"

namespace {

using Kind = fake::MouseEvent::Kind;
using DirectX::SimpleMath::Vector3;

// Fixture on a running application whose two pages are fake browsers. SetUp caches those browsers,
// the input manager and the client centre. TearDown restores the player flags and the scene's
// cursor pointer that tests change, so later tests start from the usual state.
class InputManagerTest : public ApplicationWithFakePages {
protected:
    // The base SetUp has to run first, since app_ and pages_ are filled by it.
    void SetUp() override {
        ApplicationWithFakePages::SetUp();
        desktop_ = pages_->desktop;
        panel_ = pages_->panel;
        input_ = &app_->m_inputManager;
        // Integer halves of the window size. For example, a 1000 x 700 window gives a centre of
        // (500, 350) and a reach of 500.
        cx_ = g_WindowWidth / 2;
        cy_ = g_WindowHeight / 2;
        // The larger half-size. The captured pointer's ellipse has half-axes of 0.9 and 0.7 times
        // this, which is 450 and 350 in the example above.
        reach_ = static_cast<float>(std::max(cx_, cy_));
    }
    // Rows and cases leave the player opened or playing, or the scene with no cursor. Those are
    // put back before the base tears the application down.
    void TearDown() override {
        app_->m_player.m_opened = false;
        app_->m_player.m_playing = false;
        app_->m_renderer.m_scene.m_cursor = &app_->m_renderer.m_cursor;
        ApplicationWithFakePages::TearDown();
    }

    // Keeps only the Click events, in the order they came. A press and its release are both Click
    // events, told apart by mouseUp.
    static std::vector<fake::MouseEvent> Clicks(fake::Browser& browser) {
        std::vector<fake::MouseEvent> clicks;
        for (const fake::MouseEvent& e : browser.Host().Events()) {
            if (e.kind == Kind::Click) clicks.push_back(e);
        }
        return clicks;
    }
    // Clears both recording hosts, so the counts that follow cover only the steps after this call.
    void ClearEvents() {
        desktop_->Host().events.clear();
        panel_->Host().events.clear();
    }
    // Screen coordinates of a client point. The captured pointer is put back to the centre in
    // these.
    POINT ScreenPoint(int x, int y) {
        POINT p{x, y};
        ClientToScreen(app_->m_hWnd, &p);
        return p;
    }
    // Where the system pointer is now, in screen coordinates.
    static POINT Pointer() {
        POINT p{};
        GetCursorPos(&p);
        return p;
    }
    // The cursor ray through the middle of the panel's right half, or away from it.
    void AimAtPanel(bool hit) {
        const CVRBrowser& panel = app_->m_vrPanel;
        // The panel's centre moved half its U half-extent along U, which is the middle of its
        // right half.
        Vector3 target = Vector3(panel.m_centre) + Vector3(panel.m_halfExtentU) * 0.5f;
        // Negating the target points the cursor the opposite way, so no pick can land on the
        // panel.
        if (!hit) target = -target;
        // Only the direction matters to the cursor, so it is made unit length.
        target.Normalize();
        app_->m_renderer.m_cursor.m_direction = target;
    }

    // Points into app_, which owns the input manager; it is reset with each SetUp.
    CInputManager* input_ = nullptr;
    CefRefPtr<fake::Browser> desktop_;
    CefRefPtr<fake::Browser> panel_;
    int cx_ = 0;
    int cy_ = 0;
    float reach_ = 0.0f;
};

// Each row sets up what it needs, so that no row depends on those before it: the table
// runs forward and then backward.
TEST_F(InputManagerTest, KeysActOnTheApplicationTheHeadsetsAndThePlayer) {
    // Local names for the application's parts that the rows read and set.
    KivApp& app = *app_;
    CRenderer& renderer = app.m_renderer;
    CPlayer& player = app.m_player;
    COVR& oculus = renderer.m_oculus;
    CVive& steamVR = renderer.m_steamVR;
    CCursor& cursor = renderer.m_cursor;
    HMENU menu = GetMenu(app.m_hWnd);
    // The four display items that formatFrom unchecks before checking the one for the format.
    const UINT displayItems[] = {ID_DISPLAY_SPHERICAL2D, ID_DISPLAY_SPHERICAL3D,
                                 ID_DISPLAY_OVERUNDER, ID_DISPLAY_SIDEBYSIDE};
    auto checked = [&](UINT item) { return MenuItemChecked(app.m_hWnd, item); };
    // The format with only its own item checked (none for 5).
    auto formatFrom = [&](int format) {
        // All four items are unchecked first, so each row starts with at most one check mark,
        // whatever the rows before it left.
        for (UINT item : displayItems) CheckMenuItem(menu, item, MF_BYCOMMAND | MF_UNCHECKED);
        renderer.m_displayFormat = format;
        // DisplayFormatMenuItem gives 0 for a format without an item, such as 5, and then nothing
        // is checked.
        if (const UINT item = DisplayFormatMenuItem(format)) {
            CheckMenuItem(menu, item, MF_BYCOMMAND | MF_CHECKED);
        }
    };
    // An opened video 600 s long, in microseconds, at the given clock. From 120 s the rows expect
    // Right to seek to 130 s, Left to 110 s, Up to 180 s and Down to 60 s.
    auto atClock = [&](std::int64_t clockUs) {
        player.m_opened = true;
        player.m_duration = 600000000;
        player.m_clock = clockUs;
    };
    auto seeksTo = [&](std::int64_t targetUs) {
        EXPECT_TRUE(player.m_seekPending.load());
        EXPECT_EQ(player.m_seekTarget.load(), targetUs);
    };
    auto atDistance = [&](float value) {
        oculus.m_browserDistance = value;
        steamVR.m_browserDistance = value;
    };
    // Both headsets have to agree. A 1e-5 tolerance covers float steps such as 4.2 + 0.1 + 0.1.
    auto distances = [&](float value) {
        EXPECT_NEAR(oculus.m_browserDistance, value, 1e-5f);
        EXPECT_NEAR(steamVR.m_browserDistance, value, 1e-5f);
    };
    // Scripts run on the panel's main frame. press clears them before each row, so a row sees only
    // its own.
    auto panelScripts = [&] { return panel_->MainFrame().ScriptCodes(); };

    // A row's keys go straight to OnKeyDown in order. out and err must match the captured standard
    // output and error exactly.
    struct Row {
        const char* name;
        std::vector<int> keys;  // pressed in order
        std::function<void()> before;
        std::function<void()> after;
        std::string out;
        std::string err;
    };
    // Esc on a video that is opening or prepared: it stops, and the program goes on.
    auto escStops = [&](const char* name, int state) {
        return Row{name,
                   {VK_ESCAPE},
                   [&, state] {
                       player.m_state = state;
                       player.m_playing = true;
                   },
                   [&] {
                       EXPECT_EQ(player.m_state.load(), CPlayer::STATE_FINISHED);
                       EXPECT_FALSE(player.m_playing.load());
                       EXPECT_FALSE(g_Quit.load());
                   },
                   "",
                   "Change state " + std::to_string(state) + " -> 4\nPlayer finished\n"};
    };
    // W and S move both headsets' pages by 0.1 and log ±120, the same as one wheel notch. Two W
    // presses take 4.2 to 4.4.
    const Row rows[] = {
        {"W, held with auto-repeat", {'W', 'W'}, [&] { atDistance(4.2f); },
         [&] { distances(4.4f); }, "", "120\n120\n"},
        {"S", {'S'}, [&] { atDistance(4.4f); }, [&] { distances(4.3f); }, "", "-120\n"},
        escStops("Esc while prepared stops the player", CPlayer::STATE_PREPARED),
        {"Esc when finished quits", {VK_ESCAPE}, [&] { player.m_state = CPlayer::STATE_FINISHED; },
         [&] { EXPECT_TRUE(g_Quit.load()); }, "", ""},
        {"Esc when closed quits", {VK_ESCAPE}, [] {}, [&] { EXPECT_TRUE(g_Quit.load()); }, "", ""},
        escStops("Esc while opening stops the player", CPlayer::STATE_OPENING),
        {"Space pauses and tells the panel", {VK_SPACE},
         [&] {
             player.m_opened = true;
             player.m_playing = true;
         },
         [&] {
             EXPECT_FALSE(player.m_playing.load());
             EXPECT_EQ(panelScripts(), std::vector<std::string>{"showPause(false);"});
         },
         "", ""},
        {"Enter recentres the Oculus headset only", {VK_RETURN},
         [&] { oculus.m_recenterRequested = steamVR.m_recenterRequested = false; },
         [&] {
             EXPECT_TRUE(oculus.m_recenterRequested);
             EXPECT_FALSE(steamVR.m_recenterRequested);
         },
         "", ""},
        {"2", {'2'}, [&] { formatFrom(0); },
         [&] {
             EXPECT_EQ(renderer.m_displayFormat, 1);
             EXPECT_TRUE(checked(ID_DISPLAY_SPHERICAL3D));
             EXPECT_FALSE(checked(ID_DISPLAY_SPHERICAL2D));
         },
         "Switched display format to _3d_LR.\n", ""},
        {"3", {'3'}, [&] { formatFrom(1); },
         [&] {
             EXPECT_EQ(renderer.m_displayFormat, 2);
             EXPECT_TRUE(checked(ID_DISPLAY_OVERUNDER));
             EXPECT_FALSE(checked(ID_DISPLAY_SPHERICAL3D));
         },
         "Switched display format to _3d_OU.\n", ""},
        {"4", {'4'}, [&] { formatFrom(2); },
         [&] {
             EXPECT_EQ(renderer.m_displayFormat, 3);
             EXPECT_TRUE(checked(ID_DISPLAY_SIDEBYSIDE));
             EXPECT_FALSE(checked(ID_DISPLAY_OVERUNDER));
         },
         "Switched display format to _3dh_LR.\n", ""},
        {"5 leaves the menu's check marks", {'5'}, [&] { formatFrom(3); },
         [&] {
             EXPECT_EQ(renderer.m_displayFormat, 5);
             EXPECT_TRUE(checked(ID_DISPLAY_SIDEBYSIDE));
         },
         "Switched display format to \n", ""},
        {"1 after 5", {'1'},
         [&] {
             formatFrom(3);
             renderer.m_displayFormat = 5;
         },
         [&] {
             EXPECT_EQ(renderer.m_displayFormat, 0);
             EXPECT_TRUE(checked(ID_DISPLAY_SPHERICAL2D));
             EXPECT_TRUE(checked(ID_DISPLAY_SIDEBYSIDE));  // 5 had no item to uncheck
         },
         "Switched display format to \n", ""},
        {"F5 unpins and the idle controls hide at once", {VK_F5},
         [&] {
             player.m_state = CPlayer::STATE_PREPARED;
             player.m_playing = true;
             app.m_controlsPinned = true;
             app.m_vrPanel.m_visible = true;
             app.m_controlsVisible = true;
             app.m_lastActivityUs = 1;
         },
         [&] {
             EXPECT_FALSE(app.m_controlsPinned);
             EXPECT_FALSE(app.m_controlsVisible);
         },
         "", ""},
        {"F5 pins", {VK_F5}, [&] { app.m_controlsPinned = false; },
         [&] { EXPECT_TRUE(app.m_controlsPinned); }, "", ""},
        {"F6 flips each headset's panel", {VK_F6},
         [&] {
             oculus.m_panelEnabled = false;
             steamVR.m_panelEnabled = true;
         },
         [&] {
             EXPECT_TRUE(oculus.m_panelEnabled);
             EXPECT_FALSE(steamVR.m_panelEnabled);
         },
         "", ""},
        {"F7 twice before a frame asks for capture once", {VK_F7, VK_F7},
         [&] {
             app.m_cursorCaptured = false;
             app.m_captureWanted = false;
         },
         [&] { EXPECT_TRUE(app.m_captureWanted.load()); }, "", ""},
        {"F7 while captured", {VK_F7},
         [&] {
             app.m_cursorCaptured = true;
             app.m_captureWanted = true;
         },
         [&] { EXPECT_FALSE(app.m_captureWanted.load()); }, "", ""},
        {"F8 to gaze mode", {VK_F8}, [&] { cursor.m_pointerMode = true; },
         [&] { EXPECT_FALSE(cursor.m_pointerMode); }, "", ""},
        {"F8 back to pointer mode", {VK_F8}, [&] { cursor.m_pointerMode = false; },
         [&] { EXPECT_TRUE(cursor.m_pointerMode); }, "", ""},
        {"F8 without a cursor", {VK_F8},
         [&] {
             cursor.m_pointerMode = true;
             renderer.m_scene.m_cursor = nullptr;
         },
         [&] { EXPECT_TRUE(cursor.m_pointerMode); }, "", ""},
        {"Right", {VK_RIGHT}, [&] { atClock(120000000); }, [&] { seeksTo(130000000); }, "",
         "Seek requested\n"},
        {"Left", {VK_LEFT}, [&] { atClock(120000000); }, [&] { seeksTo(110000000); }, "",
         "Seek requested\n"},
        {"Up", {VK_UP}, [&] { atClock(120000000); }, [&] { seeksTo(180000000); }, "",
         "Seek requested\n"},
        {"Down", {VK_DOWN}, [&] { atClock(120000000); }, [&] { seeksTo(60000000); }, "",
         "Seek requested\n"},
        {"a key without an action", {'Q', VK_F4},
         [&] {
             atDistance(4.3f);
             formatFrom(2);
             app.m_cursorCaptured = false;
             app.m_captureWanted = false;
         },
         [&] {
             distances(4.3f);
             EXPECT_EQ(renderer.m_displayFormat, 2);
             EXPECT_FALSE(g_Quit.load());
             EXPECT_FALSE(app.m_captureWanted.load());
         },
         "", ""},
    };

    // Every row starts from a closed, idle player with no quit and no seek pending, the cursor in
    // the scene, and no panel scripts. Only its own before changes that.
    auto press = [&](const Row& row) {
        SCOPED_TRACE(row.name);
        g_Quit = false;
        player.m_state = CPlayer::STATE_CLOSED;
        player.m_playing = false;
        player.m_opened = false;
        player.m_seekPending = false;
        renderer.m_scene.m_cursor = &cursor;
        panel_->MainFrame().Clear();
        row.before();
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        // Keys go straight to the handler, not through window messages, so the captured streams
        // hold only what the handler printed.
        for (int key : row.keys) input_->OnKeyDown(key);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), row.err);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), row.out);
        row.after();
    };
    // The table runs forward, then in reverse. A row that relied on state left by the row before
    // it would fail in one of the two passes.
    for (const Row& row : rows) press(row);
    for (auto row = std::rbegin(rows); row != std::rend(rows); ++row) press(*row);
}

// Uncaptured moves: the "5" and "6" labels are the summed offsets from the previous move. 3 + 2 =
// 5 shows nothing and 3 + 3 = 6 shows the controls, and a repeated point shows nothing.
TEST_F(InputManagerTest, MovesShowTheControlsBeyondFivePixels) {
    struct Move {
        int x, y;
        const char* err;
    } moves[] = {
        {100, 100, "M100,100\nShow controls\n"},  // from (-1, -1)
        {103, 102, "M103,102\n"},                 // 5
        {106, 105, "M106,105\nShow controls\n"},  // 6
        {106, 105, "M106,105\n"},
        {-4, 105, "M-4,105\nShow controls\n"},
    };
    // A capture marked as started while the application is not captured. The first uncaptured move
    // is expected to clear the mark.
    input_->m_captureStarted = true;
    for (const Move& move : moves) {
        testing::internal::CaptureStderr();
        input_->OnMouseMove(move.x, move.y);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), move.err);
    }
    // Uncaptured: no pointer, and the next capture starts afresh.
    EXPECT_FALSE(input_->m_captureStarted);
    // The virtual pointer is left at zero after these moves.
    EXPECT_EQ(input_->m_virtualCursor.x, 0.0f);
    EXPECT_EQ(input_->m_virtualCursor.y, 0.0f);
    EXPECT_TRUE(desktop_->Host().Events().empty());
    EXPECT_TRUE(panel_->Host().Events().empty());
}

// While captured every move is measured from the client centre, where the system
// pointer is put back after each; the virtual pointer stays inside an ellipse of
// half-axes 0.9 and 0.7 times the larger half-size.
TEST_F(InputManagerTest, CapturedMovesSteerThePointerInsideTheEllipse) {
    // The steps show the offset being added up without a limit, then scaled by 0.9 across and 0.7
    // down. A total of (30, -40) gives (27, -28). A total x of 4030 is clamped to the rim, and
    // 2030 is still beyond it, so only -2030 more brings it back to 0.
    app_->m_cursorCaptured = true;
    const POINT centre = ScreenPoint(cx_, cy_);
    const POINT elsewhere{3, 3};
    struct Step {
        const char* name;
        int dx, dy;                    // the move, from the centre
        float pointerX, pointerY;      // expected, from the centre
    } steps[] = {
        // Without the centre's own coordinates in the offset: a first small move keeps
        // the pointer near the middle instead of throwing it to the rim.
        {"first captured move", 3, 4, 2.7f, 2.8f},
        {"a move that arrives at the centre", 0, 0, 2.7f, 2.8f},
        {"back to the middle", -3, -4, 0.0f, 0.0f},
        {"up and right", 30, -40, 27.0f, -28.0f},
        {"far to the right", 4000, 40, 0.9f * reach_, 0.0f},
        {"still beyond the rim", -2000, 0, 0.9f * reach_, 0.0f},
        {"travelled back inside", -2030, 0, 0.0f, 0.0f},
        {"far down", 0, 5000, 0.0f, 0.7f * reach_},
        {"far up", 0, -10000, 0.0f, -0.7f * reach_},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        // The system pointer is parked away from the centre, so the check after the move shows
        // whether the handler put it back.
        SetCursorPos(elsewhere.x, elsewhere.y);
        input_->OnMouseMove(cx_ + step.dx, cy_ + step.dy);
        // The tolerance scales with the reach, since the clamped values are fractions of it.
        EXPECT_NEAR(input_->m_virtualCursor.x, cx_ + step.pointerX, 1e-3f * reach_);
        EXPECT_NEAR(input_->m_virtualCursor.y, cy_ + step.pointerY, 1e-3f * reach_);
        EXPECT_EQ(input_->m_virtualCursor.z, 0.0f);
        const POINT now = Pointer();
        // A move that lands on the centre leaves the system pointer where it was, which here is
        // the parked point.
        const POINT expected = step.dx == 0 && step.dy == 0 ? elsewhere : centre;
        EXPECT_EQ(now.x, expected.x);
        EXPECT_EQ(now.y, expected.y);
    }
    const POINT last = Pointer();
    EXPECT_TRUE(input_->m_captureStarted);

    // A move while not captured ends that capture; the next one starts at the centre.
    app_->m_cursorCaptured = false;
    input_->OnMouseMove(cx_ + 500, cy_);
    EXPECT_FALSE(input_->m_captureStarted);
    // The uncaptured move keeps the clamped y from the last captured step.
    EXPECT_NEAR(input_->m_virtualCursor.y, cy_ - 0.7f * reach_, 1e-3f * reach_);  // kept
    const POINT unmoved = Pointer();
    EXPECT_EQ(unmoved.x, last.x);
    EXPECT_EQ(unmoved.y, last.y);
    app_->m_cursorCaptured = true;
    // After capturing again, +10 gives +9 across and y is back at the centre. The new capture
    // starts from the centre, not from the old offset.
    input_->OnMouseMove(cx_ + 10, cy_);
    EXPECT_NEAR(input_->m_virtualCursor.x, cx_ + 9.0f, 1e-3f);
    EXPECT_NEAR(input_->m_virtualCursor.y, static_cast<float>(cy_), 1e-3f);
}

// Which page each press and release reaches, and the controls shown once per press
// outside capture and once per release.
TEST_F(InputManagerTest, ButtonsReachTheDesktopPageOrThePanelUnderThePointer) {
    CCursor& cursor = app_->m_renderer.m_cursor;
    auto desktopClicks = [&] { return Clicks(*desktop_); };
    auto panelClicks = [&] { return Clicks(*panel_); };

    // Not captured: the desktop page at the window pixel.
    input_->m_captureStarted = true;
    testing::internal::CaptureStderr();
    input_->OnMouseDown(10, 20);
    // Outside capture both the press and the release show the controls. Each goes to the desktop
    // page at its own window pixel.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "MDown\nShow controls\n");
    EXPECT_FALSE(input_->m_captureStarted);
    testing::internal::CaptureStderr();
    input_->OnMouseUp(12, 22);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "MUp\nShow controls\n");
    auto clicks = desktopClicks();
    ASSERT_EQ(clicks.size(), 2u);
    EXPECT_FALSE(clicks[0].mouseUp);
    EXPECT_EQ(clicks[0].x, 10);
    EXPECT_EQ(clicks[0].y, 20);
    EXPECT_TRUE(clicks[1].mouseUp);
    EXPECT_EQ(clicks[1].x, 12);
    EXPECT_EQ(clicks[1].y, 22);
    EXPECT_EQ(clicks[1].clickCount, 1);
    EXPECT_TRUE(panel_->Host().Events().empty());

    // Captured, pointer mode, aimed at the panel: down and up at the hit pixel; the
    // release still goes to the desktop page.
    app_->m_cursorCaptured = true;
    // From the centre, a move of (3, 4) puts the virtual pointer at (2.7, 2.8) from it. The press
    // below cuts that to whole pixels, (2, 2).
    input_->OnMouseMove(cx_ + 3, cy_ + 4);
    ClearEvents();
    AimAtPanel(true);
    testing::internal::CaptureStderr();
    // While captured, the window position (30, 40) is not used for the panel. The panel gets the
    // pixel where the cursor ray hit it.
    input_->OnMouseDown(30, 40);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "MDown\n");
    EXPECT_EQ(cursor.m_hovered, static_cast<CSceneElement*>(&app_->m_vrPanel));
    // Whole pixels, toward zero.
    EXPECT_EQ(input_->m_virtualCursor.x, static_cast<float>(cx_ + 2));
    EXPECT_EQ(input_->m_virtualCursor.y, static_cast<float>(cy_ + 2));
    testing::internal::CaptureStderr();
    input_->OnMouseUp(30, 40);
    // A captured press shows no controls, but the release does.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "MUp\nShow controls\n");
    clicks = panelClicks();
    ASSERT_EQ(clicks.size(), 2u);
    EXPECT_FALSE(clicks[0].mouseUp);
    EXPECT_TRUE(clicks[1].mouseUp);
    // The right half's middle of a 500 x 90 page.
    for (const fake::MouseEvent& click : clicks) {
        EXPECT_NEAR(click.x, 375, 1);
        EXPECT_NEAR(click.y, 45, 1);
    }
    // Only the release reaches the desktop page, at the window pixel. The press went to the panel
    // alone.
    clicks = desktopClicks();
    ASSERT_EQ(clicks.size(), 1u);
    EXPECT_TRUE(clicks[0].mouseUp);
    EXPECT_EQ(clicks[0].x, 30);

    // Captured, and the panel not under the pointer, or no pointer mode, or no cursor:
    // nothing reaches the panel; each release still reaches the desktop page once.
    struct Case {
        const char* name;
        bool aimedAtPanel;
        bool pointerMode;
        bool cursor;
    } cases[] = {
        {"aimed away", false, true, true},
        {"gaze mode", true, false, true},
        {"no cursor", true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ClearEvents();
        AimAtPanel(c.aimedAtPanel);
        cursor.m_pointerMode = c.pointerMode;
        // The cursor itself is a marker that no pick would return. Aimed away, a pick sets it to
        // nullptr; in gaze mode or with no cursor, no pick is made and the marker stays.
        cursor.m_hovered = &cursor;  // a pick would change it
        // No cursor in the scene, as in the "no cursor" case. TearDown puts the cursor back.
        app_->m_renderer.m_scene.m_cursor = c.cursor ? &cursor : nullptr;
        testing::internal::CaptureStderr();
        input_->OnMouseDown(5, 6);
        input_->OnMouseUp(5, 6);
        // Each press and release pair logs both lines and shows the controls once, for the
        // release.
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "MDown\nMUp\nShow controls\n");
        EXPECT_TRUE(panelClicks().empty());
        clicks = desktopClicks();
        ASSERT_EQ(clicks.size(), 1u);
        EXPECT_TRUE(clicks[0].mouseUp);
        if (c.aimedAtPanel) {
            EXPECT_EQ(cursor.m_hovered, &cursor);
        } else {
            EXPECT_EQ(cursor.m_hovered, nullptr);
        }
    }
}

// A turn moves both pages by delta / 1200, that float quotient exactly: a tenth per notch,
// and for deltas that are no multiple of a notch (1, 9, -359) not delta / 120 * 0.1, which
// comes out one float step apart. The pages start each turn at 0, where the step shows.
TEST_F(InputManagerTest, WheelMovesBothHeadsetPagesATenthPerNotch) {
    struct Turn {
        float delta;
        const char* err;
        float moved;  // to the nearest 1e-6
    } turns[] = {{-120.0f, "-120\n", -0.1f}, {240.0f, "240\n", 0.2f},
                 {60.0f, "60\n", 0.05f},     {1.0f, "1\n", 0.000833f},
                 {9.0f, "9\n", 0.0075f},     {-359.0f, "-359\n", -0.299167f}};
    // One wheel turn moves both headsets' pages, whichever headset is in use.
    CVRDevice* devices[] = {&app_->m_renderer.m_oculus, &app_->m_renderer.m_steamVR};
    for (const Turn& turn : turns) {
        SCOPED_TRACE(turn.delta);
        for (CVRDevice* device : devices) device->m_browserDistance = 0.0f;
        testing::internal::CaptureStderr();
        // For example, -359 is printed as -359 and moves each page to -359 / 1200, which is about
        // -0.299167.
        input_->OnMouseWheel(turn.delta);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), turn.err);
        for (CVRDevice* device : devices) {
            // Exact equality with the float quotient. The EXPECT_NEAR below checks it against the
            // value written in the table.
            EXPECT_EQ(device->m_browserDistance, turn.delta / 1200.0f);
            EXPECT_NEAR(device->m_browserDistance, turn.moved, 1e-6f);
        }
    }
    // The wheel sends nothing to the panel's page.
    EXPECT_TRUE(panel_->Host().Events().empty());
}

}  // namespace
