// A real window on an X display: creation and size messages, the outer size, keys
// from xdotool, the accelerator table, files dropped by xdnd-drop, and destruction.

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "win32/Windows.h"

// Last: Xlib's macros (None, Bool) would break the headers above.
#include <X11/Xlib.h>

extern char** environ;
namespace fs = std::filesystem;

namespace {

// Every message TestProc sees, in arrival order and across all tests; a test clears it before the
// action it checks and searches it with Last.
std::vector<MSG> g_messages;
// Names taken from each WM_DROPFILES, appended in the order the drop lists them.
std::vector<std::wstring> g_dropped;

// Window procedure for the test class: it records each message first, then handles creation (drops
// on, one menu item checked), drops, painting and close, and passes the rest to DefWindowProcW.
LRESULT TestProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    g_messages.push_back({hwnd, message, wParam, lParam, 0, {0, 0}});
    switch (message) {
        case WM_CREATE:
            DragAcceptFiles(hwnd, TRUE);
            // This check is what the creation test and CheckMarksFollowOnTheMenuBar later read
            // back as MF_CHECKED.
            CheckMenuItem(GetMenu(hwnd), ID_DISPLAY_SPHERICAL2D, MF_BYCOMMAND | MF_CHECKED);
            return 0;
        case WM_DROPFILES: {
            auto drop = reinterpret_cast<HDROP>(wParam);
            // Index 0xFFFFFFFF asks for the number of dropped files rather than a name.
            UINT count = DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
            for (UINT i = 0; i < count; ++i) {
                // A null buffer gives the name's length without terminator, so one more is
                // allocated; the second call returns the copied length, which trims the terminator
                // from the string.
                std::wstring name(DragQueryFileW(drop, i, nullptr, 0) + 1, L'\0');
                name.resize(DragQueryFileW(drop, i, name.data(), static_cast<UINT>(name.size())));
                g_dropped.push_back(name);
            }
            // Releases the drop handle once every name has been copied.
            DragFinish(drop);
            return 0;
        }
        case WM_PAINT: {
            PAINTSTRUCT ps;
            BeginPaint(hwnd, &ps);
            EndPaint(hwnd, &ps);
            return 0;
        }
        case WM_CLOSE:
            // Returning 0 without DefWindowProcW keeps a close request from destroying the shared
            // window that later tests still use.
            return 0;
        default:
            return DefWindowProcW(hwnd, message, wParam, lParam);
    }
}

// Searches from the end, so the most recent message of that kind is returned; null when none was
// recorded since the last clear. A later push_back or clear may invalidate the pointer.
const MSG* Last(UINT message) {
    for (auto it = g_messages.rbegin(); it != g_messages.rend(); ++it) {
        if (it->message == message) return &*it;
    }
    return nullptr;
}

// Starts a program found through PATH with this process's environment; args is taken by value so
// data() gives writable char* for argv. Returns -1 when spawning fails, which callers assert
// against.
pid_t Spawn(std::vector<std::string> args) {
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
    return pid;
}

