#include "app/KivApp.h"

#include <algorithm>
#include <chrono>
#include <iostream>
#include <sstream>
#include <stdexcept>

#include "app/DisplayFormats.h"
#include "app/MainWindow.h"
#include "core/Globals.h"
#include "core/Helpers.h"
#include "drawing/Camera.h"
#include "ui/PageScripts.h"
#include "win32/Windows.h"

extern "C" {
#include <libavutil/time.h>
}

#if defined(__SANITIZE_ADDRESS__)
#define LUMAVIEW_LEAK_CHECKED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(leak_sanitizer)
#define LUMAVIEW_LEAK_CHECKED 1
#endif
#endif
#ifdef LUMAVIEW_LEAK_CHECKED
#include <sanitizer/lsan_interface.h>
#endif

namespace {

constexpr auto kMenuFrameInterval = std::chrono::milliseconds(20);
// How long the menu-loop thread waits for the main thread to run its frame. A frame
// takes a few milliseconds; the bound only matters when the main loop has stopped.
constexpr auto kMenuFrameTimeout = std::chrono::milliseconds(200);
constexpr UINT kVideoSurfaceWidth = 1920;
constexpr UINT kVideoSurfaceHeight = 1080;
constexpr double kSceneStep = 0.016;
// The control panel's place in the scene before the headset first turns it to face
// the wearer, and its page size.
const DirectX::XMFLOAT3 kPanelCentre{0.0f, -2.0f, 8.0f};
const DirectX::XMFLOAT3 kPanelHalfExtentV{0.0f, 0.3f, 0.3f};
const DirectX::XMFLOAT3 kPanelHalfExtentU{-1.56f, 0.0f, 0.0f};
constexpr int kPanelWidth = 500;
constexpr int kPanelHeight = 90;
constexpr std::size_t kDesktopIdlePage = 0;
constexpr std::size_t kDesktopPlayingPage = 1;
constexpr std::size_t kPanelPage = 4;
constexpr auto kProgressInterval = std::chrono::milliseconds(200);
// Controls hide after this long without activity while a video plays.
constexpr std::int64_t kPanelIdleUs = 3000000;
constexpr float kPanelShownDistance = 5.0f;
constexpr float kPanelHiddenDistance = 1.0f;

void LogError(const char* text) {
    std::cerr << "Error: " << (text && *text ? text : "Unknown exception") << "\n";
}

// The browser manager lives to the end of the process: the application lets go of its
// reference, which stops the web engine, and frees nothing (KivApp.h). A sanitizer's
// leak check at exit is told to pass over this one allocation, and what it still points
// to (the engine's last browsers among them), as kept on purpose.
OSRManager* NewBrowserManager(ISystem* parent) {
    auto* manager = new OSRManager(parent);
#ifdef LUMAVIEW_LEAK_CHECKED
    __lsan_ignore_object(manager);
#endif
    return manager;
}

std::string TotalTimeScript(const std::string& length) {
    return "setTotalTime(\"" + length + "\");";
}

}  // namespace

std::vector<std::string> ProgressScripts(std::int64_t clockUs, std::int64_t durationUs) {
    // The clock runs on past the end while the last sound plays out, and a loaded
    // machine may end the file late: the pages never see a time beyond the length.
    std::int64_t position = std::max<std::int64_t>(clockUs, 0);
    if (durationUs > 0) position = std::min(position, durationUs);
    const float clock = static_cast<float>(position);
    const float duration = static_cast<float>(durationUs);
    const double fraction = duration == 0.0f ? 0.0 : clock / duration;
    std::ostringstream progress;
    progress << "setProgress(" << fraction << ");";
    return {"setCurrentTime(\"" + CPlayer::FormatTime(position) + "\");", progress.str(),
            TotalTimeScript(CPlayer::FormatTime(durationUs))};
}

KivApp::KivApp(HINSTANCE instance)
    : ISystem("App", nullptr),
      m_renderer(this),
      m_inputManager(this),
      m_contentManager(this),
      m_osrManager(NewBrowserManager(this)),
      m_dbManager(this),
      m_hInstance(instance),
      m_vrPanel(m_osrManager.get(), kPanelCentre, kPanelHalfExtentV, kPanelHalfExtentU),
      m_uiBrowser(m_osrManager.get()) {
    m_player.SetListener(this);
}

