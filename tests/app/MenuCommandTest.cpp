// The main window's menu commands on a real application: each posted to the window as
// the menu bar posts it and dispatched by the main loop's pump, reaching the player, the
// display format and the menu's check marks. The pages' browsers record what they are
// sent.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "../player/TestMedia.h"
#include "StartedApplication.h"
#include "app/KivApp.h"
#include "core/Globals.h"
#include "win32/Windows.h"

namespace {

using namespace std::chrono_literals;
using Strings = std::vector<std::string>;

class MenuCommandTest : public ApplicationWithFakePages {
protected:
    // Posts the command as a click on its menu item does, and pumps the window's
    // messages as the main loop does until the command has been handled.
    void Choose(UINT command) {
        ASSERT_TRUE(PostMessageW(app_->m_hWnd, WM_COMMAND, MAKEWPARAM(command, 0), 0));
        const auto end = std::chrono::steady_clock::now() + 30s;
        for (;;) {
            MSG msg;
            while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
                DispatchMessageW(&msg);
                if (msg.message == WM_COMMAND && LOWORD(msg.wParam) == command) return;
            }
            ASSERT_LT(std::chrono::steady_clock::now(), end) << "command " << command;
            std::this_thread::sleep_for(2ms);
        }
    }

    Strings PanelStrings() { return pages_->panel->MainFrame().ScriptCodes(); }
};

TEST_F(MenuCommandTest, TheDisplayMenuSetsTheFormatAndMovesTheCheck) {
    const struct {
        UINT command;
        int from;
        UINT fromItem;
        int to;
    } rows[] = {
        {ID_DISPLAY_SPHERICAL3D, 0, ID_DISPLAY_SPHERICAL2D, 1},
        {ID_DISPLAY_OVERUNDER, 1, ID_DISPLAY_SPHERICAL3D, 2},
        {ID_DISPLAY_SIDEBYSIDE, 2, ID_DISPLAY_OVERUNDER, 3},
        {ID_DISPLAY_SPHERICAL2D, 3, ID_DISPLAY_SIDEBYSIDE, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.command);
        app_->SetDisplayFormat(row.from);
        ASSERT_TRUE(MenuItemChecked(app_->m_hWnd, row.fromItem));
        Choose(row.command);
        EXPECT_EQ(app_->m_renderer.m_displayFormat, row.to);
        EXPECT_TRUE(MenuItemChecked(app_->m_hWnd, row.command));
        EXPECT_FALSE(MenuItemChecked(app_->m_hWnd, row.fromItem));
    }
}

// Play / Pause tells the panel what the player does now; Stop ends the video as its end
// does; the skips ask for a seek ten seconds away.
TEST_F(MenuCommandTest, ThePlaybackMenuDrivesThePlayer) {
    CPlayer& player = app_->m_player;
    const struct {
        const char* name;
        UINT command;
        bool playing;
        bool stopped;
        Strings panelStrings;
        std::int64_t seekTo;  // -1: none
    } rows[] = {
        {"Play / Pause while playing",
         ID_PLAYBACK_PLAYPAUSE,
         true,
         false,
         {"showPause(false);"},
         -1},
        {"Play / Pause while paused",
         ID_PLAYBACK_PLAYPAUSE,
         false,
         false,
         {"showPause(true);"},
         -1},
        {"Stop", ID_PLAYBACK_STOP, true, true, {"reset();"}, -1},
        {"Skip forward", ID_PLAYBACK_SKIPFORWARD, true, false, {}, 130000000},
        {"Skip backward", ID_PLAYBACK_SKIPBACKWARD, true, false, {}, 110000000},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        player.m_opened = true;
        player.m_state = CPlayer::STATE_PREPARED;  // every row on a prepared video
        player.m_playing = row.playing;
        player.m_duration = 600000000;
        player.m_clock = 120000000;
        player.m_seekPending = false;
        pages_->panel->MainFrame().Clear();
        pages_->desktop->MainFrame().Clear();
        testing::internal::CaptureStderr();
        Choose(row.command);
        const std::string err = testing::internal::GetCapturedStderr();

        EXPECT_EQ(PanelStrings(), row.panelStrings);
        if (row.stopped) {
            EXPECT_EQ(player.m_state.load(), CPlayer::STATE_FINISHED);
            EXPECT_FALSE(player.m_playing.load());
            EXPECT_NE(err.find("Player finished\n"), std::string::npos) << err;
            EXPECT_EQ(pages_->desktop->MainFrame().loads, Strings{g_UiPages[0]});
        } else {
            EXPECT_EQ(player.m_state.load(), CPlayer::STATE_PREPARED);
            EXPECT_TRUE(pages_->desktop->MainFrame().loads.empty());
        }
        EXPECT_EQ(player.m_seekPending.load(), row.seekTo >= 0);
        if (row.seekTo >= 0) {
            EXPECT_EQ(player.m_seekTarget.load(), row.seekTo);
        }
    }
    player.m_opened = false;
    player.m_playing = false;
    player.m_state = CPlayer::STATE_CLOSED;
}

