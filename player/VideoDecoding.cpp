#include <chrono>
#include <iostream>
#include <string>
#include <thread>

extern "C" {
#include <libavutil/imgutils.h>
#include <libavutil/time.h>
#include <libswscale/swscale.h>
}

#include "core/Helpers.h"
#include "player/ConversionStage.h"
#include "player/Player.h"
#include "win32/Kernel.h"

namespace {

// Converts the decoded picture at its own size into `target`, laid out by FFmpeg in
// `format` with `alignment` (NV12: the luma plane, then ceil(height / 2) rows of
// ceil(width / 2) U/V pairs). `output` is a work frame whose planes are pointed into
// the target. Returns the number of rows written (0 without a converter).
int ConvertPicture(SwsContext*& converter, const AVFrame& decoded, AVPixelFormat format,
                   int alignment, uint8_t* target, AVFrame& output) {
    converter = sws_getCachedContext(
        converter, decoded.width, decoded.height, static_cast<AVPixelFormat>(decoded.format),
        decoded.width, decoded.height, format, SWS_BICUBIC, nullptr, nullptr, nullptr);
    if (!converter) return 0;
    av_image_fill_arrays(output.data, output.linesize, target, format, decoded.width,
                         decoded.height, alignment);
    return sws_scale(converter, decoded.data, decoded.linesize, 0, decoded.height, output.data,
                     output.linesize);
}

}  // namespace

int CPlayer::ComputeAlignment(int width) {
    int alignment = 1;
    if (width % 2 == 0) {
        alignment = 2;
        // Bounded: every power of two divides a width of 0, which the caller refuses.
        while (alignment < (1 << 30) && width % (alignment * 2) == 0) alignment *= 2;
    }
    g_FrameAlignment = alignment;
    const std::string line = "Alignment " + std::to_string(alignment) + " factor " +
                             std::to_string(alignment) + " from width " + std::to_string(width);
    OutputDebugStringA(line.c_str());
    return alignment;
}

void CPlayer::ProcessVideo() {
    SetThreadName("ProcessVideo");
    // As FFmpeg's decoding threads (OpenVideoCodec); the conversion thread started
    // below takes it too.
    SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_BELOW_NORMAL);
    std::cout << "ProcessVideo started" << std::endl;
    AVFrame* decoded = av_frame_alloc();
    // The conversion thread's: its converter, and a work frame pointed into the slot.
    SwsContext* converter = nullptr;
    AVFrame* output = av_frame_alloc();
    QueuedPacket current{};
    {
        // A picture is converted into the ring on a thread of its own while this one
        // decodes the next: the conversion does not hold up the decoder. It stays one
        // sws_scale per picture, as libswscale's slice threads are not bit-exact on
        // every path (10-bit sources differ where slices meet).
        const AVRational timeBase = m_formatContext->streams[m_videoStreamIndex]->time_base;
        CConversionStage stage("ConvertVideo", [&](AVFrame& picture) {
            CommitPicture(converter, *output, picture, timeBase);
        });
        DecodePictures(stage, *decoded, current);
    }
    std::cout << "PV: Exiting" << std::endl;
    av_packet_unref(&current.packet);
    sws_freeContext(converter);
    av_frame_free(&decoded);
    av_frame_free(&output);
}

