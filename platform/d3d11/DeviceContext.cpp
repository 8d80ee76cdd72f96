/*
 * Implements the immediate context: it records Direct3D 11 state in ComPtr slots and turns it into
 * GL calls on the one vertex array, program pipeline and framebuffer it makes in Init. Constant
 * buffers, shader resource views, the index buffer and render-target attachments reach GL when
 * they are set. Shaders, input layout, vertex buffers, samplers, blend, depth-stencil and
 * rasterizer state are compared against what GL last received, or marked dirty, and applied by
 * PrepareDraw just before a draw. The m_applied* fields mirror what GL last received so unchanged
 * state is skipped, and ForgetApplied sets them to values that do not match. Every call that
 * touches GL first goes through Bind, which also repairs GL after DropBindings or after foreign GL
 * code.
 */
#include "d3d11/DeviceContext.h"

#include <algorithm>
#include <tuple>

namespace d3d11 {
namespace {

// There is no type check: every interface passed to the context must be the layer's own
// implementation of it.
template <typename Impl, typename Interface>
Impl* Cast(Interface* p) {
    return static_cast<Impl*>(p);
}

// Every other topology, UNDEFINED included, maps to GL_NONE, and PrepareDraw then refuses to draw.
GLenum Topology(D3D11_PRIMITIVE_TOPOLOGY topology) {
    switch (topology) {
        case D3D11_PRIMITIVE_TOPOLOGY_POINTLIST:
            return GL_POINTS;
        case D3D11_PRIMITIVE_TOPOLOGY_LINELIST:
            return GL_LINES;
        case D3D11_PRIMITIVE_TOPOLOGY_LINESTRIP:
            return GL_LINE_STRIP;
        case D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST:
            return GL_TRIANGLES;
        case D3D11_PRIMITIVE_TOPOLOGY_TRIANGLESTRIP:
            return GL_TRIANGLE_STRIP;
        default:
            return GL_NONE;
    }
}

}  // namespace

// Needs the device's GL context current; CDevice::Init calls it right after creating the context.
// The create calls make objects that exist without a first bind.
void CDeviceContext::Init() {
    glCreateVertexArrays(1, &m_vertexArray);
    glBindVertexArray(m_vertexArray);
    glCreateProgramPipelines(1, &m_pipeline);
    glBindProgramPipeline(m_pipeline);
    glCreateFramebuffers(1, &m_framebuffer);
    ApplyContextDefaults();
}

// Sets the state the rest of this file assumes and never sets again. Bind also reruns it after
// foreign GL code. glUseProgram(0) matters because a program made current with glUseProgram takes
// precedence over the bound pipeline.
void CDeviceContext::ApplyContextDefaults() {
    glBindVertexArray(m_vertexArray);
    glUseProgram(0);
    glBindProgramPipeline(m_pipeline);
    // Read from it too: with the window bound (as the read framebuffer), the first draw or
    // clear after each swap has Mesa ask the X server for the window's geometry, waiting
    // behind the image just sent. Present binds the window itself.
    glBindFramebuffer(GL_FRAMEBUFFER, m_framebuffer);
    // Direct3D's conventions: row 0 at the top, depth 0 to 1.
    glClipControl(GL_UPPER_LEFT, GL_ZERO_TO_ONE);
    // With this on, GL converts writes to sRGB-format attachments; attachments in linear formats
    // are unaffected.
    glEnable(GL_FRAMEBUFFER_SRGB);
    glEnable(GL_MULTISAMPLE);
    // The pixel transfer buffers are unbound and every row length and skip is zeroed, so upload
    // and readback pointers are client memory and rows are as wide as the region. Alignment 1 lets
    // rows of any byte width be packed tightly.
    glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
    for (GLenum name : {GL_UNPACK_ROW_LENGTH, GL_UNPACK_SKIP_ROWS, GL_UNPACK_SKIP_PIXELS,
                        GL_UNPACK_IMAGE_HEIGHT, GL_UNPACK_SKIP_IMAGES, GL_PACK_ROW_LENGTH,
                        GL_PACK_SKIP_ROWS, GL_PACK_SKIP_PIXELS, GL_PACK_IMAGE_HEIGHT,
                        GL_PACK_SKIP_IMAGES}) {
        glPixelStorei(name, 0);
    }
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
}

// The names go through DeleteGl, which deletes them now if the context is current here, or queues
// them for the next Bind or the device's destructor.
CDeviceContext::~CDeviceContext() {
    m_device->DeleteGl(GlObject::Framebuffer, m_framebuffer);
    m_device->DeleteGl(GlObject::ProgramPipeline, m_pipeline);
    m_device->DeleteGl(GlObject::VertexArray, m_vertexArray);
}

// Called from the device's last Release. Where the context is current, ClearState unbinds through
// GL as well.
void CDeviceContext::DropBindings() {
    if (m_device->Egl().IsCurrent()) {
        ClearState();
        return;
    }
    // No GL here (Device.h): the references go now, GL's bindings at the next Bind.
    m_inputLayout.Reset();
    // Example of why the stale flag is needed: a view released here without GL still has its
    // texture on its unit until the next Bind runs the stale branch.
    for (auto& vb : m_vertexBuffers) vb = {};
    m_indexBuffer.Reset();
    m_indexFormat = DXGI_FORMAT_UNKNOWN;
    m_indexOffset = 0;
    m_topology = D3D11_PRIMITIVE_TOPOLOGY_UNDEFINED;
    m_vertexShader.Reset();
    m_pixelShader.Reset();
    m_vs = {};
    m_ps = {};
    m_rasterizer.Reset();
    m_blend.Reset();
    m_blendFactor = {1, 1, 1, 1};
    m_sampleMask = 0xffffffff;
    m_depthStencil.Reset();
    m_stencilRef = 0;
    for (auto& rtv : m_renderTargets) rtv.Reset();
    m_depthStencilView.Reset();
    m_glBindingsStale = true;
}

// Runs before every GL call of this context. The stale bindings are cleared before any foreign
// state is restored, since the restore rebinds from the slots DropBindings emptied.
bool CDeviceContext::Bind() {
    if (!m_device->Bind()) return false;
    if (m_glBindingsStale) {
        // GL still binds what DropBindings let go (some of it may live on, held
        // elsewhere), and what this context believes GL has applied is no longer so.
        constexpr GLsizei units = kVertexTextureUnitBase + kTextureSlotsPerStage;
        // Null arrays unbind every unit and binding point in each range, which spans both stages'
        // slots from 0.
        glBindTextures(0, units, nullptr);
        glBindSamplers(0, units, nullptr);
        glBindBuffersBase(GL_UNIFORM_BUFFER, 0, kPixelUniformBase + kConstantSlotsPerStage,
                          nullptr);
        glVertexArrayElementBuffer(m_vertexArray, 0);
        ForgetApplied();
        m_glBindingsStale = false;
    }
    if (m_glForeign) {
        // Whatever the foreign code bound or set, this context's own state and bindings
        // go back; GL objects are the layer's by name, so they themselves are intact.
        m_glForeign = false;
        ApplyContextDefaults();
        // Only what is bound at set time needs rebinding here. Everything PrepareDraw applies is
        // covered by ForgetApplied.
        for (auto [stage, uniformBase, unitBase] :
             {std::tuple{&m_vs, kVertexUniformBase, kVertexTextureUnitBase},
              std::tuple{&m_ps, kPixelUniformBase, kPixelTextureUnitBase}}) {
            for (unsigned i = 0; i < stage->constantBuffers.size(); ++i) {
                const auto& buffer = stage->constantBuffers[i];
                glBindBufferBase(GL_UNIFORM_BUFFER, uniformBase + i, buffer ? buffer->Name() : 0);
            }
            for (unsigned i = 0; i < stage->views.size(); ++i) {
                glBindTextureUnit(unitBase + i, stage->views[i] ? stage->views[i]->Name() : 0);
            }
        }
        glVertexArrayElementBuffer(m_vertexArray, m_indexBuffer ? m_indexBuffer->Name() : 0);
        ForgetApplied();
    }
    return true;
}

void CDeviceContext::ForgetApplied() {
    // A name and level no view has: every attachment is made again.
    m_appliedColor.fill({~0u, -1});
    m_appliedDepth = {~0u, -1};
    // GL_INVALID_ENUM is not a draw buffer, so the next ApplyFramebuffer resends the list. The
    // all-ones program ids also differ from 0, the id used when no pixel shader is set.
    m_appliedDrawBuffers.fill(GL_INVALID_ENUM);
    m_appliedLayoutShader = 0;
    m_appliedVs = m_appliedPs = ~std::uint64_t{0};
    // Every vertex buffer slot is marked, so PrepareDraw rebinds each one.
    m_vertexBuffersDirty = ~0u;
    m_framebufferDirty = m_samplersDirty = m_blendDirty = m_depthDirty = m_rasterizerDirty = true;
}

// The context answers only for itself, ID3D11DeviceChild and IUnknown.
HRESULT CDeviceContext::QueryInterface(REFIID riid, void** object) {
    if (!object) return E_POINTER;
    *object = nullptr;
    if (riid != __uuidof(ID3D11DeviceContext) && riid != __uuidof(ID3D11DeviceChild) &&
        riid != __uuidof(IUnknown)) {
        return E_NOINTERFACE;
    }
    AddRef();
    *object = static_cast<ID3D11DeviceContext*>(this);
    return S_OK;
}

// The device gains the reference, not the context.
void CDeviceContext::GetDevice(ID3D11Device** device) {
    if (!device) return;
    m_device->AddRef();
    *device = m_device;
}

// ---------------------------------------------------------------------------
// Input assembler

void CDeviceContext::IASetInputLayout(ID3D11InputLayout* inputLayout) {
    // Recorded only. The attribute formats reach the vertex array in ApplyInputLayout at the next
    // draw.
    m_inputLayout = Cast<CInputLayout>(inputLayout);
}

void CDeviceContext::IASetVertexBuffers(UINT startSlot, UINT numBuffers,
                                        ID3D11Buffer* const* vertexBuffers, const UINT* strides,
                                        const UINT* offsets) {
    // Slots past the array are dropped silently. A null buffers, strides or offsets array stands
    // for nulls or zeros. Each slot set marks its bit: startSlot 2 with 3 buffers marks bits 2 to
    // 4, 0x1C.
    for (UINT i = 0; i < numBuffers && startSlot + i < m_vertexBuffers.size(); ++i) {
        auto& vb = m_vertexBuffers[startSlot + i];
        vb.buffer = vertexBuffers ? Cast<CBuffer>(vertexBuffers[i]) : nullptr;
        vb.stride = strides ? strides[i] : 0;
        vb.offset = offsets ? offsets[i] : 0;
        m_vertexBuffersDirty |= 1u << (startSlot + i);
    }
}

void CDeviceContext::IASetIndexBuffer(ID3D11Buffer* indexBuffer, DXGI_FORMAT format, UINT offset) {
    m_indexBuffer = Cast<CBuffer>(indexBuffer);
    m_indexFormat = format;
    m_indexOffset = offset;
    // The element buffer is vertex array state, so it is set at once. DrawIndexed then passes
    // offsets relative to it. If Bind fails, only the recorded state changes.
    if (Bind()) {
        glVertexArrayElementBuffer(m_vertexArray, m_indexBuffer ? m_indexBuffer->Name() : 0);
    }
}

void CDeviceContext::IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY topology) {
    m_topology = topology;
}