// Types into the file dialog from another process, as a user does, once it shows.
class DialogTypist {
public:
    explicit DialogTypist(const std::string& keys)
        : m_thread([this, keys] {
              m_status = std::system(("timeout 60 xdotool search --sync --onlyvisible --name "
                                      "'^Open file\\.\\.\\.$' >/dev/null && " +
                                      keys)
                                         .c_str());
          }) {}
    ~DialogTypist() {
        if (m_thread.joinable()) m_thread.join();
    }
    // Whether the keys were typed; waits for the typist to end.
    bool Typed() {
        if (m_thread.joinable()) m_thread.join();
        return m_status == 0;
    }

private:
    int m_status = -1;
    std::thread m_thread;
};

// File > Open: a file typed into the dialog is the player's to play, in the display
// format of its name, and the panel hears its length; a cancelled dialog opens nothing.
TEST_F(MenuCommandTest, FileOpenPlaysTheChosenFileInTheFormatOfItsName) {
    const std::string clip =
        testmedia::Make("menu-open_3dh_LR.mp4", testmedia::Video("64x48", 2) + " -c:v mpeg4");
    ASSERT_FALSE(clip.empty());
    CPlayer& player = app_->m_player;

    {
        DialogTypist typist("xdotool key --delay 0 Escape");
        testing::internal::CaptureStdout();
        Choose(ID_FILE_OPEN);
        const std::string out = testing::internal::GetCapturedStdout();
        ASSERT_TRUE(typist.Typed());
        EXPECT_EQ(out.find("Dropped file"), std::string::npos) << out;
        EXPECT_TRUE(player.m_playlist.empty());
        EXPECT_FALSE(player.m_opened.load());
        EXPECT_EQ(app_->m_renderer.m_displayFormat, 0);
    }

    DialogTypist typist("xdotool type --delay 0 '" + clip + "' && xdotool key --delay 0 Return");
    testing::internal::CaptureStdout();
    Choose(ID_FILE_OPEN);
    const std::string out = testing::internal::GetCapturedStdout();
    ASSERT_TRUE(typist.Typed());
    EXPECT_NE(out.find("Dropped file " + clip + "\n"), std::string::npos) << out;
    EXPECT_EQ(player.m_playlist, Strings{clip});
    EXPECT_TRUE(player.m_opened.load());
    EXPECT_EQ(app_->m_renderer.m_displayFormat, 3);
    EXPECT_TRUE(MenuItemChecked(app_->m_hWnd, ID_DISPLAY_SIDEBYSIDE));
    EXPECT_FALSE(MenuItemChecked(app_->m_hWnd, ID_DISPLAY_SPHERICAL2D));
    const Strings sent = PanelStrings();
    EXPECT_NE(std::find(sent.begin(), sent.end(), "setTotalTime(\"00:02\");"), sent.end());
}

}  // namespace
