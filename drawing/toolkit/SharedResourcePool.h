#pragma once
// Per-key sharing of the toolkit's immutable Direct3D objects. The pool keeps a weak
// reference to one bundle per key (a device or context): the first user builds it,
// later users share it, and it dies with its last user. Inside a bundle each object
// is made when first asked for, locking only while it is still missing.

#include <atomic>
#include <map>
#include <memory>
#include <mutex>

#include "win32/ComPtr.h"
#include "drawing/toolkit/PlatformHelpers.h"

namespace DirectX {

template <typename TKey, typename TData>
class SharedResourcePool {
public:
    SharedResourcePool() : m_resourceMap(std::make_shared<ResourceMap>()) {}
    SharedResourcePool(const SharedResourcePool&) = delete;
    SharedResourcePool& operator=(const SharedResourcePool&) = delete;

    // The live bundle for key, or a new one built from key.
    std::shared_ptr<TData> DemandCreate(TKey key) {
        std::lock_guard<std::mutex> lock(m_resourceMap->mutex);
        auto position = m_resourceMap->find(key);
        if (position != m_resourceMap->end()) {
            if (auto existing = position->second.lock()) return existing;
            m_resourceMap->erase(position);
        }
        auto bundle = std::make_shared<WrappedData>(key, m_resourceMap);
        m_resourceMap->emplace(key, bundle);
        return bundle;
    }

private:
    struct ResourceMap : std::map<TKey, std::weak_ptr<TData>> {
        std::mutex mutex;
    };

    // The bundle with what it needs to take itself out of the map. Members go
    // before the base: the map reference is dropped before the bundle is destroyed.
    struct WrappedData : public TData {
        WrappedData(TKey key, const std::shared_ptr<ResourceMap>& resourceMap)
            : TData(key), m_key(key), m_resourceMap(resourceMap) {}

        ~WrappedData() {
            std::lock_guard<std::mutex> lock(m_resourceMap->mutex);
            auto position = m_resourceMap->find(m_key);
            // A newer live bundle for the same key stays.
            if (position != m_resourceMap->end() && position->second.expired()) {
                m_resourceMap->erase(position);
            }
        }

        TKey m_key;
        std::shared_ptr<ResourceMap> m_resourceMap;
    };

    std::shared_ptr<ResourceMap> m_resourceMap;
};

// The object in slot, made by create (which fills an out-pointer and returns a
// result) the first time. The pointer carries no extra reference: it lives as long
// as the slot's owner. A failed creation is thrown and leaves the slot empty.
template <typename T, typename TCreate>
T* DemandCreateObject(Microsoft::WRL::ComPtr<T>& slot, std::mutex& mutex, TCreate create) {
    std::atomic_ref<T*> stored(*slot.GetAddressOf());
    T* result = stored.load(std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_seq_cst);
    if (result) return result;

    std::lock_guard<std::mutex> lock(mutex);
    result = stored.load(std::memory_order_relaxed);
    if (result) return result;
    T* created = nullptr;
    ThrowIfFailed(create(&created));
    std::atomic_thread_fence(std::memory_order_seq_cst);
    stored.store(created, std::memory_order_relaxed);
    return created;
}

}  // namespace DirectX
