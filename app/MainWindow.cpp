/*
 * Registers and creates the player's main window and routes its messages to the KivApp whose
 * pointer is kept in the window's user data. WndProc reads that pointer on every message, and
 * every branch that touches the application checks it for null first. Input, resize, activation
 * and menu-loop messages go to the application's members, and menu and accelerator commands go
 * through OnCommand. Closing only raises g_Quit, so the main loop, not the window procedure, ends
 * the program.
 */
#include "app/MainWindow.h"

#include <algorithm>
#include <iostream>

#include "core/Globals.h"
#include "core/Helpers.h"
#include "app/DisplayFormats.h"
#include "app/KivApp.h"

// Read as the title and class name by RegisterWindowClass and CreateMainWindow; each holds at most
// 99 characters plus its terminator.
wchar_t g_WindowTitle[100] = {};
wchar_t g_WindowClassName[100] = {};

namespace {

// No sizing border and no maximize box, so the user cannot change the size that CreateMainWindow
// sets.
constexpr DWORD kMainWindowStyle = WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
constexpr int kMinOuterWidth = 800;
constexpr int kMaxOuterWidth = 1200;
constexpr int kOuterHeight = 700;
constexpr double kSkipSeconds = 10.0;
constexpr const char* kSupportPage = "https://lumaview.example.org/vrplayer/help";

// The KivApp stored in the window's user data, or null while none has been stored, since Windows
// zeroes that slot when it creates the window.
KivApp* AppOf(HWND hWnd) {
    return reinterpret_cast<KivApp*>(GetWindowLongPtrW(hWnd, GWLP_USERDATA));
}

// Menu and accelerator commands; false hands the command to the default handling.
bool OnCommand(HWND hWnd, KivApp* app, WORD command) {
    // Each handled case returns true even when app is null, so a command that arrives before the
    // application is attached is dropped and not passed on to DefWindowProcW.
    switch (command) {
        case IDM_ABOUT:
            if (app) app->m_osrManager->ShowAbout();
            return true;
        case ID_FILE_OPEN:
            if (app) app->ShowOpenFileDialog();
            return true;
        case ID_DISPLAY_SPHERICAL2D:
        case ID_DISPLAY_SPHERICAL3D:
        case ID_DISPLAY_OVERUNDER:
        case ID_DISPLAY_SIDEBYSIDE:
            // The four display items share one handler; DisplayFormatOfMenuItem maps the item to
            // its format.
            if (app) app->SetDisplayFormat(DisplayFormatOfMenuItem(command));
            return true;
        case ID_PLAYBACK_PLAYPAUSE:
            if (app) app->TogglePause();
            return true;
        case ID_PLAYBACK_STOP:
            if (app) app->m_player.Stop();
            return true;
        case ID_PLAYBACK_SKIPFORWARD:
            if (app) app->m_player.SeekForward(kSkipSeconds);
            return true;
        case ID_PLAYBACK_SKIPBACKWARD:
            if (app) app->m_player.SeekBackward(kSkipSeconds);
            return true;
        case IDM_EXIT:
            // Destroying the window leads to WM_DESTROY, which posts the quit message.
            DestroyWindow(hWnd);
            return true;
        case ID_HELP_SUPPORT:
            ShellExecuteA(nullptr, nullptr, kSupportPage, nullptr, nullptr, SW_SHOWNORMAL);
            return true;
        default:
            return false;
    }
}

}  // namespace

void RegisterWindowClass(HINSTANCE instance) {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    // The whole client area is redrawn when the width or height changes; a null background brush
    // leaves erasing to the program's own drawing.
    wc.style = CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = WndProc;
    wc.cbClsExtra = 0;
    wc.cbWndExtra = 0;
    wc.hInstance = instance;
    wc.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(IDI_APP));
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.hbrBackground = nullptr;
    wc.lpszMenuName = MAKEINTRESOURCEW(IDC_MAIN);
    wc.lpszClassName = g_WindowClassName;
    wc.hIconSm = LoadIconW(instance, MAKEINTRESOURCEW(IDI_APP));
    RegisterClassExW(&wc);
}

HWND CreateMainWindow(HINSTANCE instance) {
    // Created at the default position and size first, so that its default client width can be read
    // below.
    HWND hWnd =
        CreateWindowExW(0, g_WindowClassName, g_WindowTitle, kMainWindowStyle, CW_USEDEFAULT, 0,
                        CW_USEDEFAULT, 0, nullptr, nullptr, instance, nullptr);
    if (!hWnd) return nullptr;

    RECT client{};
    GetClientRect(hWnd, &client);
    // The default client width, held between 800 and 1200, becomes the outer width: a 1600-pixel
    // client area gives 1200 and a 640-pixel one gives 800. The height is always 700.
    int width =
        std::clamp(static_cast<int>(client.right - client.left), kMinOuterWidth, kMaxOuterWidth);
    // Flags of zero both move the window to (0, 0) and resize it.
    SetWindowPos(hWnd, nullptr, 0, 0, width, kOuterHeight, 0);
    ShowWindow(hWnd, SW_SHOW);
    UpdateWindow(hWnd);
    return hWnd;
}