// ---------------------------------------------------------------------------
// Shader stages

void CDeviceContext::VSSetShader(ID3D11VertexShader* shader, ID3D11ClassInstance* const*, UINT) {
    // Recorded only: PrepareDraw puts the program into the pipeline when its id differs from the
    // applied one. Class instances are ignored.
    m_vertexShader = Cast<CVertexShader>(shader);
}

void CDeviceContext::PSSetShader(ID3D11PixelShader* shader, ID3D11ClassInstance* const*, UINT) {
    m_pixelShader = Cast<CPixelShader>(shader);
}

// If Bind fails, the slots stay as they were, so recorded state and GL agree. The binding point is
// the stage's base plus the slot: pixel slot 1 goes to kPixelUniformBase + 1.
void CDeviceContext::SetConstantBuffers(StageState& stage, unsigned base, UINT start, UINT count,
                                        ID3D11Buffer* const* buffers) {
    if (!Bind()) return;
    for (UINT i = 0; i < count && start + i < stage.constantBuffers.size(); ++i) {
        CBuffer* buffer = buffers ? Cast<CBuffer>(buffers[i]) : nullptr;
        stage.constantBuffers[start + i] = buffer;
        glBindBufferBase(GL_UNIFORM_BUFFER, base + start + i, buffer ? buffer->Name() : 0);
    }
}

