#pragma once
// The application object started as the entry point starts it, with its real main
// window on the test's display.

#include <optional>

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
