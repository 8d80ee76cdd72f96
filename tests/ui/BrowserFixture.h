#pragma once
// The browsers' surroundings in a test: an application, its browser manager, a fake
// engine browser to give a browser under test, and the window size the desktop page
// reads. The hooks and the window size are put back after each case. DeviceFixture adds
// a headless Direct3D device for the cases that make the page texture.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "BrowserHooks.h"
#include "FakeBrowser.h"
#include "TestApplication.h"
#include "TextureReadBack.h"
#include "core/Globals.h"
#include "d3d11/D3D11.h"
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

    Microsoft::WRL::ComPtr<ID3D11Device> device;
    Microsoft::WRL::ComPtr<ID3D11DeviceContext> context;
};
