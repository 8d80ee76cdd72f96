/*
 * Passes pictures to a worker thread through a single waiting slot. Submit blocks until the slot
 * is empty and then moves the picture into it. Run moves it out, clears the slot, and runs `work`
 * with the mutex unlocked, then clears m_working. Drain waits until both flags are clear. All of
 * these waits share one condition variable, so each change notifies all waiters.
 */
#include "player/ConversionStage.h"

#include "core/Helpers.h"

CConversionStage::CConversionStage(const char* name, Work work)
    : m_work(std::move(work)),
      m_waiting(av_frame_alloc()),
      m_thread(&CConversionStage::Run, this, name) {}

CConversionStage::~CConversionStage() {
    {
        std::lock_guard lock(m_mutex);
        m_quit = true;
    }
    m_changed.notify_all();
    m_thread.join();
    av_frame_free(&m_waiting);
}

void CConversionStage::Submit(AVFrame& picture) {
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return !m_hasWaiting; });
        av_frame_move_ref(m_waiting, &picture);
        m_hasWaiting = true;
    }
    m_changed.notify_all();
}

void CConversionStage::Drain() {
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [this] { return !m_hasWaiting && !m_working; });
}

void CConversionStage::Run(const char* name) {
    SetThreadName(name);
    AVFrame* picture = av_frame_alloc();
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_changed.wait(lock, [this] { return m_hasWaiting || m_quit; });
        // Quit is tested before the slot, so a picture still waiting at destruction is not worked;
        // the destructor frees it with m_waiting.
        if (m_quit) break;
        av_frame_move_ref(picture, m_waiting);
        m_hasWaiting = false;
        m_working = true;
        lock.unlock();
        // Notified before the work, so a Submit waiting on the full slot can hand over the next
        // picture while this one is worked.
        m_changed.notify_all();
        m_work(*picture);
        av_frame_unref(picture);
        lock.lock();
        m_working = false;
        m_changed.notify_all();
    }
    lock.unlock();
    av_frame_free(&picture);
}
