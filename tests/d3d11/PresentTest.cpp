// Presenting into a real window on an X display: the picture arrives upright (row 0
// of the back buffer at the top of the window) after the multisampled back buffer
// is resolved, over the whole window whatever size it has been given since.

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <thread>

#include "SwapChainDesc.h"
#include "d3d11/D3D11.h"
#include "d3d11/D3DCompiler.h"
#include "win32/ComPtr.h"
#include "win32/Windows.h"

// Last: Xlib's macros (None, Bool) would break the headers above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

using Microsoft::WRL::ComPtr;

// Hands every message to the default handling; the class needs a procedure, and the test reacts to
// no message.
LRESULT Proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

// Polls for up to 10 seconds, draining this window's messages and then testing the condition every
// 5 ms. After the deadline, it returns the condition once more, so a condition met during the last
// sleep still counts.
bool Pump(HWND hwnd, const std::function<bool()>& done) {
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < end) {
        MSG msg;
        while (PeekMessageW(&msg, hwnd, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return done();
}

TEST(D3D11PresentTest, WindowShowsTheBackBufferUpright) {
    auto instance = reinterpret_cast<HINSTANCE>(GetModuleHandleW(nullptr));
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = Proc;
    wc.hInstance = instance;
    wc.lpszClassName = L"D3D11PresentTest";
    ASSERT_NE(0, RegisterClassExW(&wc));
    HWND hwnd =
        CreateWindowExW(0, L"D3D11PresentTest", L"D3D11PresentTest", WS_CAPTION | WS_SYSMENU, 0, 0,
                        320, 240, nullptr, nullptr, instance, nullptr);
    ASSERT_NE(nullptr, hwnd);
    ShowWindow(hwnd, SW_SHOW);
    void* display = nullptr;
    unsigned long window = 0;
    // The X display and window let the test read pixels back from the X server itself rather than
    // through Direct3D.
    ASSERT_TRUE(GetNativeWindowX11(hwnd, &display, &window));
    auto* x = static_cast<Display*>(display);
    XWindowAttributes attributes{};
    // Waits until the window is viewable; before that, reading from it fails and pixel() would
    // give 0.
    ASSERT_TRUE(Pump(hwnd, [&] {
        XGetWindowAttributes(x, window, &attributes);
        return attributes.map_state == IsViewable;
    }));
    RECT client{};
    // The client rectangle starts at 0, so right and bottom are the width and height used for the
    // back buffer and the viewport.
    GetClientRect(hwnd, &client);

    // The device's objects go before the window that their swap chain draws into.
    {
        // Four samples make the back buffer multisampled, so Present has to resolve it before the
        // picture reaches the window.
        DXGI_SWAP_CHAIN_DESC desc = SwapChainDesc(static_cast<UINT>(client.right),
                                                  static_cast<UINT>(client.bottom), 4, hwnd);
        ComPtr<IDXGISwapChain> chain;
        ComPtr<ID3D11Device> device;
        ComPtr<ID3D11DeviceContext> context;
        ASSERT_EQ(S_OK, D3D11CreateDeviceAndSwapChain(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, 0,
                                                      nullptr, 0, D3D11_SDK_VERSION, &desc,
                                                      chain.GetAddressOf(), device.GetAddressOf(),
                                                      nullptr, context.GetAddressOf()));
        ComPtr<ID3D11Texture2D> buffer;
        ASSERT_EQ(S_OK, chain->GetBuffer(0, IID_PPV_ARGS(buffer.GetAddressOf())));
        ComPtr<ID3D11RenderTargetView> view;
        ASSERT_EQ(S_OK, device->CreateRenderTargetView(buffer.Get(), nullptr, view.GetAddressOf()));

        // Blue everywhere, then red over the top half.
        const char* source = R"(
float4 VShader(float3 position : POSITION) : SV_Position { return float4(position, 1.0); }
float4 PShader() : SV_Target { return float4(1, 0, 0, 1); }
)";
        ComPtr<ID3DBlob> vsCode, psCode;
        ASSERT_EQ(S_OK, D3DCompile(source, std::strlen(source), "present", nullptr, nullptr,
                                   "VShader", "vs_5_0", 0, 0, vsCode.GetAddressOf(), nullptr));
        ASSERT_EQ(S_OK, D3DCompile(source, std::strlen(source), "present", nullptr, nullptr,
                                   "PShader", "ps_5_0", 0, 0, psCode.GetAddressOf(), nullptr));
        ComPtr<ID3D11VertexShader> vs;
        ComPtr<ID3D11PixelShader> ps;
        ComPtr<ID3D11InputLayout> layout;
        ASSERT_EQ(S_OK,
                  device->CreateVertexShader(vsCode->GetBufferPointer(), vsCode->GetBufferSize(),
                                             nullptr, vs.GetAddressOf()));
        ASSERT_EQ(S_OK,
                  device->CreatePixelShader(psCode->GetBufferPointer(), psCode->GetBufferSize(),
                                            nullptr, ps.GetAddressOf()));
        const D3D11_INPUT_ELEMENT_DESC element = {
            "POSITION", 0, DXGI_FORMAT_R32G32B32_FLOAT, 0, 0, D3D11_INPUT_PER_VERTEX_DATA, 0};
        ASSERT_EQ(S_OK, device->CreateInputLayout(&element, 1, vsCode->GetBufferPointer(),
                                                  vsCode->GetBufferSize(), layout.GetAddressOf()));
        // Two triangles, (-1,1),(1,1),(-1,0) and (1,1),(1,0),(-1,0), cover clip-space y from 0 to
        // 1, which is the top half of the target.
        const float top[] = {-1, 1, 0, 1, 1, 0, -1, 0, 0, 1, 1, 0, 1, 0, 0, -1, 0, 0};
        const D3D11_BUFFER_DESC vbDesc = {
            sizeof top, D3D11_USAGE_DEFAULT, D3D11_BIND_VERTEX_BUFFER, 0, 0, 0};
        const D3D11_SUBRESOURCE_DATA data = {top, 0, 0};
        ComPtr<ID3D11Buffer> vb;
        ASSERT_EQ(S_OK, device->CreateBuffer(&vbDesc, &data, vb.GetAddressOf()));

        const float blue[4] = {0, 0, 1, 1};
        context->OMSetRenderTargets(1, view.GetAddressOf(), nullptr);
        const D3D11_VIEWPORT viewport = {
            0, 0, static_cast<float>(client.right), static_cast<float>(client.bottom), 0, 0};
        context->RSSetViewports(1, &viewport);
        context->ClearRenderTargetView(view.Get(), blue);
        // Twelve bytes per vertex, matching the three 32-bit floats of the R32G32B32_FLOAT
        // element.
        const UINT stride = 12, offset = 0;
        context->IASetVertexBuffers(0, 1, vb.GetAddressOf(), &stride, &offset);
        context->IASetInputLayout(layout.Get());
        context->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST);
        context->VSSetShader(vs.Get(), nullptr, 0);
        context->PSSetShader(ps.Get(), nullptr, 0);
        context->Draw(6, 0);
        // A sync interval of 0 shows the frame without waiting for a vertical blank.
        EXPECT_EQ(S_OK, chain->Present(0, 0));

        // Reads one pixel and keeps its low 24 bits, where red is expected as 0xff0000 and blue as
        // 0x0000ff. A failed read gives 0, which matches neither colour.
        auto pixel = [&](int px, int py) {
            XImage* image = XGetImage(x, window, px, py, 1, 1, AllPlanes, ZPixmap);
            unsigned long value = image ? XGetPixel(image, 0, 0) : 0;
            if (image) XDestroyImage(image);
            return value & 0xffffff;
        };
        // Red five rows from the top and blue five rows from the bottom show that row 0 of the
        // back buffer lands at the top of the window.
        EXPECT_EQ(0xff0000ul, pixel(client.right / 2, 5));
        EXPECT_EQ(0x0000fful, pixel(client.right / 2, client.bottom - 5));

        // A larger window, then a smaller one: the same picture stretched over the whole
        // of it, not cut to the size before.
        for (const SIZE outer : {SIZE{400, 330}, SIZE{200, 150}}) {
            SCOPED_TRACE(outer.cx);
            const RECT before = client;
            SetWindowPos(hwnd, nullptr, 0, 0, outer.cx, outer.cy, SWP_NOMOVE | SWP_NOZORDER);
            // Waits until both client dimensions differ from before and X reports the same size;
            // otherwise the pixel positions below could refer to the old size.
            ASSERT_TRUE(Pump(hwnd, [&] {
                GetClientRect(hwnd, &client);
                XGetWindowAttributes(x, window, &attributes);
                return client.right != before.right && client.bottom != before.bottom &&
                       attributes.width == client.right && attributes.height == client.bottom;
            }));
            // Nothing is redrawn and the buffers are not resized, so these reads show the original
            // frame scaled to the new client area.
            EXPECT_EQ(S_OK, chain->Present(0, 0));
            EXPECT_EQ(0xff0000ul, pixel(client.right - 3, 3));
            // Eight rows above the middle sits inside the red half, close to the boundary at half
            // the height.
            EXPECT_EQ(0xff0000ul, pixel(client.right / 2, client.bottom / 2 - 8));
            EXPECT_EQ(0x0000fful, pixel(client.right - 3, client.bottom - 3));
        }
        EXPECT_EQ(S_OK, chain->SetFullscreenState(FALSE, nullptr));
    }
    DestroyWindow(hwnd);
    // A null window takes every message left on the thread, including those produced by destroying
    // the window.
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
}

}  // namespace
