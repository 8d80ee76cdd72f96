// What the application sends the pages when the player reports, and the panel's time
// from the application's progress thread, on a real application whose pages' browsers
// record what they are sent.
#include <gtest/gtest.h>

#include <cstdint>
#include <iostream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "PlayerHarness.h"
#include "StartedApplication.h"
#include "app/KivApp.h"
#include "core/Globals.h"
#include "ui/PageScripts.h"

namespace {

using Scripts = std::vector<std::string>;

using harness::WaitFor;

class PlayerEventsTest : public ApplicationWithFakePages {
protected:
    fake::Frame& Panel() { return pages_->panel->MainFrame(); }
    fake::Frame& Desktop() { return pages_->desktop->MainFrame(); }

    // Every script the panel received ran in its main frame under the main script's
    // address from line 0; their codes in order.
    Scripts PanelScripts() {
        Scripts codes;
        for (const fake::Script& script : Panel().Scripts()) {
            EXPECT_EQ(script.url, MainScriptUrl()) << script.code;
            EXPECT_EQ(script.line, 0) << script.code;
            codes.push_back(script.code);
        }
        return codes;
    }

    // What std::cerr receives meanwhile. Made while no other thread writes, and
    // destroyed after TearDown has ended the application's threads.
    std::optional<harness::LogCopy> log_;
};

// Reported on a thread of the player's: the prepared video's pages and, while it plays,
// the pause button; the end of the video, or its close while it plays, resets the panel.
TEST_F(PlayerEventsTest, APreparedVideoShowsPauseWhilePlayingAndItsEndResetsThePanel) {
    CPlayer& player = app_->m_player;
    struct Row {
        const char* name;
        int from, to;
        bool playing;
        Scripts panelScripts, panelLoads, desktopLoads;
    } rows[] = {
        {"prepared while playing", CPlayer::STATE_OPENING, CPlayer::STATE_PREPARED, true,
         {"showPause(true);"}, {g_UiPages[4]}, {g_UiPages[1]}},
        {"prepared while paused", CPlayer::STATE_OPENING, CPlayer::STATE_PREPARED, false, {},
         {g_UiPages[4]}, {g_UiPages[1]}},
        {"finished", CPlayer::STATE_PREPARED, CPlayer::STATE_FINISHED, false, {"reset();"}, {},
         {g_UiPages[0]}},
        {"closed while playing", CPlayer::STATE_PREPARED, CPlayer::STATE_DESTROYING, true,
         {"reset();"}, {}, {g_UiPages[0]}},
        {"closed after the end", CPlayer::STATE_FINISHED, CPlayer::STATE_DESTROYING, false, {},
         {}, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Panel().Clear();
        Desktop().Clear();
        player.m_playing = row.playing;
        testing::internal::CaptureStderr();
        std::thread([&] { app_->OnStateChanged(&player, row.from, row.to); }).join();
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(PanelScripts(), row.panelScripts);
        EXPECT_EQ(Panel().loads, row.panelLoads);
        EXPECT_EQ(Desktop().loads, row.desktopLoads);
        EXPECT_TRUE(Desktop().scripts.empty());
    }
    player.m_playing = false;
}

// Every cycle the time, the played fraction and the length, as three scripts in that
// order. While the seek bar is dragged each cycle writes a line to the error log
// instead and sends nothing; let go, the scripts come again with the new time.
TEST_F(PlayerEventsTest, TheProgressThreadSendsTheTimeEachCycleAndHoldsWhileTheSeekBarIsDragged) {
    CPlayer& player = app_->m_player;
    player.m_duration = 60000000;
    player.m_clock = 30000000;
    log_.emplace(std::cerr);
    pages_->StartProgressThread();

    ASSERT_TRUE(WaitFor([&] { return Panel().Scripts().size() >= 6; }));
    const Scripts halfway = {"setCurrentTime(\"00:30\");", "setProgress(0.5);",
                             "setTotalTime(\"01:00\");"};
    const Scripts sent = PanelScripts();
    for (std::size_t i = 0; i < sent.size() - sent.size() % 3; ++i) {
        EXPECT_EQ(sent[i], halfway[i % 3]) << i;
    }

    const std::string blocked = "Block seek update\n";
    player.m_seeking = true;
    ASSERT_TRUE(WaitFor([&] { return log_->Count(blocked) >= 1; }));
    // Every line counted after this one is written after the panel was emptied: the
    // cycle that the first of them begins is over when the second is written.
    Panel().Clear();
    const std::size_t lines = log_->Count(blocked);
    ASSERT_TRUE(WaitFor([&] { return log_->Count(blocked) >= lines + 2; }));
    EXPECT_EQ(PanelScripts(), Scripts{});

    player.m_clock = 45000000;
    player.m_seeking = false;
    ASSERT_TRUE(WaitFor([&] { return Panel().Scripts().size() >= 3; }));
    const Scripts resumed = PanelScripts();
    EXPECT_EQ(Scripts(resumed.begin(), resumed.begin() + 3),
              (Scripts{"setCurrentTime(\"00:45\");", "setProgress(0.75);",
                       "setTotalTime(\"01:00\");"}));
}

TEST_F(PlayerEventsTest, EachOpeningSendsTheLengthInMinutesAndSeconds) {
    const struct {
        std::int64_t durationUs;
        const char* script;
    } cases[] = {
        {0, "setTotalTime(\"00:00\");"},
        {61500000, "setTotalTime(\"01:01\");"},
        {7384000000, "setTotalTime(\"123:04\");"},
    };
    for (const auto& c : cases) {
        Panel().Clear();
        app_->m_player.m_duration = c.durationUs;
        app_->SendTotalTime();
        EXPECT_EQ(PanelScripts(), Scripts{c.script});
    }
}

// The player's errors and notes reach the error log with their text; an error always
// answers that the file is to be closed.
TEST_F(PlayerEventsTest, TheErrorLogNamesThePlayersErrorsAndNotes) {
    CPlayer& player = app_->m_player;
    const struct {
        PlayerException error;
        const char* line;
    } errors[] = {
        {PlayerException(CPlayer::ERR_NO_VIDEO_STREAM, "No video stream found"),
         "Error: No video stream found\n"},
        {PlayerException(CPlayer::ERR_OPEN_FILE, ""), "Error: Unknown exception\n"},
    };
    for (const auto& e : errors) {
        testing::internal::CaptureStderr();
        EXPECT_FALSE(app_->OnError(&player, e.error));
        EXPECT_EQ(testing::internal::GetCapturedStderr(), e.line);
    }
    const struct {
        int code;
        const char* message;
        const char* line;
    } notes[] = {
        {CPlayer::INFO_DROPPING_FRAMES, "Dropping frames", "Info: (1) Dropping frames\n"},
        {CPlayer::INFO_SLOW_DECODING, "Slow decoding", "Info: (2) Slow decoding\n"},
        {-12, "", "Info: (-12) \n"},
    };
    for (const auto& n : notes) {
        testing::internal::CaptureStderr();
        app_->OnInfo(&player, n.code, n.message);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), n.line);
    }
    EXPECT_TRUE(PanelScripts().empty());
}

}  // namespace
