#pragma once
// Shader-resource, render-target and depth-stencil views of 2D textures. A view
// whose format or mip range differs from its texture is a GL texture view; render
// target and depth-stencil views own a framebuffer of their own for clears. Views
// are made as resources are (Resources.h): construction, then an Init that makes the
// GL objects, which the destructor deletes whether Init succeeded or not.

#include "d3d11/Resources.h"

namespace d3d11 {

// The GL texture a view reads or writes: the texture itself or a texture view, which
// the view owns.
class CTextureBinding {
public:
    HRESULT Init(CTexture2D& texture, const FormatInfo& format, UINT firstMip, UINT mipCount);
    GLuint Name() const { return m_name; }
    GLuint OwnView() const { return m_ownView; }  // 0 when the view reads the texture itself
    UINT Level() const { return m_level; }        // the mip level of Name() the view starts at

private:
    GLuint m_name = 0;
    GLuint m_ownView = 0;
    UINT m_level = 0;
};

class CShaderResourceView final : public CDeviceChild<ID3D11ShaderResourceView, ID3D11View> {
public:
    CShaderResourceView(CDevice* device, CTexture2D* texture,
                        const D3D11_SHADER_RESOURCE_VIEW_DESC& desc);
    ~CShaderResourceView() override;
    HRESULT Init();
    void GetResource(ID3D11Resource** resource) override;
    void GetDesc(D3D11_SHADER_RESOURCE_VIEW_DESC* desc) override {
        if (desc) *desc = m_desc;
    }
    GLuint Name() const { return m_binding.Name(); }
    CTexture2D* Texture() const { return m_texture; }

private:
    CTexture2D* m_texture;  // one reference held
    D3D11_SHADER_RESOURCE_VIEW_DESC m_desc;
    CTextureBinding m_binding;
};

class CRenderTargetView final : public CDeviceChild<ID3D11RenderTargetView, ID3D11View> {
public:
    CRenderTargetView(CDevice* device, CTexture2D* texture,
                      const D3D11_RENDER_TARGET_VIEW_DESC& desc);
    ~CRenderTargetView() override;
    HRESULT Init();
    void GetResource(ID3D11Resource** resource) override;
    void GetDesc(D3D11_RENDER_TARGET_VIEW_DESC* desc) override {
        if (desc) *desc = m_desc;
    }
    GLuint Name() const { return m_binding.Name(); }
    UINT Level() const { return m_binding.Level(); }
    GLuint Framebuffer() const { return m_framebuffer; }

private:
    CTexture2D* m_texture;  // one reference held
    D3D11_RENDER_TARGET_VIEW_DESC m_desc;
    CTextureBinding m_binding;
    GLuint m_framebuffer = 0;
};

class CDepthStencilView final : public CDeviceChild<ID3D11DepthStencilView, ID3D11View> {
public:
    CDepthStencilView(CDevice* device, CTexture2D* texture,
                      const D3D11_DEPTH_STENCIL_VIEW_DESC& desc);
    ~CDepthStencilView() override;
    HRESULT Init();
    void GetResource(ID3D11Resource** resource) override;
    void GetDesc(D3D11_DEPTH_STENCIL_VIEW_DESC* desc) override {
        if (desc) *desc = m_desc;
    }
    GLuint Name() const { return m_texture->Name(); }
    UINT Level() const {
        return m_desc.ViewDimension == D3D11_DSV_DIMENSION_TEXTURE2D ? m_desc.Texture2D.MipSlice
                                                                     : 0;
    }
    GLenum Attachment() const {
        return m_texture->Storage().stencil ? GL_DEPTH_STENCIL_ATTACHMENT : GL_DEPTH_ATTACHMENT;
    }
    bool HasStencil() const { return m_texture->Storage().stencil; }
    GLuint Framebuffer() const { return m_framebuffer; }

private:
    CTexture2D* m_texture;  // one reference held
    D3D11_DEPTH_STENCIL_VIEW_DESC m_desc;
    GLuint m_framebuffer = 0;
};

}  // namespace d3d11
