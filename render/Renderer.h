#pragma once
// The system "Renderer": the Direct3D device and the desktop window's swap chain,
// the shader programs and their bindings, the video mesh, the cursor images, the
// scene and the dwell cursor. The headset devices draw the video with its objects.

#include <atomic>
#include <memory>

#include "core/Application.h"
#include "d3d11/D3D11.h"
#include "headset/OVR.h"
#include "headset/Vive.h"
#include "win32/ComPtr.h"
#include "render/Cursor.h"
#include "render/Scene.h"
#include "render/Texture.h"
#include "render/toolkit/PrimitiveBatch.h"
#include "render/toolkit/VertexTypes.h"

// The video picture layouts that the video shader knows.
namespace DisplayFormat {
enum : int { Spherical2D = 0, Spherical3D = 1, OverUnder180 = 2, SideBySide180 = 3, Key5 = 5 };
}

// The per-eye constants of the cursor's dwell ring (register b1).
struct CursorConstants {
    float progress;
    float unused[23];
};
static_assert(sizeof(CursorConstants) == 96);

// Whether a USB device of the Oculus vendor id is present.
bool IsOculusHeadsetConnected();

class CRenderer : public ISystem {
public:
    // The application is both the parent node and the owner the headset devices read.
    explicit CRenderer(IApplication* parent);
    ~CRenderer() override;

    void Init(HWND window);
    void Render();
    // The headset device in use after Init, or null.
    CVRDevice* ActiveHeadset();

    template <typename T>
    using ComPtr = Microsoft::WRL::ComPtr<T>;

    ComPtr<IDXGISwapChain> m_swapChain;
    ComPtr<ID3D11Device> m_device;
    ComPtr<ID3D11DeviceContext> m_context;
    ComPtr<ID3D11RenderTargetView> m_backBufferView;
    ComPtr<ID3D11Buffer> m_meshVertexBuffer;
    // The mesh's vertices are bare positions.
    static constexpr UINT kMeshVertexStride = sizeof(DirectX::XMFLOAT3);
    ComPtr<ID3D11Buffer> m_cursorConstantBuffer;
    ComPtr<ID3D11VertexShader> m_plainVertexShader;
    ComPtr<ID3D11PixelShader> m_plainPixelShader;
    ComPtr<ID3D11VertexShader> m_yuvVertexShader;
    ComPtr<ID3D11PixelShader> m_yuvPixelShader;
    ComPtr<ID3D11VertexShader> m_panelVertexShader;
    ComPtr<ID3D11PixelShader> m_panelPixelShader;
    ComPtr<ID3D11InputLayout> m_defaultInputLayout;
    ComPtr<ID3D11InputLayout> m_cursorInputLayout;
    ComPtr<ID3D11InputLayout> m_panelInputLayout;
    ComPtr<ID3D11SamplerState> m_sampler;
    ComPtr<ID3D11BlendState> m_blendState;
    // Set by the application, also on the player's threads when a video becomes
    // prepared; the frame binds the source's views when m_videoViewsChanged is raised.
    std::atomic<CSurface*> m_videoSource{nullptr};
    // After the Direct3D objects, so that the devices let go of their runtimes and
    // buffers before the device is released.
    COVR m_oculus{this};
    CVive m_steamVR{this};
    UINT m_meshVertexCount = 0;
    int m_displayFormat = DisplayFormat::Spherical2D;
    ComPtr<ID3D11VertexShader> m_cursorVertexShader;
    ComPtr<ID3D11PixelShader> m_cursorPixelShader;
    CTexture m_cursorNormalTexture;
    CTexture m_cursorStaringTexture;
    CTexture m_cursorTriggeredTexture;
    CScene m_scene;
    std::atomic<bool> m_videoViewsChanged{false};
    D3D_FEATURE_LEVEL m_featureLevel = static_cast<D3D_FEATURE_LEVEL>(0);
    BOOL m_concurrentCreates = 0;
    BOOL m_commandLists = 0;
    int m_desktopWidth = 0;
    int m_desktopHeight = 0;
    CCursor m_cursor;
    IApplication* m_app = nullptr;
    std::unique_ptr<DirectX::PrimitiveBatch<DirectX::VertexPositionColorTexture>> m_panelBatch;

private:
    void LogDeviceCaps();
    // The Oculus device when its headset is plugged in and its runtime starts, else
    // SteamVR; without either the process ends.
    void ChooseHeadset();
    void LoadShaders();
    void LoadCursorShader();
    // The device-dependent steps of Init, after the device and context exist.
    void InitResources();

    IApplication* m_parentApp;
};
