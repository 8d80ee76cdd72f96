#include "drawing/Texture.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <iostream>
#include <vector>

#include "core/Helpers.h"
#include "drawing/toolkit/WICTextureLoader.h"
#include "win32/Kernel.h"

using Microsoft::WRL::ComPtr;

namespace {

constexpr const char* kNotInitialized = "Failed to update texture because it's not initialized";

// False, with the error-log line, when there is no texture to update.
bool ReadyForUpdate(bool exists) {
    if (!exists) std::cerr << kNotInitialized << std::endl;
    return exists;
}

// Rows of a source picture: `count` rows of `bytes` bytes, `pitch` bytes apart.
struct SourceRows {
    const void* data;
    UINT pitch;
    UINT bytes;
    UINT count;
};

// Maps the texture with WRITE_DISCARD and copies the rows in, never more per row than the
// texture's row (`textureRowBytes`) or the mapped row holds; a failed map writes
// `mapFailure` to the error log and copies nothing.
bool WriteRows(ID3D11DeviceContext* context, ID3D11Texture2D* texture, UINT textureRowBytes,
               const SourceRows& rows, const char* mapFailure) {
    D3D11_MAPPED_SUBRESOURCE mapped{};
    if (FAILED(context->Map(texture, 0, D3D11_MAP_WRITE_DISCARD, 0, &mapped))) {
        std::cerr << mapFailure << std::endl;
        return false;
    }
    const UINT bytes = std::min({rows.bytes, textureRowBytes, mapped.RowPitch});
    auto* target = static_cast<uint8_t*>(mapped.pData);
    const auto* from = static_cast<const uint8_t*>(rows.data);
    for (UINT r = 0; r < rows.count; ++r) {
        std::memcpy(target + static_cast<size_t>(r) * mapped.RowPitch,
                    from + static_cast<size_t>(r) * rows.pitch, bytes);
    }
    context->Unmap(texture, 0);
    return true;
}

// The chroma samples along a side of `luma` pixels: one per two, rounded up.
UINT ChromaSize(UINT luma) { return (luma + 1) / 2; }

D3D11_TEXTURE2D_DESC TextureDescription(UINT width, UINT height, DXGI_FORMAT format,
                                        D3D11_USAGE usage, UINT bindFlags, UINT cpuAccess) {
    D3D11_TEXTURE2D_DESC desc{};
    desc.Width = width;
    desc.Height = height;
    desc.MipLevels = 1;
    desc.ArraySize = 1;
    desc.Format = format;
    desc.SampleDesc.Count = 1;
    desc.SampleDesc.Quality = 0;
    desc.Usage = usage;
    desc.BindFlags = bindFlags;
    desc.CPUAccessFlags = cpuAccess;
    desc.MiscFlags = 0;
    return desc;
}

}  // namespace

// ---- CTexture ----

CTexture::~CTexture() = default;

void CTexture::SetCreated(const char* successPrefix) {
    std::cout << successPrefix << m_width << "x" << m_height << std::endl;
}

bool CTexture::CreateTexture(ID3D11Device* device, UINT width, UINT height, DXGI_FORMAT format,
                             D3D11_USAGE usage, UINT bindFlags, UINT cpuAccess,
                             const D3D11_SUBRESOURCE_DATA* initialData, const char* context) {
    m_width = width;
    m_height = height;
    m_device = device;
    // The application makes its video surface even when start-up found no device.
    if (!device) return CheckHResult(E_POINTER, context);
    D3D11_TEXTURE2D_DESC desc =
        TextureDescription(width, height, format, usage, bindFlags, cpuAccess);
    if (!CheckHResult(
            device->CreateTexture2D(&desc, initialData, m_texture.ReleaseAndGetAddressOf()),
            context)) {
        return false;
    }
    D3D11_TEXTURE2D_DESC created{};
    m_texture->GetDesc(&created);
    m_width = created.Width;
    m_height = created.Height;
    return true;
}

bool CTexture::CreateDynamic(ID3D11Device* device, UINT width, UINT height, DXGI_FORMAT format,
                             const char* successPrefix) {
    if (!CreateTexture(device, width, height, format, D3D11_USAGE_DYNAMIC,
                       D3D11_BIND_SHADER_RESOURCE, D3D11_CPU_ACCESS_WRITE, nullptr,
                       "Tex creation failed")) {
        return false;
    }
    SetCreated(successPrefix);
    if (!CheckHResult(device->CreateShaderResourceView(m_texture.Get(), nullptr,
                                                       m_view.ReleaseAndGetAddressOf()),
                      "SRV creation failed")) {
        return false;
    }
    m_initialized = true;
    return true;
}

