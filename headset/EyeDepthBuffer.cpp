/*
 * Builds one eye's 32-bit float depth texture at the given size and keeps only a depth-stencil
 * view of it; each creation step goes through CheckHResult with its own message.
 */
#include "headset/EyeDepthBuffer.h"

#include "core/Helpers.h"

CEyeDepthBuffer::CEyeDepthBuffer(ID3D11Device* device, int width, int height) {
    D3D11_TEXTURE2D_DESC desc{};
    desc.Width = static_cast<UINT>(width);
    desc.Height = static_cast<UINT>(height);
    desc.MipLevels = 1;
    desc.ArraySize = 1;
    desc.Format = DXGI_FORMAT_D32_FLOAT;
    desc.SampleDesc.Count = 1;
    desc.SampleDesc.Quality = 0;
    desc.Usage = D3D11_USAGE_DEFAULT;
    desc.BindFlags = D3D11_BIND_DEPTH_STENCIL;
    Microsoft::WRL::ComPtr<ID3D11Texture2D> texture;
    HRESULT hr = device->CreateTexture2D(&desc, nullptr, texture.GetAddressOf());
    CheckHResult(hr, "Failed to create Oculus 2D texture");
    // A null view description takes the texture's format and whole range; the local ComPtr drops
    // the texture at return, leaving the view's own reference.
    hr = device->CreateDepthStencilView(texture.Get(), nullptr, m_view.GetAddressOf());
    CheckHResult(hr, "Failed to create Depth Stencil View");
}
