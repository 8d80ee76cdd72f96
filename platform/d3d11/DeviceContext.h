#pragma once
// The immediate context. Setters record Direct3D's state (holding references to
// what is bound, as Direct3D does); draws bring the GL state in line with it.
// GL state is global to the context, so the stages' register slots are spread
// over GL's bindings as Bytecode.h describes.

#include <array>

#include "d3d11/DeviceChild.h"
#include "d3d11/Resources.h"
#include "d3d11/Shaders.h"
#include "d3d11/States.h"
#include "d3d11/Views.h"

namespace d3d11 {

class CDeviceContext final : public ID3D11DeviceContext {
public:
    explicit CDeviceContext(CDevice* device) : m_device(device) {}
    ~CDeviceContext();
    void Init();  // once, with the GL context current
    // When the last reference to the device goes, on any thread: what is bound is let go.
    void DropBindings();
    // GL code outside the layer has run in the device's context (GlInterop.h): the next
    // call puts back the context's own GL state and applies every binding again.
    void ReclaimGl() { m_glForeign = true; }

    HRESULT QueryInterface(REFIID riid, void** object) override;
    ULONG AddRef() override { return m_device->AddRef(); }
    ULONG Release() override { return m_device->Release(); }
    void GetDevice(ID3D11Device** device) override;

    void IASetInputLayout(ID3D11InputLayout* inputLayout) override;
    void IASetVertexBuffers(UINT startSlot, UINT numBuffers, ID3D11Buffer* const* vertexBuffers,
                            const UINT* strides, const UINT* offsets) override;
    void IASetIndexBuffer(ID3D11Buffer* indexBuffer, DXGI_FORMAT format, UINT offset) override;
    void IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY topology) override;
    void VSSetShader(ID3D11VertexShader* shader, ID3D11ClassInstance* const*, UINT) override;
    void VSSetConstantBuffers(UINT startSlot, UINT numBuffers,
                              ID3D11Buffer* const* constantBuffers) override;
    void VSSetShaderResources(UINT startSlot, UINT numViews,
                              ID3D11ShaderResourceView* const* views) override;
    void VSSetSamplers(UINT startSlot, UINT numSamplers,
                       ID3D11SamplerState* const* samplers) override;
    void PSSetShader(ID3D11PixelShader* shader, ID3D11ClassInstance* const*, UINT) override;
    void PSSetConstantBuffers(UINT startSlot, UINT numBuffers,
                              ID3D11Buffer* const* constantBuffers) override;
    void PSSetShaderResources(UINT startSlot, UINT numViews,
                              ID3D11ShaderResourceView* const* views) override;
    void PSSetSamplers(UINT startSlot, UINT numSamplers,
                       ID3D11SamplerState* const* samplers) override;
    void RSSetState(ID3D11RasterizerState* state) override;
    void RSSetViewports(UINT numViewports, const D3D11_VIEWPORT* viewports) override;
    void OMSetRenderTargets(UINT numViews, ID3D11RenderTargetView* const* views,
                            ID3D11DepthStencilView* depthStencilView) override;
    void OMSetBlendState(ID3D11BlendState* state, const FLOAT blendFactor[4],
                         UINT sampleMask) override;
    void OMSetDepthStencilState(ID3D11DepthStencilState* state, UINT stencilRef) override;
    void Draw(UINT vertexCount, UINT startVertexLocation) override;
    void DrawIndexed(UINT indexCount, UINT startIndexLocation, INT baseVertexLocation) override;
    void ClearRenderTargetView(ID3D11RenderTargetView* view, const FLOAT colorRGBA[4]) override;
    void ClearDepthStencilView(ID3D11DepthStencilView* view, UINT clearFlags, FLOAT depth,
                               UINT8 stencil) override;
    HRESULT Map(ID3D11Resource* resource, UINT subresource, D3D11_MAP mapType, UINT mapFlags,
                D3D11_MAPPED_SUBRESOURCE* mappedResource) override;
    void Unmap(ID3D11Resource* resource, UINT subresource) override;
    void UpdateSubresource(ID3D11Resource* dstResource, UINT dstSubresource,
                           const D3D11_BOX* dstBox, const void* srcData, UINT srcRowPitch,
                           UINT srcDepthPitch) override;
    void CopyResource(ID3D11Resource* dstResource, ID3D11Resource* srcResource) override;
    void GenerateMips(ID3D11ShaderResourceView* view) override;
    void ClearState() override;
    void Flush() override;
    D3D11_DEVICE_CONTEXT_TYPE GetType() override { return D3D11_DEVICE_CONTEXT_IMMEDIATE; }
    UINT GetContextFlags() override { return 0; }

private:
    struct StageState {
        std::array<ComPtr<CBuffer>, kConstantSlotsPerStage> constantBuffers;
        std::array<ComPtr<CShaderResourceView>, kTextureSlotsPerStage> views;
        std::array<ComPtr<CSamplerState>, D3D11_COMMONSHADER_SAMPLER_SLOT_COUNT> samplers;
    };
    struct VertexBuffer {
        ComPtr<CBuffer> buffer;
        UINT stride = 0;
        UINT offset = 0;
    };

