#pragma once
// Buffers and 2D textures. A buffer is a GL buffer with immutable storage; dynamic
// buffers map it directly (discard: invalidated, no-overwrite: unsynchronised).
// A texture is a GL texture with immutable storage. A dynamic texture's discard map
// hands out a persistently mapped pixel-unpack buffer, taken from a small ring so
// that a map never waits for the upload of the previous contents; unmap updates
// the texture from it. Staging textures map a CPU copy of one mip level that is
// read back (and uploaded) around the map.
//
// Creation is construction, which makes no GL object, then Init, which makes them;
// an object whose Init fails is released, and its destructor deletes what Init made,
// as it does at any other end.

#include <array>
#include <vector>

#include "d3d11/DeviceChild.h"
#include "d3d11/Formats.h"

namespace d3d11 {

class CBuffer final : public CDeviceChild<ID3D11Buffer, ID3D11Resource> {
public:
    CBuffer(CDevice* device, const D3D11_BUFFER_DESC& desc);
    ~CBuffer() override;
    static HRESULT Validate(const D3D11_BUFFER_DESC& desc, const D3D11_SUBRESOURCE_DATA* data);
    HRESULT Init(const D3D11_SUBRESOURCE_DATA* data);

    void GetType(D3D11_RESOURCE_DIMENSION* dimension) override {
        if (dimension) *dimension = D3D11_RESOURCE_DIMENSION_BUFFER;
    }
    void GetDesc(D3D11_BUFFER_DESC* desc) override {
        if (desc) *desc = m_desc;
    }

    HRESULT Map(D3D11_MAP type, D3D11_MAPPED_SUBRESOURCE* mapped);
    void Unmap();
    GLuint Name() const { return m_buffer; }
    const D3D11_BUFFER_DESC& Desc() const { return m_desc; }

private:
    D3D11_BUFFER_DESC m_desc;
    GLuint m_buffer = 0;
    bool m_mapped = false;
    std::vector<BYTE> m_constants;  // what a constant buffer's map hands out
};

class CTexture2D final : public CDeviceChild<ID3D11Texture2D, ID3D11Resource> {
public:
    // storage: the format kept in GL, which differs from desc.Format only for swap
    // chain buffers (always stored as RGBA, never read by the CPU).
    CTexture2D(CDevice* device, const D3D11_TEXTURE2D_DESC& desc, const FormatInfo& storage);
    ~CTexture2D() override;
    static HRESULT Validate(const D3D11_TEXTURE2D_DESC& desc, const D3D11_SUBRESOURCE_DATA* data);
    HRESULT Init(const D3D11_SUBRESOURCE_DATA* data);

    void GetType(D3D11_RESOURCE_DIMENSION* dimension) override {
        if (dimension) *dimension = D3D11_RESOURCE_DIMENSION_TEXTURE2D;
    }
    void GetDesc(D3D11_TEXTURE2D_DESC* desc) override {
        if (desc) *desc = m_desc;
    }

    HRESULT Map(UINT subresource, D3D11_MAP type, D3D11_MAPPED_SUBRESOURCE* mapped);
    void Unmap(UINT subresource);
    // Writes rows of one mip level from CPU memory with the given row pitch.
    void Upload(UINT mip, UINT x, UINT y, UINT width, UINT height, const void* data, UINT pitch);
    GLuint Name() const { return m_texture; }
    GLenum Target() const {
        return m_desc.SampleDesc.Count > 1 ? GL_TEXTURE_2D_MULTISAMPLE : GL_TEXTURE_2D;
    }
    const D3D11_TEXTURE2D_DESC& Desc() const { return m_desc; }
    const FormatInfo& Storage() const { return m_storage; }
    UINT MipWidth(UINT mip) const { return std::max(1u, m_desc.Width >> mip); }
    UINT MipHeight(UINT mip) const { return std::max(1u, m_desc.Height >> mip); }

private:
    struct UnpackBuffer {
        GLuint buffer = 0;
        BYTE* data = nullptr;       // mapped for as long as the buffer lives
        GLsync uploaded = nullptr;  // set while the texture may still read the buffer
    };
    UnpackBuffer* NextUnpackBuffer(UINT size);

    D3D11_TEXTURE2D_DESC m_desc;
    const FormatInfo& m_storage;
    GLuint m_texture = 0;
    std::vector<BYTE> m_cpuCopy;
    std::array<UnpackBuffer, 3> m_unpack;
    UINT m_unpackCount = 0, m_unpackCurrent = 0;
    int m_mappedMip = -1;
    bool m_mappedForWrite = false;  // of a staging map: the copy goes back on unmap
};

// The layer's object behind a resource, or null when the resource is of another kind.
CBuffer* AsBuffer(ID3D11Resource* resource);
CTexture2D* AsTexture(ID3D11Resource* resource);

}  // namespace d3d11
