#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <limits>
#include <map>
#include <set>

#include "../xaudio2/WaveCapture.h"
#include "PlayerHarness.h"
#include "TestMedia.h"

extern "C" {
#include <libavutil/log.h>
}

namespace {

using harness::WaitFor;

const std::string g_wave = wavecapture::UseWaveOutput();

class PlayerTest : public ::testing::Test {
protected:
    void SetUp() override { m_player.m_listener = &m_listener; }
    // The frame loop ends first: the frame tick never runs while Destroy does.
    void TearDown() override {
        StopLoop();
        m_player.Destroy();
    }

    // Opens and plays until the first picture is on the surface.
    void StartPlaying(const std::string& path, int width, int height) {
        m_surface = std::make_unique<harness::TestSurface>(width, height);
        ASSERT_TRUE(m_player.Open(path.c_str()));
        m_player.Play();
        m_loop = std::make_unique<harness::FrameLoop>(m_player, m_surface.get());
        ASSERT_TRUE(WaitFor([&] { return m_surface->Uploads() > 0; }));
    }
    void StopLoop() { m_loop.reset(); }

    harness::LogCopy m_log{std::cerr};
    harness::Listener m_listener;
    CPlayer m_player;
    std::unique_ptr<harness::TestSurface> m_surface;
    std::unique_ptr<harness::FrameLoop> m_loop;
};

TEST_F(PlayerTest, PlaysAClipToItsEnd) {
    StartPlaying(testmedia::Tone(), 320, 240);
    EXPECT_TRUE(m_log.Has("First frame\n"));
    EXPECT_EQ(m_listener.width, 320);
    EXPECT_EQ(m_listener.height, 240);
    ASSERT_TRUE(WaitFor([&] { return m_listener.Saw(CPlayer::STATE_FINISHED); }));
    EXPECT_EQ(m_listener.States(), (std::vector<int>{1, 1, 2, 4}));
    EXPECT_EQ(m_listener.videoQueueAtFinish, std::vector<size_t>{0});
    EXPECT_EQ(m_log.Count("Finished reading"), 1u);
    // The data-source thread stops the clock and the playing flag just after it has
    // told the listener.
    EXPECT_TRUE(WaitFor([&] { return !m_player.m_playing && m_player.m_clock == 0; }))
        << m_player.m_playing << " " << m_player.m_clock;
    EXPECT_NEAR(static_cast<double>(m_player.m_duration), 1000000, 50000);
    EXPECT_EQ(m_player.GetDurationString(), "00:01");
    StopLoop();
    EXPECT_EQ(m_surface->lastPitch, 320);
    EXPECT_EQ(m_surface->last.size(), 320u * 240 * 3 / 2);
    EXPECT_TRUE(m_player.Destroy());
    EXPECT_EQ(m_listener.States(), (std::vector<int>{1, 1, 2, 4, 5, 0}));
}

// Every picture of a clip reaches the surface, the last one included, before the
// player reports the end: what the decoder still holds at the end of the input and
// what waits in the ring are shown too.
TEST_F(PlayerTest, EveryPictureIsHandedOverBeforeTheFinish) {
    struct Case {
        std::string path;
        int width, height, frames;
    };
    const Case cases[] = {
        {testmedia::Numbered("numbered.mp4", "64x48", 100, "-c:v libx264"), 64, 48, 100},
        {testmedia::Numbered("numbered.h264", "64x48", 75, "-c:v libx264 -f h264"), 64, 48, 75},
        {testmedia::Numbered("numbered-1x1.mkv", "1x1", 10, "-c:v ffv1"), 1, 1, 10},
        {testmedia::Numbered("numbered-2x1.mkv", "2x1", 10, "-c:v ffv1"), 2, 1, 10},
        {testmedia::Numbered("numbered-3x3.mkv", "3x3", 10, "-c:v ffv1"), 3, 3, 10},
    };
    size_t finishes = 0;
    size_t skipped = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        m_listener.Clear();
        std::vector<uint8_t> shownAtFinish;
        bool stalled = false;
        StartPlaying(c.path, c.width, c.height);
        harness::TestSurface* surface = m_surface.get();
        m_listener.SetHook([&](int state) {
            if (state != CPlayer::STATE_FINISHED) return;
            shownAtFinish = surface->FirstLuma();
            // The player stops waiting for pictures that nobody took for its stall time,
            // which only a starved machine sees; one that took none has not stalled.
            stalled =
                m_player.m_lastHandOver != 0 && av_gettime_relative() - m_player.m_lastHandOver >
                                                    CPlayer::HANDOVER_STALL_MS * 1000LL;
        });
        ASSERT_TRUE(WaitFor([&] { return m_listener.Saw(CPlayer::STATE_FINISHED); }));
        m_listener.SetHook(nullptr);
        StopLoop();
        m_player.Destroy();
        EXPECT_EQ(m_log.Count("Finished reading"), ++finishes);
        ASSERT_FALSE(shownAtFinish.empty());
        if (stalled) {
            ++skipped;
            continue;
        }
        std::set<int> shown;
        for (uint8_t luma : shownAtFinish) shown.insert(testmedia::PictureNumber(luma));
        ASSERT_FALSE(shown.empty());
        EXPECT_EQ(*shown.rbegin(), c.frames - 1);
        // A picture may only be passed over when the tick fell behind, which it says.
        if (std::count(m_listener.infos.begin(), m_listener.infos.end(),
                       CPlayer::INFO_DROPPING_FRAMES) == 0) {
            EXPECT_EQ(shown.size(), static_cast<size_t>(c.frames));
        }
        // The tick comes several times per picture; each picture goes up once.
        EXPECT_EQ(shownAtFinish.size(), shown.size());
    }
    EXPECT_LT(skipped, std::size(cases)) << "every clip stalled";
}

