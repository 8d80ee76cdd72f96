#pragma once
// One eye's swap chain of the Oculus runtime, with a render-target view of each of
// its textures in the chain's index order.

#include <vector>

#include "d3d11/D3D11.h"
#include "ovr/OVRTypes.h"
#include "win32/ComPtr.h"

class CDrawingBase;

class CEyeTextureChain {
public:
    CEyeTextureChain() = default;
    CEyeTextureChain(const CEyeTextureChain&) = delete;
    CEyeTextureChain& operator=(const CEyeTextureChain&) = delete;
    ~CEyeTextureChain();

    // False when the runtime makes no chain; a chain whose textures cannot be listed
    // still counts as made, with fewer views.
    bool Init(ovrSession session, int width, int height, CDrawingBase* renderer);
    // The view of the texture at `index`, or null when the chain has none there.
    ID3D11RenderTargetView* View(int index) const;

    ovrSession m_session = nullptr;
    ovrTextureSwapChain m_chain = nullptr;
    std::vector<Microsoft::WRL::ComPtr<ID3D11RenderTargetView>> m_views;
};
