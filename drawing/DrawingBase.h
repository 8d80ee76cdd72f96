#pragma once
// What the eye passes draw with: the Direct3D device and its immediate context, the
// video mesh, the programs and input layouts of the video, the panel quad and the
// cursor, the sampler, the display format, the panel quad's batch, the scene with its
// dwell cursor and the cursor's images, and the application that the headset devices
// call up to. The renderer is one (render/Renderer.h): it makes all of this in its Init,
// owns the headset devices and shows the desktop window. A headset device reaches it as
// its tree parent, so that the devices draw with it without depending on the renderer.
//
// The base also holds the renderer's other Direct3D objects (the window's swap chain
// and view, the plain programs, the blend state), so that all of them are declared here
// in one order and released in its reverse, from the blend state back to the swap
// chain, after the renderer's headset devices have shut their runtimes down. What the
// devices draw with but do not outlive goes before them: ReleaseSceneObjects.

#include <memory>
#include <string>

#include "core/HeadsetApplication.h"
#include "core/System.h"
#include "d3d11/D3D11.h"
#include "drawing/Cursor.h"
#include "drawing/Scene.h"
#include "drawing/Texture.h"
#include "drawing/toolkit/PrimitiveBatch.h"
#include "drawing/toolkit/VertexTypes.h"
#include "win32/ComPtr.h"

// The video picture layouts that the video shader knows.
namespace DisplayFormat {
enum : int { Spherical2D = 0, Spherical3D = 1, OverUnder180 = 2, SideBySide180 = 3, Key5 = 5 };
}

class CDrawingBase : public ISystem {
public:
    CDrawingBase(std::string name, ISystem* parent);

    template <typename T>
    using ComPtr = Microsoft::WRL::ComPtr<T>;

    // The per-eye video constants of the headset device in use (empty when they could
    // not be made), which the cursor binds to draw in that eye's transform; null while
    // no device is in use.
    virtual const ComPtr<ID3D11Buffer>* ActiveEyeConstants();

    ComPtr<IDXGISwapChain> m_swapChain;
    ComPtr<ID3D11Device> m_device;
    ComPtr<ID3D11DeviceContext> m_context;
    ComPtr<ID3D11RenderTargetView> m_backBufferView;
    ComPtr<ID3D11Buffer> m_meshVertexBuffer;
    // The mesh's vertices are bare positions.
    static constexpr UINT kMeshVertexStride = sizeof(DirectX::XMFLOAT3);
    ComPtr<ID3D11Buffer> m_cursorConstantBuffer;
    // Made, never bound.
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
    UINT m_meshVertexCount = 0;
    int m_displayFormat = DisplayFormat::Spherical2D;
    ComPtr<ID3D11VertexShader> m_cursorVertexShader;
    ComPtr<ID3D11PixelShader> m_cursorPixelShader;
    CTexture m_cursorNormalTexture;
    CTexture m_cursorStaringTexture;
    CTexture m_cursorTriggeredTexture;
    CScene m_scene;
    CCursor m_cursor;
    // The application the headset devices call up to: set by the renderer's Init from
    // its tree parent (null when that is no application); every headset frame copies it.
    IHeadsetApplication* m_app = nullptr;
    std::unique_ptr<DirectX::PrimitiveBatch<DirectX::VertexPositionColorTexture>> m_panelBatch;

protected:
    // Lets go, in this order, of the panel batch, the cursor's drawing objects, the
    // scene's elements, the three cursor images and the cursor programs: the members
    // declared after the blend state that hold anything, in the reverse of their order,
    // as the renderer's destructor needs them gone before its headset devices go.
    void ReleaseSceneObjects();
};