// One class and one window serve the whole suite, so each test sees what the earlier ones left;
// DestroyEndsTheWindowAndQuitFollows destroys the window and has to stay last.
class WindowTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        // As a program started with its default: the runner may have left it ignored,
        // and the layer leaves ignored signals alone.
        signal(SIGTERM, SIG_DFL);
        // The program's own module handle, used to register the class and to load its icon, menu
        // and accelerators.
        s_instance = reinterpret_cast<HINSTANCE>(GetModuleHandleW(nullptr));
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof wc;
        wc.style = CS_HREDRAW | CS_VREDRAW;
        wc.lpfnWndProc = TestProc;
        wc.hInstance = s_instance;
        wc.hIcon = LoadIconW(s_instance, MAKEINTRESOURCEW(IDI_APP));
        wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
        // This menu resource is what GetMenu returns for the window; the same id names the
        // accelerator table loaded in the key test.
        wc.lpszMenuName = MAKEINTRESOURCEW(IDC_MAIN);
        wc.lpszClassName = L"VudozuvIV Player";
        ASSERT_NE(RegisterClassExW(&wc), 0);
        // CW_USEDEFAULT for position and size; the creation test expects a client area 1024 wide
        // from it. s_hwnd is checked in that test, not here.
        s_hwnd = CreateWindowExW(0, L"VudozuvIV Player", L"VudozuvIV Player",
                                 WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX, CW_USEDEFAULT, 0,
                                 CW_USEDEFAULT, 0, nullptr, nullptr, s_instance, nullptr);
    }

    // Runs the program's loop until done() or the time runs out, a generous time by
    // default: a loaded machine may take many times longer than a quiet one.
    static bool Pump(const std::function<bool()>& done, HACCEL accelerators = nullptr,
                     int milliseconds = 30000) {
        // The deadline is fixed up front so the loop ends even while messages keep arriving.
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
        while (std::chrono::steady_clock::now() < end) {
            MSG msg;
            bool any = false;
            // Only messages for the test window are taken, and each batch is drained before done()
            // is checked.
            while (PeekMessageW(&msg, s_hwnd, 0, 0, PM_REMOVE)) {
                any = true;
                // A message the table turns into WM_COMMAND is neither translated nor dispatched
                // again.
                if (accelerators && TranslateAcceleratorW(s_hwnd, accelerators, &msg)) continue;
                TranslateMessage(&msg);
                DispatchMessageW(&msg);
            }
            if (done()) return true;
            // Sleeps only when the queue was empty, so a burst of input is handled without delay.
            if (!any) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        // One last check after the deadline, so a condition met in the final slice still counts.
        return done();
    }

    // WNOHANG returns false while the child runs; once it has ended, the call reaps it and fills
    // status.
    static bool Exited(pid_t pid, int* status) { return waitpid(pid, status, WNOHANG) == pid; }

    static HINSTANCE s_instance;
    static HWND s_hwnd;
};

HINSTANCE WindowTest::s_instance;
HWND WindowTest::s_hwnd;

TEST_F(WindowTest, CreationSendsCreateThenClientSize) {
    ASSERT_NE(s_hwnd, nullptr);
    // WM_NCCREATE and WM_CREATE must be the first two recorded messages, which holds only because
    // nothing has cleared g_messages before this first test.
    ASSERT_GE(g_messages.size(), 2u);
    EXPECT_EQ(g_messages[0].message, WM_NCCREATE);
    EXPECT_EQ(g_messages[1].message, WM_CREATE);
    RECT client;
    ASSERT_TRUE(GetClientRect(s_hwnd, &client));
    EXPECT_EQ(client.right, 1024);
    EXPECT_GT(client.bottom, 600);
    EXPECT_LT(client.bottom, 768);
    const MSG* size = Last(WM_SIZE);
    ASSERT_NE(size, nullptr);
    EXPECT_EQ(size->wParam, SIZE_RESTORED);
    // WM_SIZE packs the client width in the low word and the height in the high word of lParam.
    EXPECT_EQ(LOWORD(size->lParam), client.right);
    EXPECT_EQ(HIWORD(size->lParam), client.bottom);
    EXPECT_EQ(GetMenuState(GetMenu(s_hwnd), ID_DISPLAY_SPHERICAL2D, MF_BYCOMMAND), MF_CHECKED);
}

