#include "d3d11/SwapChain.h"

#include "win32/NativeWindow.h"

namespace d3d11 {

CSwapChain::CSwapChain(CDevice* device, const DXGI_SWAP_CHAIN_DESC& desc)
    : m_device(device), m_desc(desc) {
    m_device->AddChild();
}

CSwapChain::~CSwapChain() {
    for (GLsync fence : m_frames) m_device->DeleteGl(fence);
    m_device->DeleteGl(GlObject::Framebuffer, m_backFramebuffer);
    m_device->DeleteGl(GlObject::Framebuffer, m_resolveFramebuffer);
    m_device->DeleteGl(GlObject::Texture, m_resolveTexture);
    if (m_backBuffer) m_backBuffer->Release();
    m_device->RemoveChild();
}

HRESULT CSwapChain::Validate(const DXGI_SWAP_CHAIN_DESC& desc) {
    switch (desc.BufferDesc.Format) {
        case DXGI_FORMAT_R8G8B8A8_UNORM:
        case DXGI_FORMAT_R8G8B8A8_UNORM_SRGB:
        case DXGI_FORMAT_B8G8R8A8_UNORM:
        case DXGI_FORMAT_B8G8R8A8_UNORM_SRGB:
            break;
        default:
            return DXGI_ERROR_INVALID_CALL;
    }
    const UINT samples = desc.SampleDesc.Count;
    if ((samples != 1 && samples != 2 && samples != 4 && samples != 8) || desc.SampleDesc.Quality) {
        return DXGI_ERROR_INVALID_CALL;
    }
    const bool flip = desc.SwapEffect == DXGI_SWAP_EFFECT_FLIP_SEQUENTIAL ||
                      desc.SwapEffect == DXGI_SWAP_EFFECT_FLIP_DISCARD;
    if (!flip && desc.SwapEffect != DXGI_SWAP_EFFECT_DISCARD &&
        desc.SwapEffect != DXGI_SWAP_EFFECT_SEQUENTIAL) {
        return DXGI_ERROR_INVALID_CALL;
    }
    if (desc.BufferCount < (flip ? 2u : 1u) || desc.BufferCount > 16 || (flip && samples > 1)) {
        return DXGI_ERROR_INVALID_CALL;
    }
    return S_OK;
}

HRESULT CSwapChain::Init() {
    int width = 0, height = 0;
    if (m_desc.BufferDesc.Width == 0 || m_desc.BufferDesc.Height == 0) {
        if (!m_device->Egl().WindowSize(width, height)) return DXGI_ERROR_INVALID_CALL;
        if (m_desc.BufferDesc.Width == 0) m_desc.BufferDesc.Width = static_cast<UINT>(width);
        if (m_desc.BufferDesc.Height == 0) m_desc.BufferDesc.Height = static_cast<UINT>(height);
    }
    const UINT w = m_desc.BufferDesc.Width, h = m_desc.BufferDesc.Height;
    if (w > D3D11_REQ_TEXTURE2D_U_OR_V_DIMENSION || h > D3D11_REQ_TEXTURE2D_U_OR_V_DIMENSION) {
        return DXGI_ERROR_INVALID_CALL;
    }
    UINT bind = D3D11_BIND_RENDER_TARGET;
    if ((m_desc.BufferUsage & DXGI_USAGE_SHADER_INPUT) && m_desc.SampleDesc.Count == 1) {
        bind |= D3D11_BIND_SHADER_RESOURCE;
    }
    const D3D11_TEXTURE2D_DESC texture = {
        w, h, 1, 1, m_desc.BufferDesc.Format, m_desc.SampleDesc, D3D11_USAGE_DEFAULT, bind, 0, 0};
    // The buffers are stored as RGBA whatever their byte order: nothing reads them
    // from the processor, and GL renders only into RGBA.
    const bool srgb = m_desc.BufferDesc.Format == DXGI_FORMAT_R8G8B8A8_UNORM_SRGB ||
                      m_desc.BufferDesc.Format == DXGI_FORMAT_B8G8R8A8_UNORM_SRGB;
    const FormatInfo& storage =
        *FindFormat(srgb ? DXGI_FORMAT_R8G8B8A8_UNORM_SRGB : DXGI_FORMAT_R8G8B8A8_UNORM);
    m_backBuffer = new CTexture2D(m_device, texture, storage);
    if (HRESULT hr = m_backBuffer->Init(nullptr); FAILED(hr)) return hr;

    glCreateFramebuffers(1, &m_backFramebuffer);
    glNamedFramebufferTexture(m_backFramebuffer, GL_COLOR_ATTACHMENT0, m_backBuffer->Name(), 0);
    if (m_desc.SampleDesc.Count > 1) {
        glCreateTextures(GL_TEXTURE_2D, 1, &m_resolveTexture);
        glTextureStorage2D(m_resolveTexture, 1, storage.internalFormat, w, h);
        glCreateFramebuffers(1, &m_resolveFramebuffer);
        glNamedFramebufferTexture(m_resolveFramebuffer, GL_COLOR_ATTACHMENT0, m_resolveTexture, 0);
    }
    return S_OK;
}

HRESULT CSwapChain::GetDevice(REFIID riid, void** device) {
    return m_device->QueryInterface(riid, device);
}

HRESULT CSwapChain::Present(UINT syncInterval, UINT flags) {
    if (syncInterval > 4) return DXGI_ERROR_INVALID_CALL;
    if (flags & DXGI_PRESENT_TEST) return S_OK;
    if (!m_device->Bind()) return DXGI_ERROR_DEVICE_REMOVED;

    const auto w = static_cast<GLint>(m_desc.BufferDesc.Width);
    const auto h = static_cast<GLint>(m_desc.BufferDesc.Height);
    GLuint source = m_backFramebuffer;
    glDisable(GL_FRAMEBUFFER_SRGB);  // copy the stored values as they are
    if (m_resolveFramebuffer) {
        glBlitNamedFramebuffer(m_backFramebuffer, m_resolveFramebuffer, 0, 0, w, h, 0, 0, w, h,
                               GL_COLOR_BUFFER_BIT, GL_NEAREST);
        source = m_resolveFramebuffer;
    }
    HRESULT hr = S_OK;
    CEglContext& egl = m_device->Egl();
    int windowWidth = 0, windowHeight = 0;
    if (WindowSize(windowWidth, windowHeight)) {
        // Mesa sizes the window's buffer anew (asking the X server for the window's
        // geometry) where it finds the window a bound framebuffer after a swap. So the
        // window is bound for the copy until its buffer has been sized, after a swap, for the
        // size it has now, and not otherwise: a round trip between two images makes the X
        // server free its buffer for the large image request and fault a new one in (about
        // a millisecond a frame), and with the window bound for the whole frame, the frame's
        // first clear also waited for the image the swap had just sent.
        const bool resize = !m_swapped || windowWidth != m_bufferWidth ||
                            windowHeight != m_bufferHeight;
        GLint drawing = 0;
        if (resize) {
            glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &drawing);
            glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
        }
        // The window's own framebuffer has row 0 at the bottom.
        glBlitNamedFramebuffer(source, 0, 0, 0, w, h, 0, windowHeight, windowWidth, 0,
                               GL_COLOR_BUFFER_BIT,
                               windowWidth == w && windowHeight == h ? GL_NEAREST : GL_LINEAR);
        if (resize) {
            glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(drawing));
            if (m_swapped) {
                m_bufferWidth = windowWidth;
                m_bufferHeight = windowHeight;
            }
        }
        egl.SetSwapInterval(static_cast<int>(syncInterval));
        if (egl.SwapBuffers()) {
            m_swapped = true;
        } else {
            hr = DXGI_ERROR_DEVICE_REMOVED;
        }
    } else {
        glFlush();
    }
    glEnable(GL_FRAMEBUFFER_SRGB);

    // Keep at most the device's maximum frame latency of frames in flight.
    m_frames.push_back(glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0));
    while (m_frames.size() > m_device->MaximumFrameLatency()) {
        glClientWaitSync(m_frames.front(), GL_SYNC_FLUSH_COMMANDS_BIT, 1000000000ull);
        glDeleteSync(m_frames.front());
        m_frames.pop_front();
    }
    // The context stays current for the next frame (Device.h).
    return hr;
}

bool CSwapChain::WindowSize(int& width, int& height) const {
    CEglContext& egl = m_device->Egl();
    if (!egl.HasWindow()) return false;
    // The window layer knows the size without asking the X server, which eglQuerySurface
    // does: a round trip every frame, waiting behind the last frame's image.
    return GetNativeWindowSize(m_desc.OutputWindow, &width, &height) ||
           egl.WindowSize(width, height);
}

HRESULT CSwapChain::GetBuffer(UINT buffer, REFIID riid, void** surface) {
    if (!surface) return E_INVALIDARG;
    *surface = nullptr;
    if (buffer != 0) return DXGI_ERROR_INVALID_CALL;
    return m_backBuffer->QueryInterface(riid, surface);
}

HRESULT CSwapChain::SetFullscreenState(BOOL fullscreen, IDXGIOutput*) {
    // The window stays a window: its owner decides its size.
    return fullscreen ? DXGI_ERROR_NOT_CURRENTLY_AVAILABLE : S_OK;
}

HRESULT CSwapChain::GetDesc(DXGI_SWAP_CHAIN_DESC* desc) {
    if (!desc) return E_INVALIDARG;
    *desc = m_desc;
    return S_OK;
}

}  // namespace d3d11