// Each view's texture is bound at once to unit base + slot. The sampler for that unit is chosen
// separately, by ApplySamplers at draw time.
void CDeviceContext::SetViews(StageState& stage, unsigned base, UINT start, UINT count,
                              ID3D11ShaderResourceView* const* views) {
    if (!Bind()) return;
    for (UINT i = 0; i < count && start + i < stage.views.size(); ++i) {
        auto view = views ? Cast<CShaderResourceView>(views[i]) : nullptr;
        stage.views[start + i] = view;
        glBindTextureUnit(base + start + i, view ? view->Name() : 0);
    }
}

// No GL here: which unit a sampler lands on depends on the texture-sampler pairs of the shaders
// drawn with, so samplers are applied in PrepareDraw.
void CDeviceContext::SetSamplers(StageState& stage, UINT start, UINT count,
                                 ID3D11SamplerState* const* samplers) {
    for (UINT i = 0; i < count && start + i < stage.samplers.size(); ++i) {
        stage.samplers[start + i] = samplers ? Cast<CSamplerState>(samplers[i]) : nullptr;
    }
    m_samplersDirty = true;
}

void CDeviceContext::VSSetConstantBuffers(UINT startSlot, UINT numBuffers,
                                          ID3D11Buffer* const* constantBuffers) {
    SetConstantBuffers(m_vs, kVertexUniformBase, startSlot, numBuffers, constantBuffers);
}
void CDeviceContext::PSSetConstantBuffers(UINT startSlot, UINT numBuffers,
                                          ID3D11Buffer* const* constantBuffers) {
    SetConstantBuffers(m_ps, kPixelUniformBase, startSlot, numBuffers, constantBuffers);
}
void CDeviceContext::VSSetShaderResources(UINT startSlot, UINT numViews,
                                          ID3D11ShaderResourceView* const* views) {
    SetViews(m_vs, kVertexTextureUnitBase, startSlot, numViews, views);
}
void CDeviceContext::PSSetShaderResources(UINT startSlot, UINT numViews,
                                          ID3D11ShaderResourceView* const* views) {
    SetViews(m_ps, kPixelTextureUnitBase, startSlot, numViews, views);
}
void CDeviceContext::VSSetSamplers(UINT startSlot, UINT numSamplers,
                                   ID3D11SamplerState* const* samplers) {
    SetSamplers(m_vs, startSlot, numSamplers, samplers);
}
void CDeviceContext::PSSetSamplers(UINT startSlot, UINT numSamplers,
                                   ID3D11SamplerState* const* samplers) {
    SetSamplers(m_ps, startSlot, numSamplers, samplers);
}

// ---------------------------------------------------------------------------
// Rasterizer and output merger

void CDeviceContext::RSSetState(ID3D11RasterizerState* state) {
    m_rasterizer = Cast<CRasterizerState>(state);
    m_rasterizerDirty = true;
}

// Up to 16 viewports are set, entry i to GL viewport i. TopLeftY is passed as it is, because with
// the clip control set in ApplyContextDefaults, framebuffer row 0 is the top. A null array does
// nothing.
void CDeviceContext::RSSetViewports(UINT numViewports, const D3D11_VIEWPORT* viewports) {
    if (!viewports || !Bind()) return;
    for (UINT i = 0; i < numViewports && i < 16; ++i) {
        const auto& v = viewports[i];
        glViewportIndexedf(i, v.TopLeftX, v.TopLeftY, v.Width, v.Height);
        glDepthRangeIndexed(i, v.MinDepth, v.MaxDepth);
    }
}

