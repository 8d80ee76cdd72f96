#pragma once
// A headless device for the render tests, and reading a texture back to the CPU.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "d3d11/D3D11.h"
#include "win32/ComPtr.h"

class D3DTestDevice : public testing::Test {
protected:
    void SetUp() override {
        HRESULT hr = D3D11CreateDevice(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, 0, nullptr, 0,
                                       D3D11_SDK_VERSION, device.GetAddressOf(), nullptr,
                                       context.GetAddressOf());
        ASSERT_TRUE(SUCCEEDED(hr) && device && context) << "no headless device: " << hr;
    }

    // The texture's rows, each width x bytesPerPixel bytes, through a staging copy.
    std::vector<uint8_t> ReadBack(ID3D11Texture2D* texture, UINT bytesPerPixel) {
        D3D11_TEXTURE2D_DESC desc{};
        texture->GetDesc(&desc);
        desc.Usage = D3D11_USAGE_STAGING;
        desc.BindFlags = 0;
        desc.CPUAccessFlags = D3D11_CPU_ACCESS_READ;
        desc.MiscFlags = 0;
        Microsoft::WRL::ComPtr<ID3D11Texture2D> staging;
        EXPECT_TRUE(SUCCEEDED(device->CreateTexture2D(&desc, nullptr, staging.GetAddressOf())));
        if (!staging) return {};
        context->CopyResource(staging.Get(), texture);
        D3D11_MAPPED_SUBRESOURCE mapped{};
        EXPECT_TRUE(SUCCEEDED(context->Map(staging.Get(), 0, D3D11_MAP_READ, 0, &mapped)));
        if (!mapped.pData) return {};
        const UINT rowBytes = desc.Width * bytesPerPixel;
        std::vector<uint8_t> pixels(static_cast<size_t>(rowBytes) * desc.Height);
        for (UINT r = 0; r < desc.Height; ++r) {
            std::memcpy(&pixels[static_cast<size_t>(r) * rowBytes],
                        static_cast<const uint8_t*>(mapped.pData) +
                            static_cast<size_t>(r) * mapped.RowPitch,
                        rowBytes);
        }
        context->Unmap(staging.Get(), 0);
        return pixels;
    }

    Microsoft::WRL::ComPtr<ID3D11Device> device;
    Microsoft::WRL::ComPtr<ID3D11DeviceContext> context;
};