    // The device's Bind, and GL's bindings brought in line after DropBindings or
    // foreign GL code.
    bool Bind();
    void ApplyContextDefaults();  // what Init sets once and nothing else changes
    void ForgetApplied();         // everything applied lazily is applied again
    bool PrepareDraw();
    void ApplyFramebuffer();
    void ApplyInputLayout();
    void ApplySamplers(const CShaderProgram& program, StageState& stage, unsigned unitBase);
    void ApplyBlend();
    void ApplyColorMask(GLuint drawBuffer);
    void ApplyDepthStencilMasks();  // the write masks of the bound depth-stencil state
    void ApplyDepthStencil();
    void ApplyRasterizer();
    void SetConstantBuffers(StageState& stage, unsigned base, UINT start, UINT count,
                            ID3D11Buffer* const* buffers);
    void SetViews(StageState& stage, unsigned base, UINT start, UINT count,
                  ID3D11ShaderResourceView* const* views);
    void SetSamplers(StageState& stage, UINT start, UINT count,
                     ID3D11SamplerState* const* samplers);

    CDevice* m_device;
    GLuint m_vertexArray = 0;
    GLuint m_pipeline = 0;
    GLuint m_framebuffer = 0;

    ComPtr<CInputLayout> m_inputLayout;
    std::array<VertexBuffer, D3D11_IA_VERTEX_INPUT_RESOURCE_SLOT_COUNT> m_vertexBuffers;
    UINT m_vertexBuffersDirty = 0;  // bit per slot, the low 32 slots
    ComPtr<CBuffer> m_indexBuffer;
    DXGI_FORMAT m_indexFormat = DXGI_FORMAT_UNKNOWN;
    UINT m_indexOffset = 0;
    D3D11_PRIMITIVE_TOPOLOGY m_topology = D3D11_PRIMITIVE_TOPOLOGY_UNDEFINED;
    ComPtr<CVertexShader> m_vertexShader;
    ComPtr<CPixelShader> m_pixelShader;
    StageState m_vs, m_ps;
    ComPtr<CRasterizerState> m_rasterizer;
    ComPtr<CBlendState> m_blend;
    std::array<FLOAT, 4> m_blendFactor = {1, 1, 1, 1};
    UINT m_sampleMask = 0xffffffff;
    ComPtr<CDepthStencilState> m_depthStencil;
    UINT m_stencilRef = 0;
    std::array<ComPtr<CRenderTargetView>, D3D11_SIMULTANEOUS_RENDER_TARGET_COUNT> m_renderTargets;
    ComPtr<CDepthStencilView> m_depthStencilView;

    // What GL currently has, to skip redundant work.
    struct Attachment {
        GLuint name = 0;
        GLint level = 0;
    };
    std::array<Attachment, D3D11_SIMULTANEOUS_RENDER_TARGET_COUNT> m_appliedColor;
    Attachment m_appliedDepth;
    bool m_appliedStencil = false;
    std::array<GLenum, D3D11_SIMULTANEOUS_RENDER_TARGET_COUNT> m_appliedDrawBuffers = {
        GL_INVALID_ENUM};
    std::uint64_t m_appliedLayout = 0, m_appliedLayoutShader = 0;
    std::uint64_t m_appliedVs = 0, m_appliedPs = 0;
    unsigned m_enabledAttributes = 0;
    bool m_framebufferDirty = true, m_samplersDirty = true, m_blendDirty = true,
         m_depthDirty = true, m_rasterizerDirty = true;
    bool m_glBindingsStale = false;
    bool m_glForeign = false;
};

}  // namespace d3d11
