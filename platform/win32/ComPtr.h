/*
 * Holds at most one counted reference. Construction, copying and assignment from a pointer each
 * add a reference, and destruction, Reset and reassignment each release one. Attach and Detach are
 * the exceptions: they hand a reference over without counting it.
 */
#pragma once
// An owning reference to a COM object: the one reference the holder counts on is
// released when the holder lets go of it.

#include <cstddef>
#include <utility>

#include "win32/WinTypes.h"

namespace Microsoft::WRL {

template <typename T>
class ComPtr {
public:
    ComPtr() = default;
    ComPtr(std::nullptr_t) {}
    ComPtr(T* object) : m_object(object) { AddRef(); }
    ComPtr(const ComPtr& other) : m_object(other.m_object) { AddRef(); }
    ComPtr(ComPtr&& other) noexcept : m_object(std::exchange(other.m_object, nullptr)) {}
    ~ComPtr() { InternalRelease(); }

    // Copy-and-swap: the new object gains its reference before the temporary releases the old one,
    // so assigning a holder to itself leaves the count unchanged.
    ComPtr& operator=(const ComPtr& other) {
        ComPtr(other).Swap(*this);
        return *this;
    }
    ComPtr& operator=(ComPtr&& other) noexcept {
        ComPtr(std::move(other)).Swap(*this);
        return *this;
    }
    ComPtr& operator=(T* object) {
        ComPtr(object).Swap(*this);
        return *this;
    }
    ComPtr& operator=(std::nullptr_t) {
        InternalRelease();
        return *this;
    }

    T* Get() const { return m_object; }
    T* operator->() const { return m_object; }
    explicit operator bool() const { return m_object != nullptr; }

    // For out-parameters: the holder must be empty (or is emptied first).
    T** GetAddressOf() { return &m_object; }
    T* const* GetAddressOf() const { return &m_object; }
    T** ReleaseAndGetAddressOf() {
        InternalRelease();
        return &m_object;
    }
    void Reset() { InternalRelease(); }
    T* Detach() { return std::exchange(m_object, nullptr); }
    void Attach(T* object) {
        InternalRelease();
        m_object = object;
    }
    void Swap(ComPtr& other) noexcept { std::swap(m_object, other.m_object); }

    template <typename U>
    HRESULT As(ComPtr<U>* target) const {
        if (!m_object) return E_POINTER;
        return m_object->QueryInterface(__uuidof(U),
                                        reinterpret_cast<void**>(target->ReleaseAndGetAddressOf()));
    }

private:
    void AddRef() {
        if (m_object) m_object->AddRef();
    }
    void InternalRelease() {
        // The member is cleared before Release runs, so any code reached from Release sees an
        // empty holder.
        if (T* object = std::exchange(m_object, nullptr)) object->Release();
    }

    T* m_object = nullptr;
};

}  // namespace Microsoft::WRL
