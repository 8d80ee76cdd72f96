#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/ContentManager.h"
#include "app/DBManager.h"
#include "app/InputManager.h"
#include "cef/Cef.h"
#include "core/HeadsetApplication.h"
#include "core/MediaRecord.h"
#include "player/Player.h"
#include "render/Renderer.h"
#include "render/RendererApplication.h"
#include "drawing/Texture.h"
#include "ui/BrowserApplication.h"
#include "ui/OSRManager.h"
#include "ui/UIBrowser.h"
#include "ui/VRBrowser.h"
#include "win32/Windows.h"

// Private message of the main window: the menu-loop thread asks the main thread for
// one frame (see MenuLoopRenderLoop).
constexpr UINT WM_MENU_FRAME = WM_USER + 1;

// The panel's three progress scripts for a clock and a duration in microseconds, in
// the order they are sent: the time, the played fraction (0 without a duration, with
// the stream's default formatting) and the length. The time is held within
// [0, duration] (no upper bound when the duration is 0, unknown).
std::vector<std::string> ProgressScripts(std::int64_t clockUs, std::int64_t durationUs);

// The application object of the browser process, root "App" of the system tree. It
// owns the managers, the renderer, the video surface and the main window, runs the
// per-pass frame and listens to the player.
//
// Threads: everything runs on the main thread, every frame included, but for three
// callers. The player calls OnStateChanged on its own threads (prepared on the video
// decoder thread, finished at the end of the input on the data-source thread);
// UiProgressLoop (m_progressThread) reads the player's clock, duration and seeking
// flag and sends panel scripts; MenuLoopRenderLoop (m_menuRenderThread) only asks the
// main thread for frames. What they touch of the main thread's objects is atomic
// (g_NoVideo, m_captureWanted, the renderer's video source and its flag, the player's
// shared members) or goes through a page's engine browser, taken under the page's
// lock, to the engine's queue (page loads and scripts, carried out in the main
// thread's next pump). The destructor joins both threads and takes the listener off
// the player before any member goes.
class KivApp : public ISystem,
               public IHeadsetApplication,
               public IRendererApplication,
               public IBrowserApplication,
               public CPlayer::IPlayerListener {
public:
    explicit KivApp(HINSTANCE instance);
    ~KivApp() override;
    KivApp(const KivApp&) = delete;
    KivApp& operator=(const KivApp&) = delete;

    // Creates the main window, starts the renderer, the video surface, the web engine
    // (with `app` as its application) and both pages, and starts the application's
    // threads. Throws std::runtime_error when the window cannot be created.
    void Init(CefRefPtr<CefApp> app);
    // One pass of per-frame work, always on the main thread: the main loop, WM_SIZE
    // and, while a menu of the main window is open, WM_MENU_FRAME.
    void Frame();
    // Body of m_menuRenderThread: while a menu of the main window is open, asks the
    // main thread for a frame every 20 ms and waits for it. It never runs a frame or
    // pumps the web engine itself.
    void MenuLoopRenderLoop();
    // The frame that the menu-loop thread asked for; runs on the main thread.
    void RunMenuFrame();

    // Opening files and the display format.
    void OpenFile(const std::string& utf8Path) override;
    void OpenFiles(const std::vector<std::string>& utf8Paths);
    void DetectDisplayFormat(const std::string& path);
    void SetDisplayFormat(int format);
    // The File menu's Open command.
    void ShowOpenFileDialog();

    // The player's listener.
    void OnStateChanged(CPlayer* player, int oldState, int newState) override;
    bool OnError(CPlayer* player, PlayerException error) override;
    void OnInfo(CPlayer* player, int code, const std::string& message) override;
    void OnVideoSize(CPlayer* player, int width, int height) override;

    // Toggles the player and tells the panel whether it plays.
    void TogglePause();
    void SendTotalTime();
    // Hides the controls after three seconds without activity while a video plays.
    void CheckPanelIdle();
    // Body of m_progressThread: the panel's time, progress and duration every 200 ms.
    void UiProgressLoop();
    // The renderer binds the video surface's planes at its next frame. Any thread.
    void ShowVideoSurface();
    // The player plays and its first picture has been decoded.
    bool PlayingPrepared() const;
    // Runs a script in the control panel's page; nothing without its browser.
    void SendPanelScript(const std::string& code);

    // The headset devices' up-calls (IHeadsetApplication), on the main thread, inside a
    // frame.
    void ShowControls() override;
    bool ControlsVisible() const override { return m_controlsVisible; }
    void TogglePlayerPause() override;
    void PlaceControlPanel(const std::array<float, 3>& centre) override;
    std::array<float, 3> VirtualCursor() const override;
    // The renderer's (IRendererApplication).
    void RenderDesktopPage(ID3D11DeviceContext* context) override;
    // The browser manager's (IBrowserApplication), with OpenFile above.
    const std::vector<MediaRecord>& MediaList() const override { return m_mediaList; }
    CScene* Scene() override { return &m_renderer.m_scene; }
    CBrowser* DesktopPage() override;
    HWND MainWindow() const override { return m_hWnd; }

    CRenderer m_renderer;
    CInputManager m_inputManager;
    CContentManager m_contentManager;
    // The browser manager, held by the one reference of its own type. Letting go of it,
    // after both pages have closed (they are declared below) and the DB node has gone,
    // runs the manager's Release, which stops the web engine. Nothing frees the manager:
    // it lives to the end of the process, and writes no teardown lines.
    CefRefPtr<OSRManager> m_osrManager;
    CDBManager m_dbManager;
    std::vector<MediaRecord> m_mediaList;
    CPlayer m_player;
    HWND m_hWnd = nullptr;
    HINSTANCE m_hInstance = nullptr;
    CWin7Surface m_videoSurface;
    std::thread m_progressThread;
    std::atomic<bool> m_resizePending{false};
    int m_videoWidth = 0;
    int m_videoHeight = 0;
    // Microseconds of av_gettime_relative when the controls were last shown; 0 until
    // then.
    std::int64_t m_lastActivityUs = 0;
    CVRBrowser m_vrPanel;
    CUIBrowser m_uiBrowser;
    std::atomic<bool> m_inMenuLoop{false};
    std::condition_variable m_menuCondition;
    std::mutex m_menuMutex;
    std::thread m_menuRenderThread;
    bool m_cursorCaptured = false;
    std::atomic<bool> m_captureWanted{false};
    bool m_controlsVisible = true;
    bool m_controlsPinned = false;
    // Set while OpenFile or OpenFiles hands a new file to the player, until the player
    // starts opening it: the close of the video it replaces is no return to the drop
    // page. Written on the main thread, where the player opens and closes files.
    std::atomic<bool> m_replacingVideo{false};

private:
    // The drop page, the panel reset, no capture and no video: the state with no video
    // open, on whichever thread the player reports.
    void ShowNoVideo();
    // After a resize of the video surface failed: an "Error: " line, and the open video
    // is closed. Main thread, inside a frame.
    void CloseUnshowableVideo();
    // Asks the main thread for one frame and waits until it has run it; lock holds
    // m_menuMutex.
    void RequestMenuFrame(std::unique_lock<std::mutex>& lock);

    // Frames run on the main thread only: the GL context, GTK and the web engine
    // belong to it. A menu of the main window does not hold up the main loop (GTK's
    // menus run no loop of their own, and the window layer pumps GTK inside
    // PeekMessageW), so the main loop goes on running frames; the menu-loop thread
    // keeps its 20 ms cadence but, instead of running a frame itself, posts
    // WM_MENU_FRAME (PostMessageW, which any thread may call) and waits (under
    // m_menuMutex, on m_menuCondition) until the main thread has run it. With every
    // frame on one thread no two frames can overlap. At most one request is
    // outstanding; a wait ends on completion, on g_Quit, on the destructor's stop
    // request or after a time-out, so a main thread that has stopped pumping never
    // holds up the shutdown.
    bool m_menuFramePending = false;
    // Set by the destructor, under m_menuMutex: the menu-loop and progress threads
    // end whatever g_Quit says (an exception out of Init, an application dropped
    // before the main loop ends). The progress thread waits out its 200 ms on
    // m_menuCondition, so that it ends at once.
    bool m_stopThreads = false;
};