void KivApp::Init(CefRefPtr<CefApp> app) {
    LoadStringW(m_hInstance, IDS_APP_TITLE, g_WindowTitle, 100);
    LoadStringW(m_hInstance, IDC_MAIN, g_WindowClassName, 100);

    RegisterWindowClass(m_hInstance);
    m_hWnd = CreateMainWindow(m_hInstance);
    if (!m_hWnd) {
        std::cerr << "Failed to create window\n";
        throw std::runtime_error("Failed to create window");
    }
    SetWindowLongPtrW(m_hWnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));

    RECT client{};
    GetClientRect(m_hWnd, &client);
    g_WindowWidth = client.right - client.left;
    g_WindowHeight = client.bottom - client.top;
    std::cout << "Window size is " << g_WindowWidth << "x" << g_WindowHeight << std::endl;

    m_renderer.Init(m_hWnd);
    m_videoSurface.Create(m_renderer.m_device.Get(), kVideoSurfaceWidth, kVideoSurfaceHeight);

    m_osrManager->Init(app, m_hWnd, &m_player);
    ID3D11DeviceContext* context = m_renderer.m_context.Get();
    m_uiBrowser.Create(context, g_UiPages[kDesktopIdlePage], 0, 0, 0, 0);
    m_vrPanel.Create(context, g_UiPages[kPanelPage], kPanelWidth, kPanelHeight);
    m_vrPanel.m_scene = &m_renderer.m_scene;
    m_renderer.m_scene.m_elements.insert(&m_vrPanel);
    m_osrManager->m_wheelTarget = &m_vrPanel;

    g_Camera.m_width = g_WindowWidth;
    g_Camera.m_height = g_WindowHeight;
    g_Camera.m_viewport = D3D11_VIEWPORT{
        0.0f, 0.0f, static_cast<float>(g_WindowWidth), static_cast<float>(g_WindowHeight),
        0.0f, 1.0f};

    ShowVideoSurface();

    m_player.SetListener(this);

    m_progressThread = std::thread(&KivApp::UiProgressLoop, this);
    m_menuRenderThread = std::thread(&KivApp::MenuLoopRenderLoop, this);
}

KivApp::~KivApp() {
    {
        // Under the lock: a thread has either not yet tested the flag or is already
        // waiting, so the wake-up cannot be lost.
        std::lock_guard<std::mutex> lock(m_menuMutex);
        m_stopThreads = true;
        m_menuCondition.notify_all();
    }
    if (m_progressThread.joinable()) m_progressThread.join();
    if (m_menuRenderThread.joinable()) m_menuRenderThread.join();
    // The pages go before the player closes its file: no state change may reach them
    // from the player's threads any more.
    m_player.SetListener(nullptr);
    // The window outlives this object; a message still queued for it (a late
    // WM_MENU_FRAME) must find no application.
    if (m_hWnd) SetWindowLongPtrW(m_hWnd, GWLP_USERDATA, 0);
    CoUninitialize();
}

void KivApp::Frame() {
    bool captureWanted = m_captureWanted.load();
    if (captureWanted != m_cursorCaptured) {
        m_cursorCaptured = captureWanted;
        ShowCursor(captureWanted ? FALSE : TRUE);
        std::cerr << "Changed mouse capture to " << (captureWanted ? 1 : 0) << "\n";
    }

    CheckPanelIdle();

    if (m_resizePending) {
        std::cout << "Resizing surface\n";
        const bool resized = m_videoSurface.Resize(static_cast<UINT>(m_videoWidth),
                                                   static_cast<UINT>(m_videoHeight));
        m_resizePending.exchange(false);
        if (!resized) CloseUnshowableVideo();
    }

    m_renderer.m_scene.Update(kSceneStep);

    if (PlayingPrepared()) {
        m_player.UpdateSurface(&m_videoSurface);
    }

    m_renderer.Render();

    m_osrManager->Update();
}

void KivApp::CloseUnshowableVideo() {
    const std::string text = "Failed to create a video surface of " + std::to_string(m_videoWidth) +
                             "x" + std::to_string(m_videoHeight);
    LogError(text.c_str());
    // Closing brings the drop page back (OnStateChanged); the surface stays unmade until
    // the next video's size.
    if (m_player.m_opened) m_player.Destroy();
}

void KivApp::ShowVideoSurface() {
    m_renderer.m_videoSource = &m_videoSurface;
    m_renderer.m_videoViewsChanged = true;
}

bool KivApp::PlayingPrepared() const {
    return m_player.m_playing && m_player.m_state == CPlayer::STATE_PREPARED;
}