TEST_F(WindowTest, OuterSizeIsWhatSetWindowPosAsks) {
    void* display = nullptr;
    unsigned long window = 0;
    ASSERT_TRUE(GetNativeWindowX11(s_hwnd, &display, &window));
    auto* x = static_cast<Display*>(display);
    // The native size is the X window's as it is, before and after the layout that gives
    // it the size asked for (a swap chain sizes its buffer by it).
    auto expectNativeSizeIsTheXWindows = [&] {
        int width = 0, height = 0;
        ASSERT_TRUE(GetNativeWindowSize(s_hwnd, &width, &height));
        XWindowAttributes attributes{};
        XGetWindowAttributes(x, window, &attributes);
        EXPECT_EQ(width, attributes.width);
        EXPECT_EQ(height, attributes.height);
    };

    // 900×700 is the outer size asked for; the client is expected to keep all 900 of the width and
    // to lose height to the caption and menu.
    ASSERT_TRUE(SetWindowPos(s_hwnd, nullptr, 0, 0, 900, 700, 0));
    expectNativeSizeIsTheXWindows();
    ShowWindow(s_hwnd, SW_SHOW);
    UpdateWindow(s_hwnd);
    RECT client;
    GetClientRect(s_hwnd, &client);
    EXPECT_EQ(client.right, 900);
    const MSG* size = Last(WM_SIZE);
    ASSERT_NE(size, nullptr);
    EXPECT_EQ(size->lParam, MAKELPARAM(900, static_cast<WORD>(client.bottom)));

    // XQueryTree's parent output, named top here, is the X window whose size must be the outer
    // 900×700; the child list is not needed and is freed.
    Window root, top, *children = nullptr;
    unsigned count = 0;
    ASSERT_TRUE(XQueryTree(x, window, &root, &top, &children, &count));
    if (children) XFree(children);
    XWindowAttributes outer{}, inner{};
    // The window manager maps and sizes the window asynchronously, so the X attributes are polled
    // while pumping, until the outer window is viewable at 900×700 and the inner one is taller
    // than 600.
    bool mapped = Pump([&] {
        XGetWindowAttributes(x, top, &outer);
        XGetWindowAttributes(x, window, &inner);
        return outer.map_state == IsViewable && outer.width == 900 && outer.height == 700 &&
               inner.height > 600;
    });
    // On timeout, the last outer size seen is printed.
    EXPECT_TRUE(mapped) << outer.width << "x" << outer.height;
    GetClientRect(s_hwnd, &client);
    EXPECT_EQ(inner.width, client.right);
    EXPECT_EQ(inner.height, client.bottom);
    expectNativeSizeIsTheXWindows();
    EXPECT_EQ(HIWORD(Last(WM_SIZE)->lParam), client.bottom);
    RECT outerRect;
    GetWindowRect(s_hwnd, &outerRect);
    EXPECT_EQ(outerRect.right - outerRect.left, 900);
    EXPECT_EQ(outerRect.bottom - outerRect.top, 700);
    POINT origin{0, 0};
    ClientToScreen(s_hwnd, &origin);
    EXPECT_EQ(origin.x, 0);
    // The client origin is at the outer left edge and below the caption and menu, whose height is
    // the outer 700 less the client height.
    EXPECT_EQ(origin.y, 700 - client.bottom);
}

