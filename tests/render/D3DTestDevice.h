#pragma once
// A headless device for the render tests, and reading a texture back to the CPU.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "TextureReadBack.h"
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
        std::vector<uint8_t> pixels =
            ReadTexture(device.Get(), context.Get(), texture, bytesPerPixel);
        EXPECT_FALSE(pixels.empty()) << "texture not read back";
        return pixels;
    }

    Microsoft::WRL::ComPtr<ID3D11Device> device;
    Microsoft::WRL::ComPtr<ID3D11DeviceContext> context;
};
