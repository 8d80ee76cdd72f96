#include "app/KivApp.h"

#include <chrono>
#include <iostream>
#include <stdexcept>

#include "app/Globals.h"
#include "app/Helpers.h"
#include "app/MainWindow.h"
#include "win32/Windows.h"

KivApp::KivApp(HINSTANCE instance)
    : ISystem("App", nullptr), m_contentManager(this), m_dbManager(this), m_hInstance(instance) {}

void KivApp::Init() {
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

    m_menuRenderThread = std::thread(&KivApp::MenuLoopRenderLoop, this);
}

KivApp::~KivApp() {
    {
        // Notifying under the lock: a waiter has either not yet tested g_Quit or is
        // already waiting, so the wake-up cannot be lost.
        std::lock_guard<std::mutex> lock(m_menuMutex);
        m_menuCondition.notify_all();
    }
    if (m_menuRenderThread.joinable()) m_menuRenderThread.join();
    CoUninitialize();
}

void KivApp::Frame() {
    std::lock_guard<std::recursive_mutex> frame(m_frameMutex);

    bool captureWanted = m_captureWanted.load();
    if (captureWanted != m_cursorCaptured) {
        m_cursorCaptured = captureWanted;
        ShowCursor(captureWanted ? FALSE : TRUE);
        std::cerr << "Changed mouse capture to " << (captureWanted ? 1 : 0) << "\n";
    }
}

void KivApp::MenuLoopRenderLoop() {
    SetThreadName("MenuLoopRender");
    while (!g_Quit) {
        if (!m_inMenuLoop) {
            std::unique_lock<std::mutex> lock(m_menuMutex);
            m_menuCondition.wait(lock, [this] { return m_inMenuLoop || g_Quit; });
        }
        if (m_inMenuLoop && !g_Quit) {
            Frame();
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
}
