#include <gtest/gtest.h>

#include <cstdlib>

#include "../xaudio2/WaveCapture.h"
#include "PlayerHarness.h"
#include "TestMedia.h"

namespace {

using harness::WaitFor;

const std::string g_wave = wavecapture::UseWaveOutput();

// Plays a clip with sound and returns what reached the output device. The action
// runs once the sound has started.
wavecapture::Wave PlayAndCapture(const std::string& path, int width, int height,
                                 const std::function<void(CPlayer&)>& action = {}) {
    harness::Listener listener;
    harness::TestSurface surface(width, height);
    CPlayer player;
    player.m_listener = &listener;
    EXPECT_TRUE(player.Open(path.c_str()));
    EXPECT_GE(player.m_audioStreamIndex, 0);
    player.Play();
    {
        harness::FrameLoop loop(player, &surface);
        EXPECT_TRUE(WaitFor([&] { return player.m_voiceStarted && surface.Uploads() > 0; }));
        if (action) action(player);
        // The sound plays out after the end of the pictures: wait for the queue to
        // empty and the last buffers to be heard.
        EXPECT_TRUE(WaitFor([&] { return listener.Saw(CPlayer::STATE_FINISHED); }));
        EXPECT_TRUE(WaitFor([&] { return player.m_audioQueue.Size() == 0; }));
        std::this_thread::sleep_for(std::chrono::milliseconds(600));
    }
    player.Destroy();
    return wavecapture::ReadWave(g_wave);
}

// The peak in [from, to) seconds of a channel.
int Peak(const wavecapture::Wave& wave, int channel, double from, double to) {
    int peak = 0;
    for (size_t i = static_cast<size_t>(from * wave.rate);
         i < std::min(wave.Frames(), static_cast<size_t>(to * wave.rate)); ++i) {
        peak =
            std::max(peak, std::abs(static_cast<int>(wave.samples[i * wave.channels + channel])));
    }
    return peak;
}

// The longest run of near silence between the first and the last sound, in seconds.
double LongestGap(const wavecapture::Wave& wave, const wavecapture::Tone& tone) {
    size_t run = 0, longest = 0;
    for (size_t i = static_cast<size_t>(tone.start * wave.rate);
         i < static_cast<size_t>(tone.end * wave.rate); ++i) {
        run = std::abs(static_cast<int>(wave.samples[i * wave.channels])) < 200 ? run + 1 : 0;
        longest = std::max(longest, run);
    }
    return static_cast<double>(longest) / wave.rate;
}

TEST(PlayerSoundTest, TheToneArrivesAtItsPitchAndLength) {
    wavecapture::Wave wave = PlayAndCapture(testmedia::Tone(), 320, 240);
    ASSERT_EQ(wave.channels, 2);
    for (int channel = 0; channel < 2; ++channel) {
        wavecapture::Tone tone = Analyse(wave, channel);
        EXPECT_NEAR(tone.frequency, 1000.0, 15.0);
        // The last partly filled buffer waits for packets that never come.
        EXPECT_GT(tone.Duration(), 0.85);
        EXPECT_LT(tone.Duration(), 1.05);
        EXPECT_LT(LongestGap(wave, tone), 0.01);
    }
}

TEST(PlayerSoundTest, MonoAndSurroundSourcesPlayAsStereo) {
    // The mono clip's frames of 8,192 samples are larger than one voice buffer.
    for (const std::string& path : {testmedia::Mono(), testmedia::Surround()}) {
        wavecapture::Wave wave = PlayAndCapture(path, 64, 48);
        ASSERT_EQ(wave.channels, 2);
        for (int channel = 0; channel < 2; ++channel) {
            wavecapture::Tone tone = Analyse(wave, channel, 300);
            EXPECT_NEAR(tone.frequency, 1000.0, 15.0) << path << " " << channel;
            EXPECT_GT(tone.Duration(), 0.8) << path;
            EXPECT_LT(tone.Duration(), 1.05) << path;
            EXPECT_LT(LongestGap(wave, tone), 0.01) << path;
        }
    }
}

TEST(PlayerSoundTest, PauseStopsTheSound) {
    wavecapture::Wave wave = PlayAndCapture(testmedia::Tone(), 320, 240, [](CPlayer& player) {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        player.TogglePause();
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        player.TogglePause();
    });
    wavecapture::Tone tone = Analyse(wave, 0);
    EXPECT_GT(LongestGap(wave, tone), 0.4);
}

TEST(PlayerSoundTest, TheVolumeScalesTheSound) {
    wavecapture::Wave wave = PlayAndCapture(testmedia::Long(), 320, 240, [](CPlayer& player) {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        player.SetVolume(0.25f);
    });
    wavecapture::Tone tone = Analyse(wave, 0, 300);
    const double loud = Peak(wave, 0, tone.start + 0.05, tone.start + 0.3);
    const double quiet = Peak(wave, 0, tone.end - 1.0, tone.end - 0.1);
    ASSERT_GT(loud, 1000);
    EXPECT_NEAR(quiet / loud, 0.25, 0.05);
}

// Without an output device the file plays silent. OpenAL reads its driver list
// once per process, so this runs in a child process.
TEST(PlayerSoundTest, WithoutAnOutputDeviceTheFilePlaysSilent) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            setenv("ALSOFT_DRIVERS", "none", 1);
            harness::LogCopy log(std::cerr);
            harness::Listener listener;
            harness::TestSurface surface(320, 240);
            CPlayer player;
            player.m_listener = &listener;
            bool opened = player.Open(testmedia::Tone().c_str());
            player.Play();
            bool finished = false;
            {
                harness::FrameLoop loop(player, &surface);
                finished = WaitFor([&] { return listener.Saw(CPlayer::STATE_FINISHED); });
            }
            bool ok = opened && finished && player.m_audioStreamIndex == -1 &&
                      log.Has("XAudio master fail") && listener.errors.empty() &&
                      surface.Uploads() > 0;
            player.Destroy();
            std::exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
