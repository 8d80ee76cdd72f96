/*
 * The Device makes one Context in its constructor and releases it in its destructor. Every object
 * it creates, the context included, keeps a plain pointer back to the device and takes a reference
 * on it only when GetDevice hands that pointer out. So the device's count is not raised by its own
 * children, and the device must outlive them. Context setters store raw pointers without
 * references, so a recorded binding stays usable only while the test still holds that object.
 * Tests set the public result fields before a call to make it fail, and read the counters and
 * recorded vectors afterwards.
 */
#pragma once
// A recording stand-in for a Direct3D 11 device and its context, for testing which
// calls the toolkit makes: objects carry their descriptions and buffers their bytes,
// creations are counted and can be made to fail.

#include <cstring>
#include <map>
#include <vector>

#include "d3d11/D3D11.h"

namespace fake {

class Device;

// Adds ID3D11DeviceChild to the interfaces ComObject implements, and answers GetDevice from a
// device pointer stored without a reference, so the device must stay alive for as long as the
// child does.
template <typename Primary, typename... Bases>
class Child : public ComObject<Primary, Bases..., ID3D11DeviceChild> {
public:
    explicit Child(ID3D11Device* device) : m_device(device) {}
    // Adds a reference before handing the pointer out, as COM getters do, so the caller's Release
    // balances it and the device's count is unchanged afterwards.
    void GetDevice(ID3D11Device** device) override {
        m_device->AddRef();
        *device = m_device;
    }

private:
    ID3D11Device* m_device;
};

// Holds ByteWidth value-initialised bytes that Context::Map exposes for writing; the creation's
// initial data is never copied in, so every buffer starts out all zero.
class Buffer : public Child<ID3D11Buffer, ID3D11Resource> {
public:
    Buffer(ID3D11Device* device, const D3D11_BUFFER_DESC& desc)
        : Child(device), m_desc(desc), m_bytes(desc.ByteWidth) {}
    void GetType(D3D11_RESOURCE_DIMENSION* d) override { *d = D3D11_RESOURCE_DIMENSION_BUFFER; }
    void GetDesc(D3D11_BUFFER_DESC* desc) override { *desc = m_desc; }

    D3D11_BUFFER_DESC m_desc;
    std::vector<BYTE> m_bytes;
};

class Texture2D : public Child<ID3D11Texture2D, ID3D11Resource> {
public:
    // With initial data, copies SysMemPitch × Height bytes from the first subresource only; for
    // example, pitch 12 and height 2 give 24 bytes. Without data, m_pitch stays 0 and m_bytes
    // stays empty.
    Texture2D(ID3D11Device* device, const D3D11_TEXTURE2D_DESC& desc,
              const D3D11_SUBRESOURCE_DATA* data)
        : Child(device), m_desc(desc) {
        if (data) {
            m_pitch = data->SysMemPitch;
            const BYTE* bytes = static_cast<const BYTE*>(data->pSysMem);
            m_bytes.assign(bytes, bytes + static_cast<size_t>(data->SysMemPitch) * desc.Height);
        }
    }
    void GetType(D3D11_RESOURCE_DIMENSION* d) override { *d = D3D11_RESOURCE_DIMENSION_TEXTURE2D; }
    void GetDesc(D3D11_TEXTURE2D_DESC* desc) override { *desc = m_desc; }

    D3D11_TEXTURE2D_DESC m_desc;
    UINT m_pitch = 0;
    std::vector<BYTE> m_bytes;
};

class ShaderResourceView : public Child<ID3D11ShaderResourceView, ID3D11View> {
public:
    // Holds a reference on the viewed resource until destruction, so a texture its creator has
    // released stays alive as long as a view on it does; a null desc leaves m_desc zeroed.
    ShaderResourceView(ID3D11Device* device, ID3D11Resource* resource,
                       const D3D11_SHADER_RESOURCE_VIEW_DESC* desc)
        : Child(device), m_resource(resource) {
        if (desc) m_desc = *desc;
        resource->AddRef();
    }
    ~ShaderResourceView() override { m_resource->Release(); }
    void GetResource(ID3D11Resource** resource) override {
        m_resource->AddRef();
        *resource = m_resource;
    }
    void GetDesc(D3D11_SHADER_RESOURCE_VIEW_DESC* desc) override { *desc = m_desc; }

