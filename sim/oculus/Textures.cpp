/*
 * Backs the runtime's texture swap chains and mirror textures with Direct3D 11 textures on the
 * client's device. Create validates the description, maps the runtime format to a DXGI format, and
 * makes one texture for a static image or kMaxLength otherwise. Buffer exposes a texture by index,
 * and Commit marks the current texture finished and advances to the next. ReadBack copies the last
 * committed texture through a CPU-readable staging texture into an RGBA eye image cropped to the
 * layer's viewport.
 */
#include "oculus/Textures.h"

#include <algorithm>
#include <cstring>

#include "oculus/Errors.h"

namespace sim::oculus {
namespace {

// The Direct3D format the textures of a runtime format are made with; unknown for
// the formats the client's layer cannot draw into.
DXGI_FORMAT TextureFormat(ovrTextureFormat format, bool typeless) {
    switch (format) {
        case OVR_FORMAT_R8G8B8A8_UNORM:
            // With the typeless flag, both the sRGB and the linear format become
            // R8G8B8A8_TYPELESS. Every accepted format has 4 bytes per pixel, which ReadBack
            // relies on.
            return typeless ? DXGI_FORMAT_R8G8B8A8_TYPELESS : DXGI_FORMAT_R8G8B8A8_UNORM;
        case OVR_FORMAT_R8G8B8A8_UNORM_SRGB:
            return typeless ? DXGI_FORMAT_R8G8B8A8_TYPELESS : DXGI_FORMAT_R8G8B8A8_UNORM_SRGB;
        default:
            return DXGI_FORMAT_UNKNOWN;
    }
}

ovrResult DeviceOf(IUnknown* object, ComPtr<ID3D11Device>& device) {
    // Accepts any COM object that answers for ID3D11Device; a null object or one without that
    // interface fails as an invalid parameter.
    if (!object || FAILED(object->QueryInterface(IID_PPV_ARGS(device.ReleaseAndGetAddressOf())))) {
        return Fail(kErrorInvalidParameter, "Not a Direct3D 11 device");
    }
    return ovrSuccess;
}

ovrResult MakeTexture(ID3D11Device* device, int width, int height, int mipLevels,
                      DXGI_FORMAT format, UINT bindFlags, ComPtr<ID3D11Texture2D>& texture) {
    D3D11_TEXTURE2D_DESC desc{};
    desc.Width = static_cast<UINT>(width);
    desc.Height = static_cast<UINT>(height);
    desc.MipLevels = static_cast<UINT>(mipLevels);
    desc.ArraySize = 1;
    desc.Format = format;
    // Single-sampled, matching the SampleCount of 1 that CSwapChain::Create demands.
    desc.SampleDesc = {1, 0};
    desc.Usage = D3D11_USAGE_DEFAULT;
    desc.BindFlags = bindFlags;
    if (FAILED(device->CreateTexture2D(&desc, nullptr, texture.ReleaseAndGetAddressOf()))) {
        return Fail(kErrorInvalidParameter, "Texture creation failed");
    }
    return ovrSuccess;
}

}  // namespace

CSwapChain::CSwapChain(const ovrTextureSwapChainDesc& desc, ComPtr<ID3D11Device> device)
    : m_desc(desc), m_device(std::move(device)), m_length(desc.StaticImage ? 1 : kMaxLength) {}

ovrResult CSwapChain::Create(IUnknown* device, const ovrTextureSwapChainDesc& desc,
                             std::unique_ptr<CSwapChain>& chain) {
    ComPtr<ID3D11Device> d3d;
    if (ovrResult result = DeviceOf(device, d3d); OVR_FAILURE(result)) return result;
    // Only single-layer, single-sample 2D textures with at least one mip level and a positive size
    // are accepted.
    if (desc.Type != ovrTexture_2D || desc.ArraySize != 1 || desc.SampleCount != 1 ||
        desc.MipLevels < 1 || desc.Width <= 0 || desc.Height <= 0) {
        return Fail(kErrorInvalidParameter, "Invalid texture swap chain description");
    }
    const DXGI_FORMAT format =
        TextureFormat(desc.Format, (desc.MiscFlags & ovrTextureMisc_DX_Typeless) != 0);
    // Any bind flag other than render target is refused; shader-resource binding is added
    // regardless below.
    if (format == DXGI_FORMAT_UNKNOWN || (desc.BindFlags & ~ovrTextureBind_DX_RenderTarget)) {
        return Fail(kErrorUnsupported, "Unsupported texture format or binding");
    }
    UINT bindFlags = D3D11_BIND_SHADER_RESOURCE;
    if (desc.BindFlags & ovrTextureBind_DX_RenderTarget) bindFlags |= D3D11_BIND_RENDER_TARGET;

    std::unique_ptr<CSwapChain> made(new CSwapChain(desc, std::move(d3d)));
    // If a texture fails, the call returns early: the half-built chain is freed and `chain` is
    // left untouched.
    for (int i = 0; i < made->m_length; ++i) {
        ovrResult result = MakeTexture(made->m_device.Get(), desc.Width, desc.Height,
                                       desc.MipLevels, format, bindFlags, made->m_textures[i]);
        if (OVR_FAILURE(result)) return result;
    }
    chain = std::move(made);
    return ovrSuccess;
}

ovrResult CSwapChain::Buffer(int index, REFIID iid, void** out) const {
    if (!out) return Fail(kErrorInvalidParameter, "No buffer pointer given");
    *out = nullptr;
    // The index must be below the chain's length, so a static image only has index 0.
    if (index < 0 || index >= m_length)
        return Fail(kErrorInvalidParameter, "Invalid swap chain index");
    if (FAILED(m_textures[index]->QueryInterface(iid, out))) {
        return Fail(kErrorInvalidParameter, "The texture has no such interface");
    }
    return ovrSuccess;
}

void CSwapChain::Commit() {
    // With a length of 3, successive commits give committed 0,1,2,0 while current runs 1,2,0,1; a
    // static chain stays at 0.
    m_committed = m_current;
    m_current = (m_current + 1) % m_length;
}

bool CSwapChain::ReadBack(const ovrRecti& viewport, EyeImage& image) {
    // A negative index means nothing has been committed yet, so there is nothing to read.
    if (m_committed < 0) return false;
    ID3D11Texture2D* texture = m_textures[m_committed].Get();
    D3D11_TEXTURE2D_DESC desc;
    texture->GetDesc(&desc);
    // The staging texture is made once, shaped like the committed texture. Every texture in the
    // chain is made from the same description, so one staging texture serves them all.
    if (!m_staging) {
        D3D11_TEXTURE2D_DESC staging = desc;
        staging.Usage = D3D11_USAGE_STAGING;
        staging.BindFlags = 0;
        staging.CPUAccessFlags = D3D11_CPU_ACCESS_READ;
        staging.MiscFlags = 0;
        if (FAILED(m_device->CreateTexture2D(&staging, nullptr, m_staging.GetAddressOf()))) {
            return false;
        }
    }

    const int width = static_cast<int>(desc.Width);
    const int height = static_cast<int>(desc.Height);
    // The viewport is clipped to the texture. With width 80, Pos.x -10 and Size.w 100 give x0 0
    // and x1 80; a viewport wholly outside collapses to zero width and returns false.
    const int x0 = std::clamp(viewport.Pos.x, 0, width);
    const int y0 = std::clamp(viewport.Pos.y, 0, height);
    const int x1 = std::clamp(viewport.Pos.x + viewport.Size.w, x0, width);
    const int y1 = std::clamp(viewport.Pos.y + viewport.Size.h, y0, height);
    if (x1 == x0 || y1 == y0) return false;

    ComPtr<ID3D11DeviceContext> context;
    m_device->GetImmediateContext(context.GetAddressOf());
    // The whole texture, every mip level included, is copied, and Map of subresource 0 reads only
    // the top level.
    context->CopyResource(m_staging.Get(), texture);
    D3D11_MAPPED_SUBRESOURCE mapped{};
    if (FAILED(context->Map(m_staging.Get(), 0, D3D11_MAP_READ, 0, &mapped))) return false;
    image.width = x1 - x0;
    image.height = y1 - y0;
    const std::size_t rowBytes = static_cast<std::size_t>(image.width) * 4;
    image.rgba.resize(rowBytes * image.height);
    const auto* source = static_cast<const std::uint8_t*>(mapped.pData);
    // Rows are copied one at a time because RowPitch can exceed the row width; each source row
    // starts x0 * 4 bytes in.
    for (int row = 0; row < image.height; ++row) {
        std::memcpy(image.rgba.data() + row * rowBytes,
                    source + static_cast<std::size_t>(y0 + row) * mapped.RowPitch + x0 * 4,
                    rowBytes);
    }
    context->Unmap(m_staging.Get(), 0);
    return true;
}

ovrResult CMirrorTexture::Create(IUnknown* device, const ovrMirrorTextureDesc& desc,
                                 std::unique_ptr<CMirrorTexture>& mirror) {
    ComPtr<ID3D11Device> d3d;
    if (ovrResult result = DeviceOf(device, d3d); OVR_FAILURE(result)) return result;
    if (desc.Width <= 0 || desc.Height <= 0) {
        return Fail(kErrorInvalidParameter, "Invalid mirror texture description");
    }
    const DXGI_FORMAT format =
        TextureFormat(desc.Format, (desc.MiscFlags & ovrTextureMisc_DX_Typeless) != 0);
    // Mirror textures accept the same formats as swap chains but are always made with one mip
    // level, bound for both shader reading and rendering.
    if (format == DXGI_FORMAT_UNKNOWN) return Fail(kErrorUnsupported, "Unsupported texture format");
    ComPtr<ID3D11Texture2D> texture;
    ovrResult result = MakeTexture(d3d.Get(), desc.Width, desc.Height, 1, format,
                                   D3D11_BIND_SHADER_RESOURCE | D3D11_BIND_RENDER_TARGET, texture);
    if (OVR_FAILURE(result)) return result;
    mirror.reset(new CMirrorTexture(std::move(texture)));
    return ovrSuccess;
}

ovrResult CMirrorTexture::Buffer(REFIID iid, void** out) const {
    if (!out) return Fail(kErrorInvalidParameter, "No buffer pointer given");
    *out = nullptr;
    if (FAILED(m_texture->QueryInterface(iid, out))) {
        return Fail(kErrorInvalidParameter, "The texture has no such interface");
    }
    return ovrSuccess;
}

}  // namespace sim::oculus
