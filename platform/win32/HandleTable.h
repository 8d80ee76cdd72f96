#pragma once
// Objects behind opaque handles. A handle is the address of an object the table
// owns; a value the table never issued, or one already closed, is found missing
// instead of being dereferenced. Lookups hand out shared ownership, so an object
// stays valid for a caller even when another thread closes its handle meanwhile.

#include <algorithm>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

template <typename T>
class HandleTable {
public:
    void* Add(std::shared_ptr<T> object) {
        void* handle = object.get();
        std::lock_guard lock(m_mutex);
        m_objects.push_back(std::move(object));
        return handle;
    }

    std::shared_ptr<T> Find(const void* handle) const {
        return FindLast([handle](const T& object) { return &object == handle; });
    }

    // The most recently added object that satisfies match, or null.
    template <typename Match>
    std::shared_ptr<T> FindLast(Match match) const {
        std::lock_guard lock(m_mutex);
        auto it = std::find_if(m_objects.rbegin(), m_objects.rend(),
                               [&](const std::shared_ptr<T>& object) { return match(*object); });
        return it == m_objects.rend() ? nullptr : *it;
    }

    // Takes the object out of the table; null when the handle is not in it.
    std::shared_ptr<T> Remove(const void* handle) {
        std::lock_guard lock(m_mutex);
        auto it = std::find_if(
            m_objects.begin(), m_objects.end(),
            [handle](const std::shared_ptr<T>& object) { return object.get() == handle; });
        if (it == m_objects.end()) return nullptr;
        std::shared_ptr<T> object = std::move(*it);
        m_objects.erase(it);
        return object;
    }

private:
    mutable std::mutex m_mutex;
    std::vector<std::shared_ptr<T>> m_objects;
};
