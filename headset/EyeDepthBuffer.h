#pragma once
// One eye's depth buffer: a 32-bit float depth texture of the eye's size, kept only
// through its depth-stencil view.

#include "d3d11/D3D11.h"
#include "win32/ComPtr.h"

class CEyeDepthBuffer {
public:
    // A failure is logged and leaves the view null: the eye is then drawn without depth.
    CEyeDepthBuffer(ID3D11Device* device, int width, int height);

    Microsoft::WRL::ComPtr<ID3D11DepthStencilView> m_view;
};