void CDeviceContext::OMSetRenderTargets(UINT numViews, ID3D11RenderTargetView* const* views,
                                        ID3D11DepthStencilView* depthStencilView) {
    // Every slot is rewritten: slots at or past numViews, or all of them when views is null,
    // become empty.
    for (UINT i = 0; i < m_renderTargets.size(); ++i) {
        m_renderTargets[i] = views && i < numViews ? Cast<CRenderTargetView>(views[i]) : nullptr;
    }
    m_depthStencilView = Cast<CDepthStencilView>(depthStencilView);
    // Attached at once: the attachments then always belong to views this context
    // holds, so no attached texture name can be freed and reused meanwhile.
    m_framebufferDirty = true;
    if (Bind()) ApplyFramebuffer();
}

void CDeviceContext::OMSetBlendState(ID3D11BlendState* state, const FLOAT blendFactor[4],
                                     UINT sampleMask) {
    m_blend = Cast<CBlendState>(state);
    // A null factor means 1, 1, 1, 1.
    if (blendFactor) {
        std::copy(blendFactor, blendFactor + 4, m_blendFactor.begin());
    } else {
        m_blendFactor = {1, 1, 1, 1};
    }
    m_sampleMask = sampleMask;
    m_blendDirty = true;
}

void CDeviceContext::OMSetDepthStencilState(ID3D11DepthStencilState* state, UINT stencilRef) {
    m_depthStencil = Cast<CDepthStencilState>(state);
    m_stencilRef = stencilRef;
    m_depthDirty = true;
}

void CDeviceContext::ApplyFramebuffer() {
    // Only changed attachments are touched: each change costs the driver a revalidation.
    auto attach = [&](Attachment& applied, GLenum point, GLuint name, GLint level) {
        if (applied.name == name && applied.level == level) return;
        glNamedFramebufferTexture(m_framebuffer, point, name, level);
        applied = {name, level};
    };
    GLenum drawBuffers[D3D11_SIMULTANEOUS_RENDER_TARGET_COUNT];
    GLsizei count = 0;
    for (UINT i = 0; i < m_renderTargets.size(); ++i) {
        const auto& rtv = m_renderTargets[i];
        attach(m_appliedColor[i], GL_COLOR_ATTACHMENT0 + i, rtv ? rtv->Name() : 0,
               rtv ? static_cast<GLint>(rtv->Level()) : 0);
        // Empty slots get GL_NONE, and count ends at the highest bound slot. Example: targets in
        // slots 0 and 2 give {ATT0, NONE, ATT2, NONE, ...} with count 3. With no target at all,
        // the max with 1 still sends one entry, GL_NONE.
        drawBuffers[i] = rtv ? GL_COLOR_ATTACHMENT0 + i : GL_NONE;
        if (rtv) count = static_cast<GLsizei>(i + 1);
    }
    // The whole array is compared, so a change in any slot resends the list.
    if (!std::equal(drawBuffers, drawBuffers + D3D11_SIMULTANEOUS_RENDER_TARGET_COUNT,
                    m_appliedDrawBuffers.begin())) {
        glNamedFramebufferDrawBuffers(m_framebuffer, std::max<GLsizei>(count, 1), drawBuffers);
        std::copy(drawBuffers, drawBuffers + D3D11_SIMULTANEOUS_RENDER_TARGET_COUNT,
                  m_appliedDrawBuffers.begin());
    }
    const auto& dsv = m_depthStencilView;
    const GLuint depthName = dsv ? dsv->Name() : 0;
    const bool stencil = dsv && dsv->HasStencil();
    // The combined point is emptied first, so a depth-only view replacing a depth-stencil one
    // leaves no stencil attachment behind. The view is then attached at its own point. The level
    // is compared only while a view is set.
    if (depthName != m_appliedDepth.name || stencil != m_appliedStencil ||
        (dsv && static_cast<GLint>(dsv->Level()) != m_appliedDepth.level)) {
        glNamedFramebufferTexture(m_framebuffer, GL_DEPTH_STENCIL_ATTACHMENT, 0, 0);
        if (dsv)
            glNamedFramebufferTexture(m_framebuffer, dsv->Attachment(), depthName, dsv->Level());
        m_appliedDepth = {depthName, dsv ? static_cast<GLint>(dsv->Level()) : 0};
        m_appliedStencil = stencil;
    }
    m_framebufferDirty = false;
}

// Bits 0 to 3 of the write mask enable red, green, blue and alpha. Example: mask 0x7 writes RGB
// and keeps alpha. Without IndependentBlendEnable, every draw buffer uses RenderTarget[0].
void CDeviceContext::ApplyColorMask(GLuint drawBuffer) {
    const D3D11_BLEND_DESC& desc = m_blend ? m_blend->Desc() : CBlendState::Default();
    const UINT8 mask =
        desc.RenderTarget[desc.IndependentBlendEnable ? drawBuffer : 0].RenderTargetWriteMask;
    glColorMaski(drawBuffer, mask & 1, (mask >> 1) & 1, (mask >> 2) & 1, (mask >> 3) & 1);
}

// Masks are set only when the matching test is on. GL writes no depth or stencil with the test
// off, so the mask does not matter then, and a full mask left by a clear does no harm.
void CDeviceContext::ApplyDepthStencilMasks() {
    const D3D11_DEPTH_STENCIL_DESC& desc =
        m_depthStencil ? m_depthStencil->Desc() : CDepthStencilState::Default();
    if (desc.DepthEnable) glDepthMask(desc.DepthWriteMask == D3D11_DEPTH_WRITE_MASK_ALL);
    if (desc.StencilEnable) glStencilMask(desc.StencilWriteMask);
}