ComPtr<ID3D11DeviceContext> CTexture::ContextFor(ID3D11Resource* resource,
                                                 ID3D11DeviceContext* context) {
    ComPtr<ID3D11DeviceContext> result = context;
    if (!result) {
        ComPtr<ID3D11Device> device;
        resource->GetDevice(device.GetAddressOf());
        device->GetImmediateContext(result.GetAddressOf());
    }
    return result;
}

bool CTexture::LoadFromFile(ID3D11Device* device, const wchar_t* path) {
    ComPtr<ID3D11Resource> resource;
    HRESULT hr = DirectX::CreateWICTextureFromFile(device, path, resource.GetAddressOf(),
                                                   m_view.ReleaseAndGetAddressOf(), 0);
    if (SUCCEEDED(hr)) hr = resource.As(&m_texture);
    if (!CheckHResult(hr, "Cursor texture")) return false;
    m_device = device;
    D3D11_TEXTURE2D_DESC desc{};
    m_texture->GetDesc(&desc);
    m_width = desc.Width;
    m_height = desc.Height;
    SetCreated("Texture initialized with ");
    m_initialized = true;
    return true;
}

bool CTexture::Create(ID3D11Device* device, UINT width, UINT height) {
    return CreateDynamic(device, width, height, DXGI_FORMAT_R8G8B8A8_UNORM,
                         "Texture initialized with ");
}

bool CTexture::Resize(UINT width, UINT height) {
    // Release drops the device: the copy keeps it for the new creation.
    const ComPtr<ID3D11Device> device = m_device;
    if (!device) return false;
    Release();
    return Create(device.Get(), width, height);
}

void CTexture::Update(const void* data, UINT /*size*/, UINT pitch, ID3D11DeviceContext* context) {
    if (!ReadyForUpdate(m_texture.Get() != nullptr)) return;
    WriteRows(ContextFor(m_texture.Get(), context).Get(), m_texture.Get(), m_width * 4,
              {data, pitch, pitch, m_height}, "texture shat itself");
}

void CTexture::Release() {
    m_initialized = false;
    m_view.Reset();
    m_texture.Reset();
    m_device.Reset();
}

// ---- CWin7Surface ----

bool CWin7Surface::CreatePlanes(ID3D11Device* device, UINT width, UINT height, D3D11_USAGE usage,
                                UINT cpuAccess, const D3D11_SUBRESOURCE_DATA* lumaData) {
    Restamp();
    if (!CreateTexture(device, width, height, DXGI_FORMAT_R8_UNORM, usage,
                       D3D11_BIND_SHADER_RESOURCE, cpuAccess, lumaData,
                       "W7Surface creation failed")) {
        return false;
    }
    SetCreated("W7Surface initialized with ");
    // One U/V pair per 2 x 2 block of pixels, a last half block included, as FFmpeg lays
    // out NV12: a picture of any size (1 x 1 too) has a chroma plane.
    D3D11_TEXTURE2D_DESC chroma =
        TextureDescription(ChromaSize(m_width), ChromaSize(m_height), DXGI_FORMAT_R8G8_UNORM, usage,
                           D3D11_BIND_SHADER_RESOURCE, cpuAccess);
    if (!CheckHResult(
            device->CreateTexture2D(&chroma, nullptr, m_chromaTexture.ReleaseAndGetAddressOf()),
            "W7Surface creation failed")) {
        return false;
    }
    D3D11_SHADER_RESOURCE_VIEW_DESC view{};
    view.ViewDimension = D3D11_SRV_DIMENSION_TEXTURE2D;
    view.Texture2D.MostDetailedMip = 0;
    view.Texture2D.MipLevels = 1;
    view.Format = DXGI_FORMAT_R8_UNORM;
    if (!CheckHResult(device->CreateShaderResourceView(m_texture.Get(), &view,
                                                       m_lumaView.ReleaseAndGetAddressOf()),
                      "SRV Y creation failed")) {
        return false;
    }
    view.Format = DXGI_FORMAT_R8G8_UNORM;
    if (!CheckHResult(device->CreateShaderResourceView(m_chromaTexture.Get(), &view,
                                                       m_chromaView.ReleaseAndGetAddressOf()),
                      "SRV U creation failed")) {
        return false;
    }
    m_initialized = true;
    return true;
}

bool CWin7Surface::Create(ID3D11Device* device, UINT width, UINT height) {
    return CreatePlanes(device, width, height, D3D11_USAGE_DYNAMIC, D3D11_CPU_ACCESS_WRITE,
                        nullptr);
}

