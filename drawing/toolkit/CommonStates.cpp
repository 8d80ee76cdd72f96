/*
 * Hands out depth-stencil states made once per device and shared by every CommonStates built for
 * that device. The constructor takes a shared Impl from a process-wide pool keyed by the raw
 * device pointer. Each getter passes one of Impl's ComPtr slots and its settings to DepthState.
 * DepthState hands the slot, the Impl's single mutex and a factory lambda to DemandCreateObject.
 * Getters return raw pointers owned by those slots.
 */
#include "drawing/toolkit/CommonStates.h"

#include <mutex>

#include "win32/ComPtr.h"
#include "drawing/toolkit/SharedResourcePool.h"

namespace DirectX {

// The device's bundle. Members are destroyed in reverse order: the mutex, the state
// slots from the last to the first, then the device reference.
class CommonStates::Impl {
public:
    explicit Impl(ID3D11Device* device) : m_device(device) {}

    // Stencil is off, yet both faces still get keep operations, an always-pass test and default
    // masks, so the whole description is filled in.
    ID3D11DepthStencilState* DepthState(Microsoft::WRL::ComPtr<ID3D11DepthStencilState>& slot,
                                        bool enable, D3D11_DEPTH_WRITE_MASK writeMask) {
        return DemandCreateObject(slot, m_mutex, [&](ID3D11DepthStencilState** state) {
            D3D11_DEPTH_STENCIL_DESC desc{};
            desc.DepthEnable = enable ? TRUE : FALSE;
            desc.DepthWriteMask = writeMask;
            desc.DepthFunc = D3D11_COMPARISON_LESS_EQUAL;
            desc.StencilEnable = FALSE;
            desc.StencilReadMask = D3D11_DEFAULT_STENCIL_READ_MASK;
            desc.StencilWriteMask = D3D11_DEFAULT_STENCIL_WRITE_MASK;
            desc.FrontFace = {D3D11_STENCIL_OP_KEEP, D3D11_STENCIL_OP_KEEP, D3D11_STENCIL_OP_KEEP,
                              D3D11_COMPARISON_ALWAYS};
            desc.BackFace = desc.FrontFace;
            return m_device->CreateDepthStencilState(&desc, state);
        });
    }

    Microsoft::WRL::ComPtr<ID3D11Device> m_device;
    Microsoft::WRL::ComPtr<ID3D11DepthStencilState> m_depthNone;
    Microsoft::WRL::ComPtr<ID3D11DepthStencilState> m_depthDefault;
    std::mutex m_mutex;
};

namespace {

// A function-local static, so the pool is built on first use.
SharedResourcePool<ID3D11Device*, CommonStates::Impl>& Pool() {
    static SharedResourcePool<ID3D11Device*, CommonStates::Impl> pool;
    return pool;
}

}  // namespace

CommonStates::CommonStates(ID3D11Device* device) : m_impl(Pool().DemandCreate(device)) {}

CommonStates::~CommonStates() = default;

ID3D11DepthStencilState* CommonStates::DepthNone() const {
    return m_impl->DepthState(m_impl->m_depthNone, false, D3D11_DEPTH_WRITE_MASK_ZERO);
}

ID3D11DepthStencilState* CommonStates::DepthDefault() const {
    return m_impl->DepthState(m_impl->m_depthDefault, true, D3D11_DEPTH_WRITE_MASK_ALL);
}

}  // namespace DirectX
