#pragma once
// The application as the headset devices call it. The renderer takes it from its tree
// parent at start-up and holds it for the devices (CDrawingBase::m_app), and every
// headset frame copies it from there: the devices depend on this interface alone,
// never on the shell.
//
// Threads: every call comes from a headset frame, inside the renderer's Render, which
// the application's frame runs on the main thread only (also while a menu of the main
// window is open).

#include <array>

class IHeadsetApplication {
public:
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

protected:
    ~IHeadsetApplication() = default;
};