TEST_F(WindowTest, KeysArriveWithVirtualKeyCodesAndAltSlashIsAbout) {
    SetForegroundWindow(s_hwnd);
    // Focus arrives through X events, so it is seen only after pumping.
    ASSERT_TRUE(Pump([] { return GetFocus() == s_hwnd; }));
    const MSG* activate = Last(WM_ACTIVATE);
    ASSERT_NE(activate, nullptr);
    EXPECT_EQ(LOWORD(activate->wParam), WA_ACTIVE);

    g_messages.clear();
    // xdotool sends synthetic key events to the focused window; g_messages was just cleared, so
    // only these keys are counted.
    pid_t pid = Spawn({"xdotool", "key", "x", "Escape"});
    ASSERT_GT(pid, 0);
    int status = 0;
    // Waits for the Escape key-down, the last key sent, before counting; the helper is reaped
    // after that.
    EXPECT_TRUE(Pump([&] { return Last(WM_KEYDOWN) && Last(WM_KEYDOWN)->wParam == VK_ESCAPE; }));
    Pump([&] { return Exited(pid, &status); });
    std::vector<WPARAM> keys, chars;
    for (const MSG& m : g_messages) {
        if (m.message == WM_KEYDOWN) keys.push_back(m.wParam);
        if (m.message == WM_CHAR) chars.push_back(m.wParam);
    }
    // A letter's virtual-key code is its upper-case character, while WM_CHAR carries the typed
    // lower-case 'x'; Escape's character is 0x1B.
    EXPECT_EQ(keys, (std::vector<WPARAM>{'X', VK_ESCAPE}));
    EXPECT_EQ(chars, (std::vector<WPARAM>{'x', 0x1B}));

    fs::path trace = fs::temp_directory_path() / ("win32-trace-" + std::to_string(getpid()));
    // The variable is set before the accelerators are used, and the expected trace shows one line
    // per WM_COMMAND written to this file.
    setenv("LUMAVIEW_TRACE_COMMANDS", trace.c_str(), 1);
    HACCEL accelerators = LoadAcceleratorsW(s_instance, MAKEINTRESOURCEW(IDC_MAIN));
    g_messages.clear();
    // Both alt+slash and alt+shift+slash are expected to map to the same about command through the
    // accelerator table.
    pid = Spawn({"xdotool", "key", "alt+slash", "alt+shift+slash"});
    ASSERT_GT(pid, 0);
    auto commands = [] {
        int n = 0;
        for (const MSG& m : g_messages) n += m.message == WM_COMMAND;
        return n;
    };
    // Pump is given the table, so key messages become WM_COMMAND before dispatch.
    EXPECT_TRUE(Pump([&] { return commands() == 2; }, accelerators));
    Pump([&] { return Exited(pid, &status); });
    unsetenv("LUMAVIEW_TRACE_COMMANDS");
    for (const MSG& m : g_messages) {
        if (m.message == WM_COMMAND) {
            // High word 1 marks a command that came from an accelerator.
            EXPECT_EQ(m.wParam, MAKEWPARAM(IDM_ABOUT, 1));
        }
    }
    // The Alt-modified key arrives as WM_SYSKEYDOWN, with the slash key's code VK_OEM_2.
    const MSG* sysKey = Last(WM_SYSKEYDOWN);
    ASSERT_NE(sysKey, nullptr);
    EXPECT_EQ(sysKey->wParam, static_cast<WPARAM>(VK_OEM_2));
    std::ifstream in(trace);
    std::stringstream text;
    text << in.rdbuf();
    // One trace line per accelerator press: the command id, then the high word.
    EXPECT_EQ(text.str(), "WM_COMMAND 104 1\nWM_COMMAND 104 1\n");
    fs::remove(trace);
}

