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
    // The end is declared once the voice has played every buffer.
    UINT32 queuedAtFinish = 99;
    listener.SetHook([&](int state) {
        if (state != CPlayer::STATE_FINISHED || !player.m_sourceVoice) return;
        XAUDIO2_VOICE_STATE voice{};
        player.m_sourceVoice->GetState(&voice);
        queuedAtFinish = voice.BuffersQueued;
    });
    EXPECT_TRUE(player.Open(path.c_str()));
    EXPECT_GE(player.m_audioStreamIndex, 0);
    player.Play();
    {
        harness::FrameLoop loop(player, &surface);
        EXPECT_TRUE(WaitFor([&] { return player.m_voiceStarted && surface.Uploads() > 0; }));
        if (action) action(player);
        EXPECT_TRUE(WaitFor([&] { return listener.Saw(CPlayer::STATE_FINISHED); }));
        EXPECT_EQ(queuedAtFinish, 0u);
        EXPECT_EQ(player.m_audioQueue.Size(), 0u);
        EXPECT_TRUE(WaitFor([] { return wavecapture::SoundEnded(wavecapture::ReadWave(g_wave)); }));
    }
    listener.SetHook(nullptr);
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
        // All of it, the decoder's last frames and the last partly filled buffer too.
        EXPECT_GT(tone.Duration(), 0.99);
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
            EXPECT_GT(tone.Duration(), 0.99) << path;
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

// The voice is the main thread's: pauses, resumes and volume changes race the audio
// thread, which refills and restarts the voice after every seek, and the file is then
// closed while its sound plays. A pause is never undone by the audio thread, and the
// sanitizer builds see no race or use after free.
TEST(PlayerSoundTest, TransportCallsRaceTheAudioThreadAndCloseWhilePlaying) {
    harness::Listener listener;
    harness::TestSurface surface(320, 240);
    CPlayer player;
    player.m_listener = &listener;
    ASSERT_TRUE(player.Open(testmedia::Long().c_str()));
    player.Play();
    harness::FrameLoop loop(player, &surface);
    ASSERT_TRUE(WaitFor([&] { return player.m_voiceStarted && surface.Uploads() > 0; }));
    int restarted = 0;
    for (int i = 0; i < 60; ++i) {
        player.Seek(i % 2 ? 3000000 : 1000000);
        std::this_thread::sleep_for(std::chrono::microseconds(500 * (i % 8)));
        player.TogglePause();
        player.SetVolume(i % 2 ? 0.5f : 1.0f);
        std::this_thread::sleep_for(std::chrono::milliseconds(3));
        if (player.m_voiceStarted) ++restarted;
        player.TogglePause();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_EQ(restarted, 0);
    EXPECT_TRUE(player.m_voiceStarted);
    EXPECT_TRUE(player.Destroy());
    EXPECT_EQ(player.m_sourceVoice, nullptr);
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
