/*
 * Builds the windowed description that the D3D11 tests pass to D3D11CreateDeviceAndSwapChain,
 * fixing every field except size, sample count and window.
 */
#pragma once

#include "d3d11/D3D11.h"

// A windowed swap chain of one RGBA8 buffer; no window means a headless one.
inline DXGI_SWAP_CHAIN_DESC SwapChainDesc(UINT width, UINT height, UINT samples,
                                          HWND window = nullptr) {
    DXGI_SWAP_CHAIN_DESC desc{};
    // A refresh rate of {0, 0} and unspecified scanline order and scaling leave those choices to
    // the implementation.
    desc.BufferDesc = {width,
                       height,
                       {0, 0},
                       DXGI_FORMAT_R8G8B8A8_UNORM,
                       DXGI_MODE_SCANLINE_ORDER_UNSPECIFIED,
                       DXGI_MODE_SCALING_UNSPECIFIED};
    desc.SampleDesc = {samples, 0};
    desc.BufferUsage = DXGI_USAGE_RENDER_TARGET_OUTPUT;
    desc.BufferCount = 1;
    desc.OutputWindow = window;
    desc.Windowed = TRUE;
    desc.SwapEffect = DXGI_SWAP_EFFECT_DISCARD;
    desc.Flags = DXGI_SWAP_CHAIN_FLAG_ALLOW_MODE_SWITCH;
    return desc;
}
