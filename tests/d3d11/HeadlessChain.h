/*
 * Bundles the swap chain, device, immediate context and back buffer made by one hardware
 * D3D11CreateDeviceAndSwapChain call, together with the helper that fills them. The helper uses
 * ASSERT macros, so callers wrap it in ASSERT_NO_FATAL_FAILURE to stop when it fails.
 */
#pragma once
// A headless swap chain with its device, context and back buffer.

#include <gtest/gtest.h>

#include "SwapChainDesc.h"
#include "d3d11/D3D11.h"
#include "win32/ComPtr.h"

struct HeadlessChain {
    Microsoft::WRL::ComPtr<IDXGISwapChain> chain;
    Microsoft::WRL::ComPtr<ID3D11Device> device;
    Microsoft::WRL::ComPtr<ID3D11DeviceContext> context;
    Microsoft::WRL::ComPtr<ID3D11Texture2D> buffer;
};

inline void MakeHeadlessChain(DXGI_SWAP_CHAIN_DESC& desc, HeadlessChain& out) {
    ASSERT_EQ(S_OK, D3D11CreateDeviceAndSwapChain(
                        nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, 0, nullptr, 0,
                        D3D11_SDK_VERSION, &desc, out.chain.GetAddressOf(),
                        out.device.GetAddressOf(), nullptr, out.context.GetAddressOf()));
    // Buffer 0 is the back buffer that frames clear.
    ASSERT_EQ(S_OK, out.chain->GetBuffer(0, IID_PPV_ARGS(out.buffer.GetAddressOf())));
}
