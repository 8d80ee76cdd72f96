#include <algorithm>
#include <chrono>
#include <cmath>
#include <iostream>
#include <limits>
#include <thread>

extern "C" {
#include <libavutil/time.h>
}

#include "core/Helpers.h"
#include "player/Microseconds.h"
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
    m_seekRelative = SubtractMicroseconds(target, m_clock);
    m_seekPending.store(true, std::memory_order_release);
    std::cerr << "Seek requested\n";
}

// A fraction or a number of seconds that is no finite number names no place: nothing
// is asked for. A finite one beyond the file reaches its start or its end.
void CPlayer::SeekToFraction(float fraction) {
    if (!std::isfinite(fraction)) return;
    if (auto target = TruncateMicroseconds(static_cast<float>(m_duration) * fraction)) {
        Seek(*target);
    }
}

void CPlayer::SeekForward(double seconds) {
    if (!std::isfinite(seconds)) return;
    Seek(AddMicroseconds(m_clock, *TruncateMicroseconds(seconds * 1000000)));
}

void CPlayer::SeekBackward(double seconds) { SeekForward(-seconds); }

// The end of the input is presented once the video decoder has given out its last
// picture, the frame tick has taken every picture of the ring, and the voice has
// played every buffer of the sound. Should a committed picture wait untaken for
// HANDOVER_STALL_MS while playing (the surface cannot take pictures, or no frame
// tick runs), the pictures are not waited for: only the sound is. The wait counts
// from the last picture committed or taken, so a decoder that is slow to give its
// pictures (the first one above all) is waited for, however early the input ended.
bool CPlayer::EndPresented(int64_t heldUntil) {
    if (m_audioStreamIndex >= 0) {
        if (m_audioEndSerial != m_audioQueue.Serial()) return false;
        XAUDIO2_VOICE_STATE voice{};
        if (m_sourceVoice) m_sourceVoice->GetState(&voice);
        if (voice.BuffersQueued > 0) return false;
    }
    const bool allTaken = m_frameChain.AllTaken();
    if (allTaken) {
        return m_videoQueue.Size() == 0 && m_videoEndSerial == m_videoQueue.Serial();
    }
    const int64_t lastMoved = std::max({heldUntil, m_lastCommit.load(), m_lastHandOver.load()});
    return av_gettime_relative() - lastMoved > HANDOVER_STALL_MS * 1000LL;
}

void CPlayer::DataSource() {
    SetThreadName("Data Source Thread");
    std::cout << "Data source started" << std::endl;
    std::cerr << std::endl;
    const auto idle = std::chrono::milliseconds(PLAYER_IDLE_SLEEP_MS);
    AVPacket* packet = av_packet_alloc();
    // The end-of-input markers of the current position are queued.
    bool inputEnded = false;
    // When playback was last seen paused at the end of the input: a pause holds the
    // wait for untaken pictures back.
    int64_t heldUntil = 0;
    while (!m_stopDataSource) {
        if (m_seekPending.load(std::memory_order_acquire)) {
            const int64_t target = m_seekTarget;
            const int64_t relative = m_seekRelative;
            // In the file's own time, where playback time 0 is its first stamp; the
            // clock at the request is target - relative.
            const int64_t fileTarget = AddMicroseconds(target, m_startTime);
            const int64_t requestedAt = SubtractMicroseconds(fileTarget, relative);
            const int64_t lowest = relative > 0 ? AddMicroseconds(requestedAt, 2)
                                                : std::numeric_limits<int64_t>::min();
            const int64_t highest = relative < 0 ? SubtractMicroseconds(requestedAt, 2)
                                                 : std::numeric_limits<int64_t>::max();
            if (avformat_seek_file(m_formatContext, -1, lowest, fileTarget, highest, 0) < 0) {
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
                m_videoQueue.Put(nullptr);
                m_videoQueue.m_notEmpty.notify_all();
                if (m_audioStreamIndex >= 0) {
                    m_audioQueue.Put(nullptr);
                    m_audioQueue.m_notEmpty.notify_all();
                }
            }
            if (!m_playing) heldUntil = av_gettime_relative();
            // A player that is closing has emptied the queues itself: that is no end.
            const int state = m_state;
            if (state != STATE_FINISHED && state != STATE_DESTROYING && EndPresented(heldUntil) &&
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