void KivApp::CheckPanelIdle() {
    if (!PlayingPrepared() || m_controlsPinned) {
        return;
    }
    const std::int64_t now = av_gettime_relative();
    if (m_lastActivityUs == 0) {
        m_lastActivityUs = now;
        return;
    }
    if (!m_vrPanel.m_visible) return;
    const std::int64_t elapsed = now - m_lastActivityUs;
    if (elapsed < 0 || elapsed <= kPanelIdleUs) return;
    m_vrPanel.m_visible = false;
    m_renderer.m_cursor.m_visible = false;
    m_renderer.m_oculus.m_panelTargetDistance = kPanelHiddenDistance;
    m_renderer.m_steamVR.m_panelTargetDistance = kPanelHiddenDistance;
    m_controlsVisible = false;
}

void KivApp::ShowControls() {
    std::cerr << "Show controls\n";
    m_lastActivityUs = av_gettime_relative();
    m_vrPanel.m_visible = true;
    m_renderer.m_cursor.m_visible = true;
    m_renderer.m_oculus.m_panelTargetDistance = kPanelShownDistance;
    m_renderer.m_steamVR.m_panelTargetDistance = kPanelShownDistance;
    m_controlsVisible = true;
}

// The Oculus remote's Enter button. It toggles the player as Space does, panel
// included: the panel's button must not go on showing "pause" over a paused video.
void KivApp::TogglePlayerPause() { TogglePause(); }

void KivApp::PlaceControlPanel(const std::array<float, 3>& centre) {
    m_vrPanel.PlaceFacing(DirectX::SimpleMath::Vector3(centre[0], centre[1], centre[2]));
}

std::array<float, 3> KivApp::VirtualCursor() const {
    const DirectX::XMFLOAT3& cursor = m_inputManager.m_virtualCursor;
    return {cursor.x, cursor.y, cursor.z};
}

void KivApp::RenderDesktopPage(ID3D11DeviceContext* context) {
    m_uiBrowser.Render(context, DirectX::SimpleMath::Matrix::Identity);
}

CBrowser* KivApp::DesktopPage() { return &m_uiBrowser; }

void KivApp::OpenFile(const std::string& utf8Path) {
    if (utf8Path.empty()) return;
    std::cout << "Dropped file " << utf8Path << "\n";
    DetectDisplayFormat(utf8Path);
    m_player.m_playlist.assign(1, utf8Path);
    m_replacingVideo = true;
    m_player.Open(utf8Path.c_str());
    m_replacingVideo = false;
    m_player.Play();
    ShowVideoSurface();
    SendTotalTime();
    std::cout << (SetForegroundWindow(m_hWnd) ? 1 : 0);
    SetFocus(m_hWnd);
}

void KivApp::OpenFiles(const std::vector<std::string>& utf8Paths) {
    if (utf8Paths.empty()) return;
    DetectDisplayFormat(utf8Paths.front());
    m_replacingVideo = true;
    m_player.SetPlaylist(utf8Paths);
    m_replacingVideo = false;
    ShowVideoSurface();
    SendTotalTime();
    SetForegroundWindow(m_hWnd);
    SetFocus(m_hWnd);
}

void KivApp::DetectDisplayFormat(const std::string& path) {
    SetDisplayFormat(DisplayFormatOfPath(path));
}

void KivApp::SetDisplayFormat(int format) {
    HMENU menu = m_hWnd ? GetMenu(m_hWnd) : nullptr;
    if (UINT item = DisplayFormatMenuItem(m_renderer.m_displayFormat); item && menu) {
        CheckMenuItem(menu, item, MF_BYCOMMAND | MF_UNCHECKED);
    }
    m_renderer.m_displayFormat = format;
    if (UINT item = DisplayFormatMenuItem(format); item && menu) {
        CheckMenuItem(menu, item, MF_BYCOMMAND | MF_CHECKED);
    }
}

void KivApp::ShowOpenFileDialog() {
    Microsoft::WRL::ComPtr<IFileOpenDialog> dialog;
    if (FAILED(CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_ALL, IID_IFileOpenDialog,
                                reinterpret_cast<void**>(dialog.GetAddressOf())))) {
        return;
    }
    const COMDLG_FILTERSPEC types[] = {{L"Movie files", L"*.mp4"}, {L"All files", L"*.*"}};
    dialog->SetFileTypes(2, types);
    dialog->SetTitle(L"Open file...");
    if (FAILED(dialog->Show(m_hWnd))) return;
    Microsoft::WRL::ComPtr<IShellItem> item;
    if (FAILED(dialog->GetResult(item.GetAddressOf()))) return;
    LPWSTR path = nullptr;
    if (FAILED(item->GetDisplayName(SIGDN_FILESYSPATH, &path))) return;
    std::string utf8Path = WideToUtf8(path);
    CoTaskMemFree(path);
    OpenFile(utf8Path);
}

