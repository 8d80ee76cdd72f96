/*
 * Each view resolves the GL texture it uses through CTextureBinding, which either reuses the
 * texture's own name or makes a GL texture view. Render-target views then attach the bound name
 * and level to a framebuffer of their own. Depth-stencil views skip the binding and attach the
 * texture itself at the slice's mip. Constructors take a reference on the texture, and destructors
 * drop it after asking the device to delete the view's GL objects, passing 0 where none was made.
 */
#include "d3d11/Views.h"

namespace d3d11 {

HRESULT CTextureBinding::Init(CTexture2D& texture, const FormatInfo& format, UINT firstMip,
                              UINT mipCount) {
    // For example, firstMip 0 and mipCount 5 on a five-level texture is whole.
    const bool whole = firstMip == 0 && mipCount == texture.Desc().MipLevels;
    // Reuse needs the same storage format, red-blue swap and alpha forcing. It also needs the full
    // range or one level, since a single level is reached through m_level: firstMip 3 and mipCount
    // 1 gives the texture's name at level 3.
    if (format.internalFormat == texture.Storage().internalFormat &&
        format.swapRedBlue == texture.Storage().swapRedBlue &&
        format.alphaOne == texture.Storage().alphaOne && (whole || mipCount == 1)) {
        m_name = texture.Name();
        m_level = firstMip;
        return S_OK;
    }
    // Clears earlier errors so GlResult reports only what glTextureView raised.
    ClearGlErrors();
    // glGenTextures, not glCreateTextures: GL accepts a texture-view target only as a name with no
    // object created yet.
    glGenTextures(1, &m_ownView);
    // GL reinterprets only formats of one class: a pair of the same size may still differ.
    glTextureView(m_ownView, texture.Target(), texture.Name(), format.internalFormat, firstMip,
                  mipCount, 0, 1);
    // On failure m_ownView keeps its name, so the owner's destructor still deletes it.
    if (HRESULT hr = GlResult(); FAILED(hr)) return hr;
    ApplySwizzle(m_ownView, format);
    m_name = m_ownView;
    // The view itself begins at firstMip, so its own level 0 is that mip.
    m_level = 0;
    return S_OK;
}

// ---------------------------------------------------------------------------

CShaderResourceView::CShaderResourceView(CDevice* device, CTexture2D* texture,
                                         const D3D11_SHADER_RESOURCE_VIEW_DESC& desc)
    : CDeviceChild(device), m_texture(texture), m_desc(desc) {
    m_texture->AddRef();
}

HRESULT CShaderResourceView::Init() {
    // Any other dimension views one level starting at mip 0.
    UINT first = 0, count = 1;
    if (m_desc.ViewDimension == D3D11_SRV_DIMENSION_TEXTURE2D) {
        first = m_desc.Texture2D.MostDetailedMip;
        count = m_desc.Texture2D.MipLevels;
    }
    return m_binding.Init(*m_texture, *FindFormat(m_desc.Format), first, count);
}

CShaderResourceView::~CShaderResourceView() {
    Device()->DeleteGl(GlObject::Texture, m_binding.OwnView());
    m_texture->Release();
}

// The caller receives its own reference, which it must release.
void CShaderResourceView::GetResource(ID3D11Resource** resource) {
    if (!resource) return;
    m_texture->AddRef();
    *resource = m_texture;
}

// ---------------------------------------------------------------------------

CRenderTargetView::CRenderTargetView(CDevice* device, CTexture2D* texture,
                                     const D3D11_RENDER_TARGET_VIEW_DESC& desc)
    : CDeviceChild(device), m_texture(texture), m_desc(desc) {
    m_texture->AddRef();
}

HRESULT CRenderTargetView::Init() {
    const UINT mip =
        m_desc.ViewDimension == D3D11_RTV_DIMENSION_TEXTURE2D ? m_desc.Texture2D.MipSlice : 0;
    if (HRESULT hr = m_binding.Init(*m_texture, *FindFormat(m_desc.Format), mip, 1); FAILED(hr)) {
        return hr;
    }
    ClearGlErrors();
    glCreateFramebuffers(1, &m_framebuffer);
    // Level is MipSlice when the texture is reused, and 0 when a view was made.
    glNamedFramebufferTexture(m_framebuffer, GL_COLOR_ATTACHMENT0, m_binding.Name(),
                              m_binding.Level());
    return GlResult();
}

CRenderTargetView::~CRenderTargetView() {
    Device()->DeleteGl(GlObject::Framebuffer, m_framebuffer);
    Device()->DeleteGl(GlObject::Texture, m_binding.OwnView());
    m_texture->Release();
}

void CRenderTargetView::GetResource(ID3D11Resource** resource) {
    if (!resource) return;
    m_texture->AddRef();
    *resource = m_texture;
}

// ---------------------------------------------------------------------------

CDepthStencilView::CDepthStencilView(CDevice* device, CTexture2D* texture,
                                     const D3D11_DEPTH_STENCIL_VIEW_DESC& desc)
    : CDeviceChild(device), m_texture(texture), m_desc(desc) {
    m_texture->AddRef();
}

// Uses the texture directly at the slice's mip; the view's format is not applied.
HRESULT CDepthStencilView::Init() {
    ClearGlErrors();
    glCreateFramebuffers(1, &m_framebuffer);
    glNamedFramebufferTexture(m_framebuffer, Attachment(), Name(), Level());
    // No colour attachment exists, so no colour buffer is drawn.
    glNamedFramebufferDrawBuffer(m_framebuffer, GL_NONE);
    return GlResult();
}

CDepthStencilView::~CDepthStencilView() {
    Device()->DeleteGl(GlObject::Framebuffer, m_framebuffer);
    m_texture->Release();
}

void CDepthStencilView::GetResource(ID3D11Resource** resource) {
    if (!resource) return;
    m_texture->AddRef();
    *resource = m_texture;
}

}  // namespace d3d11