    ID3D11Resource* m_resource;
    D3D11_SHADER_RESOURCE_VIEW_DESC m_desc{};
};

class DepthStencilState : public Child<ID3D11DepthStencilState> {
public:
    DepthStencilState(ID3D11Device* device, const D3D11_DEPTH_STENCIL_DESC& desc)
        : Child(device), m_desc(desc) {}
    void GetDesc(D3D11_DEPTH_STENCIL_DESC* desc) override { *desc = m_desc; }
    D3D11_DEPTH_STENCIL_DESC m_desc;
};

class VertexShader : public Child<ID3D11VertexShader> {
public:
    using Child::Child;
};
class PixelShader : public Child<ID3D11PixelShader> {
public:
    using Child::Child;
};

// One entry per Map call, successful or not; the resource pointer is recorded without a reference.
struct MapCall {
    ID3D11Resource* resource;
    D3D11_MAP type;
};
// indexed tells DrawIndexed from Draw. For Draw, start is the first vertex and baseVertex is
// always 0; for DrawIndexed, start is the first index.
struct DrawCall {
    bool indexed;
    UINT count;
    UINT start;
    INT baseVertex;
};

class Context : public Child<ID3D11DeviceContext> {
public:
    explicit Context(ID3D11Device* device) : Child(device) {}

    void IASetInputLayout(ID3D11InputLayout*) override {}
    // Keeps only the first buffer and stride of the call; the start slot, the count, the offsets
    // and any further buffers are dropped.
    void IASetVertexBuffers(UINT, UINT, ID3D11Buffer* const* buffers, const UINT* strides,
                            const UINT*) override {
        vertexBuffer = buffers[0];
        vertexStride = strides[0];
    }
    void IASetIndexBuffer(ID3D11Buffer* buffer, DXGI_FORMAT format, UINT) override {
        indexBuffer = buffer;
        indexFormat = format;
    }
    void IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY t) override { topology = t; }
    void VSSetShader(ID3D11VertexShader* shader, ID3D11ClassInstance* const*, UINT) override {
        vertexShader = shader;
    }
    // Only the first buffer of the call is kept, whatever slot it targets; PSSetConstantBuffers
    // does the same.
    void VSSetConstantBuffers(UINT, UINT, ID3D11Buffer* const* buffers) override {
        vsConstants = buffers[0];
    }
    void VSSetShaderResources(UINT, UINT, ID3D11ShaderResourceView* const*) override {}
    void VSSetSamplers(UINT, UINT, ID3D11SamplerState* const*) override {}
    void PSSetShader(ID3D11PixelShader* shader, ID3D11ClassInstance* const*, UINT) override {
        pixelShader = shader;
    }
    void PSSetConstantBuffers(UINT, UINT, ID3D11Buffer* const* buffers) override {
        psConstants = buffers[0];
    }
    // Counts every call, so tests can see how often a texture is rebound, not only which one was
    // bound last.
    void PSSetShaderResources(UINT, UINT, ID3D11ShaderResourceView* const* views) override {
        psTexture = views[0];
        ++textureBinds;
    }
    void PSSetSamplers(UINT, UINT, ID3D11SamplerState* const*) override {}
    void RSSetState(ID3D11RasterizerState*) override {}
    void RSSetViewports(UINT, const D3D11_VIEWPORT*) override {}
    void OMSetRenderTargets(UINT, ID3D11RenderTargetView* const*,
                            ID3D11DepthStencilView*) override {}
    void OMSetBlendState(ID3D11BlendState*, const FLOAT[4], UINT) override {}
    void OMSetDepthStencilState(ID3D11DepthStencilState*, UINT) override {}
    void Draw(UINT count, UINT start) override { draws.push_back({false, count, start, 0}); }
    void DrawIndexed(UINT count, UINT start, INT base) override {
        draws.push_back({true, count, start, base});
    }
    void ClearRenderTargetView(ID3D11RenderTargetView*, const FLOAT[4]) override {}
    void ClearDepthStencilView(ID3D11DepthStencilView*, UINT, FLOAT, UINT8) override {}
    // Records the call before checking mapResult, so a failed Map still appears in maps. On
    // success, pData points straight at the buffer's bytes, so whatever the caller writes is
    // visible in Buffer::m_bytes, and both pitches report ByteWidth. The resource must be a
    // fake::Buffer from this Device, since the cast is not checked.
    HRESULT Map(ID3D11Resource* resource, UINT, D3D11_MAP type, UINT,
                D3D11_MAPPED_SUBRESOURCE* mapped) override {
        maps.push_back({resource, type});
        if (FAILED(mapResult)) return mapResult;
        auto* buffer = static_cast<Buffer*>(static_cast<ID3D11Buffer*>(resource));
        mapped->pData = buffer->m_bytes.data();
        mapped->RowPitch = buffer->m_desc.ByteWidth;
        mapped->DepthPitch = buffer->m_desc.ByteWidth;
        // Counted only on success, so MappedNow() gives the number of successful Maps not yet
        // balanced by an Unmap.
        ++mapped_;
        return S_OK;
    }
    // Decrements whatever the resource, so an Unmap with no successful Map before it drives the
    // count below zero.
    void Unmap(ID3D11Resource*, UINT) override { --mapped_; }
    void UpdateSubresource(ID3D11Resource*, UINT, const D3D11_BOX*, const void*, UINT,
                           UINT) override {}
    void CopyResource(ID3D11Resource*, ID3D11Resource*) override {}
    void GenerateMips(ID3D11ShaderResourceView*) override {}
    void ClearState() override {}
    void Flush() override {}
    // Reports the public type field, which is immediate unless a test changes it.
    D3D11_DEVICE_CONTEXT_TYPE GetType() override { return type; }
    UINT GetContextFlags() override { return 0; }

