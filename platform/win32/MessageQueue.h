#pragma once
// The message queue of the GTK thread: posted messages in order, the quit request,
// and the keyboard state as of the last input message taken out.

#include <deque>
#include <mutex>
#include <optional>
#include <set>

#include "win32/User.h"

class CMessageQueue {
public:
    static CMessageQueue& Instance();

    // Any thread may post; the GTK thread is woken.
    void Post(const MSG& msg, wchar_t character = 0);
    // Places a message ahead of all others (the characters TranslateMessage makes).
    void PostFront(const MSG& msg);
    void PostQuit(int exitCode);

    // The first posted message for hwnd (null: any; (HWND)-1: thread messages only)
    // within the range (0, 0: all), else the quit message.
    bool Take(MSG* msg, HWND hwnd, UINT filterMin, UINT filterMax, bool remove);
    // Drops the window's messages (a drop handle among them is released). CWindow
    // calls it under the window registry's lock, which is always taken before this
    // queue's.
    void RemoveWindow(HWND hwnd);

    // The character the last key-down taken out produces, when msg is that message.
    wchar_t CharacterOf(const MSG& msg) const;
    bool IsKeyDown(int virtualKey) const;

private:
    struct Entry {
        MSG msg;
        wchar_t character;
    };
    void Record(const Entry& entry);

    mutable std::mutex m_mutex;
    std::deque<Entry> m_posted;
    std::optional<int> m_quitCode;
    Entry m_lastKeyDown{};
    std::set<int> m_keysDown;
};
