// The browser side of the protocol: page commands drive the player, open files and
// set the dwell cursor, and answer the sending page with its play state.

#include <gtest/gtest.h>

#include <iostream>
#include <string>
#include <vector>

#include "../player/TestMedia.h"
#include "../xaudio2/WaveCapture.h"
#include "FakeBrowser.h"
#include "PlayerHarness.h"
#include "StreamCapture.h"
#include "TestApplication.h"
#include "core/Globals.h"
#include "player/Player.h"
#include "drawing/Cursor.h"
#include "drawing/Scene.h"
#include "ui/OSRManager.h"
#include "ui/PageScripts.h"

namespace {

using harness::WaitFor;

// The player's sound goes into a file, not to a device.
const std::string g_wave = wavecapture::UseWaveOutput();

// 25 s, so that ten-second steps from the middle are not clamped. No sound: the sound
// decoder would move the clock to its first frame after each seek.
std::string SeekClip() {
    return testmedia::Make("ui-seek-25s.mkv", testmedia::Video("64x48", 25) + " -c:v mpeg4 -q:v 5");
}

class PageCommandTest : public ::testing::Test {
protected:
    PageCommandTest() { m_manager.AddRef(); }
    ~PageCommandTest() override { m_player.Destroy(); }

    void Send(const std::string& name, const std::vector<double>& doubles = {},
              const std::vector<int>& ints = {}, const std::string& text = "") {
        CefRefPtr<CefProcessMessage> message = CefProcessMessage::Create(name);
        CefRefPtr<CefListValue> args = message->GetArgumentList();
        for (size_t i = 0; i < doubles.size(); ++i) args->SetDouble(i, doubles[i]);
        for (size_t i = 0; i < ints.size(); ++i) args->SetInt(i, ints[i]);
        if (!text.empty()) args->SetString(0, text);
        EXPECT_TRUE(m_manager.OnProcessMessageReceived(m_page, PID_RENDERER, message)) << name;
    }
    // The scripts the page got since the last call.
    std::vector<fake::Script> Answers() {
        std::vector<fake::Script> scripts = m_page->MainFrame().Scripts();
        m_page->MainFrame().Clear();
        return scripts;
    }
    std::vector<std::string> AnswerCodes() {
        std::vector<std::string> codes;
        for (const fake::Script& s : Answers()) codes.push_back(s.code);
        return codes;
    }
    void StartPlaying(const std::string& path) {
        m_manager.m_player = &m_player;
        ASSERT_TRUE(m_player.Open(path.c_str()));
        m_player.Play();
        ASSERT_TRUE(WaitFor([&] { return m_player.IsPlaying(); }));
    }
    void WaitForSeek() {
        ASSERT_TRUE(WaitFor([&] { return !m_player.m_seekPending; }));
    }

