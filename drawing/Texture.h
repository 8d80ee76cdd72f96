#pragma once
// The GPU images of the program: images read from files, the two-plane NV12 video
// surface, the browsers' BGRA page images and render targets. Every operation is
// virtual, so owners can hold any of them through a CTexture or CSurface pointer;
// readers take the views straight from the fields.

#include <cstdint>

#include "d3d11/D3D11.h"
#include "player/VideoSurface.h"
#include "win32/ComPtr.h"

class CTexture {
public:
    CTexture() = default;
    CTexture(const CTexture&) = delete;
    CTexture& operator=(const CTexture&) = delete;
    virtual ~CTexture();

    virtual bool LoadFromFile(ID3D11Device* device, const wchar_t* path);
    virtual bool Create(ID3D11Device* device, UINT width, UINT height);
    virtual bool Resize(UINT width, UINT height);
    virtual void Update(const void* data, UINT size, UINT pitch, ID3D11DeviceContext* context);
    virtual void Release();

    Microsoft::WRL::ComPtr<ID3D11Texture2D> m_texture;
    Microsoft::WRL::ComPtr<ID3D11ShaderResourceView> m_view;
    // The device of the last creation, kept until Release: a creation that failed (a
    // size the device cannot make) leaves no texture, and Resize makes the object
    // again on this device.
    Microsoft::WRL::ComPtr<ID3D11Device> m_device;
    bool m_initialized = false;
    UINT m_width = 0;
    UINT m_height = 0;

protected:
    // Creates a single-level 2D texture into m_texture and reads the size back.
    bool CreateTexture(ID3D11Device* device, UINT width, UINT height, DXGI_FORMAT format,
                       D3D11_USAGE usage, UINT bindFlags, UINT cpuAccess,
                       const D3D11_SUBRESOURCE_DATA* initialData, const char* context);
    // CTexture::Create with another format: a dynamic texture and a view of it.
    bool CreateDynamic(ID3D11Device* device, UINT width, UINT height, DXGI_FORMAT format,
                       const char* successPrefix);
    void SetCreated(const char* successPrefix);
    // The immediate context of m_texture's device when the caller passes none.
    static Microsoft::WRL::ComPtr<ID3D11DeviceContext> ContextFor(ID3D11Resource* resource,
                                                                  ID3D11DeviceContext* context);
};

// The two planes of an NV12 picture: m_texture is the luma plane.
class CSurface : public CTexture {
public:
    Microsoft::WRL::ComPtr<ID3D11ShaderResourceView> m_lumaView;
    Microsoft::WRL::ComPtr<ID3D11ShaderResourceView> m_chromaView;

protected:
    CSurface() = default;
};

// The video surface: an R8 luma plane and an R8G8 chroma plane of ceil(width / 2) x
// ceil(height / 2) U/V pairs, the NV12 picture's own layout at any size. The player
// writes its pictures into it through Update.
class CWin7Surface : public CSurface, public IVideoSurface {
public:
    bool Create(ID3D11Device* device, UINT width, UINT height) override;
    bool Resize(UINT width, UINT height) override;
    void Update(const void* data, UINT size, UINT pitch, ID3D11DeviceContext* context) override;
    void Release() override;
    bool IsReadyFor(int width, int height) const override;
    void WritePicture(const void* nv12, int size, int pitch) override;
    std::uint64_t Contents() const override;
    // A luma-only picture read from a raw file (at most 1920 x 1080 x 4 bytes).
    virtual bool CreateFromFile(ID3D11Device* device, const wchar_t* path, UINT width, UINT height);

    Microsoft::WRL::ComPtr<ID3D11Texture2D> m_chromaTexture;

private:
    // Both planes and their views; the luma plane takes `lumaData` as its content.
    bool CreatePlanes(ID3D11Device* device, UINT width, UINT height, D3D11_USAGE usage,
                      UINT cpuAccess, const D3D11_SUBRESOURCE_DATA* lumaData);
    // A new stamp for contents that changed (frame thread).
    void Restamp();

    std::uint64_t m_contents = 0;
};

class CBGRSurface : public CTexture {
public:
    bool Create(ID3D11Device* device, UINT width, UINT height) override;
    virtual void UpdateRows(const void* data, UINT size, UINT rowBytes, int rows,
                            ID3D11DeviceContext* context);
};

class CRenderTarget : public CTexture {
public:
    bool Create(ID3D11Device* device, UINT width, UINT height) override;
    void Release() override;

    Microsoft::WRL::ComPtr<ID3D11RenderTargetView> m_renderTargetView;
};