// Every tick hands the due picture over. The picture on screen is not uploaded again
// into the surface that holds it, but a surface that does not hold it gets it at its
// first tick.
TEST_F(PlayerTest, ASurfaceWithoutThePictureOnScreenGetsIt) {
    StartPlaying(testmedia::Slow(), 64, 48);
    StopLoop();
    // The loop's ticks after the first upload found the same picture due.
    EXPECT_EQ(m_surface->Uploads(), 1);
    EXPECT_TRUE(m_player.UpdateSurface(m_surface.get()));
    EXPECT_EQ(m_surface->Uploads(), 1);
    harness::TestSurface other(64, 48);
    EXPECT_TRUE(m_player.UpdateSurface(&other));
    EXPECT_EQ(other.Uploads(), 1);
    EXPECT_TRUE(m_player.UpdateSurface(m_surface.get()));
    EXPECT_EQ(m_surface->Uploads(), 2);
    EXPECT_TRUE(m_player.UpdateSurface(m_surface.get()));
    EXPECT_EQ(m_surface->Uploads(), 2);
    EXPECT_EQ(other.Uploads(), 1);
}

// After the whole file was read and the decoder gave out its last picture, but before
// that picture was shown, a seek plays on from the target and the file ends again.
TEST_F(PlayerTest, ASeekAfterTheEndOfInputPlaysOn) {
    StartPlaying(testmedia::Numbered("numbered.mp4", "64x48", 100, "-c:v libx264"), 64, 48);
    // Paused on the frame thread as picture 98 goes up: 99 is still to be shown.
    std::atomic<bool> paused{false};
    m_surface->SetUploadHook([&](uint8_t luma) {
        if (testmedia::PictureNumber(luma) >= 98 && !paused.exchange(true)) {
            m_player.TogglePause();
        }
    });
    ASSERT_TRUE(WaitFor([&] { return paused && !m_player.m_playing; }));
    m_surface->SetUploadHook(nullptr);
    EXPECT_TRUE(
        WaitFor([&] { return m_player.m_videoEndSerial == m_player.m_videoQueue.Serial(); }));
    EXPECT_FALSE(m_listener.Saw(CPlayer::STATE_FINISHED));

    const size_t before = m_surface->FirstLuma().size();
    const auto shownSince = [&](int from, int to) {
        std::vector<uint8_t> luma = m_surface->FirstLuma();
        return std::any_of(luma.begin() + before, luma.end(), [&](uint8_t l) {
            const int n = testmedia::PictureNumber(l);
            return n >= from && n <= to;
        });
    };
    m_player.Seek(1000000);
    ASSERT_TRUE(WaitFor([&] { return !m_player.m_seekPending; }));
    m_player.TogglePause();
    ASSERT_TRUE(WaitFor([&] { return shownSince(20, 40); }));
    ASSERT_TRUE(WaitFor([&] { return m_listener.Saw(CPlayer::STATE_FINISHED); }));
    EXPECT_TRUE(shownSince(99, 99));
}

// A surface that cannot take pictures (its creation failed) does not keep the player
// from finishing: once the input is read and nothing is presented for a while, it ends.
TEST_F(PlayerTest, ASurfaceThatTakesNoPictureStillLetsTheFileFinish) {
    harness::TestSurface broken(320, 240);
    broken.made = false;
    ASSERT_TRUE(m_player.Open(testmedia::Tone().c_str()));
    m_player.Play();
    m_loop = std::make_unique<harness::FrameLoop>(m_player, &broken);
    EXPECT_TRUE(WaitFor([&] { return m_listener.Saw(CPlayer::STATE_FINISHED); }, 15.0));
    EXPECT_EQ(broken.Uploads(), 0);
}

