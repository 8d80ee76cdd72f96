/*
 * Decodes the sound stream and plays it as 16-bit stereo PCM through an XAudio2 engine. OpenAudio
 * opens the decoder, the engine, a mastering voice on a chosen device, a source voice and the
 * blocks behind its buffers; a failure sets m_audioStreamIndex to -1, leaving the file without
 * sound. ProcessAudio then runs on its own thread: it takes packets from m_audioQueue, decodes and
 * converts each frame, packs the bytes into buffer-sized chunks, submits them, and polls the voice
 * until a buffer frees. It sets m_clock and m_audioClock for the player and shares m_voiceStarted
 * with the main thread under m_voiceMutex.
 */
#include <algorithm>
#include <chrono>
#include <cstring>
#include <iostream>
#include <thread>
#include <vector>

extern "C" {
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include "core/Helpers.h"
#include "player/Player.h"
#include "win32/Com.h"

// Appends to `devices` without clearing it. A failed count is returned as is, and zero devices
// gives S_FALSE with nothing added. A device whose details cannot be read is left out, and the
// others are still listed.
HRESULT EnumerateAudioDevices(IXAudio2* engine, std::vector<AudioDevice>& devices) {
    UINT32 count = 0;
    HRESULT hr = engine->GetDeviceCount(&count);
    if (FAILED(hr)) return hr;
    if (count == 0) return S_FALSE;
    for (UINT32 i = 0; i < count; ++i) {
        XAUDIO2_DEVICE_DETAILS details{};
        if (FAILED(engine->GetDeviceDetails(i, &details))) continue;
        devices.push_back({details.DeviceID, details.DisplayName});
    }
    return S_OK;
}

// A missing decoder or a failed open returns at once, as does a failed engine. Failures of the
// device list and of the two voices are gathered in `ok` instead, so every later step is still
// tried and the blocks are still allocated.
void CPlayer::OpenAudio() {
    const AVStream* stream = m_formatContext->streams[m_audioStreamIndex];
    m_audioCodec = avcodec_find_decoder(stream->codecpar->codec_id);
    if (!m_audioCodec) {
        m_audioStreamIndex = -1;
        ReportError(PlayerException(ERR_UNSUPPORTED_AUDIO_CODEC, "Unsupported audio codec"));
        return;
    }
    m_audioCodecContext = avcodec_alloc_context3(m_audioCodec);
    if (m_audioCodecContext) {
        avcodec_parameters_to_context(m_audioCodecContext, stream->codecpar);
        // With the packet time base set, the decoder gives frame stamps in the stream's time base,
        // which ProcessAudio converts with PlaybackTime.
        m_audioCodecContext->pkt_timebase = stream->time_base;
    }
    // The wave format and the converter are built from the rate and the channel count, so a zero
    // or negative value in either ends the setup here.
    if (!m_audioCodecContext || avcodec_open2(m_audioCodecContext, m_audioCodec, nullptr) < 0 ||
        m_audioCodecContext->sample_rate <= 0 || m_audioCodecContext->ch_layout.nb_channels <= 0) {
        m_audioStreamIndex = -1;
        ReportError(PlayerException(ERR_OPEN_AUDIO_CODEC, "Failed to open audio codec"));
        return;
    }

    HRESULT hr = CoCreateInstance(CLSID_XAudio2, nullptr, CLSCTX_INPROC_SERVER, IID_IXAudio2,
                                  reinterpret_cast<void**>(&m_xaudio2));
    if (SUCCEEDED(hr)) {
        hr = m_xaudio2->Initialize(0, XAUDIO2_DEFAULT_PROCESSOR);
        // The engine is released and nulled when Initialize fails, so m_xaudio2 never holds an
        // uninitialised engine; CheckHResult below then sees Initialize's error.
        if (FAILED(hr)) {
            m_xaudio2->Release();
            m_xaudio2 = nullptr;
        }
    }
    if (!CheckHResult(hr, "XAudio fail")) {
        m_audioStreamIndex = -1;
        return;
    }

    std::vector<AudioDevice> devices;
    bool ok = CheckHResult(EnumerateAudioDevices(m_xaudio2, devices), "XAudio devices");
    // Stays 0 when no display name matches or the list is empty. Every device up to the first
    // match is printed.
    UINT32 deviceIndex = 0;
    for (size_t i = 0; i < devices.size(); ++i) {
        std::wcerr << devices[i].displayName << L" - " << devices[i].deviceId << L"\n";
        if (devices[i].displayName.find(L"Rift Audio") != std::wstring::npos) {
            deviceIndex = static_cast<UINT32>(i);
            break;
        }
    }
    // The call comes before `&& ok`, so the mastering voice is still made when the device list
    // failed.
    ok = CheckHResult(
             m_xaudio2->CreateMasteringVoice(&m_masteringVoice, 0, 0, 0, deviceIndex, nullptr),
             "XAudio master fail") &&
         ok;

    // Two 16-bit channels take 4 bytes per sample frame, so at 48000 Hz the voice reads 4 * 48000
    // = 192000 bytes per second.
    m_waveFormat = {};
    m_waveFormat.wFormatTag = WAVE_FORMAT_PCM;
    m_waveFormat.nChannels = 2;
    m_waveFormat.nSamplesPerSec = static_cast<DWORD>(m_audioCodecContext->sample_rate);
    m_waveFormat.nAvgBytesPerSec = 4 * m_waveFormat.nSamplesPerSec;
    m_waveFormat.nBlockAlign = 4;
    m_waveFormat.wBitsPerSample = 16;
    m_waveFormat.cbSize = 0;
    ok = CheckHResult(m_xaudio2->CreateSourceVoice(&m_sourceVoice, &m_waveFormat, 0, 2.0f, nullptr,
                                                   nullptr, nullptr),
                      "XAudio source fail") &&
         ok;

    // Each block holds AUDIO_BUFFER_BYTES. The buffers are zeroed first, so only AudioBytes and
    // pAudioData are set, and ProcessAudio sets AudioBytes at each submit.
    for (XAUDIO2_BUFFER& buffer : m_audioBuffers) {
        buffer = {};
        buffer.pAudioData = new BYTE[AUDIO_BUFFER_BYTES];
    }
    if (!ok) m_audioStreamIndex = -1;
}

void CPlayer::FreeAudioBlocks() {
    for (XAUDIO2_BUFFER& buffer : m_audioBuffers) {
        // Nulling the pointer makes a second call delete nothing, since delete[] on a null pointer
        // does nothing.
        delete[] buffer.pAudioData;
        buffer.pAudioData = nullptr;
    }
}

void CPlayer::SetVolume(float volume) {
    std::cerr << "Volume changed to " << volume << "\n";
    if (m_sourceVoice) {
        // The same gain goes to both channels. Without a source voice the change is only logged.
        const float volumes[2] = {volume, volume};
        m_sourceVoice->SetChannelVolumes(2, volumes, XAUDIO2_COMMIT_NOW);
    }
}

void CPlayer::ProcessAudio() {
    SetThreadName("ProcessAudio");
    std::cout << "ProcessAudio" << std::endl;

    AVFrame* frame = av_frame_alloc();
    // Every source is mixed to the voice's two channels at its own rate: mono is
    // spread over both, more channels are folded down.
    AVChannelLayout inLayout{};
    // An unspecified order gives the converter no channel positions to mix from, so it is given
    // the default layout for that channel count.
    if (m_audioCodecContext->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC) {
        av_channel_layout_default(&inLayout, m_audioCodecContext->ch_layout.nb_channels);
    } else {
        av_channel_layout_copy(&inLayout, &m_audioCodecContext->ch_layout);
    }
    const AVChannelLayout outLayout = AV_CHANNEL_LAYOUT_STEREO;
    SwrContext* converter = swr_alloc();
    av_opt_set_chlayout(converter, "in_chlayout", &inLayout, 0);
    av_opt_set_chlayout(converter, "out_chlayout", &outLayout, 0);
    av_opt_set_int(converter, "in_sample_rate", m_audioCodecContext->sample_rate, 0);
    // The rate is the same in and out, so the converter changes only the layout and the sample
    // format.
    av_opt_set_int(converter, "out_sample_rate", m_audioCodecContext->sample_rate, 0);
    av_opt_set_sample_fmt(converter, "in_sample_fmt", m_audioCodecContext->sample_fmt, 0);
    av_opt_set_sample_fmt(converter, "out_sample_fmt", AV_SAMPLE_FMT_S16, 0);
    swr_init(converter);
    // Packed 16-bit stereo is already what the voice takes, so such frames are copied as they are.
    // The channel count and format are kept here because inLayout is freed on the next line.
    const bool stereoS16 = m_audioCodecContext->sample_fmt == AV_SAMPLE_FMT_S16 &&
                           av_channel_layout_compare(&inLayout, &outLayout) == 0;
    const int inChannels = inLayout.nb_channels;
    const int inFormat = m_audioCodecContext->sample_fmt;
    av_channel_layout_uninit(&inLayout);

    // The buffer being filled, the spare (bytes of a frame that did not fit) and the
    // conversion output. The last two grow to the largest frame seen, so a frame of
    // more than one buffer's bytes is split over several buffers, none of it lost.
    std::vector<uint8_t> filling(AUDIO_BUFFER_BYTES);
    std::vector<uint8_t> spare(AUDIO_BUFFER_BYTES);
    std::vector<uint8_t> converted(AUDIO_BUFFER_BYTES);
    // `submitted` counts the buffers taken to be queued on the voice, `flushed` ends a round after
    // a flush, and `current` holds the packet last sent to the decoder until it is used up.
    size_t spareCount = 0;
    int submitted = 0;
    bool flushed = false;
    bool aborted = false;
    QueuedPacket current{};

    while (!m_stopAudio && !aborted) {
        // Buffers are filled until AUDIO_BUFFER_COUNT are queued; a flush or an abort ends the
        // round early.
        while (submitted < AUDIO_BUFFER_COUNT && !flushed && !aborted) {
            size_t count = 0;
            bool finished = false;
            while (!finished) {
                if (spareCount > 0) {
                    // The spare is only taken while `count` is 0, so it goes to the start of the
                    // buffer. A spare of more than a buffer fills it whole, breaks out to send it,
                    // and its rest moves to the front for the next buffer.
                    const size_t take = std::min<size_t>(spareCount, AUDIO_BUFFER_BYTES);
                    std::memcpy(filling.data(), spare.data(), take);
                    std::memmove(spare.data(), spare.data() + take, spareCount - take);
                    spareCount -= take;
                    count = take;
                    std::cerr << "WUT\n";
                    if (count == AUDIO_BUFFER_BYTES) break;
                }
                const int result = avcodec_receive_frame(m_audioCodecContext, frame);
                if (result == AVERROR_EOF) {
                    // The decoder has given out everything before the end-of-input
                    // packet: the last, partly filled buffer goes out now, and once
                    // nothing is left the end is reached for this serial.
                    if (count > 0) break;
                    m_audioEndSerial = current.serial;
                }
                if (result == AVERROR(EAGAIN) || result == AVERROR_EOF) {
                    // The packet in hand is used up.
                    av_packet_unref(&current.packet);
                    QueuedPacket item = m_audioQueue.Get();
                    if (item.type == PACKET_ABORT) {
                        aborted = true;
                        break;
                    }
                    // Everything of the old position is dropped: the decoder's state, the voice's
                    // buffers, the spare and the count. The audio clock goes to -1 so that the
                    // first frame from the new position sets it again.
                    if (item.type == PACKET_FLUSH) {
                        avcodec_flush_buffers(m_audioCodecContext);
                        std::cerr << "Flushed audio buffers\n";
                        m_audioClock = -1.0;
                        flushed = true;
                        m_sourceVoice->FlushSourceBuffers();
                        submitted = 0;
                        spareCount = 0;
                        break;
                    }
                    current = item;
                    // A packet the decoder refuses is dropped; decoding goes on.
                    if (avcodec_send_packet(m_audioCodecContext, &current.packet) < 0) {
                        av_packet_unref(&current.packet);
                    }
                    continue;
                }
                // Any other decoder error is passed over and the next frame is asked for.
                if (result < 0) continue;

                // The clock is set once after each open or flush. A frame without a stamp leaves
                // m_audioClock at -1, so the next frame tries again.
                if (m_audioClock < 0) {
                    const int64_t stamp = frame->best_effort_timestamp;
                    if (stamp == AV_NOPTS_VALUE) {
                        std::cerr << "Shiiiit" << std::endl;
                    } else {
                        m_clock = PlaybackTime(
                            stamp, m_formatContext->streams[m_audioStreamIndex]->time_base);
                        m_audioClock = static_cast<double>(m_clock);
                    }
                    std::cerr << "Comp " << m_audioClock << "   -   " << m_clock << "\n";
                }

                // The converter reads the channels and samples it was set up for: a
                // frame of another layout (a stream that changes mid-way) is dropped.
                if (frame->ch_layout.nb_channels != inChannels || frame->format != inFormat) {
                    std::cerr << "PA: dropped sound frame of another format" << std::endl;
                    av_frame_unref(frame);
                    continue;
                }
                // The frame's size as packed 16-bit stereo: 1024 samples take 1024 * 2 channels *
                // 2 bytes = 4096 bytes. An error value counts as 0 bytes.
                int bytes =
                    av_samples_get_buffer_size(nullptr, 2, frame->nb_samples, AV_SAMPLE_FMT_S16, 1);
                if (bytes < 0) bytes = 0;
                if (converted.size() < static_cast<size_t>(bytes)) converted.resize(bytes);
                if (stereoS16) {
                    std::memcpy(converted.data(), frame->data[0], bytes);
                } else {
                    uint8_t* out[1] = {converted.data()};
                    // Room for nb_samples is enough because the rate is unchanged. The return
                    // value counts samples per channel, so it is multiplied by 4 bytes.
                    const int samples = swr_convert(
                        converter, out, frame->nb_samples,
                        const_cast<const uint8_t**>(frame->extended_data), frame->nb_samples);
                    bytes = samples > 0 ? samples * 4 : 0;
                }
                av_frame_unref(frame);

                // A frame that does not fit goes whole into the spare, and the buffer is sent
                // short. Were a buffer 8192 bytes with 6000 filled, a 4096-byte frame would leave
                // the 6000 bytes to be sent and the 4096 bytes would start the next buffer.
                if (count + bytes > static_cast<size_t>(AUDIO_BUFFER_BYTES)) {
                    if (spare.size() < static_cast<size_t>(bytes)) spare.resize(bytes);
                    std::memcpy(spare.data(), converted.data(), bytes);
                    spareCount = bytes;
                    // An empty buffer is not sent: it is filled from the spare.
                    if (count > 0) {
                        std::cerr << "Buffer filled, switching\n";
                        finished = true;
                    }
                } else {
                    std::memcpy(filling.data() + count, converted.data(), bytes);
                    count += bytes;
                    finished = count == static_cast<size_t>(AUDIO_BUFFER_BYTES);
                }
            }
            if (aborted || flushed) break;

            // The blocks are used in turn. SubmitSourceBuffer copies the bytes, so the block can
            // be refilled for the next submit.
            m_currentAudioBuffer = (m_currentAudioBuffer + 1) % AUDIO_BUFFER_COUNT;
            XAUDIO2_BUFFER& buffer = m_audioBuffers[m_currentAudioBuffer];
            buffer.AudioBytes = static_cast<UINT32>(count);
            std::memcpy(const_cast<BYTE*>(buffer.pAudioData), filling.data(), count);
            m_sourceVoice->SubmitSourceBuffer(&buffer, nullptr);
            ++submitted;
        }
        if (aborted) break;

        {
            // Under the voice's lock, so that a pause on the main thread cannot come
            // between the test and the start.
            std::lock_guard lock(m_voiceMutex);
            // A paused player's thread still queues buffers, but the voice is only started while
            // m_playing is set.
            if (!m_voiceStarted && m_playing) {
                m_sourceVoice->Start(0, 0);
                m_voiceStarted = true;
                std::cerr << "Resumed play\n";
            }
        }
        // After a flush, the polling wait is skipped and the buffers are refilled at once for the
        // new position.
        if (flushed) {
            flushed = false;
            continue;
        }
        // The wait ends once a buffer has played. With a count of 4 and 3 still queued,
        // `submitted` becomes 3, so exactly one buffer is filled next.
        while (!m_stopAudio) {
            std::this_thread::sleep_for(std::chrono::milliseconds(AUDIO_POLL_SLEEP_MS));
            XAUDIO2_VOICE_STATE state{};
            m_sourceVoice->GetState(&state);
            if (state.BuffersQueued < static_cast<UINT32>(AUDIO_BUFFER_COUNT)) {
                submitted = static_cast<int>(state.BuffersQueued);
                break;
            }
        }
    }

    std::cout << "PV: Exiting" << std::endl;
    av_packet_unref(&current.packet);
    swr_free(&converter);
    av_frame_free(&frame);
    // The voice and its blocks stay for Destroy, which releases them on the main
    // thread once this thread is joined: the main thread may still be calling the voice.
    std::lock_guard lock(m_voiceMutex);
    // Stop keeps the queued buffers, and clearing m_voiceStarted keeps the flag in step with the
    // stopped voice.
    m_sourceVoice->Stop(0, 0);
    m_voiceStarted = false;
}