void CPlayer::DecodePictures(CConversionStage& stage, AVFrame& decoded, QueuedPacket& current) {
    while (!m_stopVideo) {
        if (!m_playing) {
            std::this_thread::sleep_for(std::chrono::milliseconds(PLAYER_IDLE_SLEEP_MS));
            continue;
        }
        // One picture per pass: a picture the decoder already holds comes first;
        // otherwise it gets the next current packet.
        int result = avcodec_receive_frame(m_videoCodecContext, &decoded);
        // The end-of-input packet has been worked through: its last picture was
        // handed on in an earlier pass, and is committed once the stage is drained.
        // Until a seek's FLUSH resets the decoder, it takes no packet (a new one is
        // refused and passed over).
        if (result == AVERROR_EOF) {
            stage.Drain();
            m_videoEndSerial = current.serial;
        }
        if (result == AVERROR(EAGAIN) || result == AVERROR_EOF) {
            QueuedPacket item{};
            for (;;) {
                item = m_videoQueue.Get();
                if (item.type == PACKET_FLUSH) {
                    std::cerr << "PV: Got FLUSH packet" << std::endl;
                    // Pictures from before the seek are committed before the decoder
                    // forgets them, as when the conversion ran on this thread.
                    stage.Drain();
                    avcodec_flush_buffers(m_videoCodecContext);
                    continue;
                }
                if (item.type == PACKET_ABORT) {
                    std::cerr << "PV: Got ABORT packet" << std::endl;
                    return;
                }
                if (item.serial != m_videoQueue.Serial()) {
                    std::cerr << "PV: discarded outserialized packet" << std::endl;
                    av_packet_unref(&item.packet);
                    continue;
                }
                break;
            }
            av_packet_unref(&current.packet);
            current = item;
            if (avcodec_send_packet(m_videoCodecContext, &current.packet) < 0) continue;
            result = avcodec_receive_frame(m_videoCodecContext, &decoded);
        }
        if (result < 0) continue;

        // Only from opening: a Stop or a close that came first is not undone.
        if (m_state == STATE_OPENING) ChangeStateFrom({STATE_OPENING}, STATE_PREPARED);

        // The ring's buffers hold pictures of the opened size only.
        if (decoded.width != m_videoWidth || decoded.height != m_videoHeight) {
            std::cerr << "PV: dropped picture of another size " << decoded.width << "x"
                      << decoded.height << std::endl;
            av_frame_unref(&decoded);
            continue;
        }
        stage.Submit(decoded);
    }
}

void CPlayer::CommitPicture(SwsContext*& converter, AVFrame& output, AVFrame& picture,
                            AVRational timeBase) {
    const int slot = m_frameChain.WriteIndex();
    const int rows = ConvertPicture(converter, picture, m_outputFormat, g_FrameAlignment,
                                    m_frameBuffers[slot].data.get(), output);
    if (rows < m_videoHeight) std::cerr << "Line problem it seems... " << rows << std::endl;

    int64_t stamp = picture.best_effort_timestamp;
    if (stamp == AV_NOPTS_VALUE) {
        std::cerr << "Shiiiit" << std::endl;
        stamp = -1;
    } else {
        stamp = PlaybackTime(stamp, timeBase);
    }
    m_frameChain.SetPts(slot, stamp);
    m_frameChain.CommitWrite();
    m_lastCommit = av_gettime_relative();
    av_frame_unref(&output);
}

// A surface that cannot take the picture (none, not made, or of another size) gets
// nothing and the ring is left as it is: the application resizes the surface after
// OnVideoSize, and the picture is shown once it fits. Should the surface never be
// usable, the end of the file does not wait for its pictures (EndPresented).
bool CPlayer::UpdateSurface(IVideoSurface* surface) {
    const int64_t now = av_gettime_relative();
    // Play sets the tick too (on the main thread): one exchange reads and moves it.
    const int64_t previous = m_lastTick.exchange(now);
    const int64_t elapsed = m_firstFrameShown ? now - previous : 0;
    if (!m_playing) return false;
    if (m_firstFrameShown) m_clock += elapsed;
    if (!surface || !surface->IsReadyFor(m_videoWidth, m_videoHeight)) return false;
    unsigned flags = 0;
    const int slot = m_frameChain.FindFrame(m_clock, &flags);
    if (IPlayerListener* listener = m_listener.load()) {
        if (flags & 1) listener->OnInfo(this, INFO_DROPPING_FRAMES, "Dropping frames");
        if (flags & 2) listener->OnInfo(this, INFO_SLOW_DECODING, "Slow decoding");
    }
    if (slot < 0) return false;
    if (!m_firstFrameShown) {
        m_firstFrameShown = true;
        std::cerr << "First frame\n";
        m_clock = 0;
        m_lastTick = av_gettime_relative();
    }
    // The ring picked the picture on screen again (skip 0; a reset makes the next pick
    // move on): the surface still holds it unless it is another one, was made anew or
    // was written since. The skip is the reader's until ReleaseRead.
    const bool held = m_frameChain.m_skip == 0 && m_shownContents != 0 &&
                      surface->Contents() == m_shownContents;
    if (!held) {
        const FrameBuffer& buffer = m_frameBuffers[slot];
        surface->WritePicture(buffer.data.get(), buffer.size, buffer.width);
        m_shownContents = surface->Contents();
    }
    m_lastHandOver = av_gettime_relative();
    m_frameChain.ReleaseRead();
    // True for every picture taken from the ring, the one the surface already held
    // included: it tells that a due picture was there, not that bytes went up (the
    // surface's contents stamp tells that).
    return true;
}
