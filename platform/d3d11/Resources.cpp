/*
 * Implements the layer's buffers and 2D textures on GL buffer and texture objects. Each type's
 * Validate checks a Direct3D description and its initial data without touching GL. Init then
 * creates fixed-size GL storage and uploads any data. Map and Unmap give the CPU a pointer and
 * write the result back: buffers map GL storage directly, except constant buffers, which use a CPU
 * copy. Dynamic textures write into a ring of persistently mapped unpack buffers, fenced per
 * upload, and staging textures read the level into a CPU copy. Destructors hand GL names and
 * fences to the device.
 */
#include "d3d11/Resources.h"

#include <algorithm>
#include <bit>

namespace d3d11 {

namespace {

// Direct3D's rules for usage, CPU access and initial data, alike for every resource.
HRESULT CheckUsage(D3D11_USAGE usage, UINT cpuAccess, UINT bindFlags,
                   const D3D11_SUBRESOURCE_DATA* data) {
    // DEFAULT allows no CPU access, IMMUTABLE needs initial data and no CPU access, DYNAMIC needs
    // exactly CPU write, and STAGING needs some CPU access and no bind flags. A dynamic resource
    // with read and write access is refused, for example.
    switch (usage) {
        case D3D11_USAGE_DEFAULT:
            if (cpuAccess) return E_INVALIDARG;
            break;
        case D3D11_USAGE_IMMUTABLE:
            if (cpuAccess || !data) return E_INVALIDARG;
            break;
        case D3D11_USAGE_DYNAMIC:
            if (cpuAccess != D3D11_CPU_ACCESS_WRITE) return E_INVALIDARG;
            break;
        case D3D11_USAGE_STAGING:
            if (bindFlags || !cpuAccess) return E_INVALIDARG;
            break;
        default:
            return E_INVALIDARG;
    }
    if (data && !data->pSysMem) return E_INVALIDARG;
    return S_OK;
}

}  // namespace

// Null or any other type gives nullptr; any resource reporting BUFFER is taken to be a CBuffer.
CBuffer* AsBuffer(ID3D11Resource* resource) {
    D3D11_RESOURCE_DIMENSION type = D3D11_RESOURCE_DIMENSION_UNKNOWN;
    if (resource) resource->GetType(&type);
    return type == D3D11_RESOURCE_DIMENSION_BUFFER
               ? static_cast<CBuffer*>(static_cast<ID3D11Buffer*>(resource))
               : nullptr;
}

CTexture2D* AsTexture(ID3D11Resource* resource) {
    D3D11_RESOURCE_DIMENSION type = D3D11_RESOURCE_DIMENSION_UNKNOWN;
    if (resource) resource->GetType(&type);
    return type == D3D11_RESOURCE_DIMENSION_TEXTURE2D
               ? static_cast<CTexture2D*>(static_cast<ID3D11Texture2D*>(resource))
               : nullptr;
}

// ---------------------------------------------------------------------------
// CBuffer

CBuffer::CBuffer(CDevice* device, const D3D11_BUFFER_DESC& desc)
    : CDeviceChild(device), m_desc(desc) {}

CBuffer::~CBuffer() { Device()->DeleteGl(GlObject::Buffer, m_buffer); }

HRESULT CBuffer::Validate(const D3D11_BUFFER_DESC& desc, const D3D11_SUBRESOURCE_DATA* data) {
    if (desc.ByteWidth == 0) return E_INVALIDARG;
    // For example, ByteWidth 100 is refused and 112 is accepted; a constant buffer also bound as a
    // vertex buffer is refused.
    if (desc.BindFlags & D3D11_BIND_CONSTANT_BUFFER) {
        // Direct3D 11.0: constant buffers are whole 16-byte registers, bound alone.
        if (desc.ByteWidth % 16 != 0 || desc.ByteWidth > 65536 ||
            desc.BindFlags != D3D11_BIND_CONSTANT_BUFFER) {
            return E_INVALIDARG;
        }
    }
    return CheckUsage(desc.Usage, desc.CPUAccessFlags, desc.BindFlags, data);
}

HRESULT CBuffer::Init(const D3D11_SUBRESOURCE_DATA* data) {
    GLbitfield flags = 0;
    // DEFAULT, DYNAMIC and STAGING keep GL_DYNAMIC_STORAGE_BIT so sub-data writes work, IMMUTABLE
    // contents are fixed at creation, and only STAGING may map for read. Map can ask only for the
    // access set here.
    switch (m_desc.Usage) {
        case D3D11_USAGE_DEFAULT:
            flags = GL_DYNAMIC_STORAGE_BIT;
            break;
        case D3D11_USAGE_IMMUTABLE:
            flags = 0;
            break;
        case D3D11_USAGE_DYNAMIC:
            flags = GL_MAP_WRITE_BIT | GL_DYNAMIC_STORAGE_BIT;
            break;
        case D3D11_USAGE_STAGING:
            flags = GL_MAP_READ_BIT | GL_MAP_WRITE_BIT | GL_DYNAMIC_STORAGE_BIT;
            break;
    }
    // Clearing first makes GlResult report only the two calls below, such as out of memory for a
    // large ByteWidth.
    ClearGlErrors();
    glCreateBuffers(1, &m_buffer);
    glNamedBufferStorage(m_buffer, m_desc.ByteWidth, data ? data->pSysMem : nullptr, flags);
    return GlResult();
}

HRESULT CBuffer::Map(D3D11_MAP type, D3D11_MAPPED_SUBRESOURCE* mapped) {
    // One map at a time: a second Map before Unmap is refused.
    if (!mapped || m_mapped) return E_INVALIDARG;
    GLbitfield access = 0;
    if (m_desc.Usage == D3D11_USAGE_DYNAMIC) {
        // WRITE_DISCARD lets GL drop the old contents, so the map need not wait for draws that use
        // them. NO_OVERWRITE maps with no synchronisation and is refused for constant buffers.
        if (type == D3D11_MAP_WRITE_DISCARD) {
            access = GL_MAP_WRITE_BIT | GL_MAP_INVALIDATE_BUFFER_BIT;
        } else if (type == D3D11_MAP_WRITE_NO_OVERWRITE &&
                   !(m_desc.BindFlags & D3D11_BIND_CONSTANT_BUFFER)) {
            access = GL_MAP_WRITE_BIT | GL_MAP_UNSYNCHRONIZED_BIT;
        } else {
            return E_INVALIDARG;
        }
    } else if (m_desc.Usage == D3D11_USAGE_STAGING) {
        if (type == D3D11_MAP_READ && (m_desc.CPUAccessFlags & D3D11_CPU_ACCESS_READ)) {
            access = GL_MAP_READ_BIT;
        } else if (type == D3D11_MAP_WRITE && (m_desc.CPUAccessFlags & D3D11_CPU_ACCESS_WRITE)) {
            access = GL_MAP_WRITE_BIT;
        } else if (type == D3D11_MAP_READ_WRITE &&
                   m_desc.CPUAccessFlags == (D3D11_CPU_ACCESS_READ | D3D11_CPU_ACCESS_WRITE)) {
            access = GL_MAP_READ_BIT | GL_MAP_WRITE_BIT;
        } else {
            return E_INVALIDARG;
        }
    } else {
        return E_INVALIDARG;
    }
    if (m_desc.BindFlags & D3D11_BIND_CONSTANT_BUFFER) {
        // Small and rewritten whole: a copy on unmap replaces the contents without
        // waiting for draws that still read the old ones.
        m_constants.resize(m_desc.ByteWidth);
        // Unmap writes this copy back with glNamedBufferSubData, which the storage's dynamic bit
        // allows.
        m_mapped = true;
        *mapped = {m_constants.data(), m_desc.ByteWidth, m_desc.ByteWidth};
        return S_OK;
    }
    void* p = glMapNamedBufferRange(m_buffer, 0, m_desc.ByteWidth, access);
    // A failed map is reported as out of memory and leaves the buffer unmapped.
    if (!p) return E_OUTOFMEMORY;
    m_mapped = true;
    *mapped = {p, m_desc.ByteWidth, m_desc.ByteWidth};
    return S_OK;
}

void CBuffer::Unmap() {
    if (!m_mapped) return;
    // A non-empty copy marks a constant buffer, since only that path of Map fills m_constants.
    if (!m_constants.empty()) {
        glNamedBufferSubData(m_buffer, 0, m_desc.ByteWidth, m_constants.data());
    } else {
        glUnmapNamedBuffer(m_buffer);
    }
    m_mapped = false;
}

// ---------------------------------------------------------------------------
// CTexture2D

CTexture2D::CTexture2D(CDevice* device, const D3D11_TEXTURE2D_DESC& desc, const FormatInfo& storage)
    : CDeviceChild(device), m_desc(desc), m_storage(storage) {
    if (m_desc.MipLevels == 0) {
        // A MipLevels of 0 asks for the full chain: 1024 by 300 gives bit_width(1024) = 11 levels,
        // down to 1 for the larger side.
        m_desc.MipLevels = std::bit_width(std::max(m_desc.Width, m_desc.Height));
    }
}

CTexture2D::~CTexture2D() {
    for (UINT i = 0; i < m_unpackCount; ++i) {
        Device()->DeleteGl(m_unpack[i].uploaded);
        Device()->DeleteGl(GlObject::Buffer, m_unpack[i].buffer);  // which unmaps it
    }
    Device()->DeleteGl(GlObject::Texture, m_texture);
}

HRESULT CTexture2D::Validate(const D3D11_TEXTURE2D_DESC& desc, const D3D11_SUBRESOURCE_DATA* data) {
    const FormatInfo* format = FindFormat(desc.Format);
    if (!format) return E_INVALIDARG;
    if (desc.Width == 0 || desc.Height == 0 || desc.Width > D3D11_REQ_TEXTURE2D_U_OR_V_DIMENSION ||
        desc.Height > D3D11_REQ_TEXTURE2D_U_OR_V_DIMENSION) {
        return E_INVALIDARG;
    }
    if (desc.ArraySize != 1 || (desc.MiscFlags & ~D3D11_RESOURCE_MISC_GENERATE_MIPS)) {
        return E_NOTIMPL;  // arrays, cube maps and shared textures are not part of the layer
    }
    const UINT samples = desc.SampleDesc.Count;
    // Only 1, 2, 4 or 8 samples with quality 0 are accepted. A multisampled texture must be a
    // single-level DEFAULT render or depth target without initial data.
    if (samples != 1 && samples != 2 && samples != 4 && samples != 8) return E_INVALIDARG;
    if (desc.SampleDesc.Quality != 0) return E_INVALIDARG;
    if (samples > 1 &&
        (desc.MipLevels != 1 || desc.Usage != D3D11_USAGE_DEFAULT || data ||
         !(desc.BindFlags & (D3D11_BIND_RENDER_TARGET | D3D11_BIND_DEPTH_STENCIL)))) {
        return E_INVALIDARG;
    }
    if (desc.BindFlags &
        ~(D3D11_BIND_SHADER_RESOURCE | D3D11_BIND_RENDER_TARGET | D3D11_BIND_DEPTH_STENCIL)) {
        return E_INVALIDARG;
    }
    const UINT support = FormatSupport(*format);
    if ((desc.BindFlags & D3D11_BIND_RENDER_TARGET) &&
        !(support & D3D11_FORMAT_SUPPORT_RENDER_TARGET)) {
        return E_INVALIDARG;
    }
    if ((desc.BindFlags & D3D11_BIND_DEPTH_STENCIL) && !format->depth) return E_INVALIDARG;
    if (format->depth && (desc.BindFlags & D3D11_BIND_RENDER_TARGET)) return E_INVALIDARG;
    if ((desc.MiscFlags & D3D11_RESOURCE_MISC_GENERATE_MIPS) &&
        (desc.BindFlags & (D3D11_BIND_RENDER_TARGET | D3D11_BIND_SHADER_RESOURCE)) !=
            (D3D11_BIND_RENDER_TARGET | D3D11_BIND_SHADER_RESOURCE)) {
        return E_INVALIDARG;
    }
    // A dynamic texture has one level and no target binds, so every buffer in its ring holds
    // exactly that level's bytes.
    if (desc.Usage == D3D11_USAGE_DYNAMIC &&
        (desc.MipLevels != 1 ||
         (desc.BindFlags & (D3D11_BIND_RENDER_TARGET | D3D11_BIND_DEPTH_STENCIL)))) {
        return E_INVALIDARG;
    }
    return CheckUsage(desc.Usage, desc.CPUAccessFlags, desc.BindFlags, data);
}

HRESULT CTexture2D::Init(const D3D11_SUBRESOURCE_DATA* data) {
    ClearGlErrors();
    glCreateTextures(Target(), 1, &m_texture);
    if (m_desc.SampleDesc.Count > 1) {
        glTextureStorage2DMultisample(m_texture, m_desc.SampleDesc.Count, m_storage.internalFormat,
                                      m_desc.Width, m_desc.Height, GL_TRUE);
    } else {
        glTextureStorage2D(m_texture, m_desc.MipLevels, m_storage.internalFormat, m_desc.Width,
                           m_desc.Height);
    }
    // GL's own limits (the size of one texture, the levels of a size) refuse here.
    if (HRESULT hr = GlResult(); FAILED(hr)) return hr;
    // Sampler state is set only on single-sampled textures, since GL refuses it on multisample
    // targets.
    if (m_desc.SampleDesc.Count == 1) {
        // What sampling gives with no sampler state bound: Direct3D's default sampler.
        glTextureParameteri(m_texture, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
        glTextureParameteri(m_texture, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTextureParameteri(m_texture, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTextureParameteri(m_texture, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    }
    ApplySwizzle(m_texture, m_storage);
    if (data) {
        // The initial data needs one entry per level, level 0 first.
        for (UINT mip = 0; mip < m_desc.MipLevels; ++mip) {
            Upload(mip, 0, 0, MipWidth(mip), MipHeight(mip), data[mip].pSysMem,
                   data[mip].SysMemPitch);
        }
    }
    return S_OK;
}

void CTexture2D::Upload(UINT mip, UINT x, UINT y, UINT width, UINT height, const void* data,
                        UINT pitch) {
    const UINT bpp = m_storage.bytesPerPixel;
    // A pitch of 0 means tightly packed rows. A pitch that is a whole number of pixels becomes the
    // row length: width 100, 4 bytes per pixel and pitch 512 give a row length of 128. A pitch of
    // 402 is not, so each row is uploaded on its own.
    if (pitch == 0) pitch = width * bpp;
    if (pitch % bpp == 0) {
        glPixelStorei(GL_UNPACK_ROW_LENGTH, static_cast<GLint>(pitch / bpp));
        glTextureSubImage2D(m_texture, mip, x, y, width, height, m_storage.uploadFormat,
                            m_storage.uploadType, data);
        glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
        return;
    }
    auto row = static_cast<const BYTE*>(data);
    // When an unpack buffer is bound, data is an offset into it, and row advances that offset the
    // same way.
    for (UINT r = 0; r < height; ++r, row += pitch) {
        glTextureSubImage2D(m_texture, mip, x, y + r, width, 1, m_storage.uploadFormat,
                            m_storage.uploadType, row);
    }
}

HRESULT CTexture2D::Map(UINT subresource, D3D11_MAP type, D3D11_MAPPED_SUBRESOURCE* mapped) {
    if (!mapped || m_mappedMip >= 0 || subresource >= m_desc.MipLevels) return E_INVALIDARG;
    bool read = false;
    if (m_desc.Usage == D3D11_USAGE_DYNAMIC) {
        if (type != D3D11_MAP_WRITE_DISCARD) return E_INVALIDARG;
    } else if (m_desc.Usage == D3D11_USAGE_STAGING) {
        const bool wantsRead = type == D3D11_MAP_READ || type == D3D11_MAP_READ_WRITE;
        const bool wantsWrite = type == D3D11_MAP_WRITE || type == D3D11_MAP_READ_WRITE;
        if ((!wantsRead && !wantsWrite) ||
            (wantsRead && !(m_desc.CPUAccessFlags & D3D11_CPU_ACCESS_READ)) ||
            (wantsWrite && !(m_desc.CPUAccessFlags & D3D11_CPU_ACCESS_WRITE))) {
            return E_INVALIDARG;
        }
        read = true;  // a staging map shows the texture's contents
    } else {
        return E_INVALIDARG;
    }
    // Rows are tightly packed: an R8 level 3 pixels wide has a pitch of 3.
    const UINT pitch = MipWidth(subresource) * m_storage.bytesPerPixel;
    const UINT size = pitch * MipHeight(subresource);
    if (m_desc.Usage == D3D11_USAGE_DYNAMIC) {
        // A dynamic map hands out the persistently mapped buffer itself, so nothing is read back,
        // which WRITE_DISCARD allows.
        UnpackBuffer* unpack = NextUnpackBuffer(size);
        if (!unpack) return E_OUTOFMEMORY;
        m_mappedMip = static_cast<int>(subresource);
        *mapped = {unpack->data, pitch, size};
        return S_OK;
    }
    if (m_cpuCopy.size() < size) m_cpuCopy.resize(size);
    if (read) {
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        // The level is read even for MAP_WRITE, so bytes the caller leaves alone keep the
        // texture's contents when written back. Pack alignment 1 keeps rows unpadded to match the
        // pitch.
        glGetTextureImage(m_texture, subresource, m_storage.uploadFormat, m_storage.uploadType,
                          size, m_cpuCopy.data());
    }
    m_mappedMip = static_cast<int>(subresource);
    m_mappedForWrite = type != D3D11_MAP_READ;
    *mapped = {m_cpuCopy.data(), pitch, size};
    return S_OK;
}

CTexture2D::UnpackBuffer* CTexture2D::NextUnpackBuffer(UINT size) {
    // The next buffer of the ring whose upload is over; a new one while all are
    // still being read, up to the ring's size, then the oldest is waited for.
    UINT next = m_unpackCount ? (m_unpackCurrent + 1) % m_unpackCount : 0;
    // A trace with room for three buffers: the first call creates entry 0. A later call whose next
    // entry is still pending creates entry 1, then entry 2. Once all three exist, a call whose
    // next entry is pending waits on its fence with a flush.
    UnpackBuffer* unpack = m_unpackCount ? &m_unpack[next] : nullptr;
    if (unpack && unpack->uploaded) {
        const bool done = glClientWaitSync(unpack->uploaded, 0, 0) != GL_TIMEOUT_EXPIRED;
        if (!done && m_unpackCount < m_unpack.size()) {
            unpack = nullptr;
        } else if (!done && glClientWaitSync(unpack->uploaded, GL_SYNC_FLUSH_COMMANDS_BIT,
                                             GL_TIMEOUT_IGNORED) == GL_WAIT_FAILED) {
            return nullptr;
        }
        if (unpack) {
            glDeleteSync(unpack->uploaded);
            unpack->uploaded = nullptr;
        }
    }
    // New buffers go at the end. Storage is mapped write-only, persistent and coherent, so the
    // pointer stays valid across uploads and writes need no flush.
    if (!unpack) {
        next = m_unpackCount;
        unpack = &m_unpack[next];
        const GLbitfield flags = GL_MAP_WRITE_BIT | GL_MAP_PERSISTENT_BIT | GL_MAP_COHERENT_BIT;
        glCreateBuffers(1, &unpack->buffer);
        glNamedBufferStorage(unpack->buffer, size, nullptr, flags);
        unpack->data = static_cast<BYTE*>(glMapNamedBufferRange(unpack->buffer, 0, size, flags));
        if (!unpack->data) {
            glDeleteBuffers(1, &unpack->buffer);
            unpack->buffer = 0;
            return nullptr;
        }
        // The count grows only after the mapping succeeds, so a failed buffer stays out of the
        // ring.
        ++m_unpackCount;
    }
    m_unpackCurrent = next;
    return unpack;
}

void CTexture2D::Unmap(UINT subresource) {
    if (m_mappedMip < 0 || static_cast<UINT>(m_mappedMip) != subresource) return;
    if (m_desc.Usage == D3D11_USAGE_DYNAMIC) {
        UnpackBuffer& unpack = m_unpack[m_unpackCurrent];
        // With the unpack buffer bound, the null data pointer means offset 0 in that buffer.
        glBindBuffer(GL_PIXEL_UNPACK_BUFFER, unpack.buffer);
        Upload(subresource, 0, 0, MipWidth(subresource), MipHeight(subresource), nullptr,
               MipWidth(subresource) * m_storage.bytesPerPixel);
        glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
        // The fence marks when the GPU has read the buffer, and NextUnpackBuffer checks it before
        // writing into that entry again.
        unpack.uploaded = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
    } else if (m_mappedForWrite) {
        Upload(subresource, 0, 0, MipWidth(subresource), MipHeight(subresource), m_cpuCopy.data(),
               MipWidth(subresource) * m_storage.bytesPerPixel);
    }
    m_mappedMip = -1;
}

}  // namespace d3d11