// Only regular files are opened: a FIFO (whose open would wait for a writer) or a
// folder fails at once with the open-file error.
TEST_F(PlayerTest, OnlyRegularFilesAreOpened) {
    const std::filesystem::path fifo =
        std::filesystem::temp_directory_path() / ("lumaview-fifo-" + std::to_string(getpid()));
    std::filesystem::remove(fifo);
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    for (const std::string& path :
         {fifo.string(), std::filesystem::temp_directory_path().string()}) {
        m_listener.Clear();
        auto opened = std::async(std::launch::async, [&] { return m_player.Open(path.c_str()); });
        const bool prompt = opened.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
        if (!prompt) {
            // Let a blocked open go on, so that the test ends instead of hanging.
            for (int i = 0; i < 100 && opened.wait_for(std::chrono::milliseconds(50)) !=
                                           std::future_status::ready;
                 ++i) {
                const int writer = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
                if (writer >= 0) close(writer);
            }
        }
        EXPECT_TRUE(prompt) << path;
        EXPECT_FALSE(opened.get());
        ASSERT_EQ(m_listener.errors.size(), 1u) << path;
        EXPECT_EQ(m_listener.errors[0].first, CPlayer::ERR_OPEN_FILE);
        EXPECT_EQ(m_listener.errors[0].second, "Error opening file: Not a regular file");
        EXPECT_EQ(m_listener.States(), (std::vector<int>{1, 5, 0}));
    }
    std::filesystem::remove(fifo);
}

TEST_F(PlayerTest, ReportsFilesThatCannotBePlayed) {
    struct Case {
        std::string path;
        int code;
        std::string message;
    };
    const Case cases[] = {
        {"/nonexistent/clip.mp4", 2, "Error opening file: No such file or directory"},
        {testmedia::RandomBytes(), 2,
         "Error opening file: Invalid data found when processing input"},
        {testmedia::SoundOnly(), 4, "No video stream found: "},
    };
    for (const Case& c : cases) {
        m_listener.Clear();
        EXPECT_FALSE(m_player.Open(c.path.c_str()));
        ASSERT_EQ(m_listener.errors.size(), 1u) << c.path;
        EXPECT_EQ(m_listener.errors[0].first, c.code);
        EXPECT_EQ(m_listener.errors[0].second, c.message);
        EXPECT_EQ(m_listener.States(), (std::vector<int>{1, 5, 0}));
        EXPECT_EQ(m_player.m_state, CPlayer::STATE_CLOSED);
        // The following Play finds nothing open and does nothing.
        m_player.Play();
        EXPECT_FALSE(m_player.m_playing);
    }
    EXPECT_TRUE(m_log.Has("No video stream found\n"));
}

