#pragma once
// The common part of every object a device makes: its device, which it keeps
// alive (see Device.h), and GetDevice.

#include "d3d11/Device.h"

namespace d3d11 {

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

// Reference-holding pointer for the layer's own bookkeeping.
template <typename T>
class Ref {
public:
    Ref() = default;
    Ref(T* p) : m_p(p) {  // NOLINT: implicit on purpose
        if (m_p) m_p->AddRef();
    }
    Ref(const Ref& other) : Ref(other.m_p) {}
    Ref& operator=(const Ref& other) {
        Reset(other.m_p);
        return *this;
    }
    ~Ref() {
        if (m_p) m_p->Release();
    }
    void Reset(T* p = nullptr) {
        if (p == m_p) return;
        if (p) p->AddRef();
        T* old = m_p;
        m_p = p;
        if (old) old->Release();
    }
    T* Get() const { return m_p; }
    T* operator->() const { return m_p; }
    explicit operator bool() const { return m_p != nullptr; }

private:
    T* m_p = nullptr;
};

}  // namespace d3d11
