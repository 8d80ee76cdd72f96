/*
 * Holds one process-wide queue of posted messages behind a single mutex, so any thread can post.
 * Post wakes the default GLib main context so a waiting loop sees the message. Take serves both
 * peeking and removing. Only a removal updates the key-down set and remembers the last key-down
 * with its character, which CharacterOf and IsKeyDown later read. The quit request is held apart
 * from the messages.
 */
#include "win32/MessageQueue.h"

#include "win32/Shell.h"

// After the layer's own headers: GLib defines TRUE and FALSE as macros.
#include <glib.h>

namespace {

bool Matches(const MSG& msg, HWND hwnd, UINT filterMin, UINT filterMax) {
    // (HWND)-1 accepts only messages with no window, null accepts any window, and any other handle
    // must match exactly.
    if (hwnd == reinterpret_cast<HWND>(-1)) {
        if (msg.hwnd) return false;
    } else if (hwnd && msg.hwnd != hwnd) {
        return false;
    }
    // A 0,0 range means all messages; otherwise both bounds are inclusive.
    if (filterMin == 0 && filterMax == 0) return true;
    return msg.message >= filterMin && msg.message <= filterMax;
}

}  // namespace

CMessageQueue& CMessageQueue::Instance() {
    static CMessageQueue queue;
    return queue;
}

void CMessageQueue::Post(const MSG& msg, wchar_t character) {
    {
        std::lock_guard lock(m_mutex);
        m_posted.push_back({msg, character});
    }
    g_main_context_wakeup(nullptr);
}

void CMessageQueue::PostFront(const MSG& msg) {
    std::lock_guard lock(m_mutex);
    // Unlike Post, this does not wake the main context.
    m_posted.push_front({msg, 0});
}

void CMessageQueue::PostQuit(int exitCode) {
    {
        std::lock_guard lock(m_mutex);
        // A later quit request replaces the exit code of an earlier one that has not been taken
        // yet.
        m_quitCode = exitCode;
    }
    g_main_context_wakeup(nullptr);
}

bool CMessageQueue::Take(MSG* msg, HWND hwnd, UINT filterMin, UINT filterMax, bool remove) {
    std::lock_guard lock(m_mutex);
    for (auto it = m_posted.begin(); it != m_posted.end(); ++it) {
        if (!Matches(it->msg, hwnd, filterMin, filterMax)) continue;
        *msg = it->msg;
        if (remove) {
            // Key state changes only when a message is removed, so peeking leaves IsKeyDown
            // unchanged.
            Record(*it);
            m_posted.erase(it);
        }
        return true;
    }
    // The quit request comes out only when no other message is waiting, whatever
    // the window filter.
    if (m_quitCode) {
        *msg = MSG{nullptr, WM_QUIT, static_cast<WPARAM>(*m_quitCode), 0, 0, {0, 0}};
        if (remove) m_quitCode.reset();
        return true;
    }
    return false;
}

void CMessageQueue::RemoveWindow(HWND hwnd) {
    std::deque<Entry> dropped;
    {
        std::lock_guard lock(m_mutex);
        std::deque<Entry> kept;
        for (Entry& e : m_posted) (e.msg.hwnd == hwnd ? dropped : kept).push_back(e);
        m_posted.swap(kept);
    }
    // Drop handles of the removed messages are released after the queue's mutex has been let go.
    for (const Entry& e : dropped) {
        if (e.msg.message == WM_DROPFILES) DragFinish(reinterpret_cast<HDROP>(e.msg.wParam));
    }
}

void CMessageQueue::Record(const Entry& entry) {
    const MSG& msg = entry.msg;
    // For key messages, wParam is the virtual key used as the key-down set's key.
    int vk = static_cast<int>(msg.wParam);
    if (msg.message == WM_KEYDOWN || msg.message == WM_SYSKEYDOWN) {
        m_keysDown.insert(vk);
        m_lastKeyDown = entry;
    } else if (msg.message == WM_KEYUP || msg.message == WM_SYSKEYUP) {
        m_keysDown.erase(vk);
    }
}

wchar_t CMessageQueue::CharacterOf(const MSG& msg) const {
    std::lock_guard lock(m_mutex);
    const MSG& last = m_lastKeyDown.msg;
    // Every field but pt must be equal, so only a copy of that very key-down gets its character.
    if (last.hwnd == msg.hwnd && last.message == msg.message && last.wParam == msg.wParam &&
        last.lParam == msg.lParam && last.time == msg.time) {
        return m_lastKeyDown.character;
    }
    return 0;
}

bool CMessageQueue::IsKeyDown(int virtualKey) const {
    std::lock_guard lock(m_mutex);
    return m_keysDown.count(virtualKey) != 0;
}