    int MappedNow() const { return mapped_; }

    D3D11_DEVICE_CONTEXT_TYPE type = D3D11_DEVICE_CONTEXT_IMMEDIATE;
    // Set to a failure code to make every following Map fail with that code.
    HRESULT mapResult = S_OK;
    std::vector<MapCall> maps;
    std::vector<DrawCall> draws;
    ID3D11Buffer* vertexBuffer = nullptr;
    UINT vertexStride = 0;
    ID3D11Buffer* indexBuffer = nullptr;
    DXGI_FORMAT indexFormat = DXGI_FORMAT_UNKNOWN;
    D3D11_PRIMITIVE_TOPOLOGY topology = D3D11_PRIMITIVE_TOPOLOGY_UNDEFINED;
    ID3D11VertexShader* vertexShader = nullptr;
    ID3D11PixelShader* pixelShader = nullptr;
    ID3D11Buffer* vsConstants = nullptr;
    ID3D11Buffer* psConstants = nullptr;
    ID3D11ShaderResourceView* psTexture = nullptr;
    int textureBinds = 0;

private:
    int mapped_ = 0;
};

class Device : public ComObject<ID3D11Device> {
public:
    Device() : m_context(new Context(this)) {}
    ~Device() override { m_context->Release(); }

    // bufferResult is checked first, so a failing creation makes nothing and leaves *buffer
    // untouched; the initial-data argument is ignored.
    HRESULT CreateBuffer(const D3D11_BUFFER_DESC* desc, const D3D11_SUBRESOURCE_DATA*,
                         ID3D11Buffer** buffer) override {
        if (FAILED(bufferResult)) return bufferResult;
        auto* created = new Buffer(this, *desc);
        buffers.push_back(created);
        *buffer = created;
        return S_OK;
    }
    // Never fails; unlike CreateBuffer, this creation passes its initial data through to the
    // object.
    HRESULT CreateTexture2D(const D3D11_TEXTURE2D_DESC* desc, const D3D11_SUBRESOURCE_DATA* data,
                            ID3D11Texture2D** texture) override {
        *texture = new Texture2D(this, *desc, data);
        return S_OK;
    }
    HRESULT CreateShaderResourceView(ID3D11Resource* resource,
                                     const D3D11_SHADER_RESOURCE_VIEW_DESC* desc,
                                     ID3D11ShaderResourceView** view) override {
        // Fails the same way through viewResult; on failure, no reference is taken on the
        // resource.
        if (FAILED(viewResult)) return viewResult;
        *view = new ShaderResourceView(this, resource, desc);
        return S_OK;
    }
    // This creation and the others that return E_NOTIMPL leave their out pointers untouched.
    HRESULT CreateRenderTargetView(ID3D11Resource*, const D3D11_RENDER_TARGET_VIEW_DESC*,
                                   ID3D11RenderTargetView**) override {
        return E_NOTIMPL;
    }
    HRESULT CreateDepthStencilView(ID3D11Resource*, const D3D11_DEPTH_STENCIL_VIEW_DESC*,
                                   ID3D11DepthStencilView**) override {
        return E_NOTIMPL;
    }
    HRESULT CreateInputLayout(const D3D11_INPUT_ELEMENT_DESC*, UINT, const void*, SIZE_T,
                              ID3D11InputLayout**) override {
        return E_NOTIMPL;
    }
    // The counter rises before the length check, so calls with empty bytecode are counted too.
    // Only a zero length fails, and the bytecode bytes are never read.
    HRESULT CreateVertexShader(const void*, SIZE_T length, ID3D11ClassLinkage*,
                               ID3D11VertexShader** shader) override {
        ++vertexShadersMade;
        if (length == 0) return E_INVALIDARG;
        *shader = new VertexShader(this);
        return S_OK;
    }
    HRESULT CreatePixelShader(const void*, SIZE_T length, ID3D11ClassLinkage*,
                              ID3D11PixelShader** shader) override {
        ++pixelShadersMade;
        if (length == 0) return E_INVALIDARG;
        *shader = new PixelShader(this);
        return S_OK;
    }
    HRESULT CreateBlendState(const D3D11_BLEND_DESC*, ID3D11BlendState**) override {
        return E_NOTIMPL;
    }
    // Counted before depthStateResult is checked, so a failed attempt still counts; one failure
    // followed by one success gives 2.
    HRESULT CreateDepthStencilState(const D3D11_DEPTH_STENCIL_DESC* desc,
                                    ID3D11DepthStencilState** state) override {
        ++depthStatesMade;
        if (FAILED(depthStateResult)) return depthStateResult;
        *state = new DepthStencilState(this, *desc);
        return S_OK;
    }
    HRESULT CreateRasterizerState(const D3D11_RASTERIZER_DESC*, ID3D11RasterizerState**) override {
        return E_NOTIMPL;
    }
    HRESULT CreateSamplerState(const D3D11_SAMPLER_DESC*, ID3D11SamplerState**) override {
        return E_NOTIMPL;
    }
    // Any format present as a key in unsupported reports no support, even one mapped to false.
    // Every other format reports D3D11_FORMAT_SUPPORT_TEXTURE2D and nothing else.
    HRESULT CheckFormatSupport(DXGI_FORMAT format, UINT* support) override {
        auto found = unsupported.find(format);
        *support = found == unsupported.end() ? UINT{D3D11_FORMAT_SUPPORT_TEXTURE2D} : 0u;
        return S_OK;
    }
    HRESULT CheckFeatureSupport(D3D11_FEATURE, void*, UINT) override { return E_NOTIMPL; }
    D3D_FEATURE_LEVEL GetFeatureLevel() override { return featureLevel; }
    UINT GetCreationFlags() override { return 0; }
    HRESULT GetDeviceRemovedReason() override { return S_OK; }
    void GetImmediateContext(ID3D11DeviceContext** context) override {
        m_context->AddRef();
        *context = m_context;
    }

    // Gives tests the recording context directly, with no reference added.
    Context* context() const { return m_context; }

    // Returned by GetFeatureLevel; tests lower it to change whatever the code under test derives
    // from the level.
    D3D_FEATURE_LEVEL featureLevel = D3D_FEATURE_LEVEL_11_0;
    std::map<DXGI_FORMAT, bool> unsupported;
    HRESULT bufferResult = S_OK;
    HRESULT viewResult = S_OK;
    HRESULT depthStateResult = S_OK;
    int depthStatesMade = 0;
    int vertexShadersMade = 0;
    int pixelShadersMade = 0;
    std::vector<Buffer*> buffers;  // not owning

private:
    Context* m_context;
};

}  // namespace fake
