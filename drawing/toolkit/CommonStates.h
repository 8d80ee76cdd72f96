#pragma once
// Ready-made pipeline state objects, made once per device and shared by every
// CommonStates of that device.

#include <memory>

#include "d3d11/D3D11.h"

namespace DirectX {

class CommonStates {
public:
    explicit CommonStates(ID3D11Device* device);
    CommonStates(const CommonStates&) = delete;
    CommonStates& operator=(const CommonStates&) = delete;
    virtual ~CommonStates();

    // No depth test, no depth writes.
    ID3D11DepthStencilState* DepthNone() const;
    // Depth test with LESS_EQUAL and depth writes.
    ID3D11DepthStencilState* DepthDefault() const;

    class Impl;

private:
    std::shared_ptr<Impl> m_impl;
};

}  // namespace DirectX
