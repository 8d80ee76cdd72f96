#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "app/ContentManager.h"
#include "app/DBManager.h"
#include "app/MediaRecord.h"
#include "app/System.h"
#include "win32/WinTypes.h"

// The application object of the browser process, root "App" of the system tree. It
// owns the managers and the main window and runs the per-pass frame.
class KivApp : public ISystem {
public:
    explicit KivApp(HINSTANCE instance);
    ~KivApp() override;
    KivApp(const KivApp&) = delete;
    KivApp& operator=(const KivApp&) = delete;

    // Creates the main window and starts the application's threads. Throws
    // std::runtime_error when the window cannot be created.
    void Init();
    // One pass of per-frame work; runs on the main loop, on WM_SIZE and, while a menu
    // of the main window is open, on the menu-loop thread.
    void Frame();
    // Body of m_menuRenderThread.
    void MenuLoopRenderLoop();

    CContentManager m_contentManager;
    CDBManager m_dbManager;
    std::vector<MediaRecord> m_mediaList;
    HWND m_hWnd = nullptr;
    HINSTANCE m_hInstance = nullptr;
    std::atomic<bool> m_inMenuLoop{false};
    std::condition_variable m_menuCondition;
    std::mutex m_menuMutex;
    std::thread m_menuRenderThread;
    bool m_cursorCaptured = false;
    std::atomic<bool> m_captureWanted{false};
    bool m_controlsVisible = true;
    bool m_controlsPinned = false;

private:
    // Frames take turns under this lock. Here an open menu does not block the main
    // loop (the window layer pumps the toolkit inside PeekMessageW), so while a menu
    // is open the main loop and the menu-loop thread both run frames; the lock keeps
    // them from overlapping, and when the menu closes a frame still running on the
    // menu-loop thread ends before the main loop's next one begins. Recursive so that
    // a frame started by a message handled inside a frame on the same thread nests.
    std::recursive_mutex m_frameMutex;
};
