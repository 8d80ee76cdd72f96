#pragma once
// The common part of every object a device makes: its device, which it keeps
// alive (see Device.h), and GetDevice.

#include "d3d11/Device.h"
#include "win32/ComPtr.h"

namespace d3d11 {

using Microsoft::WRL::ComPtr;

template <typename Primary, typename... Bases>
class CDeviceChild : public ComObject<Primary, Bases..., ID3D11DeviceChild> {
public:
    explicit CDeviceChild(CDevice* device) : m_device(device) { m_device->AddChild(); }
    ~CDeviceChild() override { m_device->RemoveChild(); }

    void GetDevice(ID3D11Device** device) override {
        if (!device) return;
        m_device->AddRef();
        *device = m_device;
    }
    CDevice* Device() const { return m_device; }

private:
    CDevice* m_device;
};

}  // namespace d3d11
