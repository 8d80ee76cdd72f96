#pragma once
// The device: creates every resource, view, state and shader, owns the GL context
// and the immediate context, and answers for IDXGIDevice1.
//
// Lifetime: children (resources, views, states, shaders, the swap chain) count
// themselves on the device, which lives until its own references and its children
// are all gone. When the last reference to the device goes, the immediate context
// drops what it has bound, so that bound children do not keep the device alive.
//
// Threads. The layer calls GL only on a thread where the device's context is
// current, and the context is current on at most one thread: the one running frames.
// - Frame calls: Create*, every call of the immediate context and Present make the
//   context current on the calling thread (Bind) and leave it there: releasing it at
//   every Present and taking it again cost a flush and a round trip to the X server
//   each frame. So frames stay on the thread that ran the first of them (for a swap
//   chain with a window, the window's thread, whose layer Present asks for the
//   window's size). A frame call
//   on any other thread fails with DXGI_ERROR_DEVICE_REMOVED and calls no GL (creation
//   on a second thread is not supported either: CheckFeatureSupport reports no
//   concurrent creates). Other GL code on the frame thread may make its own context
//   current in between; the next frame call takes the device's back.
// - Any thread: AddRef, Release and QueryInterface of every object, and the getters
//   that read only what creation fixed (GetDesc, GetType, GetDevice, GetResource).
// - Deletion: an object whose last reference goes deletes its GL objects at once if
//   the context is current on that thread. Anywhere else (another thread, or the frame
//   thread while other GL code has its own context current there) it calls no GL: its
//   GL objects join the device's deletion list (GlDeletions.h), which the next Bind
//   empties on the thread running frames: the next immediate-context call, Create* or
//   Present. A device destroyed where its context is not current deletes nothing
//   itself: destroying the context takes all of its GL objects with it.

#include <atomic>
#include <memory>

#include "d3d11/D3D11.h"
#include "d3d11/EglContext.h"
#include "d3d11/GlDeletions.h"

namespace d3d11 {

class CDeviceContext;

// Frames stay on the thread that ran the first one, the thread that created the device:
// creation makes the GL context current there and the layer never lets go of it (a
// frame call that finds other GL code's context current there takes its own back). EGL
// lets a context be current on one thread at a time, so a frame call on any other
// thread cannot make it current (EGL_BAD_ACCESS; the error log gets "d3d11: the GL
// context cannot be made current (EGL error 0x3002)") and calls no GL: creating a
// buffer, texture, view, shader or sampler, Map and Present return
// DXGI_ERROR_DEVICE_REMOVED, the immediate context's other calls do nothing (input
// layouts and the blend, depth and rasterizer states hold no GL object and are made
// anywhere), and the frame thread carries on unharmed. In the program every frame runs
// on the main thread: the application's menu-loop thread only asks the main thread for
// frames (a posted message, then a wait) and never runs one itself.
class CDevice final : public ID3D11Device, public IDXGIDevice1 {
public:
    CDevice(D3D_FEATURE_LEVEL featureLevel, UINT flags);
    bool Init(void* nativeDisplay, unsigned long window);

    // IUnknown (shared by both interfaces).
    HRESULT QueryInterface(REFIID riid, void** object) override;
    ULONG AddRef() override;
    ULONG Release() override;

    // ID3D11Device.
    HRESULT CreateBuffer(const D3D11_BUFFER_DESC* desc, const D3D11_SUBRESOURCE_DATA* initialData,
                         ID3D11Buffer** buffer) override;
    HRESULT CreateTexture2D(const D3D11_TEXTURE2D_DESC* desc,
                            const D3D11_SUBRESOURCE_DATA* initialData,
                            ID3D11Texture2D** texture2D) override;
    HRESULT CreateShaderResourceView(ID3D11Resource* resource,
                                     const D3D11_SHADER_RESOURCE_VIEW_DESC* desc,
                                     ID3D11ShaderResourceView** view) override;
    HRESULT CreateRenderTargetView(ID3D11Resource* resource,
                                   const D3D11_RENDER_TARGET_VIEW_DESC* desc,
                                   ID3D11RenderTargetView** view) override;
    HRESULT CreateDepthStencilView(ID3D11Resource* resource,
                                   const D3D11_DEPTH_STENCIL_VIEW_DESC* desc,
                                   ID3D11DepthStencilView** view) override;
    HRESULT CreateInputLayout(const D3D11_INPUT_ELEMENT_DESC* inputElementDescs, UINT numElements,
                              const void* shaderBytecodeWithInputSignature, SIZE_T bytecodeLength,
                              ID3D11InputLayout** inputLayout) override;
    HRESULT CreateVertexShader(const void* shaderBytecode, SIZE_T bytecodeLength,
                               ID3D11ClassLinkage* classLinkage,
                               ID3D11VertexShader** vertexShader) override;
    HRESULT CreatePixelShader(const void* shaderBytecode, SIZE_T bytecodeLength,
                              ID3D11ClassLinkage* classLinkage,
                              ID3D11PixelShader** pixelShader) override;
    HRESULT CreateBlendState(const D3D11_BLEND_DESC* desc, ID3D11BlendState** state) override;
    HRESULT CreateDepthStencilState(const D3D11_DEPTH_STENCIL_DESC* desc,
                                    ID3D11DepthStencilState** state) override;
    HRESULT CreateRasterizerState(const D3D11_RASTERIZER_DESC* desc,
                                  ID3D11RasterizerState** state) override;
    HRESULT CreateSamplerState(const D3D11_SAMPLER_DESC* desc, ID3D11SamplerState** state) override;
    HRESULT CheckFormatSupport(DXGI_FORMAT format, UINT* formatSupport) override;
    HRESULT CheckFeatureSupport(D3D11_FEATURE feature, void* data, UINT dataSize) override;
    D3D_FEATURE_LEVEL GetFeatureLevel() override { return m_featureLevel; }
    UINT GetCreationFlags() override { return m_flags; }
    HRESULT GetDeviceRemovedReason() override { return S_OK; }
    void GetImmediateContext(ID3D11DeviceContext** immediateContext) override;

    // IDXGIDevice1.
    HRESULT SetMaximumFrameLatency(UINT maxLatency) override;
    HRESULT GetMaximumFrameLatency(UINT* maxLatency) override;

    // For the layer's own objects.
    // Makes the context current on this thread and deletes what waits for it.
    bool Bind();
    CEglContext& Egl() { return m_egl; }
    // GL code outside the layer ran in the context (GlInterop.h).
    void ReclaimGl();
    UINT MaximumFrameLatency() const { return m_maxFrameLatency; }
    void AddChild() { ++m_holders; }
    void RemoveChild();
    // Deletes a GL object of the device: at once where the context is current, else
    // at the next Bind. Name 0 (or a null fence) is nothing.
    void DeleteGl(GlObject kind, GLuint name);
    void DeleteGl(GLsync fence);

private:
    ~CDevice();

    std::atomic<ULONG> m_refCount{1};
    // The children, plus one while the device has references of its own: the last of
    // them to go, on whichever thread, destroys the device.
    std::atomic<ULONG> m_holders{1};
    D3D_FEATURE_LEVEL m_featureLevel;
    UINT m_flags;
    UINT m_maxFrameLatency = 3;
    CEglContext m_egl;
    CGlDeletions m_deletions;
    std::unique_ptr<CDeviceContext> m_context;
};

}  // namespace d3d11
