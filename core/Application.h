#pragma once

#include <array>
#include <string>
#include <vector>

#include "core/MediaRecord.h"
#include "core/System.h"
#include "win32/Windows.h"

struct ID3D11DeviceContext;
class CBrowser;
class CScene;

// The application as the systems below the shell see it: the root "App" of the
// system tree. The renderer, the headset devices and the browser manager reach the
// application through their tree parent as this type, never through the shell's own
// class, so that no library below the shell depends on it. Up-calls that a lower
// system makes into the application are declared here and implemented by KivApp.
class IApplication : public ISystem {
public:
    using ISystem::ISystem;

    // The headset devices' calls, all on the frame thread.
    // Shows the control panel and restarts its idle time.
    virtual void ShowControls() = 0;
    // Whether the control panel counts as shown.
    virtual bool ControlsVisible() const = 0;
    // Pauses or resumes the application's player (the headset remote's Enter button).
    virtual void TogglePlayerPause() = 0;
    // Turns the control-panel page to face the wearer from `centre` (scene space).
    virtual void PlaceControlPanel(const std::array<float, 3>& centre) = 0;
    // The captured mouse's virtual pointer: x and y in client pixels, z 0.
    virtual std::array<float, 3> VirtualCursor() const = 0;

    // The renderer's desktop pass: the desktop page draws itself into the bound
    // target.
    virtual void RenderDesktopPage(ID3D11DeviceContext* context) = 0;

    // The browser manager's calls, on the frame thread (inside the engine's pump).
    // Plays one file (a path in UTF-8).
    virtual void OpenFile(const std::string& utf8Path) = 0;
    virtual const std::vector<MediaRecord>& MediaList() const = 0;
    // The headset scene, whose cursor the panel page's dwell requests drive.
    virtual CScene* Scene() = 0;
    // The page over the desktop window; null before the application has one.
    virtual CBrowser* DesktopPage() = 0;
    // The main window; null before it exists.
    virtual HWND MainWindow() const = 0;
};