    // First, so that it outlives the player's threads, which log.
    harness::LogCopy m_log{std::cerr};
    CTestApplication m_app;
    OSRManager m_manager{&m_app};
    CPlayer m_player;
    CefRefPtr<fake::Browser> m_page = new fake::Browser();
};

const std::vector<std::string> kPaused = {"showPause(false);"};
const std::vector<std::string> kPlaying = {"showPause(true);"};

TEST_F(PageCommandTest, PlayPauseAndLoadAnswerThePlayState) {
    StartPlaying(testmedia::Tone());

    Send("PLAY");
    EXPECT_FALSE(m_player.m_playing);
    EXPECT_FALSE(m_player.m_voiceStarted);
    const std::vector<fake::Script> answer = Answers();
    ASSERT_EQ(answer.size(), 1u);
    EXPECT_EQ(answer[0].code, "showPause(false);");
    EXPECT_EQ(answer[0].url, MainScriptUrl());
    EXPECT_EQ(answer[0].line, 0);
    EXPECT_EQ(MainScriptUrl(), g_FileUrlPrefix + "assets/js/main.js");

    Send("PLAY");
    EXPECT_TRUE(m_player.m_playing);
    EXPECT_TRUE(m_player.m_voiceStarted);
    EXPECT_EQ(AnswerCodes(), kPlaying);
    Send("LOAD", {}, {1, 2, 3, 4});
    EXPECT_EQ(AnswerCodes(), kPlaying);

    // PAUSE only ever pauses.
    Send("PAUSE");
    EXPECT_FALSE(m_player.m_playing);
    EXPECT_FALSE(m_player.m_voiceStarted);
    EXPECT_EQ(AnswerCodes(), kPaused);
    Send("PAUSE");
    EXPECT_FALSE(m_player.m_playing);
    EXPECT_EQ(AnswerCodes(), kPaused);
    Send("LOAD", {}, {0, 0, 0, 0});
    EXPECT_EQ(AnswerCodes(), kPaused);
    EXPECT_EQ(m_player.m_state, CPlayer::STATE_PREPARED);
}

TEST_F(PageCommandTest, PlayBeforeAnyFileStartsNothing) {
    m_manager.m_player = &m_player;
    Send("PLAY");
    EXPECT_FALSE(m_player.m_playing);
    EXPECT_EQ(AnswerCodes(), kPaused);
    Send("PAUSE");
    EXPECT_EQ(AnswerCodes(), kPaused);
}

TEST_F(PageCommandTest, SeeksVolumeAndTheSeekFlag) {
    StartPlaying(SeekClip());
    m_player.Pause();

    Send("VOLUME", {0.25});
    EXPECT_TRUE(m_log.Has("Volume changed to 0.25\n"));

    Send("SEEK_START");
    EXPECT_TRUE(m_player.m_seeking);
    Send("SEEK_START");
    EXPECT_TRUE(m_player.m_seeking);
    Send("SEEK", {0.5});
    EXPECT_FALSE(m_player.m_seeking);
    const int64_t middle = m_player.m_seekTarget;
    EXPECT_NEAR(middle / 1e6, 12.5, 0.1);
    WaitForSeek();
    EXPECT_EQ(m_player.m_clock, middle);

    // "NEXT" steps back ten seconds and "PREVIOUS" ten seconds on.
    Send("NEXT");
    EXPECT_EQ(m_player.m_seekTarget, middle - 10000000);
    WaitForSeek();
    Send("PREVIOUS");
    EXPECT_EQ(m_player.m_seekTarget, middle);
    WaitForSeek();

    // A seek without its start still clears the flag.
    Send("SEEK", {0.0});
    EXPECT_FALSE(m_player.m_seeking);
    EXPECT_EQ(m_player.m_seekTarget, 0);
    EXPECT_TRUE(Answers().empty());
}

TEST_F(PageCommandTest, WithoutAPlayerOnlyFilesAndTheCursorAreServed) {
    CScene scene(nullptr);
    CCursor cursor;
    scene.m_cursor = &cursor;
    m_app.scene = &scene;
    cursor.m_elapsed = 0.4f;

    StreamCapture err(std::cerr);
    for (const char* name : {"PLAY", "PAUSE", "VOLUME", "SEEK_START", "SEEK", "LOAD", "NEXT",
                             "PREVIOUS", "CLOSE", "play", "", "SOMETHING"}) {
        Send(name, {0.5});
    }
    EXPECT_TRUE(Answers().empty());
    EXPECT_EQ(err.Text(), "");

    // '#' stands for each path separator.
    Send("VIDEO", {}, {}, "C:#media#clip.mp4");
    EXPECT_EQ(m_app.openedFiles, std::vector<std::string>{"C:/media/clip.mp4"});
    EXPECT_EQ(err.Text(), "Play C:/media/clip.mp4\n");

    Send("STARE_ENTER", {}, {1500});
    EXPECT_EQ(cursor.m_state, Staring);
    EXPECT_FLOAT_EQ(cursor.m_threshold, 1.5f);
    EXPECT_FLOAT_EQ(cursor.m_elapsed, 0.4f);
    Send("STARE_ENTER", {}, {0});
    EXPECT_FLOAT_EQ(cursor.m_threshold, 0.0f);
    Send("STARE_EXIT");
    EXPECT_EQ(cursor.m_state, Idle);
    EXPECT_FLOAT_EQ(cursor.m_threshold, 0.001f);
    EXPECT_FLOAT_EQ(cursor.m_elapsed, 0.0f);
    EXPECT_EQ(err.Text(), "Play C:/media/clip.mp4\nStare enter\nStare enter\nStare exit\n");
    EXPECT_TRUE(Answers().empty());

    // A scene without a cursor: the log lines only.
    scene.m_cursor = nullptr;
    Send("STARE_ENTER", {}, {900});
    Send("STARE_EXIT");
    EXPECT_FLOAT_EQ(cursor.m_threshold, 0.001f);
    EXPECT_TRUE(err.Text().ends_with("Stare exit\nStare enter\nStare exit\n"));
}

}  // namespace
