#include "app/WinMain.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <optional>
#include <string>

#include "core/Globals.h"
#include "core/Helpers.h"
#include "app/KivApp.h"
#include "cef/Cef.h"
#include "ui/UIApp.h"
#include "win32/Windows.h"

namespace {

constexpr DWORD kPathCapacity = 1024;

// What keeps a log file from being used, said on the standard error stream as it
// is then: the original one, since the failed stream is left as it was.
void ReportLogFailure(const char* what, const char* path, int error) {
    std::cerr << what << path << ": " << std::strerror(error) << "\n";
}

// freopen closes the stream before it tries the file, so a file that cannot be
// opened would leave the program without the stream; the file is opened once first,
// and a failure leaves the stream as it was (errno says why).
bool ReopenOnto(const char* path, FILE* stream) {
    FILE* file = std::fopen(path, "w");
    if (!file) return false;
    std::fclose(file);
    return std::freopen(path, "w", stream) != nullptr;
}

// Both log files live in "torvane" under the per-user data folder; "w" empties them
// at every start. A folder or file that cannot be made is said once, with its path
// and the reason, and the streams it concerns stay the process's own.
void ReopenLogFiles() {
    char outPath[MAX_PATH] = {};
    char errPath[MAX_PATH] = {};
    bool named = SUCCEEDED(SHGetFolderPathA(nullptr, CSIDL_LOCAL_APPDATA, nullptr, 0, outPath)) &&
                 SUCCEEDED(SHGetFolderPathA(nullptr, CSIDL_LOCAL_APPDATA, nullptr, 0, errPath)) &&
                 PathAppendA(outPath, "torvane") && PathAppendA(errPath, "torvane");
    std::string folder = outPath;
    named = named && PathAppendA(outPath, "out.log") && PathAppendA(errPath, "err.log");
    if (!named) {
        std::cerr << "Cannot find a folder for the log files\n";
        return;
    }
    if (_mkdir(folder.c_str()) != 0 && errno != EEXIST) {
        ReportLogFailure("Cannot create the log folder ", folder.c_str(), errno);
        return;
    }
    if (!ReopenOnto(outPath, stdout)) ReportLogFailure("Cannot open the log file ", outPath, errno);
    if (!ReopenOnto(errPath, stderr)) ReportLogFailure("Cannot open the log file ", errPath, errno);
}

void OpenLogFiles() {
    ReopenLogFiles();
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
        PumpWindowMessages(app, accelerators);
        app.Frame();
    } while (!g_Quit);
}

}  // namespace

void PumpWindowMessages(KivApp& app, HACCEL accelerators) {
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
}

int wWinMain(HINSTANCE instance, HINSTANCE, LPWSTR, int) {
    OpenLogFiles();
    std::cerr << "VudozuvIV Desktop Player " << g_VersionString << "\n";
    EnterExecutableFolder();

    CefEnableHighDPISupport();
    CefRefPtr<UIApp> uiApp = new UIApp();
    uiApp->m_sandboxInfo = nullptr;
    uiApp->m_hInstance = instance;
    CefMainArgs args(instance);
    int exitCode = CefExecuteProcess(args, uiApp.get(), nullptr);
    if (exitCode >= 0) return exitCode;

    // The file dialog, the audio engine and the image loader are COM objects made on
    // this thread; KivApp's destructor makes the matching CoUninitialize.
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);

    std::optional<KivApp> app;
    app.emplace(instance);
    app->Init(uiApp.get());

    HACCEL accelerators = LoadAcceleratorsW(instance, MAKEINTRESOURCEW(IDC_MAIN));
    std::cout << "Created UI" << std::endl;

    RunMainLoop(*app, accelerators);

    std::cerr << "Exit\n";
    app.reset();
    return 0;
}