// With no state bound, CBlendState::Default() supplies the desc. All eight draw buffers are set,
// so none keeps an earlier state's blending or mask.
void CDeviceContext::ApplyBlend() {
    const D3D11_BLEND_DESC& desc = m_blend ? m_blend->Desc() : CBlendState::Default();
    for (GLuint i = 0; i < D3D11_SIMULTANEOUS_RENDER_TARGET_COUNT; ++i) {
        const auto& rt = desc.RenderTarget[desc.IndependentBlendEnable ? i : 0];
        if (rt.BlendEnable) {
            glEnablei(GL_BLEND, i);
            glBlendFuncSeparatei(i, ToGl(rt.SrcBlend), ToGl(rt.DestBlend), ToGl(rt.SrcBlendAlpha),
                                 ToGl(rt.DestBlendAlpha));
            glBlendEquationSeparatei(i, ToGl(rt.BlendOp), ToGl(rt.BlendOpAlpha));
        } else {
            glDisablei(GL_BLEND, i);
        }
        ApplyColorMask(i);
    }
    if (desc.AlphaToCoverageEnable) {
        glEnable(GL_SAMPLE_ALPHA_TO_COVERAGE);
    } else {
        glDisable(GL_SAMPLE_ALPHA_TO_COVERAGE);
    }
    glBlendColor(m_blendFactor[0], m_blendFactor[1], m_blendFactor[2], m_blendFactor[3]);
    // All ones means no masking. Any other value turns on GL's sample mask, with the same bits for
    // word 0.
    if (m_sampleMask != 0xffffffff) {
        glEnable(GL_SAMPLE_MASK);
        glSampleMaski(0, m_sampleMask);
    } else {
        glDisable(GL_SAMPLE_MASK);
    }
    m_blendDirty = false;
}

// The reference value comes from OMSetDepthStencilState, not from the state object, so changing it
// alone marks depth dirty and reruns this.
void CDeviceContext::ApplyDepthStencil() {
    const D3D11_DEPTH_STENCIL_DESC& desc =
        m_depthStencil ? m_depthStencil->Desc() : CDepthStencilState::Default();
    if (desc.DepthEnable) {
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(ToGl(desc.DepthFunc));
    } else {
        glDisable(GL_DEPTH_TEST);
    }
    if (desc.StencilEnable) {
        glEnable(GL_STENCIL_TEST);
        for (auto [face, ops] :
             {std::pair{GL_FRONT, desc.FrontFace}, std::pair{GL_BACK, desc.BackFace}}) {
            // Both faces share the read mask and the reference; only their functions and ops
            // differ.
            glStencilFuncSeparate(face, ToGl(ops.StencilFunc), static_cast<GLint>(m_stencilRef),
                                  desc.StencilReadMask);
            glStencilOpSeparate(face, ToGl(ops.StencilFailOp), ToGl(ops.StencilDepthFailOp),
                                ToGl(ops.StencilPassOp));
        }
    } else {
        glDisable(GL_STENCIL_TEST);
    }
    ApplyDepthStencilMasks();
    m_depthDirty = false;
}

void CDeviceContext::ApplyRasterizer() {
    const D3D11_RASTERIZER_DESC& desc =
        m_rasterizer ? m_rasterizer->Desc() : CRasterizerState::Default();
    glPolygonMode(GL_FRONT_AND_BACK, desc.FillMode == D3D11_FILL_WIREFRAME ? GL_LINE : GL_FILL);
    if (desc.CullMode == D3D11_CULL_NONE) {
        glDisable(GL_CULL_FACE);
    } else {
        glEnable(GL_CULL_FACE);
        glCullFace(desc.CullMode == D3D11_CULL_FRONT ? GL_FRONT : GL_BACK);
    }
    // Direct3D's default, FrontCounterClockwise false, becomes GL_CW. DepthClipEnable false
    // becomes depth clamping below.
    glFrontFace(desc.FrontCounterClockwise ? GL_CCW : GL_CW);
    if (desc.DepthClipEnable) {
        glDisable(GL_DEPTH_CLAMP);
    } else {
        glEnable(GL_DEPTH_CLAMP);
    }
    // Polygon offset is on only with a nonzero bias. The slope scale becomes GL's factor and
    // DepthBias its units.
    if (desc.DepthBias != 0 || desc.SlopeScaledDepthBias != 0.0f) {
        glEnable(GL_POLYGON_OFFSET_FILL);
        // GL 4.5 has no bias clamp; DepthBiasClamp is not honoured.
        glPolygonOffset(desc.SlopeScaledDepthBias, static_cast<GLfloat>(desc.DepthBias));
    } else {
        glDisable(GL_POLYGON_OFFSET_FILL);
    }
    m_rasterizerDirty = false;
}

// ---------------------------------------------------------------------------
// Drawing

