#pragma once
// The swap chain of one window: one back buffer (multisampled when asked), which
// Present resolves and copies, upside down and stretched to the window's current size
// (as the window layer knows it), into the EGL window surface before swapping. Without
// a window, Present resolves the buffer and shows it nowhere. A chain with a window is
// presented on the window's thread, where the window layer keeps its size.

#include <deque>

#include "d3d11/Resources.h"

namespace d3d11 {

class CSwapChain final : public ComObject<IDXGISwapChain, IDXGIDeviceSubObject, IDXGIObject> {
public:
    CSwapChain(CDevice* device, const DXGI_SWAP_CHAIN_DESC& desc);
    ~CSwapChain() override;
    static HRESULT Validate(const DXGI_SWAP_CHAIN_DESC& desc);
    HRESULT Init();

    HRESULT GetDevice(REFIID riid, void** device) override;
    HRESULT Present(UINT syncInterval, UINT flags) override;
    HRESULT GetBuffer(UINT buffer, REFIID riid, void** surface) override;
    HRESULT SetFullscreenState(BOOL fullscreen, IDXGIOutput* target) override;
    HRESULT GetDesc(DXGI_SWAP_CHAIN_DESC* desc) override;

private:
    // The window's current size; false without a window.
    bool WindowSize(int& width, int& height) const;

    CDevice* m_device;
    DXGI_SWAP_CHAIN_DESC m_desc;
    CTexture2D* m_backBuffer = nullptr;  // one reference held
    GLuint m_backFramebuffer = 0;
    GLuint m_resolveTexture = 0;
    GLuint m_resolveFramebuffer = 0;
    std::deque<GLsync> m_frames;  // fences of presented frames still in flight
    // The window's size that Mesa last sized the window's buffer for, after a swap.
    int m_bufferWidth = 0, m_bufferHeight = 0;
    bool m_swapped = false;
};

}  // namespace d3d11
