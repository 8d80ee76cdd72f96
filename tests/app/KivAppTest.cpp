// The application object with its real main window, on the test's X display.
#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <optional>
#include <thread>

#include "app/Globals.h"
#include "app/KivApp.h"
#include "app/MainWindow.h"
#include "win32/Windows.h"

using namespace std::chrono_literals;

namespace {

class KivAppTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_Quit = false;
        CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        app_.emplace(GetModuleHandleW(nullptr));
        app_->Init();
    }
    void TearDown() override {
        g_Quit = true;
        app_.reset();
    }

    // Whether the menu-loop thread has applied the capture request in a frame. Taking
    // the menu mutex orders this read after the thread's last frame, once it waits.
    bool CaptureApplied() {
        std::this_thread::sleep_for(150ms);
        std::lock_guard<std::mutex> lock(app_->m_menuMutex);
        return app_->m_cursorCaptured;
    }

    std::optional<KivApp> app_;
};

TEST_F(KivAppTest, MenuLoopThreadRunsFramesOnlyWhileAMenuIsOpen) {
    EXPECT_EQ(app_->name, "App");
    EXPECT_TRUE(app_->m_controlsVisible);
    ASSERT_EQ(app_->children.size(), 2u);
    EXPECT_EQ(app_->children.front()->name, "ContentMgr");
    EXPECT_EQ(app_->children.back()->name, "DB");

    app_->m_captureWanted = true;
    EXPECT_FALSE(CaptureApplied());  // no menu: the thread waits and runs no frame

    WndProc(app_->m_hWnd, WM_ENTERMENULOOP, 0, 0);
    std::this_thread::sleep_for(100ms);
    WndProc(app_->m_hWnd, WM_EXITMENULOOP, 0, 0);
    EXPECT_TRUE(CaptureApplied());

    app_->m_captureWanted = false;
    EXPECT_TRUE(CaptureApplied());  // menu closed: back to waiting
}

TEST_F(KivAppTest, TeardownWakesTheMenuLoopThreadWithOrWithoutAMenu) {
    for (bool menuOpen : {false, true}) {
        if (menuOpen) WndProc(app_->m_hWnd, WM_ENTERMENULOOP, 0, 0);
        std::this_thread::sleep_for(50ms);
        g_Quit = true;
        auto start = std::chrono::steady_clock::now();
        app_.reset();
        EXPECT_LT(std::chrono::steady_clock::now() - start, 1s) << "menu open: " << menuOpen;
        if (!menuOpen) SetUp();
    }
}

TEST_F(KivAppTest, WindowHasTheFixedOuterSizeAndTheClientSizeIsPublished) {
    RECT outer{}, client{};
    GetWindowRect(app_->m_hWnd, &outer);
    GetClientRect(app_->m_hWnd, &client);
    EXPECT_EQ(outer.left, 0);
    EXPECT_EQ(outer.top, 0);
    EXPECT_GE(outer.right - outer.left, 800);
    EXPECT_LE(outer.right - outer.left, 1200);
    EXPECT_EQ(outer.bottom - outer.top, 700);
    EXPECT_EQ(g_WindowWidth, client.right - client.left);
    EXPECT_EQ(g_WindowHeight, client.bottom - client.top);
    EXPECT_EQ(reinterpret_cast<KivApp*>(GetWindowLongPtrW(app_->m_hWnd, GWLP_USERDATA)), &*app_);
    EXPECT_EQ(
        GetMenuState(GetMenu(app_->m_hWnd), ID_DISPLAY_SPHERICAL2D, MF_BYCOMMAND) & MF_CHECKED,
        MF_CHECKED);
}

}  // namespace
