#include "d3d11/Views.h"

namespace d3d11 {

CTextureBinding::~CTextureBinding() {
    if (m_ownView) glDeleteTextures(1, &m_ownView);
}

void CTextureBinding::Init(CTexture2D& texture, const FormatInfo& format, UINT firstMip,
                           UINT mipCount) {
    const bool whole = firstMip == 0 && mipCount == texture.Desc().MipLevels;
    if (format.internalFormat == texture.Storage().internalFormat &&
        format.swapRedBlue == texture.Storage().swapRedBlue &&
        format.alphaOne == texture.Storage().alphaOne && (whole || mipCount == 1)) {
        m_name = texture.Name();
        m_level = firstMip;
        return;
    }
    glGenTextures(1, &m_ownView);
    glTextureView(m_ownView, texture.Target(), texture.Name(), format.internalFormat, firstMip,
                  mipCount, 0, 1);
    ApplySwizzle(m_ownView, format);
    m_name = m_ownView;
    m_level = 0;
}

// ---------------------------------------------------------------------------

CShaderResourceView::CShaderResourceView(CDevice* device, CTexture2D* texture,
                                         const D3D11_SHADER_RESOURCE_VIEW_DESC& desc)
    : CDeviceChild(device), m_texture(texture), m_desc(desc) {
    m_texture->AddRef();
    UINT first = 0, count = 1;
    if (desc.ViewDimension == D3D11_SRV_DIMENSION_TEXTURE2D) {
        first = desc.Texture2D.MostDetailedMip;
        count = desc.Texture2D.MipLevels;
    }
    m_binding.Init(*texture, *FindFormat(desc.Format), first, count);
}

CShaderResourceView::~CShaderResourceView() {
    Device()->Bind();
    m_texture->Release();
}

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
    const UINT mip =
        desc.ViewDimension == D3D11_RTV_DIMENSION_TEXTURE2D ? desc.Texture2D.MipSlice : 0;
    m_binding.Init(*texture, *FindFormat(desc.Format), mip, 1);
    glCreateFramebuffers(1, &m_framebuffer);
    glNamedFramebufferTexture(m_framebuffer, GL_COLOR_ATTACHMENT0, m_binding.Name(),
                              m_binding.Level());
}

CRenderTargetView::~CRenderTargetView() {
    Device()->Bind();
    glDeleteFramebuffers(1, &m_framebuffer);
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
    glCreateFramebuffers(1, &m_framebuffer);
    glNamedFramebufferTexture(m_framebuffer, Attachment(), Name(), Level());
    glNamedFramebufferDrawBuffer(m_framebuffer, GL_NONE);
}

CDepthStencilView::~CDepthStencilView() {
    Device()->Bind();
    glDeleteFramebuffers(1, &m_framebuffer);
    m_texture->Release();
}

void CDepthStencilView::GetResource(ID3D11Resource** resource) {
    if (!resource) return;
    m_texture->AddRef();
    *resource = m_texture;
}

}  // namespace d3d11
