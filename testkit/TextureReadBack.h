#pragma once
// A 2D texture's pixels read back through a staging copy, for tests and benchmarks.

#include <cstdint>
#include <cstring>
#include <vector>

#include "d3d11/D3D11.h"
#include "win32/ComPtr.h"

// The texture's rows of width × bytesPerPixel bytes each, packed; empty when the
// staging copy cannot be made or mapped.
inline std::vector<std::uint8_t> ReadTexture(ID3D11Device* device, ID3D11DeviceContext* context,
                                             ID3D11Resource* resource, UINT bytesPerPixel) {
    Microsoft::WRL::ComPtr<ID3D11Texture2D> texture;
    if (FAILED(resource->QueryInterface(IID_PPV_ARGS(texture.GetAddressOf())))) return {};
    D3D11_TEXTURE2D_DESC desc{};
    texture->GetDesc(&desc);
    desc.Usage = D3D11_USAGE_STAGING;
    desc.BindFlags = 0;
    desc.CPUAccessFlags = D3D11_CPU_ACCESS_READ;
    desc.MiscFlags = 0;
    Microsoft::WRL::ComPtr<ID3D11Texture2D> staging;
    if (FAILED(device->CreateTexture2D(&desc, nullptr, staging.GetAddressOf()))) return {};
    context->CopyResource(staging.Get(), texture.Get());
    D3D11_MAPPED_SUBRESOURCE mapped{};
    if (FAILED(context->Map(staging.Get(), 0, D3D11_MAP_READ, 0, &mapped))) return {};
    const size_t rowBytes = static_cast<size_t>(desc.Width) * bytesPerPixel;
    std::vector<std::uint8_t> pixels(rowBytes * desc.Height);
    for (UINT r = 0; r < desc.Height; ++r) {
        std::memcpy(&pixels[r * rowBytes],
                    static_cast<const std::uint8_t*>(mapped.pData) +
                        static_cast<size_t>(r) * mapped.RowPitch,
                    rowBytes);
    }
    context->Unmap(staging.Get(), 0);
    return pixels;
}