void KivApp::OnStateChanged(CPlayer* player, int oldState, int newState) {
    switch (newState) {
        case CPlayer::STATE_OPENING:
            // The video that the new file replaces has been closed.
            m_replacingVideo = false;
            break;
        case CPlayer::STATE_PREPARED:
            std::cerr << "Player prepared\n";
            ShowVideoSurface();
            m_vrPanel.LoadURL(g_UiPages[kPanelPage]);
            m_uiBrowser.LoadURL(g_UiPages[kDesktopPlayingPage]);
            if (player->m_playing) SendPanelScript("showPause(true);");
            m_captureWanted.exchange(true);
            g_NoVideo = 0;
            break;
        case CPlayer::STATE_FINISHED:
            std::cerr << "Player finished\n";
            ShowNoVideo();
            break;
        case CPlayer::STATE_DESTROYING:
            // A video closed while it opens or plays (an error, a picture that cannot be
            // shown) leaves no video behind; the close of the one that a new file
            // replaces waits for the new file, which is prepared or fails in its turn.
            if ((oldState == CPlayer::STATE_OPENING || oldState == CPlayer::STATE_PREPARED) &&
                !m_replacingVideo) {
                std::cerr << "Player closed\n";
                ShowNoVideo();
            }
            break;
        default:
            break;
    }
}

void KivApp::ShowNoVideo() {
    m_uiBrowser.LoadURL(g_UiPages[kDesktopIdlePage]);
    SendPanelScript("reset();");
    m_captureWanted.exchange(false);
    g_NoVideo = 1;
}

bool KivApp::OnError(CPlayer*, PlayerException error) {
    LogError(error.what());
    return false;
}

void KivApp::OnInfo(CPlayer*, int code, const std::string& message) {
    std::cerr << "Info: (" << code << ") " << message << "\n";
}

void KivApp::OnVideoSize(CPlayer*, int width, int height) {
    m_videoWidth = width;
    m_videoHeight = height;
    m_resizePending.exchange(true);
}

void KivApp::TogglePause() {
    m_player.TogglePause();
    SendPanelScript(m_player.m_playing ? "showPause(true);" : "showPause(false);");
}

void KivApp::SendTotalTime() { SendPanelScript(TotalTimeScript(m_player.GetDurationString())); }

void KivApp::SendPanelScript(const std::string& code) {
    RunPageScript(m_vrPanel.GetBrowser(), code, MainScriptUrl());
}

void KivApp::UiProgressLoop() {
    SetThreadName("UiProgress");
    std::unique_lock<std::mutex> lock(m_menuMutex);
    auto stopping = [this] { return m_stopThreads || g_Quit; };
    while (!stopping()) {
        lock.unlock();
        if (m_player.m_seeking.load()) {
            std::cerr << "Block seek update\n";
        } else {
            for (const std::string& script :
                 ProgressScripts(m_player.m_clock, m_player.m_duration)) {
                SendPanelScript(script);
            }
        }
        lock.lock();
        m_menuCondition.wait_for(lock, kProgressInterval, stopping);
    }
}

void KivApp::MenuLoopRenderLoop() {
    SetThreadName("MenuLoopRender");
    std::unique_lock<std::mutex> lock(m_menuMutex);
    auto stopping = [this] { return m_stopThreads || g_Quit; };
    while (!stopping()) {
        if (!m_inMenuLoop) {
            m_menuCondition.wait(lock, [&] { return m_inMenuLoop || stopping(); });
            continue;
        }
        RequestMenuFrame(lock);
        m_menuCondition.wait_for(lock, kMenuFrameInterval, stopping);
    }
}

void KivApp::RequestMenuFrame(std::unique_lock<std::mutex>& lock) {
    if (!m_menuFramePending) {
        m_menuFramePending = PostMessageW(m_hWnd, WM_MENU_FRAME, 0, 0) != FALSE;
    }
    m_menuCondition.wait_for(lock, kMenuFrameTimeout,
                             [this] { return !m_menuFramePending || m_stopThreads || g_Quit; });
}

void KivApp::RunMenuFrame() {
    Frame();
    {
        std::lock_guard<std::mutex> lock(m_menuMutex);
        m_menuFramePending = false;
    }
    m_menuCondition.notify_all();
}
