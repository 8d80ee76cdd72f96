#pragma once
// The main window's keyboard and mouse, turned into actions: playback and seeking
// keys, display-format keys, the headset's page and panel settings, the captured
// mouse as a virtual pointer that aims the headset cursor, clicks into the control
// panel (pointer mode) or the desktop page, and the wheel.
//
// Main thread only (the window procedure). It writes state the frame reads, perhaps
// on another pass of the frame: m_captureWanted (atomic), g_Quit, the devices'
// settings and m_virtualCursor.

#include "core/System.h"
#include "drawing/toolkit/DirectXMath.h"

class CSceneElement;
class KivApp;

class CInputManager : public ISystem {
public:
    explicit CInputManager(ISystem* parent);

    void OnKeyDown(int virtualKey);
    void OnMouseMove(int x, int y);
    void OnMouseDown(int x, int y);
    void OnMouseUp(int x, int y);
    void OnMouseWheel(float delta);

    KivApp* m_app;
    // The virtual pointer in client pixels, z 0; the headset frames aim through it.
    DirectX::XMFLOAT3 m_virtualCursor{0.0f, 0.0f, 0.0f};
    bool m_captureStarted = false;
    int m_pointerOffsetX = 0;
    int m_pointerOffsetY = 0;
    int m_lastX = -1;
    int m_lastY = -1;

private:
    // Both headset devices' page distance.
    void MoveBrowserPages(float step);
    // "Switched display format to " and the first tag of the renderer's format.
    void LogDisplayFormat();
    // The pointer for the current offset: on or inside the ellipse around the client
    // centre.
    DirectX::XMFLOAT3 VirtualPointer() const;
    // Captured pointer-mode clicks: the pointer to whole pixels, the scene's pick, and
    // the hovered element; null without a cursor or in gaze mode.
    CSceneElement* PickAtPointer();
};