TEST_F(WindowTest, MouseInClientCoordinatesAndWheelNotches) {
    void* display = nullptr;
    unsigned long window = 0;
    ASSERT_TRUE(GetNativeWindowX11(s_hwnd, &display, &window));
    g_messages.clear();
    // Coordinates after --window are relative to that X window and are expected to come out as
    // client coordinates; buttons 5 and 4 are one wheel step each way.
    pid_t pid = Spawn({"xdotool", "mousemove", "--window", std::to_string(window), "100", "50",
                       "click", "1", "click", "5", "click", "4"});
    ASSERT_GT(pid, 0);
    int status = 0;
    auto wheels = [] {
        std::vector<int> deltas;
        for (const MSG& m : g_messages) {
            if (m.message == WM_MOUSEWHEEL) deltas.push_back(GET_WHEEL_DELTA_WPARAM(m.wParam));
        }
        return deltas;
    };
    // Waits for both wheel messages, which come after the click's messages.
    EXPECT_TRUE(Pump([&] { return wheels().size() == 2; }));
    Pump([&] { return Exited(pid, &status); });
    // Toward the user is negative.
    EXPECT_EQ(wheels(), (std::vector<int>{-WHEEL_DELTA, WHEEL_DELTA}));
    const MSG* down = Last(WM_LBUTTONDOWN);
    ASSERT_NE(down, nullptr);
    // GET_X_LPARAM and GET_Y_LPARAM sign-extend, unlike LOWORD and HIWORD; the click is expected
    // at 100,50.
    EXPECT_EQ(GET_X_LPARAM(down->lParam), 100);
    EXPECT_EQ(GET_Y_LPARAM(down->lParam), 50);
    EXPECT_EQ(down->wParam & MK_LBUTTON, MK_LBUTTON);
    const MSG* up = Last(WM_LBUTTONUP);
    ASSERT_NE(up, nullptr);
    // By button-up, the left button is gone from the key-state flags.
    EXPECT_EQ(up->wParam & MK_LBUTTON, 0u);
    const MSG* move = Last(WM_MOUSEMOVE);
    ASSERT_NE(move, nullptr);
    EXPECT_EQ(GET_X_LPARAM(move->lParam), 100);

    // The cursor: warped to a client point, and hidden while the count is negative.
    POINT centre{450, 300};
    // SetCursorPos takes screen coordinates, so the client point is converted first.
    ASSERT_TRUE(ClientToScreen(s_hwnd, &centre));
    ASSERT_TRUE(SetCursorPos(centre.x, centre.y));
    POINT now{};
    ASSERT_TRUE(GetCursorPos(&now));
    EXPECT_EQ(now.x, centre.x);
    EXPECT_EQ(now.y, centre.y);
    // ShowCursor returns the new display count, starting from 0: each FALSE lowers it by one and
    // each TRUE raises it, ending at 0 so the cursor is shown again for later tests.
    EXPECT_EQ(ShowCursor(FALSE), -1);
    EXPECT_EQ(ShowCursor(FALSE), -2);
    EXPECT_EQ(ShowCursor(TRUE), -1);
    EXPECT_EQ(ShowCursor(TRUE), 0);
}

TEST_F(WindowTest, MenuFromAltAccessKeyRunsTheMenuLoopAndSendsItsCommand) {
    fs::path trace = fs::temp_directory_path() / ("win32-menu-" + std::to_string(getpid()));
    setenv("LUMAVIEW_TRACE_COMMANDS", trace.c_str(), 1);
    g_messages.clear();
    pid_t pid = Spawn({"xdotool", "key", "alt+f"});
    ASSERT_GT(pid, 0);
    int status = 0;
    // Alt with the menu's access key enters the menu loop and leaves it open, so no
    // WM_EXITMENULOOP may have arrived yet.
    EXPECT_TRUE(Pump([] { return Last(WM_ENTERMENULOOP) != nullptr; }));
    Pump([&] { return Exited(pid, &status); });
    EXPECT_EQ(Last(WM_EXITMENULOOP), nullptr);
    // Return picks the highlighted item, which ends the loop and sends that item's command.
    pid = Spawn({"xdotool", "key", "Return"});
    EXPECT_TRUE(Pump([] { return Last(WM_COMMAND) != nullptr; }));
    Pump([&] { return Exited(pid, &status); });
    unsetenv("LUMAVIEW_TRACE_COMMANDS");
    std::vector<UINT> order;
    for (const MSG& m : g_messages) {
        if (m.message == WM_ENTERMENULOOP || m.message == WM_EXITMENULOOP ||
            m.message == WM_COMMAND) {
            order.push_back(m.message);
        }
    }
    // The loop must be exited before its command is delivered.
    EXPECT_EQ(order, (std::vector<UINT>{WM_ENTERMENULOOP, WM_EXITMENULOOP, WM_COMMAND}));
    ASSERT_NE(Last(WM_COMMAND), nullptr);
    // High word 0 marks a command from a menu, unlike the 1 of accelerators.
    EXPECT_EQ(Last(WM_COMMAND)->wParam, MAKEWPARAM(ID_FILE_OPEN, 0));
    std::ifstream in(trace);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str(), "WM_COMMAND 32771 0\n");
    fs::remove(trace);
}