void CDeviceContext::ApplyInputLayout() {
    // Precondition: a vertex shader is set (PrepareDraw checks). The attributes depend on both the
    // layout and the shader, because each shader input is matched to a layout element, so the pair
    // of ids is cached and a repeat returns at once.
    const CShaderProgram& vs = m_vertexShader->m_program;
    const std::uint64_t layoutId = m_inputLayout ? m_inputLayout->Id() : 0;
    if (layoutId == m_appliedLayout && vs.Id() == m_appliedLayoutShader) return;
    unsigned enabled = 0;
    if (m_inputLayout) {
        for (const auto& input : vs.Bytecode().inputs) {
            const InputElement* e = m_inputLayout->Find(input);
            // An input with no matching element, or at location 32 or above, which the 32-bit mask
            // cannot hold, stays disabled.
            if (!e || input.location >= 32) continue;
            const GLuint location = input.location;
            if (e->format->integer) {
                glVertexArrayAttribIFormat(m_vertexArray, location, e->format->vertexComponents,
                                           e->format->vertexType, e->offset);
            } else {
                glVertexArrayAttribFormat(m_vertexArray, location, e->format->vertexComponents,
                                          e->format->vertexType, e->format->normalized, e->offset);
            }
            glVertexArrayAttribBinding(m_vertexArray, location, e->slot);
            // Divisor 0 steps per vertex, and per-instance elements advance every stepRate
            // instances. The divisor belongs to the buffer slot, so elements sharing a slot share
            // it.
            glVertexArrayBindingDivisor(m_vertexArray, e->slot, e->perInstance ? e->stepRate : 0);
            enabled |= 1u << location;
        }
    }
    // Only bits that changed are toggled. Example: before 0b011, now 0b110: location 2 is enabled,
    // location 0 disabled, location 1 left as is.
    for (GLuint location = 0; location < 32; ++location) {
        const unsigned bit = 1u << location;
        if ((enabled & bit) && !(m_enabledAttributes & bit)) {
            glEnableVertexArrayAttrib(m_vertexArray, location);
        } else if (!(enabled & bit) && (m_enabledAttributes & bit)) {
            glDisableVertexArrayAttrib(m_vertexArray, location);
        }
    }
    m_enabledAttributes = enabled;
    m_appliedLayout = layoutId;
    m_appliedLayoutShader = vs.Id();
}

// Each texture-sampler pair in the bytecode binds the sampler from its slot to the texture's unit.
// Example: pixel stage, texture 3 with sampler 1 binds stage.samplers[1] to unit
// kPixelTextureUnitBase + 3. An empty slot, or one outside 0 to 15, binds sampler 0, so the
// texture's own parameters apply.
void CDeviceContext::ApplySamplers(const CShaderProgram& program, StageState& stage,
                                   unsigned unitBase) {
    for (const auto& pair : program.Bytecode().samplers) {
        CSamplerState* sampler = pair.samplerSlot >= 0 && pair.samplerSlot < 16
                                     ? stage.samplers[pair.samplerSlot].Get()
                                     : nullptr;
        glBindSampler(unitBase + pair.textureSlot, sampler ? sampler->Name() : 0);
    }
}

// Returns false, drawing nothing, without a vertex shader, with an unsupported topology, or when
// Bind fails. Stages are put in first because a new program makes the sampler pairing stale, and
// the input layout is matched against the vertex program's inputs.
bool CDeviceContext::PrepareDraw() {
    if (!m_vertexShader || Topology(m_topology) == GL_NONE || !Bind()) return false;
    const CShaderProgram& vs = m_vertexShader->m_program;
    // No pixel shader is id 0 and puts program 0 in the fragment stage.
    const std::uint64_t psId = m_pixelShader ? m_pixelShader->m_program.Id() : 0;
    if (vs.Id() != m_appliedVs) {
        glUseProgramStages(m_pipeline, GL_VERTEX_SHADER_BIT, vs.Program());
        m_appliedVs = vs.Id();
        m_samplersDirty = true;
    }
    if (psId != m_appliedPs) {
        glUseProgramStages(m_pipeline, GL_FRAGMENT_SHADER_BIT,
                           m_pixelShader ? m_pixelShader->m_program.Program() : 0);
        m_appliedPs = psId;
        m_samplersDirty = true;
    }
    if (m_framebufferDirty) ApplyFramebuffer();
    ApplyInputLayout();
    // Walks from slot 0 until no dirty bit is left, rebinding each marked slot and clearing its
    // bit. Example: mask 0x14 rebinds slots 2 and 4 and stops after slot 4.
    for (UINT slot = 0; m_vertexBuffersDirty; ++slot) {
        if (!(m_vertexBuffersDirty & (1u << slot))) continue;
        const auto& vb = m_vertexBuffers[slot];
        glVertexArrayVertexBuffer(m_vertexArray, slot, vb.buffer ? vb.buffer->Name() : 0, vb.offset,
                                  static_cast<GLsizei>(vb.stride));
        m_vertexBuffersDirty &= ~(1u << slot);
    }
    if (m_samplersDirty) {
        ApplySamplers(vs, m_vs, kVertexTextureUnitBase);
        if (m_pixelShader) ApplySamplers(m_pixelShader->m_program, m_ps, kPixelTextureUnitBase);
        m_samplersDirty = false;
    }
    if (m_blendDirty) ApplyBlend();
    if (m_depthDirty) ApplyDepthStencil();
    if (m_rasterizerDirty) ApplyRasterizer();
    return true;
}

// A zero count returns before any state is applied.
void CDeviceContext::Draw(UINT vertexCount, UINT startVertexLocation) {
    if (vertexCount == 0 || !PrepareDraw()) return;
    glDrawArrays(Topology(m_topology), static_cast<GLint>(startVertexLocation),
                 static_cast<GLsizei>(vertexCount));
}

