#pragma once

#include <array>

#include "core/System.h"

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
};
