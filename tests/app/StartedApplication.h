#pragma once
// The application object started as the entry point starts it, with its real main
// window on the test's X display; and its two pages' engine browsers swapped for
// recording ones.

#include <gtest/gtest.h>

#include <mutex>
#include <optional>
#include <thread>

#include "../ui/FakeBrowser.h"
#include "app/KivApp.h"
#include "core/Globals.h"
#include "ui/UIApp.h"
#include "win32/Windows.h"

inline void StartApplication(std::optional<KivApp>& app) {
    g_Quit = false;
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    app.emplace(GetModuleHandleW(nullptr));
    app->Init(new UIApp());
}

// Whether the item of the window's menu bar is checked.
inline bool MenuItemChecked(HWND window, UINT item) {
    return (GetMenuState(GetMenu(window), item, MF_BYCOMMAND) & MF_CHECKED) == MF_CHECKED;
}

// Ends the application's progress and menu-loop threads; g_Quit is clear again after.
inline void EndApplicationThreads(KivApp& app) {
    g_Quit = true;
    {
        std::lock_guard<std::mutex> lock(app.m_menuMutex);
        app.m_menuCondition.notify_all();
    }
    if (app.m_progressThread.joinable()) app.m_progressThread.join();
    if (app.m_menuRenderThread.joinable()) app.m_menuRenderThread.join();
    g_Quit = false;
}

// The desktop page's and the panel's browsers are recording fakes while this object
// lives. The application's threads are ended first, so that the fakes record only what
// the test brings about (the progress thread sends the panel its time five times a
// second); StartProgressThread runs that thread again, on the fakes. Before the real
// browsers go back, the progress thread ends again and the player's file is closed, so
// that no thread is left reporting to the pages.
class FakePages {
public:
    explicit FakePages(KivApp& app) : m_app(app) {
        EndApplicationThreads(app);
        m_realDesktop = app.m_uiBrowser.GetBrowser();
        m_realPanel = app.m_vrPanel.GetBrowser();
        app.m_uiBrowser.SetBrowser(desktop);
        app.m_vrPanel.SetBrowser(panel);
    }
    ~FakePages() {
        EndApplicationThreads(m_app);
        if (m_app.m_player.m_opened) m_app.m_player.Destroy();
        m_app.m_uiBrowser.SetBrowser(m_realDesktop);
        m_app.m_vrPanel.SetBrowser(m_realPanel);
    }
    FakePages(const FakePages&) = delete;
    FakePages& operator=(const FakePages&) = delete;

    void StartProgressThread() {
        m_app.m_progressThread = std::thread(&KivApp::UiProgressLoop, &m_app);
    }

    CefRefPtr<fake::Browser> desktop = new fake::Browser(1);
    CefRefPtr<fake::Browser> panel = new fake::Browser(2);

private:
    KivApp& m_app;
    CefRefPtr<CefBrowser> m_realDesktop;
    CefRefPtr<CefBrowser> m_realPanel;
};

// A test on the started application whose pages record what they are sent.
class ApplicationWithFakePages : public testing::Test {
protected:
    void SetUp() override {
        StartApplication(app_);
        pages_.emplace(*app_);
    }
    void TearDown() override {
        pages_.reset();
        g_Quit = true;
        app_.reset();
    }

    std::optional<KivApp> app_;
    std::optional<FakePages> pages_;
};