TEST_F(WindowTest, DroppedFilesArriveInOrder) {
    fs::path dir = fs::temp_directory_path() / ("win32-drop-" + std::to_string(getpid()));
    fs::create_directories(dir);
    fs::path first = dir / "first clip_3d_LR.mp4";
    // UTF-8 bytes in the name must arrive as the single wide character expected below.
    fs::path second = dir / "zw\xC3\xB6lf #2.mkv";
    // Not UTF-8: each such byte crosses as U+DC00 + the byte.
    fs::path third = dir / "bad\xFF\xFE.mp4";
    std::ofstream(first) << "x";
    std::ofstream(second) << "y";
    std::ofstream(third) << "z";
    void* display = nullptr;
    unsigned long window = 0;
    ASSERT_TRUE(GetNativeWindowX11(s_hwnd, &display, &window));
    g_dropped.clear();
    // XDND_DROP names the helper that drops the files on the X window whose id is given, in
    // argument order.
    pid_t pid =
        Spawn({XDND_DROP, std::to_string(window), first.string(), second.string(), third.string()});
    ASSERT_GT(pid, 0);
    int status = -1;
    // Waiting for the helper's exit as well as the drop means status is filled before it is
    // checked; it stays -1 if the helper never exits.
    EXPECT_TRUE(Pump([&] { return !g_dropped.empty() && Exited(pid, &status); }));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(g_dropped,
              (std::vector<std::wstring>{first.wstring(), dir.wstring() + L"/zw\u00F6lf #2.mkv",
                                         dir.wstring() + L"/bad\xDCFF\xDCFE.mp4"}));
    fs::remove_all(dir);
}

TEST_F(WindowTest, CheckMarksFollowOnTheMenuBar) {
    HMENU menu = GetMenu(s_hwnd);
    // CheckMenuItem returns the previous state, so these calls also check what creation left.
    EXPECT_EQ(CheckMenuItem(menu, ID_DISPLAY_SPHERICAL2D, MF_UNCHECKED), MF_CHECKED);
    EXPECT_EQ(CheckMenuItem(menu, ID_DISPLAY_SIDEBYSIDE, MF_CHECKED), MF_UNCHECKED);
    // Pumping for 100 ms lets the menu bar take the change before the state is read back.
    Pump([] { return false; }, nullptr, 100);
    EXPECT_EQ(GetMenuState(menu, ID_DISPLAY_SIDEBYSIDE, MF_BYCOMMAND), MF_CHECKED);
}

TEST_F(WindowTest, EndOfSessionSignalIsToldToTheWindow) {
    g_messages.clear();
    // SIGTERM was reset to its default in SetUpTestSuite; the layer is expected to turn it into
    // WM_ENDSESSION with wParam TRUE while the window stays.
    ASSERT_EQ(kill(getpid(), SIGTERM), 0);
    ASSERT_TRUE(Pump([] { return Last(WM_ENDSESSION) != nullptr; }));
    EXPECT_EQ(Last(WM_ENDSESSION)->wParam, static_cast<WPARAM>(TRUE));
    EXPECT_TRUE(IsWindow(s_hwnd));
}

