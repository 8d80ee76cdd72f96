#pragma once
// The device: creates every resource, view, state and shader, owns the GL context
// and the immediate context, and answers for IDXGIDevice1.
//
// Lifetime: children (resources, views, states, shaders, the swap chain) count
// themselves on the device, which lives until its own references and its children
// are all gone. When the last reference to the device goes, the immediate context
// drops what it has bound, so that bound children do not keep the device alive.

#include <atomic>
#include <memory>

#include "d3d11/D3D11.h"
#include "d3d11/EglContext.h"

namespace d3d11 {

class CDeviceContext;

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
    bool Bind() { return m_egl.MakeCurrent(); }
    CEglContext& Egl() { return m_egl; }
    CDeviceContext& Context() { return *m_context; }
    UINT MaximumFrameLatency() const { return m_maxFrameLatency; }
    void AddChild() { ++m_children; }
    void RemoveChild();

private:
    ~CDevice();
    void DestroyIfUnused();

    std::atomic<ULONG> m_refCount{1};
    std::atomic<ULONG> m_children{0};
    D3D_FEATURE_LEVEL m_featureLevel;
    UINT m_flags;
    UINT m_maxFrameLatency = 3;
    CEglContext m_egl;
    std::unique_ptr<CDeviceContext> m_context;
};

}  // namespace d3d11
