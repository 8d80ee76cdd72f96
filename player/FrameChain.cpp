/*
 * A ring of picture slots, each with a stamp in m_pts, shared by one writer and one reader. The
 * writer fills the slot at WriteIndex, sets its stamp, and calls CommitWrite. The reader calls
 * FindFrame to pick the slot for the clock, copies it, and calls ReleaseRead. The counters only
 * grow, and a read counter of -1 means nothing has been taken since the start or a Reset. Abort
 * and Reset wake a writer that is waiting for room.
 */
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <new>

extern "C" {
#include <libavutil/imgutils.h>
}

#include "player/Player.h"

CPlayer::FrameChain::FrameChain() : m_pts(FRAME_CHAIN_SIZE, -1) {}

void CPlayer::FrameChain::Reset() {
    std::cerr << "Reset request\n";
    {
        std::unique_lock lock(m_mutex);
        // The reader may be copying a picked slot, which the writer would fill first
        // after the reset: let it finish the copy.
        m_cond.wait(lock, [this] { return !m_reading; });
        m_readIndex = 0;
        m_writeIndex = 0;
        m_readCounter = -1;
        m_writeCounter = 0;
        m_skip = 0;
        std::fill(m_pts.begin(), m_pts.end(), -1);
        std::cerr << "Chain reset\n";
    }
    m_cond.notify_all();
}

void CPlayer::FrameChain::CommitWrite() {
    std::unique_lock lock(m_mutex);
    bool waited = false;
    // The writer waits while the next slot is the reader's, so the slot being read is never
    // written.
    while (IndexOf(m_writeIndex + 1) == m_readIndex && !m_aborted) {
        waited = true;
        m_cond.wait(lock);
    }
    // The commit is dropped on abort, or when the wait ended with nothing read, as after a Reset
    // during the wait.
    if (m_aborted || (waited && m_readCounter < 0)) return;
    ++m_writeCounter;
    m_writeIndex = IndexOf(m_writeCounter);
}

int CPlayer::FrameChain::FindFrame(int64_t clockUs, unsigned* flags) {
    std::lock_guard lock(m_mutex);
    const int written = m_writeCounter;
    const int counter = FindFrameCounter(clockUs);
    unsigned found = 0;
    if (m_skip > 1) found |= 1;
    // Bit 1 means pictures were passed over. Bit 2 means the chosen picture is the newest one
    // written.
    if (m_skip == written - m_readCounter - 1) found |= 2;
    if (flags) *flags = found;
    if (counter < 0) return -1;
    // m_reading holds off Reset until ReleaseRead.
    m_reading = true;
    return IndexOf(counter);
}

// Picks the newest picture whose stamp has been reached. For example, with r = 3, w = 7, stamps
// 100, 140, 180 and 220 in counters 3 to 6, and a clock of 190, it returns counter 5 and sets
// m_skip to 2. If even the first untaken stamp lies ahead, that picture is chosen anyway.
int CPlayer::FrameChain::FindFrameCounter(int64_t clockUs) {
    const int r = m_readCounter;
    const int w = m_writeCounter;
    if (r == -1 && w == 0) return -1;
    const int s = r == -1 ? 0 : r;
    if (m_pts[IndexOf(s)] > clockUs) {
        m_skip = s - r;
        return s;
    }
    for (int i = s; i < w; ++i) {
        if (m_pts[IndexOf(i)] <= clockUs && m_pts[IndexOf(i + 1)] > clockUs) {
            m_skip = i - r;
            return i;
        }
    }
    m_skip = w - 1 - r;
    return w - 1;
}

void CPlayer::FrameChain::ReleaseRead() {
    {
        std::lock_guard lock(m_mutex);
        // It adds the m_skip of the latest FindFrame, so it belongs after a FindFrame that
        // returned a slot. The slots before the new read counter become free to the writer.
        m_readCounter += m_skip;
        m_readIndex = IndexOf(m_readCounter);
        m_reading = false;
    }
    m_cond.notify_all();
}

void CPlayer::FrameChain::Abort() {
    {
        std::lock_guard lock(m_mutex);
        m_aborted = true;
    }
    m_cond.notify_all();
}

void CPlayer::FrameChain::ClearAbort() {
    std::lock_guard lock(m_mutex);
    m_aborted = false;
}

int CPlayer::FrameChain::WriteIndex() {
    std::lock_guard lock(m_mutex);
    return m_writeIndex;
}

int CPlayer::FrameChain::WriteCounter() {
    std::lock_guard lock(m_mutex);
    return m_writeCounter;
}

bool CPlayer::FrameChain::AllTaken() {
    std::lock_guard lock(m_mutex);
    // All pictures are taken when nothing was written, or when the reader stands at the newest
    // one, w - 1.
    return m_writeCounter == 0 || m_readCounter == m_writeCounter - 1;
}

void CPlayer::FrameChain::SetPts(int slot, int64_t pts) {
    std::lock_guard lock(m_mutex);
    m_pts[slot] = pts;
}

void CPlayer::AllocateFrameBuffers(int width, int height) {
    if (width == m_bufferWidth && height == m_bufferHeight) return;
    m_bufferWidth = width;
    m_bufferHeight = height;
    m_frameBuffers.clear();
    // NV12 is a full luma plane plus a half-height interleaved chroma plane. A 1920x1080 picture
    // whose rows need no padding takes 3110400 bytes.
    m_frameSize =
        av_image_get_buffer_size(AV_PIX_FMT_NV12, m_videoWidth, m_videoHeight, g_FrameAlignment);
    for (int i = 0; i < m_frameChain.m_capacity; ++i) {
        FrameBuffer buffer;
        // The converter may touch a few bytes past the picture at odd sizes; the
        // padding keeps that inside the buffer.
        buffer.data.reset(
            static_cast<uint8_t*>(std::calloc(m_frameSize + AV_INPUT_BUFFER_PADDING_SIZE, 1)));
        // A failed allocation throws bad_alloc. Any buffers already made stay in m_frameBuffers.
        if (!buffer.data) throw std::bad_alloc();
        buffer.width = m_videoWidth;
        buffer.size = m_frameSize;
        m_frameBuffers.push_back(std::move(buffer));
    }
}
