#pragma once
// The textures the simulated runtime hands out, made through the client's own
// Direct3D device: the swap chains the eyes are drawn into and the mirror texture.

#include <memory>

#include "common/SimHeadset.h"
#include "d3d11/D3D11.h"
#include "ovr/OVRTypes.h"
#include "win32/ComPtr.h"

namespace sim::oculus {

using Microsoft::WRL::ComPtr;

class CSwapChain {
public:
    // Makes the chain's textures on `device` (any interface of a Direct3D 11 device);
    // a failure is recorded as the last error and returned.
    static ovrResult Create(IUnknown* device, const ovrTextureSwapChainDesc& desc,
                            std::unique_ptr<CSwapChain>& chain);

    const ovrTextureSwapChainDesc& Desc() const { return m_desc; }
    int Length() const { return m_length; }
    // The texture the client draws into next.
    int CurrentIndex() const { return m_current; }
    ovrResult Buffer(int index, REFIID iid, void** out) const;
    // Hands the current texture to the compositor and moves on to the next.
    void Commit();
    bool Committed() const { return m_committed >= 0; }
    // The last committed texture within `viewport`, as RGBA rows top first; false
    // when nothing is committed or it cannot be read.
    bool ReadBack(const ovrRecti& viewport, EyeImage& image);

private:
    static constexpr int kMaxLength = 3;
    CSwapChain(const ovrTextureSwapChainDesc& desc, ComPtr<ID3D11Device> device);

    ovrTextureSwapChainDesc m_desc;
    ComPtr<ID3D11Device> m_device;
    ComPtr<ID3D11Texture2D> m_textures[kMaxLength];
    ComPtr<ID3D11Texture2D> m_staging;  // made at the first read-back
    int m_length = 0;
    int m_current = 0;
    int m_committed = -1;
};

class CMirrorTexture {
public:
    static ovrResult Create(IUnknown* device, const ovrMirrorTextureDesc& desc,
                            std::unique_ptr<CMirrorTexture>& mirror);
    ovrResult Buffer(REFIID iid, void** out) const;

private:
    explicit CMirrorTexture(ComPtr<ID3D11Texture2D> texture) : m_texture(std::move(texture)) {}
    ComPtr<ID3D11Texture2D> m_texture;
};

}  // namespace sim::oculus
