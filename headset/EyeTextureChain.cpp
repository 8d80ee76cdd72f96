/*
 * Wraps one eye's swap chain from the runtime. Init creates a typeless sRGB chain of the given
 * size that can be used as a render target, and builds a render-target view for each of its
 * textures. View hands out the view for a chain index. The destructor releases the views before
 * destroying the chain.
 */
#include "headset/EyeTextureChain.h"

#include "drawing/DrawingBase.h"

using Microsoft::WRL::ComPtr;

CEyeTextureChain::~CEyeTextureChain() {
    // The views are dropped first, so they let go of the chain's textures before the runtime
    // destroys the chain.
    m_views.clear();
    if (m_chain) ovr_DestroyTextureSwapChain(m_session, m_chain);
}

bool CEyeTextureChain::Init(ovrSession session, int width, int height, CDrawingBase* renderer) {
    m_session = session;
    ovrTextureSwapChainDesc desc{};
    desc.Type = ovrTexture_2D;
    desc.Format = OVR_FORMAT_R8G8B8A8_UNORM_SRGB;
    desc.ArraySize = 1;
    desc.Width = width;
    desc.Height = height;
    desc.MipLevels = 1;
    desc.SampleCount = 1;
    desc.StaticImage = 0;
    desc.MiscFlags = ovrTextureMisc_DX_Typeless;
    desc.BindFlags = ovrTextureBind_DX_RenderTarget;
    ID3D11Device* device = renderer->m_device.Get();
    if (OVR_FAILURE(ovr_CreateTextureSwapChainDX(session, device, &desc, &m_chain))) return false;

    int count = 0;
    // If the length call fails, count stays 0 and no views are built.
    ovr_GetTextureSwapChainLength(session, m_chain, &count);
    for (int index = 0; index < count; ++index) {
        ComPtr<ID3D11Texture2D> texture;
        ovr_GetTextureSwapChainBufferDX(session, m_chain, index, IID_ID3D11Texture2D,
                                        reinterpret_cast<void**>(texture.GetAddressOf()));
        // A plain 8-bit view of the typeless sRGB texture: colours are stored as the
        // shaders write them.
        D3D11_RENDER_TARGET_VIEW_DESC viewDesc{};
        viewDesc.Format = DXGI_FORMAT_R8G8B8A8_UNORM;
        viewDesc.ViewDimension = D3D11_RTV_DIMENSION_TEXTURE2D;
        viewDesc.Texture2D.MipSlice = 0;
        ComPtr<ID3D11RenderTargetView> view;
        if (texture) device->CreateRenderTargetView(texture.Get(), &viewDesc, view.GetAddressOf());
        // The entry is pushed even when null (texture not fetched or view not made), so m_views[i]
        // always matches chain index i.
        m_views.push_back(view);
    }
    return true;
}

ID3D11RenderTargetView* CEyeTextureChain::View(int index) const {
    if (index < 0 || static_cast<size_t>(index) >= m_views.size()) return nullptr;
    return m_views[index].Get();
}
