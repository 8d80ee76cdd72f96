#pragma once
// The application as the browser manager and its browsers call it: the manager's tree
// parent (OSRManager::Application).
//
// Threads: on the main thread. The page commands and load ends come inside the web
// engine's pump (OSRManager::Update), which the application's frame runs on the main
// thread only; the browsers ask for the main window when the application creates them.

#include <string>
#include <vector>

#include "core/MediaRecord.h"
#include "win32/Windows.h"

class CBrowser;
class CScene;

class IBrowserApplication {
public:
    // Plays one file (a path in UTF-8).
    virtual void OpenFile(const std::string& utf8Path) = 0;
    virtual const std::vector<MediaRecord>& MediaList() const = 0;
    // The headset scene, whose cursor the panel page's dwell requests drive.
    virtual CScene* Scene() = 0;
    // The page over the desktop window; null before the application has one.
    virtual CBrowser* DesktopPage() = 0;
    // The main window; null before it exists.
    virtual HWND MainWindow() const = 0;

protected:
    ~IBrowserApplication() = default;
};
