#include "app/WinMain.h"

#include <cstdio>
#include <iostream>
#include <optional>

#include "core/Globals.h"
#include "core/Helpers.h"
#include "app/KivApp.h"
#include "win32/Windows.h"

namespace {

constexpr DWORD kPathCapacity = 1024;

// Both log files live in "torvane" under the per-user data folder; "w" empties them
// at every start.
void OpenLogFiles() {
    char outPath[MAX_PATH] = {};
    char errPath[MAX_PATH] = {};
    SHGetFolderPathA(nullptr, CSIDL_LOCAL_APPDATA, nullptr, 0, outPath);
    SHGetFolderPathA(nullptr, CSIDL_LOCAL_APPDATA, nullptr, 0, errPath);
    PathAppendA(outPath, "torvane");
    PathAppendA(errPath, "torvane");
    _mkdir(outPath);
    PathAppendA(outPath, "out.log");
    PathAppendA(errPath, "err.log");
    std::freopen(outPath, "w", stdout);
    std::freopen(errPath, "w", stderr);
    std::ios::sync_with_stdio(true);
    InstallWideStreamBridge();
}

// Makes the executable's folder the working directory, so that every relative file
// name of the program resolves there.
void EnterExecutableFolder() {
    wchar_t directory[kPathCapacity] = {};
    GetCurrentDirectoryW(kPathCapacity, directory);
    std::wcout << L"pwd: " << directory << L"\n";

    wchar_t module[kPathCapacity] = {};
    if (GetModuleFileNameW(nullptr, module, kPathCapacity) > 0) {
        PathRemoveFileSpecW(module);
        std::wcout << L"file @" << module << L"\n";
        if (!SetCurrentDirectoryW(module)) std::cerr << GetLastErrorString();
    }
}

void RunMainLoop(KivApp& app, HACCEL accelerators) {
    if (g_Quit) return;
    do {
        MSG msg;
        while (PeekMessageW(&msg, app.m_hWnd, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_QUIT) {
                g_Quit = true;
                continue;
            }
            if (!TranslateAcceleratorW(msg.hwnd, accelerators, &msg)) {
                TranslateMessage(&msg);
                DispatchMessageW(&msg);
            }
        }
        app.Frame();
    } while (!g_Quit);
}

}  // namespace

int wWinMain(HINSTANCE instance, HINSTANCE, LPWSTR, int) {
    OpenLogFiles();
    std::cerr << "VudozuvIV Desktop Player "
              << "1.2.0.1"
              << "\n";
    EnterExecutableFolder();

    // The file dialog, the audio engine and the image loader are COM objects made on
    // this thread; KivApp's destructor makes the matching CoUninitialize.
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);

    std::optional<KivApp> app;
    app.emplace(instance);
    app->Init();

    HACCEL accelerators = LoadAcceleratorsW(instance, MAKEINTRESOURCEW(IDC_MAIN));
    std::cout << "Created UI" << std::endl;

    RunMainLoop(*app, accelerators);

    std::cerr << "Exit\n";
    app.reset();
    return 0;
}