bool CWin7Surface::CreateFromFile(ID3D11Device* device, const wchar_t* path, UINT width,
                                  UINT height) {
    constexpr size_t kReadLimit = 1920 * 1080 * 4;
    // Whatever the file does not cover stays black (zero luma); the buffer always holds
    // the whole plane, even for a caller that asks for more than the read limit. Only a
    // regular file is read: anything else in its place leaves the picture black.
    std::vector<BYTE> buffer;
    ReadRegularFile(WideToUtf8(path), buffer, kReadLimit);
    buffer.resize(std::max(buffer.size(), static_cast<size_t>(width) * height));
    D3D11_SUBRESOURCE_DATA initial{};
    initial.pSysMem = buffer.data();
    initial.SysMemPitch = width;
    return CreatePlanes(device, width, height, D3D11_USAGE_DEFAULT, 0, &initial);
}

bool CWin7Surface::Resize(UINT width, UINT height) {
    // A surface that was never made (or was released) has no device to make it again.
    if (!m_device) return CheckHResult(E_POINTER, "W7Surface creation failed");
    return CTexture::Resize(width, height);
}

void CWin7Surface::Update(const void* data, UINT /*size*/, UINT pitch,
                          ID3D11DeviceContext* context) {
    if (!ReadyForUpdate(m_texture && m_chromaTexture)) return;
    Restamp();
    ComPtr<ID3D11DeviceContext> target = ContextFor(m_texture.Get(), context);
    if (!WriteRows(target.Get(), m_texture.Get(), m_width, {data, pitch, m_width, m_height},
                   "W7texture shat itself")) {
        return;
    }
    // The picture's chroma plane: ceil(height / 2) rows of ceil(width / 2) U/V pairs,
    // which lie width + 1 bytes apart for an odd width, as the texture's rows hold them.
    const auto* chroma = static_cast<const uint8_t*>(data) + static_cast<size_t>(m_height) * pitch;
    const UINT chromaPitch = pitch + (pitch & 1);
    const UINT chromaRowBytes = ChromaSize(m_width) * 2;
    WriteRows(target.Get(), m_chromaTexture.Get(), chromaRowBytes,
              {chroma, chromaPitch, chromaRowBytes, ChromaSize(m_height)},
              "W7textureUV shat itself");
}

void CWin7Surface::Release() {
    CTexture::Release();
    m_lumaView.Reset();
    m_chromaView.Reset();
    m_chromaTexture.Reset();
    m_contents = 0;
}

void CWin7Surface::Restamp() {
    // Unique in the process, so a stamp never names the contents of another surface.
    static std::atomic<std::uint64_t> next{0};
    m_contents = ++next;
}

std::uint64_t CWin7Surface::Contents() const { return m_contents; }

bool CWin7Surface::IsReadyFor(int width, int height) const {
    return m_initialized && m_width == static_cast<UINT>(width) &&
           m_height == static_cast<UINT>(height);
}

void CWin7Surface::WritePicture(const void* nv12, int size, int pitch) {
    Update(nv12, static_cast<UINT>(size), static_cast<UINT>(pitch), nullptr);
}

// ---- CBGRSurface ----

bool CBGRSurface::Create(ID3D11Device* device, UINT width, UINT height) {
    return CreateDynamic(device, width, height, DXGI_FORMAT_B8G8R8A8_UNORM,
                         "BGR Texture initialized with ");
}

void CBGRSurface::UpdateRows(const void* data, UINT /*size*/, UINT rowBytes, int rows,
                             ID3D11DeviceContext* context) {
    if (!ReadyForUpdate(m_texture.Get() != nullptr)) return;
    const UINT count = rows > 0 ? std::min(static_cast<UINT>(rows), m_height) : 0;
    WriteRows(ContextFor(m_texture.Get(), context).Get(), m_texture.Get(), m_width * 4,
              {data, rowBytes, rowBytes, count}, "texture shat itself");
}

// ---- CRenderTarget ----

bool CRenderTarget::Create(ID3D11Device* device, UINT width, UINT height) {
    if (!CreateTexture(device, width, height, DXGI_FORMAT_R8G8B8A8_UNORM, D3D11_USAGE_DEFAULT,
                       D3D11_BIND_SHADER_RESOURCE | D3D11_BIND_RENDER_TARGET, 0, nullptr,
                       "Tex creation failed")) {
        return false;
    }
    SetCreated("Texture initialized with ");
    D3D11_RENDER_TARGET_VIEW_DESC desc{};
    desc.Format = DXGI_FORMAT_R8G8B8A8_UNORM;
    desc.ViewDimension = D3D11_RTV_DIMENSION_TEXTURE2D;
    desc.Texture2D.MipSlice = 0;
    if (!CheckHResult(device->CreateRenderTargetView(m_texture.Get(), &desc,
                                                     m_renderTargetView.ReleaseAndGetAddressOf()),
                      "RTV creation failed")) {
        return false;
    }
    m_initialized = true;
    return true;
}

void CRenderTarget::Release() {
    CTexture::Release();
    m_renderTargetView.Reset();
}