// The menu-loop thread posts to the main window while the main thread owns it. A
// window destroyed under a posting thread takes its queued messages with it, refuses
// later ones, and its handle never reaches a window created after it.
TEST_F(WindowTest, PostsFromAnotherThreadNeverReachADestroyedWindow) {
    constexpr UINT kPing = WM_USER + 7;
    // Same class as the main window, so TestProc records this window's messages too.
    auto create = [] {
        return CreateWindowExW(0, L"VudozuvIV Player", L"doomed", WS_CAPTION, 0, 0, 300, 200,
                               nullptr, nullptr, s_instance, nullptr);
    };
    auto pings = [](HWND hwnd) {
        return std::count_if(g_messages.begin(), g_messages.end(),
                             [&](const MSG& m) { return m.hwnd == hwnd && m.message == kPing; });
    };
    // Every window's messages, one at a time, so that a flood cannot hold it.
    auto run = [](const std::function<bool()>& done) {
        auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!done() && std::chrono::steady_clock::now() < end) {
            MSG msg;
            // Takes messages for every window of the thread, so pings queued for the destroyed
            // window would be dispatched here if any survived.
            if (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
                DispatchMessageW(&msg);
            } else {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        }
        return done();
    };
    auto drain = [] {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
    };
    HWND doomed = create();
    ASSERT_NE(doomed, nullptr);
    // stop ends the poster thread; refused counts failed posts and refusalError keeps the last
    // error, all shared across threads and hence atomic.
    std::atomic<bool> stop{false};
    std::atomic<int> refused{0};
    std::atomic<DWORD> refusalError{0};
    std::thread poster([&] {
        while (!stop) {
            if (!PostMessageW(doomed, kPing, 0, 0)) {
                refusalError = GetLastError();
                ++refused;
            }
            std::this_thread::yield();
        }
    });
    g_messages.clear();
    // More than 100 delivered pings show the poster reaches the live window before it is
    // destroyed.
    EXPECT_TRUE(run([&] { return pings(doomed) > 100; }));
    ASSERT_TRUE(DestroyWindow(doomed));
    // Messages recorded from this index on came after destruction, and none of them may be a ping
    // for doomed.
    std::size_t destroyedAt = g_messages.size();
    // More than 100 refusals show the poster keeps running and keeps being refused after
    // destruction.
    EXPECT_TRUE(run([&] { return refused > 100; }));
    // A window made now must not be reachable through the old handle.
    HWND next = create();
    ASSERT_NE(next, nullptr);
    // A new handle equal to the destroyed one would let the poster's pings land on the new window.
    EXPECT_NE(next, doomed);
    // The result is ignored: this just keeps dispatching while posts against the dead handle go
    // on, to catch any that reach next.
    run([&] { return refused > 1000; });
    stop = true;
    poster.join();
    // Dispatches whatever is left after the poster has stopped, so the checks below see every
    // message.
    drain();

    EXPECT_EQ(refusalError, ERROR_INVALID_WINDOW_HANDLE);
    EXPECT_FALSE(PostMessageW(doomed, kPing, 0, 0));
    EXPECT_EQ(pings(next), 0);
    for (std::size_t i = destroyedAt; i < g_messages.size(); ++i) {
        EXPECT_FALSE(g_messages[i].hwnd == doomed && g_messages[i].message == kPing) << i;
    }
    // Nothing for the dead window is left waiting in the queue either.
    MSG msg;
    EXPECT_FALSE(PeekMessageW(&msg, doomed, 0, 0, PM_REMOVE));
    DestroyWindow(next);
    drain();
}

TEST_F(WindowTest, DestroyEndsTheWindowAndQuitFollows) {
    g_messages.clear();
    // DestroyWindow sends WM_DESTROY synchronously, so it is recorded before the call returns.
    ASSERT_TRUE(DestroyWindow(s_hwnd));
    ASSERT_FALSE(g_messages.empty());
    EXPECT_EQ(g_messages[0].message, WM_DESTROY);
    EXPECT_FALSE(IsWindow(s_hwnd));
    // The quit message is found even with a filter on the destroyed window's handle, and carries
    // the exit code 7 in wParam.
    PostQuitMessage(7);
    MSG msg;
    ASSERT_TRUE(PeekMessageW(&msg, s_hwnd, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, WM_QUIT);
    EXPECT_EQ(msg.wParam, 7u);
    // After WM_QUIT, nothing is left in the queue.
    EXPECT_FALSE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
}

}  // namespace
