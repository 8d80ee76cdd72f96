#pragma once
// The browsers' surroundings in a test: an application, its browser manager, a fake
// engine browser to give a browser under test, and the window size the desktop page
// reads. The hooks and the window size are put back after each case. DeviceFixture adds
// a headless Direct3D device for the cases that make the page texture.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

#include "BrowserHooks.h"
#include "FakeBrowser.h"
#include "TestApplication.h"
#include "TextureReadBack.h"
#include "core/Globals.h"
#include "d3d11/D3D11.h"
#include "drawing/Texture.h"
#include "ui/OSRManager.h"
#include "win32/ComPtr.h"

class BrowserFixture : public testing::Test {
protected:
    void SetUp() override { hooks::Reset(); }
    void TearDown() override {
        hooks::Reset();
        g_WindowWidth = m_savedWidth;
        g_WindowHeight = m_savedHeight;
    }

    std::vector<fake::MouseEvent> Events() { return page->Host().Events(); }

    CTestApplication app;
    OSRManager manager{&app};
    CefRefPtr<fake::Browser> page{new fake::Browser(7, "file:///index.html")};

private:
    int m_savedWidth = g_WindowWidth;
    int m_savedHeight = g_WindowHeight;
};

class DeviceFixture : public BrowserFixture {
protected:
    void SetUp() override {
        BrowserFixture::SetUp();
        HRESULT hr = D3D11CreateDevice(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, 0, nullptr, 0,
                                       D3D11_SDK_VERSION, device.GetAddressOf(), nullptr,
                                       context.GetAddressOf());
        ASSERT_TRUE(SUCCEEDED(hr) && device && context) << "no headless device: " << hr;
    }

    // The texture's rows, 4 bytes a pixel.
    std::vector<std::uint8_t> ReadBack(ID3D11Texture2D* texture) {
        return ReadTexture(device.Get(), context.Get(), texture, 4);
    }

    // Clears a target of the given size to `clear` (white unless told), sets it up as the
    // renderer does for the page passes (with a point sampler), lets `draw` draw, and
    // reads it back as RGBA.
    template <typename Draw>
    std::vector<std::uint8_t> DrawInto(UINT width, UINT height, Draw draw,
                                       const std::array<float, 4>& clear = {1, 1, 1, 1}) {
        CRenderTarget target;
        EXPECT_TRUE(target.Create(device.Get(), width, height));
        ID3D11RenderTargetView* view = target.m_renderTargetView.Get();
        context->OMSetRenderTargets(1, &view, nullptr);
        const D3D11_VIEWPORT viewport = {
            0, 0, static_cast<float>(width), static_cast<float>(height), 0, 1};
        context->RSSetViewports(1, &viewport);
        D3D11_SAMPLER_DESC samplerDesc{};
        samplerDesc.Filter = D3D11_FILTER_MIN_MAG_MIP_POINT;
        samplerDesc.AddressU = samplerDesc.AddressV = samplerDesc.AddressW =
            D3D11_TEXTURE_ADDRESS_CLAMP;
        samplerDesc.MaxLOD = 1000.0f;
        Microsoft::WRL::ComPtr<ID3D11SamplerState> sampler;
        EXPECT_TRUE(SUCCEEDED(device->CreateSamplerState(&samplerDesc, sampler.GetAddressOf())));
        ID3D11SamplerState* samplers[] = {sampler.Get()};
        context->PSSetSamplers(0, 1, samplers);
        context->ClearRenderTargetView(view, clear.data());
        draw();
        return ReadBack(target.m_texture.Get());
    }

    Microsoft::WRL::ComPtr<ID3D11Device> device;
    Microsoft::WRL::ComPtr<ID3D11DeviceContext> context;
};
