// The player's choice of output device, against the device list OpenAL Soft really
// reports: a PulseAudio daemon of the test's own offers null sinks as devices, and the
// sinks' monitors show which one the sound reached.

#include <gtest/gtest.h>

#include <cstdlib>

#include "PlayerHarness.h"
#include "PulseServer.h"
#include "TestMedia.h"
#include "win32/Com.h"

namespace {

using harness::WaitFor;

// How much of the one-second tone, from its first sound to its last, the chosen sink
// must record.
constexpr double kToneSpan = 0.85;

std::wstring Wide(const std::string& text) { return {text.begin(), text.end()}; }

struct DeviceCase {
    const char* name;
    std::vector<pulse::Sink> sinks;  // the first is the system's default device
    size_t listed;                   // devices written to the log before the walk stops
    std::string chosen;              // the sink that must get the sound
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const DeviceCase& deviceCase, std::ostream* out) { *out << deviceCase.name; }

class AudioDeviceTest : public ::testing::TestWithParam<DeviceCase> {
protected:
    void SetUp() override {
        if (!pulse::Server::Installed()) {
            GTEST_SKIP() << "pulseaudio is not installed (scripts/install-deps installs it)";
        }
        ASSERT_TRUE(m_server.Start(GetParam().sinks))
            << "the test's PulseAudio daemon did not start:\n"
            << m_server.Log();
        // OpenAL reads its driver list once, at its first call in the process.
        setenv("ALSOFT_DRIVERS", "pulse", 1);
    }

    pulse::Server m_server;
};

// The layer lists every sink by its description, the default first, then in the
// daemon's order.
TEST_P(AudioDeviceTest, TheLayerListsEverySinkTheDefaultFirst) {
    IXAudio2* engine = nullptr;
    ASSERT_EQ(CoCreateInstance(CLSID_XAudio2, nullptr, CLSCTX_INPROC_SERVER, IID_IXAudio2,
                               reinterpret_cast<void**>(&engine)),
              S_OK);
    ASSERT_EQ(engine->Initialize(0, XAUDIO2_DEFAULT_PROCESSOR), S_OK);
    std::vector<AudioDevice> devices;
    EXPECT_EQ(EnumerateAudioDevices(engine, devices), S_OK);
    engine->Release();

    std::vector<std::wstring> names, expected;
    for (const AudioDevice& device : devices) names.push_back(device.displayName);
    for (const pulse::Sink& sink : GetParam().sinks) expected.push_back(Wide(sink.description));
    EXPECT_EQ(names, expected);
}

// The player logs the devices up to the one it takes, and its sound reaches that sink
// and no other.
TEST_P(AudioDeviceTest, ThePlayerPlaysOnTheChosenDevice) {
    const DeviceCase& param = GetParam();
    std::vector<std::unique_ptr<pulse::Recorder>> recorders;
    for (const pulse::Sink& sink : param.sinks) {
        recorders.push_back(std::make_unique<pulse::Recorder>(m_server, sink.name));
        ASSERT_TRUE(recorders.back()->Started());
    }
    // Every recorder must be listening before the sound starts.
    ASSERT_TRUE(WaitFor([&] {
        std::string outputs;
        return m_server.Pactl({"list", "short", "source-outputs"}, &outputs) == 0 &&
               static_cast<size_t>(std::count(outputs.begin(), outputs.end(), '\n')) ==
                   param.sinks.size();
    })) << m_server.Log();

    harness::WideLogCopy log(std::wcerr);
    harness::Listener listener;
    harness::TestSurface surface(320, 240);
    CPlayer player;
    player.m_listener = &listener;
    ASSERT_TRUE(player.Open(testmedia::Tone().c_str()));
    EXPECT_GE(player.m_audioStreamIndex, 0);
    EXPECT_NE(player.m_masteringVoice, nullptr);
    player.Play();
    {
        harness::FrameLoop loop(player, &surface);
        EXPECT_TRUE(WaitFor([&] { return listener.Saw(CPlayer::STATE_FINISHED); }));
        EXPECT_TRUE(WaitFor([&] { return player.m_audioQueue.Size() == 0; }));
        // The sound server streams in real time, with gaps on a busy machine: wait until
        // the chosen sink's recording spans the tone.
        for (size_t i = 0; i < param.sinks.size(); ++i) {
            if (param.sinks[i].name != param.chosen) continue;
            EXPECT_TRUE(WaitFor([&] {
                return wavecapture::Analyse(recorders[i]->Recorded(), 0).Duration() > kToneSpan;
            })) << param.chosen;
        }
    }
    player.Destroy();

    std::wstring expectedLog;
    for (size_t i = 0; i < param.listed; ++i) {
        const std::wstring name = Wide(param.sinks[i].description);
        expectedLog += name + L" - " + name + L"\n";
    }
    EXPECT_EQ(log.Text(), expectedLog);

    for (size_t i = 0; i < param.sinks.size(); ++i) {
        const wavecapture::Wave wave = recorders[i]->Stop();
        const std::string& sink = param.sinks[i].name;
        ASSERT_GT(wave.Frames(), static_cast<size_t>(pulse::Recorder::kRate / 2)) << sink;
        for (int channel = 0; channel < 2; ++channel) {
            const wavecapture::Tone tone = wavecapture::Analyse(wave, channel);
            if (sink == param.chosen) {
                // The sound server streams in real time: on a busy machine it may
                // leave gaps, which the pitch of what sounded leaves out.
                EXPECT_NEAR(wavecapture::SoundingPitch(wave, channel), 1000.0, 30.0) << sink;
                EXPECT_GT(tone.Duration(), kToneSpan) << sink;
            } else {
                EXPECT_LT(tone.peak, 50) << sink << " got sound it should not";
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Devices, AudioDeviceTest,
    ::testing::Values(
        // The headset is not the default: both are listed and the second is taken; a
        // later device whose name also contains the words is not reached.
        DeviceCase{
            "RiftAudioSecond",
            {{"desk", "Desk Speakers"}, {"rift", "Rift Audio"}, {"spare", "Rift Audio Spare"}},
            2,
            "rift"},
        // The headset is the default: it is listed alone and taken.
        DeviceCase{
            "RiftAudioFirst", {{"rift", "Rift Audio"}, {"desk", "Desk Speakers"}}, 1, "rift"},
        // The match is case-sensitive: without "Rift Audio" the first device is taken.
        DeviceCase{"NoRiftAudio", {{"desk", "Desk Speakers"}, {"lower", "rift audio"}}, 2, "desk"}),
    [](const ::testing::TestParamInfo<DeviceCase>& info) { return info.param.name; });

}  // namespace
