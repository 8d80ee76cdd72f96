#include "app/KivApp.h"

#include <chrono>
#include <iostream>
#include <stdexcept>

#include "core/Globals.h"
#include "core/Helpers.h"
#include "app/MainWindow.h"
#include "render/Camera.h"
#include "win32/Windows.h"

extern "C" {
#include <libavutil/time.h>
}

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
constexpr std::size_t kPanelPage = 4;

}  // namespace

KivApp::KivApp(HINSTANCE instance)
    : IApplication("App", nullptr),
      m_renderer(this),
      m_contentManager(this),
      m_osrManager(new OSRManager(this)),
      m_dbManager(this),
      m_hInstance(instance),
      m_vrPanel(m_osrManager.get(), kPanelCentre, kPanelHalfExtentV, kPanelHalfExtentU),
      m_uiBrowser(m_osrManager.get()) {}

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

    m_renderer.m_videoSource = &m_videoSurface;
    m_renderer.m_videoViewsChanged = true;

    m_menuRenderThread = std::thread(&KivApp::MenuLoopRenderLoop, this);
}

KivApp::~KivApp() {
    {
        // Under the lock: the thread has either not yet tested the flag or is
        // already waiting, so the wake-up cannot be lost.
        std::lock_guard<std::mutex> lock(m_menuMutex);
        m_stopMenuThread = true;
        m_menuCondition.notify_all();
    }
    if (m_menuRenderThread.joinable()) m_menuRenderThread.join();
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

    if (m_resizePending) {
        std::cout << "Resizing surface\n";
        m_videoSurface.Resize(static_cast<UINT>(m_videoWidth), static_cast<UINT>(m_videoHeight));
        m_resizePending.exchange(false);
    }

    m_renderer.m_scene.Update(kSceneStep);

    m_renderer.Render();

    m_osrManager->Update();
}

void KivApp::ShowControls() {
    std::cerr << "Show controls\n";
    m_lastActivityUs = av_gettime_relative();
    m_vrPanel.m_visible = true;
    m_renderer.m_cursor.m_visible = true;
    m_renderer.m_oculus.m_panelTargetDistance = 5.0f;
    m_renderer.m_steamVR.m_panelTargetDistance = 5.0f;
    m_controlsVisible = true;
}

// The player's listener and the input manager join the application in a later step;
// until then the remote's button has nothing to pause.
void KivApp::TogglePlayerPause() {}

void KivApp::PlaceControlPanel(const std::array<float, 3>& centre) {
    m_vrPanel.PlaceFacing(DirectX::SimpleMath::Vector3(centre[0], centre[1], centre[2]));
}

std::array<float, 3> KivApp::VirtualCursor() const { return {0.0f, 0.0f, 0.0f}; }

void KivApp::RenderDesktopPage(ID3D11DeviceContext* context) {
    m_uiBrowser.Render(context, DirectX::SimpleMath::Matrix::Identity);
}

// Opening files joins with the player's listener in a later step.
void KivApp::OpenFile(const std::string&) {}

CBrowser* KivApp::DesktopPage() { return &m_uiBrowser; }

void KivApp::MenuLoopRenderLoop() {
    SetThreadName("MenuLoopRender");
    std::unique_lock<std::mutex> lock(m_menuMutex);
    auto stopping = [this] { return m_stopMenuThread || g_Quit; };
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
                             [this] { return !m_menuFramePending || m_stopMenuThread || g_Quit; });
}

void KivApp::RunMenuFrame() {
    Frame();
    {
        std::lock_guard<std::mutex> lock(m_menuMutex);
        m_menuFramePending = false;
    }
    m_menuCondition.notify_all();
}
