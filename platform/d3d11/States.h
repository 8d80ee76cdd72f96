/*
 * Sampler states keep a GL sampler object, made by Init and read through Name, while the other
 * three keep only a copy of their description, which the context reads through Desc. Every state
 * type has a static Validate, so a description can be checked before any object is built. The
 * blend, depth-stencil and rasterizer types also share a static Default description. The ToGl
 * overloads turn the Direct3D enums these descriptions hold into the GL enums the context passes
 * on.
 */
#pragma once
// Sampler, blend, depth-stencil and rasterizer states. Samplers are GL sampler
// objects; the other states keep their descriptions, which the context applies.

#include "d3d11/DeviceChild.h"
#include "d3d11/Gl.h"

namespace d3d11 {

class CSamplerState final : public CDeviceChild<ID3D11SamplerState> {
public:
    CSamplerState(CDevice* device, const D3D11_SAMPLER_DESC& desc);
    ~CSamplerState() override;
    static HRESULT Validate(const D3D11_SAMPLER_DESC& desc);
    // Sets up m_sampler for this state's description; until a sampler name is stored, Name returns
    // 0.
    HRESULT Init();
    // A null pointer is ignored; otherwise the stored description is copied out whole.
    void GetDesc(D3D11_SAMPLER_DESC* desc) override {
        if (desc) *desc = m_desc;
    }
    GLuint Name() const { return m_sampler; }

private:
    D3D11_SAMPLER_DESC m_desc;
    GLuint m_sampler = 0;
};

class CBlendState final : public CDeviceChild<ID3D11BlendState> {
public:
    CBlendState(CDevice* device, const D3D11_BLEND_DESC& desc)
        : CDeviceChild(device), m_desc(desc) {}
    static HRESULT Validate(const D3D11_BLEND_DESC& desc);
    // Returns a reference, so callers read one shared description rather than their own copy.
    static const D3D11_BLEND_DESC& Default();
    void GetDesc(D3D11_BLEND_DESC* desc) override {
        if (desc) *desc = m_desc;
    }
    // A reference into this object: it stays valid only while the state is alive.
    const D3D11_BLEND_DESC& Desc() const { return m_desc; }

private:
    D3D11_BLEND_DESC m_desc;
};

class CDepthStencilState final : public CDeviceChild<ID3D11DepthStencilState> {
public:
    CDepthStencilState(CDevice* device, const D3D11_DEPTH_STENCIL_DESC& desc)
        : CDeviceChild(device), m_desc(desc) {}
    static HRESULT Validate(const D3D11_DEPTH_STENCIL_DESC& desc);
    static const D3D11_DEPTH_STENCIL_DESC& Default();
    void GetDesc(D3D11_DEPTH_STENCIL_DESC* desc) override {
        if (desc) *desc = m_desc;
    }
    const D3D11_DEPTH_STENCIL_DESC& Desc() const { return m_desc; }

private:
    D3D11_DEPTH_STENCIL_DESC m_desc;
};

class CRasterizerState final : public CDeviceChild<ID3D11RasterizerState> {
public:
    CRasterizerState(CDevice* device, const D3D11_RASTERIZER_DESC& desc)
        : CDeviceChild(device), m_desc(desc) {}
    static HRESULT Validate(const D3D11_RASTERIZER_DESC& desc);
    static const D3D11_RASTERIZER_DESC& Default();
    void GetDesc(D3D11_RASTERIZER_DESC* desc) override {
        if (desc) *desc = m_desc;
    }
    const D3D11_RASTERIZER_DESC& Desc() const { return m_desc; }

private:
    D3D11_RASTERIZER_DESC m_desc;
};

// Each overload maps one Direct3D enum kind to its GL counterpart for the context's GL calls.
GLenum ToGl(D3D11_COMPARISON_FUNC func);
GLenum ToGl(D3D11_BLEND blend);
GLenum ToGl(D3D11_BLEND_OP op);
GLenum ToGl(D3D11_STENCIL_OP op);

}  // namespace d3d11