// The length is the file's own from the moment it opens: a file that cannot be opened,
// or whose probe fails, has none, whatever the file before it had.
TEST_F(PlayerTest, AFileThatCannotBePlayedHasNoLengthOfTheFileBefore) {
    const std::string empty = testmedia::Produce("empty.mp4", [](const auto& temporary) {
        return static_cast<bool>(std::ofstream(temporary));
    });
    // Written with its index at the end, which the cut takes away.
    const std::string cut = testmedia::Produce("cut.mp4", [](const auto& temporary) {
        const std::string whole =
            testmedia::Make("uncut.mp4", testmedia::Video("64x48", 1) + " -c:v mpeg4");
        if (whole.empty()) return false;
        std::filesystem::copy_file(whole, temporary,
                                   std::filesystem::copy_options::overwrite_existing);
        std::filesystem::resize_file(temporary, std::filesystem::file_size(whole) / 2);
        return true;
    });
    const struct {
        std::string path;
        std::pair<int, std::string> error;
    } cases[] = {
        {"/nonexistent/clip.mp4", {2, "Error opening file: No such file or directory"}},
        {empty, {2, "Error opening file: Invalid data found when processing input"}},
        {cut, {2, "Error opening file: Invalid data found when processing input"}},
        {testmedia::NoProgramTable(), {3, "Failed to get stream info: End of file"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        ASSERT_TRUE(m_player.Open(testmedia::Long().c_str()));
        EXPECT_EQ(m_player.GetDurationString(), "00:06");
        m_listener.Clear();
        EXPECT_FALSE(m_player.Open(c.path.c_str()));
        EXPECT_EQ(m_listener.errors, (std::vector<std::pair<int, std::string>>{c.error}));
        EXPECT_EQ(m_player.m_duration, 0);
        EXPECT_EQ(m_player.GetDurationString(), "00:00");
    }
}

TEST_F(PlayerTest, AVideoCodecWithoutDecoderIsReportedTwice) {
    const std::string clip = testmedia::UnknownCodec();
    ASSERT_FALSE(clip.empty());
    EXPECT_FALSE(m_player.Open(clip.c_str()));
    ASSERT_EQ(m_listener.errors.size(), 2u);
    EXPECT_EQ(m_listener.errors[0], std::make_pair(6, std::string("Unsupported video codec")));
    EXPECT_EQ(m_listener.errors[1],
              std::make_pair(5, std::string("Failed to open video stream: ")));
    EXPECT_EQ(m_listener.States(), (std::vector<int>{1, 5, 0, 5, 0}));
    EXPECT_EQ(m_player.m_state, CPlayer::STATE_CLOSED);
}

TEST_F(PlayerTest, ThrowsWithoutAListener) {
    m_player.m_listener = nullptr;
    try {
        m_player.Open("/nonexistent/clip.mp4");
        FAIL() << "no exception";
    } catch (const PlayerException& error) {
        EXPECT_EQ(error.m_code, CPlayer::ERR_OPEN_FILE);
    }
    EXPECT_EQ(m_player.m_state, CPlayer::STATE_CLOSED);
}

TEST_F(PlayerTest, PauseHoldsTheClockAndResumeGoesOnFromIt) {
    StartPlaying(testmedia::Long(), 320, 240);
    ASSERT_TRUE(WaitFor([&] { return m_player.m_clock > 300000; }));
    m_player.TogglePause();
    EXPECT_FALSE(m_player.m_playing);
    const int64_t held = m_player.m_clock;
    // The application's frame keeps ticking while paused.
    harness::TestSurface other(320, 240);
    for (int i = 0; i < 20; ++i) {
        EXPECT_FALSE(m_player.UpdateSurface(&other));
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(m_player.m_clock, held);
    EXPECT_EQ(m_player.GetCurrentTimeString(), CPlayer::FormatTime(held));
    m_player.TogglePause();
    EXPECT_TRUE(m_player.m_playing);
    ASSERT_TRUE(WaitFor([&] { return m_player.m_clock > held + 100000; }));
    EXPECT_LT(m_player.m_clock, held + 1500000);
}

TEST_F(PlayerTest, StopThenPlayStartsAgainFromTheBeginning) {
    StartPlaying(testmedia::Long(), 320, 240);
    ASSERT_TRUE(WaitFor([&] { return m_player.m_clock > 500000; }));
    m_player.Stop();
    EXPECT_EQ(m_player.m_state, CPlayer::STATE_FINISHED);
    EXPECT_TRUE(m_player.m_opened);
    m_listener.Clear();
    m_player.Play();
    EXPECT_EQ(m_listener.States(), (std::vector<int>{5, 0, 1, 1}));
    ASSERT_TRUE(WaitFor([&] { return m_player.m_firstFrameShown.load(); }));
    EXPECT_LT(m_player.m_clock, 400000);
    EXPECT_EQ(m_log.Count("First frame\n"), 2u);
}

TEST_F(PlayerTest, SeeksAreClampedAndOneAtATime) {
    StartPlaying(testmedia::Long(), 320, 240);
    m_player.TogglePause();  // the decoders take nothing while paused
    m_player.Seek(-5000000);
    EXPECT_EQ(m_player.m_seekTarget, 0);
    m_player.Seek(3000000);  // dropped: the first is still pending
    EXPECT_EQ(m_player.m_seekTarget, 0);
    ASSERT_TRUE(WaitFor([&] { return !m_player.m_seekPending; }));
    EXPECT_EQ(m_log.Count("Seek requested\n"), 1u);
    {
        std::lock_guard lock(m_player.m_videoQueue.m_mutex);
        ASSERT_FALSE(m_player.m_videoQueue.m_items.empty());
        EXPECT_EQ(m_player.m_videoQueue.m_items.front().type, CPlayer::PACKET_FLUSH);
        EXPECT_EQ(m_player.m_videoQueue.m_items.front().serial, 1);
    }
    EXPECT_TRUE(m_log.Has("aq received FLUSH packet. Serial is now 1\n"));
    EXPECT_TRUE(m_log.Has("vq received FLUSH packet. Serial is now 1\n"));

    m_player.Seek(99000000);
    EXPECT_EQ(m_player.m_seekTarget, m_player.m_duration.load());
    ASSERT_TRUE(WaitFor([&] { return !m_player.m_seekPending; }));

    m_player.m_clock = 2000000;
    m_player.SeekBackward(10.0);
    EXPECT_EQ(m_player.m_seekTarget, 0);
    ASSERT_TRUE(WaitFor([&] { return !m_player.m_seekPending; }));
    m_player.m_clock = 1000000;
    m_player.SeekForward(2.0);
    EXPECT_EQ(m_player.m_seekTarget, 3000000);
    ASSERT_TRUE(WaitFor([&] { return !m_player.m_seekPending; }));

    // Playing on from the seek: the clock stands at the target, the audio decoder
    // flushes, and pictures come again.
    m_player.TogglePause();
    const int uploads = m_surface->Uploads();
    ASSERT_TRUE(WaitFor([&] { return m_surface->Uploads() > uploads + 5; }));
    EXPECT_GE(m_player.m_clock, 3000000);
    EXPECT_TRUE(WaitFor([&] { return m_log.Has("Flushed audio buffers\n"); }));
    EXPECT_TRUE(m_log.Has("PV: Got FLUSH packet"));
}

TEST_F(PlayerTest, ASeekOneMicrosecondAwayIsRejectedByTheWindow) {
    static std::atomic<int> seekErrors{0};
    av_log_set_callback([](void*, int level, const char* format, va_list) {
        if (level <= AV_LOG_ERROR &&
            std::string(format).find("error while seeking") != std::string::npos) {
            ++seekErrors;
        }
    });
    StartPlaying(testmedia::Long(), 320, 240);
    m_player.TogglePause();
    m_player.m_clock = 2000000;
    m_player.Seek(2000001);
    ASSERT_TRUE(WaitFor([&] { return !m_player.m_seekPending; }));
    av_log_set_callback(av_log_default_callback);
    EXPECT_EQ(seekErrors, 1);
    EXPECT_EQ(m_player.m_clock, 2000001);
}

TEST_F(PlayerTest, SeekWithoutAFileDoesNothing) {
    m_player.Seek(1000000);
    EXPECT_FALSE(m_player.m_seekPending);
    EXPECT_FALSE(m_log.Has("Seek requested"));
}

TEST_F(PlayerTest, AnEmptyPlaylistOpensNothing) {
    m_player.SetPlaylist({});
    EXPECT_TRUE(m_player.m_playlist.empty());
    EXPECT_FALSE(m_player.m_opened);
    EXPECT_EQ(m_player.m_state, CPlayer::STATE_CLOSED);
}

TEST_F(PlayerTest, AnOddSizePictureIsLaidOutWithoutPadding) {
    StartPlaying(testmedia::OddRed(), 321, 241);
    StopLoop();
    const int w = 321, h = 241, chromaPitch = 322, chromaRows = 121;
    ASSERT_EQ(m_surface->last.size(), static_cast<size_t>(w * h + chromaPitch * chromaRows));
    EXPECT_EQ(m_surface->lastPitch, 321);
    const std::vector<uint8_t>& bytes = m_surface->last;
    // Red: Y 81, U 90, V 240 in limited range; every row, the last column included.
    for (int y = 0; y < h; y += 40) {
        EXPECT_NEAR(bytes[y * w], 81, 4) << y;
        EXPECT_NEAR(bytes[y * w + w - 1], 81, 4) << y;
    }
    EXPECT_NEAR(bytes[(h - 1) * w + w - 1], 81, 4);
    const uint8_t* chroma = bytes.data() + w * h;
    for (int y = 0; y < chromaRows; y += 30) {
        EXPECT_NEAR(chroma[y * chromaPitch], 90, 6) << y;
        EXPECT_NEAR(chroma[y * chromaPitch + 1], 240, 6) << y;
        EXPECT_NEAR(chroma[y * chromaPitch + chromaPitch - 1], 240, 6) << y;
    }
}

TEST_F(PlayerTest, ASurfaceOfAnotherSizeGetsNoUpload) {
    harness::TestSurface wrong(640, 480);
    ASSERT_TRUE(m_player.Open(testmedia::Tone().c_str()));
    m_player.Play();
    ASSERT_TRUE(WaitFor([&] { return m_player.m_state == CPlayer::STATE_PREPARED; }));
    for (int i = 0; i < 10; ++i) EXPECT_FALSE(m_player.UpdateSurface(&wrong));
    EXPECT_EQ(wrong.Uploads(), 0);
}

// Times count from the file's first stamp: a recording's transport stream that starts
// at 3001 s and a Matroska clip that starts at 1.4 s play in real time from their first
// picture, in step with their sound, over a seek bar as long as the clip, to their
// end. A picture that begins after the sound keeps its distance from it: the file's
// start is the sound's.
TEST_F(PlayerTest, ClipsPlayFromTheirFirstStampInStepWithTheirSound) {
    struct Case {
        std::string path;
        double length;        // seconds
        double pictureStart;  // seconds after the file's start
        std::string durationText;
    };
    const Case cases[] = {
        {testmedia::LateTransportStream(), 2.0, 0.0, "00:02"},
        {testmedia::Numbered("late-1.4.mkv", "64x48", 50, "-c:v mpeg4 -output_ts_offset 1.4"), 2.0,
         0.0, "00:02"},
        {testmedia::PictureAfterSound(), 3.0, 1.0, "00:03"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        m_listener.Clear();
        // Each picture's first upload: the clock, and the sound played by then.
        struct Shown {
            double clock;
            double sound;
        };
        std::mutex mutex;
        std::map<int, Shown> shown;
        StartPlaying(c.path, 64, 48);
        EXPECT_NEAR(static_cast<double>(m_player.m_duration) / 1e6, c.length, 0.1);
        EXPECT_EQ(m_player.GetDurationString(), c.durationText);
        m_surface->SetUploadHook([&](uint8_t luma) {
            double sound = -1.0;
            if (m_player.m_sourceVoice) {
                XAUDIO2_VOICE_STATE voice{};
                m_player.m_sourceVoice->GetState(&voice);
                sound =
                    static_cast<double>(voice.SamplesPlayed) / m_player.m_waveFormat.nSamplesPerSec;
            }
            std::lock_guard lock(mutex);
            shown.emplace(testmedia::PictureNumber(luma),
                          Shown{static_cast<double>(m_player.m_clock) / 1e6, sound});
        });
        EXPECT_TRUE(WaitFor([&] { return m_listener.Saw(CPlayer::STATE_FINISHED); }, 20.0));
        StopLoop();
        m_surface->SetUploadHook(nullptr);
        m_player.Destroy();
        std::lock_guard lock(mutex);
        // One second into the picture: shown at its time, not before, and not held back.
        // A busy machine may drop a late picture: the first one shown from there on
        // counts, at its own time (25 pictures a second).
        const auto second = shown.lower_bound(25);
        ASSERT_NE(second, shown.end());
        const double due = c.pictureStart + second->first / 25.0;
        EXPECT_GE(second->second.clock, due - 0.05) << "picture " << second->first;
        EXPECT_LT(second->second.clock, due + 1.0) << "picture " << second->first;
        if (second->second.sound >= 0) {
            EXPECT_NEAR(second->second.sound, second->second.clock, 0.5);
        }
        EXPECT_TRUE(shown.count(49));
    }
}

// In a clip whose stamps start late, half way along the seek bar is half way through
// the clip, for the picture and for the clock the sound sets.
TEST_F(PlayerTest, ASeekInALateClipLandsWhereTheBarSays) {
    StartPlaying(testmedia::LateTransportStream(), 64, 48);
    m_player.TogglePause();
    std::mutex mutex;
    std::vector<int> shown;
    m_surface->SetUploadHook([&](uint8_t luma) {
        std::lock_guard lock(mutex);
        shown.push_back(testmedia::PictureNumber(luma));
    });
    m_player.SeekToFraction(0.5f);
    EXPECT_NEAR(static_cast<double>(m_player.m_seekTarget), m_player.m_duration / 2.0, 1.0);
    ASSERT_TRUE(WaitFor([&] { return !m_player.m_seekPending; }));
    m_player.TogglePause();
    ASSERT_TRUE(WaitFor([&] {
        std::lock_guard lock(mutex);
        return std::any_of(shown.begin(), shown.end(), [](int n) { return n >= 22; });
    }));
    // The first sound after the seek sets the clock.
    ASSERT_TRUE(WaitFor([&] { return m_log.Has("Comp "); }));
    EXPECT_NEAR(m_player.m_audioClock / 1e6, 1.0, 0.3);
    StopLoop();
    m_surface->SetUploadHook(nullptr);
    // A picture being converted as the seek came may still be shown; none from the
    // clip's first second after it.
    std::lock_guard lock(mutex);
    EXPECT_EQ(std::count_if(shown.begin(), shown.end(), [](int n) { return n >= 10 && n < 22; }),
              0);
}

// The time the player waits for pictures at the end counts from the last picture
// committed or taken, not from the end of the input: a short clip whose first picture
// takes longer to come than that wait (an 8K picture on a slow machine) still shows
// every picture before it finishes.
TEST_F(PlayerTest, ASlowFirstPictureIsShownWithAllTheOthersBeforeTheEnd) {
    const std::string clip = testmedia::Numbered("numbered-10.mkv", "64x48", 10, "-c:v ffv1");
    m_surface = std::make_unique<harness::TestSurface>(64, 48);
    harness::TestSurface* surface = m_surface.get();
    std::vector<uint8_t> shownAtFinish;
    // The first picture is held on the decoder's thread, where it becomes prepared,
    // until the whole file has been read and then for longer than the wait.
    m_listener.SetHook([&](int state) {
        if (state == CPlayer::STATE_FINISHED) shownAtFinish = surface->FirstLuma();
        if (state != CPlayer::STATE_PREPARED) return;
        WaitFor([&] {
            std::lock_guard lock(m_player.m_videoQueue.m_mutex);
            const auto& items = m_player.m_videoQueue.m_items;
            return std::any_of(items.begin(), items.end(), [](const CPlayer::QueuedPacket& item) {
                return item.type == CPlayer::PACKET_DATA && item.packet.size == 0;
            });
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(CPlayer::HANDOVER_STALL_MS + 500));
    });
    ASSERT_TRUE(m_player.Open(clip.c_str()));
    m_player.Play();
    m_loop = std::make_unique<harness::FrameLoop>(m_player, surface);
    ASSERT_TRUE(WaitFor([&] { return m_listener.Saw(CPlayer::STATE_FINISHED); }, 15.0));
    m_listener.SetHook(nullptr);
    std::set<int> shown;
    for (uint8_t luma : shownAtFinish) shown.insert(testmedia::PictureNumber(luma));
    EXPECT_EQ(shown, (std::set<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
}

// The page's seek bar sends a fraction, the keys a number of seconds: values out of
// range or not numbers at all never reach the seek as an undefined conversion.
TEST_F(PlayerTest, SeeksFromAnyFractionOrNumberOfSecondsStayInTheFile) {
    StartPlaying(testmedia::Long(), 320, 240);
    m_player.TogglePause();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const int64_t end = m_player.m_duration;
    struct Case {
        const char* what;
        std::function<void()> seek;
        int64_t target;  // -1: no seek is asked for
    };
    const Case cases[] = {
        {"fraction NaN", [&] { m_player.SeekToFraction(nan); }, -1},
        {"fraction +inf", [&] { m_player.SeekToFraction(inf); }, -1},
        {"fraction -inf", [&] { m_player.SeekToFraction(-inf); }, -1},
        {"fraction 3e38", [&] { m_player.SeekToFraction(3e38f); }, end},
        {"fraction -3e38", [&] { m_player.SeekToFraction(-3e38f); }, 0},
        {"fraction 2", [&] { m_player.SeekToFraction(2.0f); }, end},
        {"forward NaN s", [&] { m_player.SeekForward(nan); }, -1},
        {"forward 1e300 s", [&] { m_player.SeekForward(1e300); }, end},
        {"back 1e300 s", [&] { m_player.SeekBackward(1e300); }, 0},
        {"back -1e300 s", [&] { m_player.SeekBackward(-1e300); }, end},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m_player.m_seekTarget = -1;
        // The data thread may carry a seek out before the call returns, so what was
        // asked for shows in the request's log line, not in m_seekPending.
        const size_t requests = m_log.Count("Seek requested\n");
        c.seek();
        EXPECT_EQ(m_player.m_seekTarget, c.target);
        EXPECT_EQ(m_log.Count("Seek requested\n"), requests + (c.target >= 0 ? 1 : 0));
        ASSERT_TRUE(WaitFor([&] { return !m_player.m_seekPending; }));
    }
}

TEST_F(PlayerTest, ATruncatedFilePlaysWhatItHasAndFinishes) {
    StartPlaying(testmedia::Truncated(), 320, 240);
    // A transport stream has no duration in its header: it comes from the streams.
    EXPECT_GT(m_player.m_duration, 500000);
    EXPECT_LT(m_player.m_duration, 2100000);
    ASSERT_TRUE(WaitFor([&] { return m_listener.Saw(CPlayer::STATE_FINISHED); }));
    EXPECT_TRUE(m_listener.errors.empty());
}

TEST_F(PlayerTest, OpeningASecondFileClosesTheFirst) {
    StartPlaying(testmedia::Tone(), 320, 240);
    StopLoop();
    m_listener.Clear();
    // A seek of the first file still waiting when the second is opened is not
    // carried out on the second.
    m_player.m_seekTarget = 3000000;
    m_player.m_seekRelative = 3000000;
    m_player.m_seekPending = true;
    ASSERT_TRUE(m_player.Open(testmedia::Long().c_str()));
    EXPECT_TRUE(m_log.Has("Loading video while opened\n"));
    EXPECT_EQ(m_listener.States(), (std::vector<int>{5, 0, 1, 1}));
    EXPECT_FALSE(m_player.m_firstFrameShown);
    const int uploads = m_surface->Uploads();
    // Closing the first file may flush its queues; only the second file's run counts.
    const size_t opened = m_log.Text().size();
    m_player.Play();
    m_loop = std::make_unique<harness::FrameLoop>(m_player, m_surface.get());
    ASSERT_TRUE(WaitFor([&] { return m_surface->Uploads() > uploads; }));
    EXPECT_LT(m_player.m_clock, 1000000);
    EXPECT_EQ(m_log.Text().find("received FLUSH packet", opened), std::string::npos);
}

TEST(PlayerTimeTest, FormatsMinutesAndSeconds) {
    const std::pair<int64_t, const char*> cases[] = {{0, "00:00"},          {59999999, "00:59"},
                                                     {65000000, "01:05"},   {3600000000, "60:00"},
                                                     {4500000000, "75:00"}, {-5000000, "00:-5"}};
    for (auto [us, text] : cases) EXPECT_EQ(CPlayer::FormatTime(us), text) << us;
}

// Transitions from several threads at once: each is heard once, against the state
// that the one before it left, and the last one heard is the state kept.
TEST(PlayerStateTest, TransitionsFromTwoThreadsFormOneChain) {
    struct Chain : CPlayer::IPlayerListener {
        void OnStateChanged(CPlayer*, int oldState, int newState) override {
            {
                std::lock_guard lock(mutex);
                heard.emplace_back(oldState, newState);
            }
            std::this_thread::yield();
        }
        std::mutex mutex;
        std::vector<std::pair<int, int>> heard;
    } chain;
    constexpr int kChanges = 400;
    {
        CPlayer player;
        player.m_listener = &chain;
        std::thread other([&] {
            for (int i = 0; i < kChanges; ++i) player.ChangeState(i % 2 ? 1 : 2);
        });
        for (int i = 0; i < kChanges; ++i) player.ChangeState(i % 2 ? 4 : 5);
        other.join();
        ASSERT_EQ(chain.heard.size(), 2u * kChanges);
        EXPECT_EQ(player.m_state, chain.heard.back().second);
        player.m_listener = nullptr;
    }
    EXPECT_EQ(chain.heard.front().first, 0);
    int broken = 0;
    for (size_t i = 1; i < chain.heard.size(); ++i) {
        if (chain.heard[i].first != chain.heard[i - 1].second) ++broken;
    }
    EXPECT_EQ(broken, 0);
}

// A listener that changes the state from inside its call: the change it is in is
// stored first, then the new one is heard against it.
TEST(PlayerStateTest, AListenerMayChangeTheStateFromItsCall) {
    struct Stopper : CPlayer::IPlayerListener {
        void OnStateChanged(CPlayer* player, int oldState, int newState) override {
            heard.emplace_back(oldState, newState);
            if (newState == CPlayer::STATE_PREPARED) player->Stop();
        }
        std::vector<std::pair<int, int>> heard;
    } stopper;
    CPlayer player;
    player.m_listener = &stopper;
    player.ChangeState(CPlayer::STATE_PREPARED);
    EXPECT_EQ(player.m_state, CPlayer::STATE_FINISHED);
    EXPECT_EQ(stopper.heard, (std::vector<std::pair<int, int>>{{0, 2}, {2, 4}}));
    player.m_listener = nullptr;
}

TEST(PlayerStateTest, DestroyWithoutAFileReportsClosingOnly) {
    harness::Listener listener;
    CPlayer player;
    player.m_listener = &listener;
    harness::LogCopy log(std::cerr);
    EXPECT_TRUE(player.Destroy());
    EXPECT_EQ(listener.States(), (std::vector<int>{5, 0}));
    EXPECT_TRUE(
        log.Has("Destroying player\nChange state 0 -> 5\nVideo thread joined\nAudio thread "
                "joined\nDecoder thread joined\nChange state 5 -> 0\n"));
    EXPECT_FALSE(player.IsPlaying());
    player.m_playing = true;
    player.m_state = CPlayer::STATE_OPENING;
    EXPECT_FALSE(player.IsPlaying());
    player.m_playing = false;
}

}  // namespace
