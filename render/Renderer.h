#pragma once
// The system "Renderer": the drawing base the eye passes draw with (DrawingBase.h), made
// by Init with the desktop window's swap chain, and the device's capabilities, the video
// source's binding and both headset devices, which draw the video with the base.

#include <atomic>

#include "d3d11/D3D11.h"
#include "headset/OVR.h"
#include "headset/Vive.h"
#include "render/RendererApplication.h"
#include "drawing/DrawingBase.h"
#include "drawing/Texture.h"
#include "win32/ComPtr.h"

// The per-eye constants of the cursor's dwell ring (register b1).
struct CursorConstants {
    float progress;
    float unused[23];
};
static_assert(sizeof(CursorConstants) == 96);

// Whether a USB device of the Oculus vendor id is present.
bool IsOculusHeadsetConnected();

class CRenderer : public CDrawingBase {
public:
    // The parent is the application: Init takes the headset devices' and its own
    // up-calls from it.
    explicit CRenderer(ISystem* parent);
    ~CRenderer() override;

    void Init(HWND window);
    void Render();
    // The headset device in use after Init, or null.
    CVRDevice* ActiveHeadset();
    const ComPtr<ID3D11Buffer>* ActiveEyeConstants() override;

    // Set by the application, also on the player's threads when a video becomes
    // prepared; the frame binds the source's views when m_videoViewsChanged is raised.
    std::atomic<CSurface*> m_videoSource{nullptr};
    // The headset devices. As members they go before anything of the drawing base: the
    // destructor lets the base's scene objects go before them, and the base's Direct3D
    // objects follow them, so their runtimes shut down with the device and swap chain
    // still there. SteamVR's goes first, then Oculus's.
    COVR m_oculus{this};
    CVive m_steamVR{this};
    std::atomic<bool> m_videoViewsChanged{false};
    D3D_FEATURE_LEVEL m_featureLevel = static_cast<D3D_FEATURE_LEVEL>(0);
    BOOL m_concurrentCreates = 0;
    BOOL m_commandLists = 0;
    int m_desktopWidth = 0;
    int m_desktopHeight = 0;

private:
    void LogDeviceCaps();
    // The Oculus device when its headset is plugged in and its runtime starts, else
    // SteamVR; without either the process ends.
    void ChooseHeadset();
    void LoadShaders();
    void LoadCursorShader();
    // The device-dependent steps of Init, after the device and context exist.
    void InitResources();

    // The tree parent as the application that draws the desktop page; set by Init.
    IRendererApplication* m_desktopApp = nullptr;
};
