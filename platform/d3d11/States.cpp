/*
 * Translates Direct3D 11 state enums into GL values, and checks and builds the sampler, blend,
 * depth-stencil and rasterizer state objects. The file-local helpers are range checks used by the
 * Validate methods; the ToGl overloads are visible outside the file. Each state class has a static
 * Validate for a description. The sampler state makes its GL sampler in Init and gives it back to
 * the device for deletion in its destructor. Default returns a function-local static description
 * that is built once.
 */
#include "d3d11/States.h"

namespace d3d11 {
namespace {

// Returns 0 for a mode outside the five known ones. Validate treats that 0 as an invalid mode.
GLenum AddressMode(D3D11_TEXTURE_ADDRESS_MODE mode) {
    switch (mode) {
        case D3D11_TEXTURE_ADDRESS_WRAP:
            return GL_REPEAT;
        case D3D11_TEXTURE_ADDRESS_MIRROR:
            return GL_MIRRORED_REPEAT;
        case D3D11_TEXTURE_ADDRESS_CLAMP:
            return GL_CLAMP_TO_EDGE;
        case D3D11_TEXTURE_ADDRESS_BORDER:
            return GL_CLAMP_TO_BORDER;
        case D3D11_TEXTURE_ADDRESS_MIRROR_ONCE:
            return GL_MIRROR_CLAMP_TO_EDGE;
    }
    return 0;
}

bool ValidComparison(D3D11_COMPARISON_FUNC func) {
    return func >= D3D11_COMPARISON_NEVER && func <= D3D11_COMPARISON_ALWAYS;
}
bool ValidBlend(D3D11_BLEND blend) {
    // The two ranges skip the values between SRC_ALPHA_SAT and BLEND_FACTOR, so those values fail.
    return (blend >= D3D11_BLEND_ZERO && blend <= D3D11_BLEND_SRC_ALPHA_SAT) ||
           (blend >= D3D11_BLEND_BLEND_FACTOR && blend <= D3D11_BLEND_INV_SRC1_ALPHA);
}
bool ValidBlendOp(D3D11_BLEND_OP op) {
    return op >= D3D11_BLEND_OP_ADD && op <= D3D11_BLEND_OP_MAX;
}
bool ValidStencilOp(const D3D11_DEPTH_STENCILOP_DESC& d) {
    auto ok = [](D3D11_STENCIL_OP op) {
        return op >= D3D11_STENCIL_OP_KEEP && op <= D3D11_STENCIL_OP_DECR;
    };
    return ok(d.StencilFailOp) && ok(d.StencilDepthFailOp) && ok(d.StencilPassOp) &&
           ValidComparison(d.StencilFunc);
}

constexpr GLenum kTextureMaxAnisotropy = 0x84FE;  // GL_TEXTURE_MAX_ANISOTROPY (EXT in 4.5)

}  // namespace

GLenum ToGl(D3D11_COMPARISON_FUNC func) {
    // The Direct3D comparison enum starts at NEVER = 1, so index 0 is padding and each later value
    // indexes its GL match. Example: D3D11_COMPARISON_LESS (2) gives GL_LESS.
    static const GLenum kFuncs[] = {GL_NEVER,   GL_NEVER,    GL_LESS,   GL_EQUAL, GL_LEQUAL,
                                    GL_GREATER, GL_NOTEQUAL, GL_GEQUAL, GL_ALWAYS};
    // Values above ALWAYS fall back to GL_ALWAYS instead of reading past the table.
    return func <= D3D11_COMPARISON_ALWAYS ? kFuncs[func] : GL_ALWAYS;
}

GLenum ToGl(D3D11_BLEND blend) {
    switch (blend) {
        case D3D11_BLEND_ZERO:
            return GL_ZERO;
        case D3D11_BLEND_ONE:
            return GL_ONE;
        case D3D11_BLEND_SRC_COLOR:
            return GL_SRC_COLOR;
        case D3D11_BLEND_INV_SRC_COLOR:
            return GL_ONE_MINUS_SRC_COLOR;
        case D3D11_BLEND_SRC_ALPHA:
            return GL_SRC_ALPHA;
        case D3D11_BLEND_INV_SRC_ALPHA:
            return GL_ONE_MINUS_SRC_ALPHA;
        case D3D11_BLEND_DEST_ALPHA:
            return GL_DST_ALPHA;
        case D3D11_BLEND_INV_DEST_ALPHA:
            return GL_ONE_MINUS_DST_ALPHA;
        case D3D11_BLEND_DEST_COLOR:
            return GL_DST_COLOR;
        case D3D11_BLEND_INV_DEST_COLOR:
            return GL_ONE_MINUS_DST_COLOR;
        case D3D11_BLEND_SRC_ALPHA_SAT:
            return GL_SRC_ALPHA_SATURATE;
        case D3D11_BLEND_BLEND_FACTOR:
            return GL_CONSTANT_COLOR;
        case D3D11_BLEND_INV_BLEND_FACTOR:
            return GL_ONE_MINUS_CONSTANT_COLOR;
        case D3D11_BLEND_SRC1_COLOR:
            return GL_SRC1_COLOR;
        case D3D11_BLEND_INV_SRC1_COLOR:
            return GL_ONE_MINUS_SRC1_COLOR;
        case D3D11_BLEND_SRC1_ALPHA:
            return GL_SRC1_ALPHA;
        case D3D11_BLEND_INV_SRC1_ALPHA:
            return GL_ONE_MINUS_SRC1_ALPHA;
    }
    return 0;
}

GLenum ToGl(D3D11_BLEND_OP op) {
    switch (op) {
        case D3D11_BLEND_OP_ADD:
            return GL_FUNC_ADD;
        case D3D11_BLEND_OP_SUBTRACT:
            return GL_FUNC_SUBTRACT;
        case D3D11_BLEND_OP_REV_SUBTRACT:
            return GL_FUNC_REVERSE_SUBTRACT;
        case D3D11_BLEND_OP_MIN:
            return GL_MIN;
        case D3D11_BLEND_OP_MAX:
            return GL_MAX;
    }
    return GL_FUNC_ADD;
}

GLenum ToGl(D3D11_STENCIL_OP op) {
    switch (op) {
        case D3D11_STENCIL_OP_KEEP:
            return GL_KEEP;
        case D3D11_STENCIL_OP_ZERO:
            return GL_ZERO;
        case D3D11_STENCIL_OP_REPLACE:
            return GL_REPLACE;
        case D3D11_STENCIL_OP_INCR_SAT:
            // Direct3D's saturating increment and decrement clamp, as GL_INCR and GL_DECR do. The
            // plain INCR and DECR wrap around, which matches GL's _WRAP forms.
            return GL_INCR;
        case D3D11_STENCIL_OP_DECR_SAT:
            return GL_DECR;
        case D3D11_STENCIL_OP_INVERT:
            return GL_INVERT;
        case D3D11_STENCIL_OP_INCR:
            return GL_INCR_WRAP;
        case D3D11_STENCIL_OP_DECR:
            return GL_DECR_WRAP;
    }
    return GL_KEEP;
}

// ---------------------------------------------------------------------------

HRESULT CSamplerState::Validate(const D3D11_SAMPLER_DESC& desc) {
    if (!AddressMode(desc.AddressU) || !AddressMode(desc.AddressV) || !AddressMode(desc.AddressW)) {
        return E_INVALIDARG;
    }
    // Filter is read as bits: 0x40 anisotropic, 0x80 comparison, and 0x01, 0x04 and 0x10 linear
    // mip, mag and min filtering.
    const bool anisotropic = (desc.Filter & 0x40) != 0;
    // The anisotropy limit is checked only when the filter is anisotropic; otherwise MaxAnisotropy
    // is ignored.
    if (anisotropic && (desc.MaxAnisotropy < 1 || desc.MaxAnisotropy > D3D11_MAX_MAXANISOTROPY)) {
        return E_INVALIDARG;
    }
    if ((desc.Filter & 0x80) && !ValidComparison(desc.ComparisonFunc)) return E_INVALIDARG;
    // 0xd5 is the union of the five bits above, so any other bit set in Filter makes the
    // description invalid.
    if (desc.Filter & ~0xd5u) return E_INVALIDARG;
    return S_OK;
}

CSamplerState::CSamplerState(CDevice* device, const D3D11_SAMPLER_DESC& desc)
    : CDeviceChild(device), m_desc(desc) {}

HRESULT CSamplerState::Init() {
    const D3D11_SAMPLER_DESC& desc = m_desc;
    ClearGlErrors();
    glCreateSamplers(1, &m_sampler);
    const bool anisotropic = (desc.Filter & 0x40) != 0;
    // An anisotropic filter forces linear filtering everywhere. Example: filter 0x15 (all three
    // linear bits) gives GL_LINEAR_MIPMAP_LINEAR and GL_LINEAR, and so does 0x55.
    const bool mipLinear = anisotropic || (desc.Filter & 0x01);
    const bool magLinear = anisotropic || (desc.Filter & 0x04);
    const bool minLinear = anisotropic || (desc.Filter & 0x10);
    // The min filter is always one of the mipmapped modes. The LOD range set below limits how many
    // levels it uses.
    const GLenum minFilter =
        minLinear ? (mipLinear ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR_MIPMAP_NEAREST)
                  : (mipLinear ? GL_NEAREST_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_NEAREST);
    glSamplerParameteri(m_sampler, GL_TEXTURE_MIN_FILTER, minFilter);
    glSamplerParameteri(m_sampler, GL_TEXTURE_MAG_FILTER, magLinear ? GL_LINEAR : GL_NEAREST);
    glSamplerParameteri(m_sampler, GL_TEXTURE_WRAP_S, AddressMode(desc.AddressU));
    glSamplerParameteri(m_sampler, GL_TEXTURE_WRAP_T, AddressMode(desc.AddressV));
    glSamplerParameteri(m_sampler, GL_TEXTURE_WRAP_R, AddressMode(desc.AddressW));
    glSamplerParameterf(m_sampler, GL_TEXTURE_LOD_BIAS, desc.MipLODBias);
    glSamplerParameterf(m_sampler, GL_TEXTURE_MIN_LOD, desc.MinLOD);
    glSamplerParameterf(m_sampler, GL_TEXTURE_MAX_LOD, desc.MaxLOD);
    // The border colour is always set; GL uses it only with GL_CLAMP_TO_BORDER.
    glSamplerParameterfv(m_sampler, GL_TEXTURE_BORDER_COLOR, desc.BorderColor);
    if (anisotropic) {
        glSamplerParameterf(m_sampler, kTextureMaxAnisotropy,
                            static_cast<float>(desc.MaxAnisotropy));
    }
    // Comparison filtering turns on depth comparison against the reference value with the
    // described function. Otherwise the sampler returns plain texel values.
    if (desc.Filter & 0x80) {
        glSamplerParameteri(m_sampler, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
        glSamplerParameteri(m_sampler, GL_TEXTURE_COMPARE_FUNC, ToGl(desc.ComparisonFunc));
    }
    return GlResult();
}

CSamplerState::~CSamplerState() { Device()->DeleteGl(GlObject::Sampler, m_sampler); }

// ---------------------------------------------------------------------------

HRESULT CBlendState::Validate(const D3D11_BLEND_DESC& desc) {
    // Without independent blending only render target 0 is checked; the other seven entries of the
    // description are ignored.
    const UINT count = desc.IndependentBlendEnable ? 8 : 1;
    for (UINT i = 0; i < count; ++i) {
        const auto& rt = desc.RenderTarget[i];
        // The factors of a target with blending off are not checked at all.
        if (!rt.BlendEnable) continue;
        if (!ValidBlend(rt.SrcBlend) || !ValidBlend(rt.DestBlend) || !ValidBlendOp(rt.BlendOp) ||
            !ValidBlend(rt.SrcBlendAlpha) || !ValidBlend(rt.DestBlendAlpha) ||
            !ValidBlendOp(rt.BlendOpAlpha)) {
            return E_INVALIDARG;
        }
        // Colour factors are not allowed for alpha.
        for (D3D11_BLEND b : {rt.SrcBlendAlpha, rt.DestBlendAlpha}) {
            if (b == D3D11_BLEND_SRC_COLOR || b == D3D11_BLEND_INV_SRC_COLOR ||
                b == D3D11_BLEND_DEST_COLOR || b == D3D11_BLEND_INV_DEST_COLOR ||
                b == D3D11_BLEND_SRC1_COLOR || b == D3D11_BLEND_INV_SRC1_COLOR) {
                return E_INVALIDARG;
            }
        }
    }
    return S_OK;
}

const D3D11_BLEND_DESC& CBlendState::Default() {
    // The lambda runs once, on the first call. Every target has blending off, the factors ONE and
    // ZERO with ADD for colour and alpha, and all colour channels writable.
    static const D3D11_BLEND_DESC desc = [] {
        D3D11_BLEND_DESC d{};
        for (auto& rt : d.RenderTarget) {
            rt = {FALSE,
                  D3D11_BLEND_ONE,
                  D3D11_BLEND_ZERO,
                  D3D11_BLEND_OP_ADD,
                  D3D11_BLEND_ONE,
                  D3D11_BLEND_ZERO,
                  D3D11_BLEND_OP_ADD,
                  D3D11_COLOR_WRITE_ENABLE_ALL};
        }
        return d;
    }();
    return desc;
}

HRESULT CDepthStencilState::Validate(const D3D11_DEPTH_STENCIL_DESC& desc) {
    if (desc.DepthWriteMask > D3D11_DEPTH_WRITE_MASK_ALL) return E_INVALIDARG;
    if (desc.DepthEnable && !ValidComparison(desc.DepthFunc)) return E_INVALIDARG;
    if (desc.StencilEnable && (!ValidStencilOp(desc.FrontFace) || !ValidStencilOp(desc.BackFace))) {
        return E_INVALIDARG;
    }
    return S_OK;
}

const D3D11_DEPTH_STENCIL_DESC& CDepthStencilState::Default() {
    // Depth test on with LESS and full depth writes; stencil off, with default masks and both
    // faces set to keep on every outcome and always pass.
    static const D3D11_DEPTH_STENCIL_DESC desc = {TRUE,
                                                  D3D11_DEPTH_WRITE_MASK_ALL,
                                                  D3D11_COMPARISON_LESS,
                                                  FALSE,
                                                  D3D11_DEFAULT_STENCIL_READ_MASK,
                                                  D3D11_DEFAULT_STENCIL_WRITE_MASK,
                                                  {D3D11_STENCIL_OP_KEEP, D3D11_STENCIL_OP_KEEP,
                                                   D3D11_STENCIL_OP_KEEP, D3D11_COMPARISON_ALWAYS},
                                                  {D3D11_STENCIL_OP_KEEP, D3D11_STENCIL_OP_KEEP,
                                                   D3D11_STENCIL_OP_KEEP, D3D11_COMPARISON_ALWAYS}};
    return desc;
}

HRESULT CRasterizerState::Validate(const D3D11_RASTERIZER_DESC& desc) {
    // Only the two fill modes are accepted. Cull mode must lie in the range NONE through BACK; the
    // other fields are not checked.
    if (desc.FillMode != D3D11_FILL_SOLID && desc.FillMode != D3D11_FILL_WIREFRAME)
        return E_INVALIDARG;
    if (desc.CullMode < D3D11_CULL_NONE || desc.CullMode > D3D11_CULL_BACK) return E_INVALIDARG;
    return S_OK;
}

const D3D11_RASTERIZER_DESC& CRasterizerState::Default() {
    // Solid fill, back faces culled, clockwise front faces, no depth bias, depth clipping on, and
    // scissor, multisample and antialiased-line flags off.
    static const D3D11_RASTERIZER_DESC desc = {
        D3D11_FILL_SOLID, D3D11_CULL_BACK, FALSE, 0, 0.0f, 0.0f, TRUE, FALSE, FALSE, FALSE};
    return desc;
}

}  // namespace d3d11
