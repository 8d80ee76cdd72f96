#include <algorithm>
#include <chrono>
#include <iostream>
#include <limits>
#include <thread>

extern "C" {
#include <libavutil/time.h>
}

#include "core/Helpers.h"
#include "player/Player.h"

void CPlayer::Seek(int64_t targetUs) {
    if (!m_opened || m_seekPending) return;
    // An unknown duration (0) sets no upper bound.
    int64_t target = targetUs;
    if (targetUs <= 0) {
        target = 0;
    } else if (m_duration > 0 && targetUs >= m_duration) {
        target = m_duration;
    }
    m_seekTarget = target;
    m_seekRelative = target - m_clock;
    m_seekPending.store(true, std::memory_order_release);
    std::cerr << "Seek requested\n";
}

void CPlayer::SeekToFraction(float fraction) {
    Seek(static_cast<int64_t>(static_cast<float>(m_duration) * fraction));
}

void CPlayer::SeekForward(double seconds) {
    Seek(m_clock + static_cast<int64_t>(seconds * 1000000));
}

void CPlayer::SeekBackward(double seconds) {
    Seek(m_clock - static_cast<int64_t>(seconds * 1000000));
}

// The end of the input is presented once the video decoder has given out its last
// picture, the frame tick has taken every picture of the ring, and the voice has
// played every buffer of the sound. Should nothing be presented for
// HANDOVER_STALL_MS while playing (the surface cannot take pictures, or no frame
// tick runs), the pictures are not waited for: only the sound is.
bool CPlayer::EndPresented(int64_t waitingSince) {
    if (m_audioStreamIndex >= 0) {
        if (m_audioEndSerial != m_audioQueue.Serial()) return false;
        XAUDIO2_VOICE_STATE voice{};
        if (m_sourceVoice) m_sourceVoice->GetState(&voice);
        if (voice.BuffersQueued > 0) return false;
    }
    const bool picturesShown = m_videoQueue.Size() == 0 &&
                               m_videoEndSerial == m_videoQueue.Serial() && m_frameChain.AllTaken();
    const int64_t presented = std::max<int64_t>(waitingSince, m_lastHandOver);
    return picturesShown || av_gettime_relative() - presented > HANDOVER_STALL_MS * 1000LL;
}

void CPlayer::DataSource() {
    SetThreadName("Data Source Thread");
    std::cout << "Data source started" << std::endl;
    std::cerr << std::endl;
    const auto idle = std::chrono::milliseconds(PLAYER_IDLE_SLEEP_MS);
    AVPacket* packet = av_packet_alloc();
    // The end-of-input markers of the current position are queued.
    bool inputEnded = false;
    // Since when the end has waited while playing (the stall measure starts there).
    int64_t waitingSince = 0;
    while (!m_stopDataSource) {
        if (m_seekPending.load(std::memory_order_acquire)) {
            const int64_t target = m_seekTarget;
            const int64_t relative = m_seekRelative;
            const int64_t lowest =
                relative > 0 ? target - relative + 2 : std::numeric_limits<int64_t>::min();
            const int64_t highest =
                relative < 0 ? target - relative - 2 : std::numeric_limits<int64_t>::max();
            if (avformat_seek_file(m_formatContext, -1, lowest, target, highest, 0) < 0) {
                av_log(nullptr, AV_LOG_ERROR, "%s: error while seeking\n", m_formatContext->url);
            } else {
                if (m_audioStreamIndex >= 0) {
                    m_audioQueue.Flush();
                    m_audioQueue.PutFlush();
                }
                m_videoQueue.Flush();
                m_videoQueue.PutFlush();
                inputEnded = false;  // the file is read again from the target
            }
            m_clock = target;
            m_frameChain.Reset();
            m_seekPending = false;
        }

        if (m_videoQueue.Size() > MAX_VIDEO_QUEUE_PACKETS) {
            std::this_thread::sleep_for(idle);
            continue;
        }

        if (av_read_frame(m_formatContext, packet) < 0) {
            if (!inputEnded) {
                // An empty packet makes each decoder give out the pictures and sound it
                // still holds; the decoders say when they have (m_*EndSerial).
                inputEnded = true;
                waitingSince = av_gettime_relative();
                m_videoQueue.Put(nullptr);
                m_videoQueue.m_notEmpty.notify_all();
                if (m_audioStreamIndex >= 0) {
                    m_audioQueue.Put(nullptr);
                    m_audioQueue.m_notEmpty.notify_all();
                }
            }
            // A pause holds the end back: the stall is measured while playing only.
            if (!m_playing) waitingSince = av_gettime_relative();
            // A player that is closing has emptied the queues itself: that is no end.
            const int state = m_state;
            if (state != STATE_FINISHED && state != STATE_DESTROYING &&
                EndPresented(waitingSince) &&
                ChangeStateFrom({STATE_CLOSED, STATE_OPENING, STATE_PREPARED}, STATE_FINISHED,
                                "Finished reading")) {
                m_clock = 0;
                m_playing = false;
            }
            std::this_thread::sleep_for(idle);
            continue;
        }
        if (packet->stream_index == m_videoStreamIndex) {
            m_videoQueue.Put(packet);
            m_videoQueue.m_notEmpty.notify_all();
        } else if (packet->stream_index == m_audioStreamIndex) {
            m_audioQueue.Put(packet);
            m_audioQueue.m_notEmpty.notify_all();
        } else {
            av_packet_unref(packet);
        }
    }
    av_packet_free(&packet);
    std::cout << "DF: Exiting" << std::endl;
}