std::vector<std::string> TakeDroppedFiles(HDROP drop) {
    std::cout << "Dropped file" << std::endl;
    std::vector<std::string> names;
    // An index of 0xFFFFFFFF asks for the number of dropped files rather than a name.
    UINT count = DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
    for (UINT i = 0; i < count; ++i) {
        // Sized from the name's own length: a fixed buffer would cut a long path
        // and the player would be handed a file that does not exist.
        UINT length = DragQueryFileW(drop, i, nullptr, 0);
        // The length excludes the terminator, so one more character is allocated; resizing to the
        // copied count then drops it. A name of 8 characters gets a 9-character buffer and ends as
        // 8.
        std::wstring name(length + 1, L'\0');
        name.resize(DragQueryFileW(drop, i, name.data(), length + 1));
        std::wcout << name;
        names.push_back(WideToUtf8(name));
    }
    return names;
}

LRESULT WndProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
    KivApp* app = AppOf(hWnd);
    switch (message) {
        case WM_CREATE:
            DragAcceptFiles(hWnd, TRUE);
            CheckMenuItem(GetMenu(hWnd), ID_DISPLAY_SPHERICAL2D, MF_BYCOMMAND | MF_CHECKED);
            return 0;
        case WM_DESTROY:
            std::cerr << "Destroy window\n";
            DragAcceptFiles(hWnd, FALSE);
            PostQuitMessage(0);
            return 0;
        case WM_MOVE:
            if (app) app->ShowVideoSurface();
            return 0;
        case WM_SIZE:
            g_WindowWidth = LOWORD(lParam);
            g_WindowHeight = HIWORD(lParam);
            // Skipped once g_Quit is set, so no frame is drawn while the main loop is ending.
            if (app && !g_Quit) {
                app->m_uiBrowser.SetRect(0, 0, 0, 0);
                if (CefRefPtr<CefBrowser> page = app->m_uiBrowser.GetBrowser()) {
                    page->GetHost()->WasResized();
                    page->GetHost()->Invalidate(PET_VIEW);
                }
                app->Frame();
            }
            return 0;
        case WM_ACTIVATE:
            // A wParam of zero is WA_INACTIVE: capture is given up on deactivation and asked for
            // again on activation only while a video plays.
            if (wParam == 0) {
                std::cerr << "Window Inactivated\n";
                if (app) app->m_captureWanted.exchange(false);
            } else if (app && app->m_player.IsPlaying()) {
                app->m_captureWanted.exchange(true);
            }
            return 0;
        case WM_PAINT: {
            PAINTSTRUCT ps;
            BeginPaint(hWnd, &ps);
            EndPaint(hWnd, &ps);
            return 0;
        }
        // The window is not destroyed here; returning 0 keeps DefWindowProcW from destroying it,
        // and the raised g_Quit lets the main loop finish and tear down in order.
        case WM_CLOSE:
        case WM_QUIT:
        case WM_ENDSESSION:
            g_Quit = true;
            return 0;
        case WM_KEYDOWN:
        case WM_SYSKEYDOWN:
            std::cerr << "Pressed key\n";
            if (app) app->m_inputManager.OnKeyDown(static_cast<int>(wParam));
            return 0;
        case WM_MOUSEMOVE:
            if (app) {
                // The coordinates are cast through short so that positions left of or above the
                // client area stay negative.
                app->m_inputManager.OnMouseMove(static_cast<short>(LOWORD(lParam)),
                                                static_cast<short>(HIWORD(lParam)));
            }
            return 0;
        case WM_COMMAND:
            if (OnCommand(hWnd, app, LOWORD(wParam))) return 0;
            break;
        case WM_MOUSEWHEEL:
            if (app) {
                // The high word of wParam is the signed wheel distance; the short cast keeps its
                // sign, so a high word of 0xFF88 arrives as -120.
                const auto delta = static_cast<float>(static_cast<short>(HIWORD(wParam)));
                app->m_osrManager->OnMouseWheel(delta);
                app->m_inputManager.OnMouseWheel(delta);
            }
            return 0;
        case WM_LBUTTONDOWN:
            if (app) {
                app->m_inputManager.OnMouseDown(static_cast<short>(LOWORD(lParam)),
                                                static_cast<short>(HIWORD(lParam)));
            }
            return 0;
        case WM_LBUTTONUP:
            if (app) {
                app->m_inputManager.OnMouseUp(static_cast<short>(LOWORD(lParam)),
                                              static_cast<short>(HIWORD(lParam)));
            }
            return 0;
        case WM_ENTERMENULOOP:
            std::cerr << "Enter menu\n";
            if (app) {
                // The lock is held while notifying, so a waiter that tests m_inMenuLoop under
                // m_menuMutex has either seen the flag or is already waiting when the notification
                // comes.
                app->m_inMenuLoop.exchange(true);
                std::lock_guard<std::mutex> lock(app->m_menuMutex);
                app->m_menuCondition.notify_all();
            }
            return 0;
        case WM_EXITMENULOOP:
            std::cerr << "Exit menu\n";
            if (app) app->m_inMenuLoop.exchange(false);
            return 0;
        case WM_MENU_FRAME:
            if (app) app->RunMenuFrame();
            return 0;
        case WM_EXITSIZEMOVE:
            return 0;
        case WM_DROPFILES: {
            HDROP drop = reinterpret_cast<HDROP>(wParam);
            std::vector<std::string> names = TakeDroppedFiles(drop);
            // Releases the drop's memory, which the names have been copied out of.
            DragFinish(drop);
            if (app) {
                // A single file goes to OpenFile; any other count, zero included, goes to
                // OpenFiles.
                if (names.size() == 1) {
                    app->OpenFile(names.front());
                } else {
                    app->OpenFiles(names);
                }
            }
            return 0;
        }
    }
    // Unhandled messages, and commands that OnCommand did not take, end here.
    return DefWindowProcW(hWnd, message, wParam, lParam);
}
