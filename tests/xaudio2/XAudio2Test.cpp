/*
 * Tests an XAudio2 engine that plays through OpenAL by sending OpenAL's output to its wave-file
 * backend and analysing the WAV it writes. In each fixture test, SetUp creates and initialises an
 * engine, and MakeVoices adds a mastering voice and a 44.1 kHz stereo 16-bit source voice. Submit
 * slices samples into queued buffers, and Queued and GetState track progress. Finish destroys the
 * source, releases the engine so the device closes and the file is complete, then reads it. The
 * no-device test runs in a child process so that it can pick its own driver list.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "WaveCapture.h"
#include "win32/Com.h"
#include "xaudio2/XAudio2.h"

namespace {

// This is a namespace-scope initialiser, so the wave configuration and environment variables are
// set during static initialisation, before any test makes its first OpenAL call; every test reads
// this one path.
const std::string g_wavePath = wavecapture::UseWaveOutput();

constexpr int kRate = 44100;

// Polls every 2 ms and returns false once the deadline passes, so a stalled voice fails an
// ASSERT_TRUE instead of hanging the run; done is checked before the clock, so it gets a last look
// after the final sleep.
bool WaitFor(const std::function<bool()>& done, double seconds = 5.0) {
    auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// Interleaved 16-bit stereo sine.
std::vector<int16_t> Sine(double frequency, double seconds, double amplitude = 12000) {
    // The frame count truncates: 0.5 s gives 22,050 frames, that is 44,100 samples or 88,200
    // bytes; both channels get the same value, so either channel can be analysed.
    size_t frames = static_cast<size_t>(seconds * kRate);
    std::vector<int16_t> samples(frames * 2);
    for (size_t i = 0; i < frames; ++i) {
        auto v = static_cast<int16_t>(amplitude * std::sin(2 * M_PI * frequency * i / kRate));
        samples[2 * i] = samples[2 * i + 1] = v;
    }
    return samples;
}

// The fields in WAVEFORMATEX order are PCM tag, 2 channels, 44,100 Hz, 176,400 bytes per second, a
// 4-byte block (one stereo frame), 16 bits and no extra bytes.
WAVEFORMATEX StereoFormat() { return {WAVE_FORMAT_PCM, 2, kRate, kRate * 4, 4, 16, 0}; }

class XAudio2Test : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(CoCreateInstance(CLSID_XAudio2, nullptr, CLSCTX_INPROC_SERVER, IID_IXAudio2,
                                   reinterpret_cast<void**>(&m_engine)),
                  S_OK);
        ASSERT_EQ(m_engine->Initialize(0, XAUDIO2_DEFAULT_PROCESSOR), S_OK);
    }
    void TearDown() override {
        if (m_engine) m_engine->Release();
    }
    void MakeVoices() {
        ASSERT_EQ(m_engine->CreateMasteringVoice(&m_master, 0, 0, 0, 0, nullptr), S_OK);
        WAVEFORMATEX format = StereoFormat();
        // The arguments are no flags, a maximum frequency ratio of 2.0, and no callback, sends or
        // effect chain.
        ASSERT_EQ(
            m_engine->CreateSourceVoice(&m_source, &format, 0, 2.0f, nullptr, nullptr, nullptr),
            S_OK);
    }
    // Submits the samples in buffers of at most 16,384 bytes.
    void Submit(const std::vector<int16_t>& samples) {
        // The chunk is counted in 16-bit samples, so 8,192 samples make 16,384 bytes and the last
        // buffer holds the remainder; the buffers point into samples without a copy here.
        const size_t chunk = 16384 / 2;
        for (size_t at = 0; at < samples.size(); at += chunk) {
            XAUDIO2_BUFFER buffer{};
            buffer.AudioBytes = static_cast<UINT32>(std::min(chunk, samples.size() - at) * 2);
            buffer.pAudioData = reinterpret_cast<const BYTE*>(samples.data() + at);
            ASSERT_EQ(m_source->SubmitSourceBuffer(&buffer, nullptr), S_OK);
        }
    }
    UINT32 Queued() {
        XAUDIO2_VOICE_STATE state{};
        m_source->GetState(&state);
        return state.BuffersQueued;
    }
    // Releases the engine (closing the device, which finishes the file) and reads it.
    wavecapture::Wave Finish() {
        // The source goes first, and releasing the engine closes the device and finishes the file,
        // which ReadWave needs; clearing m_engine keeps TearDown from releasing it again.
        if (m_source) m_source->DestroyVoice();
        m_source = nullptr;
        m_engine->Release();
        m_engine = nullptr;
        return wavecapture::ReadWave(g_wavePath);
    }

    IXAudio2* m_engine = nullptr;
    IXAudio2MasteringVoice* m_master = nullptr;
    IXAudio2SourceVoice* m_source = nullptr;
};

TEST_F(XAudio2Test, ListsTheWaveWriterAsTheOnlyDevice) {
    UINT32 count = 0;
    ASSERT_EQ(m_engine->GetDeviceCount(&count), S_OK);
    ASSERT_EQ(count, 1u);
    XAUDIO2_DEVICE_DETAILS details{};
    ASSERT_EQ(m_engine->GetDeviceDetails(0, &details), S_OK);
    EXPECT_EQ(std::wstring(details.DisplayName), L"Wave File Writer");
    EXPECT_EQ(std::wstring(details.DeviceID), L"Wave File Writer");
    EXPECT_EQ(details.Role, GlobalDefaultDevice);
    EXPECT_EQ(m_engine->GetDeviceDetails(1, &details), E_INVALIDARG);
}

// An engine that was never initialised refuses GetDeviceCount, and a source voice made before any
// mastering voice is refused. Device index 7 is past the single device, a second mastering voice
// is refused, and 24-bit samples are refused.
TEST_F(XAudio2Test, RefusesCallsOutOfOrderAndBadArguments) {
    IXAudio2* fresh = nullptr;
    ASSERT_EQ(CoCreateInstance(CLSID_XAudio2, nullptr, CLSCTX_INPROC_SERVER, IID_IXAudio2,
                               reinterpret_cast<void**>(&fresh)),
              S_OK);
    UINT32 count = 0;
    EXPECT_EQ(fresh->GetDeviceCount(&count), XAUDIO2_E_INVALID_CALL);
    fresh->Release();

    WAVEFORMATEX format = StereoFormat();
    IXAudio2SourceVoice* source = nullptr;
    EXPECT_EQ(m_engine->CreateSourceVoice(&source, &format), XAUDIO2_E_INVALID_CALL);
    EXPECT_EQ(m_engine->CreateMasteringVoice(&m_master, 0, 0, 0, 7, nullptr), E_INVALIDARG);
    ASSERT_EQ(m_engine->CreateMasteringVoice(&m_master), S_OK);
    EXPECT_EQ(m_engine->CreateMasteringVoice(&m_master), XAUDIO2_E_INVALID_CALL);
    WAVEFORMATEX bad = format;
    bad.wBitsPerSample = 24;
    EXPECT_EQ(m_engine->CreateSourceVoice(&source, &bad), E_INVALIDARG);
    ASSERT_EQ(m_engine->CreateSourceVoice(&m_source, &format), S_OK);

    int16_t samples[6] = {};
    XAUDIO2_BUFFER odd{};
    odd.AudioBytes = 6;  // not a whole stereo frame
    odd.pAudioData = reinterpret_cast<const BYTE*>(samples);
    EXPECT_EQ(m_source->SubmitSourceBuffer(&odd), XAUDIO2_E_INVALID_CALL);
    const float unequal[2] = {1.0f, 0.5f};
    // Only equal volumes are accepted, as the half-volume test uses.
    EXPECT_EQ(m_source->SetChannelVolumes(2, unequal), E_NOTIMPL);
    const float three[3] = {1.0f, 1.0f, 1.0f};
    EXPECT_EQ(m_source->SetChannelVolumes(3, three), E_INVALIDARG);
}

TEST_F(XAudio2Test, PlaysSubmittedBuffersAtTheirPitchAndLength) {
    MakeVoices();
    Submit(Sine(1000.0, 0.5));
    // 44,100 samples form 5 full buffers of 8,192 samples plus one of 3,140.
    EXPECT_EQ(Queued(), 6u);  // 88,200 bytes in 16,384-byte pieces
    ASSERT_EQ(m_source->Start(0, 0), S_OK);
    ASSERT_TRUE(WaitFor([&] { return Queued() == 0; }));
    XAUDIO2_VOICE_STATE state{};
    m_source->GetState(&state);
    // SamplesPlayed counts source frames at 44.1 kHz (22,050 here), while the file is checked at
    // the 48 kHz output rate.
    EXPECT_EQ(state.SamplesPlayed, static_cast<UINT64>(0.5 * kRate));

    wavecapture::Wave wave = Finish();
    ASSERT_EQ(wave.channels, 2);
    ASSERT_EQ(wave.rate, wavecapture::kOutputRate);
    for (int channel = 0; channel < 2; ++channel) {
        wavecapture::Tone tone = Analyse(wave, channel);
        EXPECT_NEAR(tone.frequency, 1000.0, 15.0);
        EXPECT_NEAR(tone.Duration(), 0.5, 0.02);
        EXPECT_NEAR(tone.peak, 12000, 1500);
    }
}

TEST_F(XAudio2Test, StopPausesAndKeepsTheQueue) {
    MakeVoices();
    Submit(Sine(500.0, 1.0));
    // One second gives 88,200 samples, which is 11 buffers.
    const UINT32 all = Queued();
    ASSERT_EQ(m_source->Start(), S_OK);
    // This waits until at least two buffers have finished, so that Stop lands mid-stream with
    // buffers still queued.
    ASSERT_TRUE(WaitFor([&] { return Queued() < all - 1; }));
    ASSERT_EQ(m_source->Stop(), S_OK);
    XAUDIO2_VOICE_STATE before{}, after{};
    m_source->GetState(&before);
    // During the 300 ms the stopped voice must neither consume buffers nor advance its sample
    // count.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    m_source->GetState(&after);
    EXPECT_GT(before.BuffersQueued, 0u);
    EXPECT_EQ(after.BuffersQueued, before.BuffersQueued);
    EXPECT_EQ(after.SamplesPlayed, before.SamplesPlayed);

    ASSERT_EQ(m_source->Start(), S_OK);
    ASSERT_TRUE(WaitFor([&] { return Queued() == 0; }));
    m_source->GetState(&after);
    EXPECT_EQ(after.SamplesPlayed, static_cast<UINT64>(kRate));

    // Nothing of the second lost: the whole tone reached the file, with a gap.
    wavecapture::Wave wave = Finish();
    wavecapture::Tone tone = Analyse(wave, 0);
    // One second of tone plus the pause of about 0.3 s, with slack for when Stop took effect.
    EXPECT_NEAR(tone.Duration(), 1.3, 0.15);
}

TEST_F(XAudio2Test, FlushKeepsOnlyTheBufferBeingPlayed) {
    MakeVoices();
    Submit(Sine(500.0, 0.5));
    // Before any Start, a flush drops every buffer; once playing, it keeps only the current one.
    ASSERT_EQ(m_source->FlushSourceBuffers(), S_OK);
    EXPECT_EQ(Queued(), 0u);  // a voice that never played keeps nothing

    Submit(Sine(500.0, 0.5));
    ASSERT_EQ(m_source->Start(), S_OK);
    ASSERT_TRUE(WaitFor([&] {
        XAUDIO2_VOICE_STATE state{};
        m_source->GetState(&state);
        return state.SamplesPlayed > 0;
    }));
    ASSERT_EQ(m_source->FlushSourceBuffers(), S_OK);
    EXPECT_EQ(Queued(), 1u);
    ASSERT_TRUE(WaitFor([&] { return Queued() == 0; }));
    // After running dry the started voice plays what comes next.
    Submit(Sine(500.0, 0.1));
    ASSERT_TRUE(WaitFor([&] { return Queued() == 0; }));
}

// Buffers submitted to a voice that is not playing (paused, flushed, or run dry and
// then paused) wait in its queue until it starts: none is counted as played.
TEST_F(XAudio2Test, AVoiceThatIsNotPlayingKeepsWhatIsSubmitted) {
    MakeVoices();
    Submit(Sine(500.0, 0.2));
    ASSERT_EQ(m_source->FlushSourceBuffers(), S_OK);
    Submit(Sine(500.0, 0.5));  // 88,200 bytes: 6 buffers
    EXPECT_EQ(Queued(), 6u);

    // Paused inside the first buffer, then flushed: that buffer and the new ones stay.
    ASSERT_EQ(m_source->Start(), S_OK);
    ASSERT_TRUE(WaitFor([&] {
        XAUDIO2_VOICE_STATE state{};
        m_source->GetState(&state);
        return state.SamplesPlayed > 0;
    }));
    ASSERT_EQ(m_source->Stop(), S_OK);
    ASSERT_EQ(m_source->FlushSourceBuffers(), S_OK);
    // 0.3 s is 26,460 samples, which is 3 full buffers plus 1; together with the kept buffer, 5
    // are queued.
    Submit(Sine(500.0, 0.3));  // 4 buffers
    // The sleep gives a stopped voice time to wrongly consume anything, so the count checks that
    // it did not.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(Queued(), 5u);

    // Run dry while started, then paused: a new buffer waits for the next start.
    ASSERT_EQ(m_source->Start(), S_OK);
    ASSERT_TRUE(WaitFor([&] { return Queued() == 0; }));
    ASSERT_EQ(m_source->Stop(), S_OK);
    // 0.1 s is 8,820 samples, which is 8,192 plus 628: 2 buffers.
    Submit(Sine(500.0, 0.1));  // 2 buffers
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(Queued(), 2u);
    ASSERT_EQ(m_source->Start(), S_OK);
    ASSERT_TRUE(WaitFor([&] { return Queued() == 0; }));
}

TEST_F(XAudio2Test, ChannelVolumesScaleTheSound) {
    MakeVoices();
    const float half[2] = {0.5f, 0.5f};
    ASSERT_EQ(m_source->SetChannelVolumes(2, half, XAUDIO2_COMMIT_NOW), S_OK);
    Submit(Sine(1000.0, 0.3));
    ASSERT_EQ(m_source->Start(), S_OK);
    ASSERT_TRUE(WaitFor([&] { return Queued() == 0; }));
    wavecapture::Tone tone = Analyse(Finish(), 0);
    // Half of the 12,000 amplitude.
    EXPECT_NEAR(tone.peak, 6000, 800);
}

TEST_F(XAudio2Test, DestroyVoiceWhilePlayingReturnsWithTheBuffersReleased) {
    MakeVoices();
    std::vector<int16_t> samples = Sine(800.0, 1.0);
    Submit(samples);
    ASSERT_EQ(m_source->Start(), S_OK);
    m_source->DestroyVoice();
    m_source = nullptr;
    // The caller's memory may go at once: OpenAL holds its own copies.
    samples.assign(samples.size(), 0x7fff);
    samples.clear();
    samples.shrink_to_fit();
    // With the first mastering voice destroyed, a new one must be creatable on the same engine.
    m_master->DestroyVoice();
    m_master = nullptr;
    EXPECT_EQ(m_engine->CreateMasteringVoice(&m_master), S_OK);
}

// Without any output device the count is 0 and no mastering voice can be made. The
// driver list is read once per process, so this runs in a child process.
TEST(XAudio2NoDeviceTest, CountsNoDeviceAndFailsTheMasteringVoice) {
    // The threadsafe style re-runs the test binary for the child, so its static initialisation
    // sets the wave driver again. The setenv inside the statement then overrides it with none
    // before the first engine call. The child exits 0 only if the count is 0 and the mastering
    // voice was refused and left null.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            setenv("ALSOFT_DRIVERS", "none", 1);
            IXAudio2* engine = nullptr;
            CoCreateInstance(CLSID_XAudio2, nullptr, CLSCTX_INPROC_SERVER, IID_IXAudio2,
                             reinterpret_cast<void**>(&engine));
            engine->Initialize(0, XAUDIO2_DEFAULT_PROCESSOR);
            UINT32 count = 99;
            HRESULT countResult = engine->GetDeviceCount(&count);
            IXAudio2MasteringVoice* master = nullptr;
            HRESULT masterResult = engine->CreateMasteringVoice(&master);
            engine->Release();
            std::exit(countResult == S_OK && count == 0 && masterResult == XAUDIO2_E_INVALID_CALL &&
                              master == nullptr
                          ? 0
                          : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