void CDeviceContext::DrawIndexed(UINT indexCount, UINT startIndexLocation, INT baseVertexLocation) {
    if (indexCount == 0 || !m_indexBuffer || !PrepareDraw()) return;
    // Only 16- and 32-bit indices are drawn. The byte offset into the element buffer is passed as
    // a pointer. Example: R16_UINT, offset 8, start index 10 gives 8 + 10 × 2 = 28.
    const bool wide = m_indexFormat == DXGI_FORMAT_R32_UINT;
    if (!wide && m_indexFormat != DXGI_FORMAT_R16_UINT) return;
    const std::uintptr_t offset = m_indexOffset + startIndexLocation * (wide ? 4u : 2u);
    glDrawElementsBaseVertex(Topology(m_topology), static_cast<GLsizei>(indexCount),
                             wide ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT,
                             reinterpret_cast<const void*>(offset), baseVertexLocation);
}

void CDeviceContext::ClearRenderTargetView(ID3D11RenderTargetView* view, const FLOAT colorRGBA[4]) {
    if (!view || !colorRGBA || !Bind()) return;
    auto rtv = Cast<CRenderTargetView>(view);
    // A view that is bound is cleared through the drawing framebuffer, so that the
    // clear joins the drawing that follows instead of being a pass of its own.
    GLuint framebuffer = rtv->Framebuffer();
    // An unbound view is cleared through the view's own framebuffer at draw buffer 0. Afterwards
    // the mask is restored only if blending is not dirty, since ApplyBlend sets every mask at the
    // next draw anyway.
    GLint drawBuffer = 0;
    for (UINT i = 0; i < m_renderTargets.size(); ++i) {
        if (m_renderTargets[i].Get() == rtv) {
            if (m_framebufferDirty) ApplyFramebuffer();
            framebuffer = m_framebuffer;
            drawBuffer = static_cast<GLint>(i);
            break;
        }
    }
    // Clears ignore the write mask, as Direct3D's do.
    glColorMaski(drawBuffer, GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glClearNamedFramebufferfv(framebuffer, GL_COLOR, drawBuffer, colorRGBA);
    // Only the mask the clear touched goes back; the rest of the blend state stands.
    if (!m_blendDirty) ApplyColorMask(static_cast<GLuint>(drawBuffer));
}

void CDeviceContext::ClearDepthStencilView(ID3D11DepthStencilView* view, UINT clearFlags,
                                           FLOAT depth, UINT8 stencil) {
    if (!view || !Bind()) return;
    auto dsv = Cast<CDepthStencilView>(view);
    GLuint framebuffer = dsv->Framebuffer();
    if (m_depthStencilView.Get() == dsv) {
        if (m_framebufferDirty) ApplyFramebuffer();
        framebuffer = m_framebuffer;
    }
    // Depth and stencil clears obey GL's write masks, so both masks are opened fully first.
    glDepthMask(GL_TRUE);
    glStencilMask(0xff);
    // Stencil is cleared only on a view that has it. Depth and stencil together use the combined
    // clear; otherwise each is cleared alone.
    const bool clearStencil = (clearFlags & D3D11_CLEAR_STENCIL) && dsv->HasStencil();
    if ((clearFlags & D3D11_CLEAR_DEPTH) && clearStencil) {
        glClearNamedFramebufferfi(framebuffer, GL_DEPTH_STENCIL, 0, depth, stencil);
    } else if (clearFlags & D3D11_CLEAR_DEPTH) {
        glClearNamedFramebufferfv(framebuffer, GL_DEPTH, 0, &depth);
    } else if (clearStencil) {
        const GLint value = stencil;
        glClearNamedFramebufferiv(framebuffer, GL_STENCIL, 0, &value);
    }
    // If depth state is dirty, ApplyDepthStencil sets the masks at the next draw, so they are left
    // open until then.
    if (!m_depthDirty) ApplyDepthStencilMasks();
}

// ---------------------------------------------------------------------------
// Resource access

HRESULT CDeviceContext::Map(ID3D11Resource* resource, UINT subresource, D3D11_MAP mapType, UINT,
                            D3D11_MAPPED_SUBRESOURCE* mappedResource) {
    // Map and Unmap need the context current. A buffer has only subresource 0; a texture checks
    // its subresource in its own Map.
    if (!Bind()) return DXGI_ERROR_DEVICE_REMOVED;
    if (CBuffer* buffer = AsBuffer(resource)) {
        return subresource == 0 ? buffer->Map(mapType, mappedResource) : E_INVALIDARG;
    }
    if (CTexture2D* texture = AsTexture(resource)) {
        return texture->Map(subresource, mapType, mappedResource);
    }
    return E_INVALIDARG;
}

void CDeviceContext::Unmap(ID3D11Resource* resource, UINT subresource) {
    if (!Bind()) return;
    if (CBuffer* buffer = AsBuffer(resource)) buffer->Unmap();
    if (CTexture2D* texture = AsTexture(resource)) texture->Unmap(subresource);
}

void CDeviceContext::UpdateSubresource(ID3D11Resource* dstResource, UINT dstSubresource,
                                       const D3D11_BOX* dstBox, const void* srcData,
                                       UINT srcRowPitch, UINT) {
    if (!srcData || !Bind()) return;
    if (CBuffer* buffer = AsBuffer(dstResource)) {
        const UINT size = buffer->Desc().ByteWidth;
        // The box is clamped to the buffer: size 64 with left 16 and right 100 writes 48 bytes at
        // offset 16, read from the start of srcData. Only DEFAULT buffers are written; other
        // usages and empty ranges do nothing.
        const UINT begin = dstBox ? std::min(dstBox->left, size) : 0;
        const UINT end = dstBox ? std::min(dstBox->right, size) : size;
        if (buffer->Desc().Usage == D3D11_USAGE_DEFAULT && end > begin) {
            glNamedBufferSubData(buffer->Name(), begin, end - begin, srcData);
        }
    } else if (CTexture2D* texture = AsTexture(dstResource)) {
        // The subresource is taken as a mip level. Other usages, levels out of range and
        // multisampled textures are skipped. A box must lie within the mip and be non-empty, or
        // nothing is written; without a box the whole mip is uploaded. The depth pitch is unused.
        if (texture->Desc().Usage != D3D11_USAGE_DEFAULT ||
            dstSubresource >= texture->Desc().MipLevels || texture->Desc().SampleDesc.Count > 1) {
            return;
        }
        const UINT w = texture->MipWidth(dstSubresource), h = texture->MipHeight(dstSubresource);
        UINT x = 0, y = 0, width = w, height = h;
        if (dstBox) {
            if (dstBox->right > w || dstBox->bottom > h || dstBox->left >= dstBox->right ||
                dstBox->top >= dstBox->bottom) {
                return;
            }
            x = dstBox->left;
            y = dstBox->top;
            width = dstBox->right - dstBox->left;
            height = dstBox->bottom - dstBox->top;
        }
        texture->Upload(dstSubresource, x, y, width, height, srcData, srcRowPitch);
    }
}

void CDeviceContext::CopyResource(ID3D11Resource* dstResource, ID3D11Resource* srcResource) {
    if (!dstResource || !srcResource || dstResource == srcResource || !Bind()) return;
    CBuffer* dstBuffer = AsBuffer(dstResource);
    CBuffer* srcBuffer = AsBuffer(srcResource);
    // Two buffers are copied only when equal in size. A buffer paired with a texture does nothing.
    if (dstBuffer && srcBuffer) {
        if (dstBuffer->Desc().ByteWidth == srcBuffer->Desc().ByteWidth) {
            glCopyNamedBufferSubData(srcBuffer->Name(), dstBuffer->Name(), 0, 0,
                                     srcBuffer->Desc().ByteWidth);
        }
        return;
    }
    CTexture2D* dst = AsTexture(dstResource);
    CTexture2D* src = AsTexture(srcResource);
    if (!dst || !src) return;
    const auto& d = dst->Desc();
    const auto& s = src->Desc();
    // Textures must agree in size, mip count, sample count and bytes per pixel, so formats of
    // equal pixel size can be copied between. Every mip is copied whole.
    if (d.Width != s.Width || d.Height != s.Height || d.MipLevels != s.MipLevels ||
        d.SampleDesc.Count != s.SampleDesc.Count ||
        dst->Storage().bytesPerPixel != src->Storage().bytesPerPixel) {
        return;
    }
    for (UINT mip = 0; mip < d.MipLevels; ++mip) {
        glCopyImageSubData(src->Name(), src->Target(), mip, 0, 0, 0, dst->Name(), dst->Target(),
                           mip, 0, 0, 0, dst->MipWidth(mip), dst->MipHeight(mip), 1);
    }
}

void CDeviceContext::GenerateMips(ID3D11ShaderResourceView* view) {
    if (!view || !Bind()) return;
    auto srv = Cast<CShaderResourceView>(view);
    // Only textures created with the generate-mips flag are affected. The mip chain of the GL
    // texture the view names is regenerated.
    if (srv->Texture()->Desc().MiscFlags & D3D11_RESOURCE_MISC_GENERATE_MIPS) {
        glGenerateTextureMipmap(srv->Name());
    }
}

// Goes through the setters, so each occupied slot's GL binding is cleared too, while empty slots
// are skipped. If Bind fails, nothing is reset. Afterwards every slot is null, the topology
// undefined, and the blend factor and sample mask are at their defaults.
void CDeviceContext::ClearState() {
    if (!Bind()) return;
    m_inputLayout.Reset();
    for (UINT slot = 0; slot < m_vertexBuffers.size(); ++slot) {
        if (m_vertexBuffers[slot].buffer) IASetVertexBuffers(slot, 1, nullptr, nullptr, nullptr);
    }
    IASetIndexBuffer(nullptr, DXGI_FORMAT_UNKNOWN, 0);
    m_topology = D3D11_PRIMITIVE_TOPOLOGY_UNDEFINED;
    m_vertexShader.Reset();
    m_pixelShader.Reset();
    for (auto [stage, uniformBase, unitBase] :
         {std::tuple{&m_vs, kVertexUniformBase, kVertexTextureUnitBase},
          std::tuple{&m_ps, kPixelUniformBase, kPixelTextureUnitBase}}) {
        for (UINT i = 0; i < stage->constantBuffers.size(); ++i) {
            if (stage->constantBuffers[i]) SetConstantBuffers(*stage, uniformBase, i, 1, nullptr);
        }
        for (UINT i = 0; i < stage->views.size(); ++i) {
            if (stage->views[i]) SetViews(*stage, unitBase, i, 1, nullptr);
        }
        for (auto& sampler : stage->samplers) sampler.Reset();
    }
    OMSetRenderTargets(0, nullptr, nullptr);
    ApplyFramebuffer();
    OMSetBlendState(nullptr, nullptr, 0xffffffff);
    OMSetDepthStencilState(nullptr, 0);
    RSSetState(nullptr);
    // The samplers were reset directly, so their units are paired again at the next draw.
    m_samplersDirty = true;
}

void CDeviceContext::Flush() {
    // Skipped when the context cannot be made current here.
    if (Bind()) glFlush();
}

}  // namespace d3d11
