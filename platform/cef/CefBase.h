#pragma once
// Reference counting of the browser interface: every interface derives virtually from
// CefBase, so an object that implements several of them has one count, and callers
// hold objects through CefRefPtr.

#include <atomic>
#include <cstddef>
#include <utility>

class CefBase {
public:
    virtual void AddRef() const = 0;
    // True when this call dropped the last reference (the object is then gone).
    virtual bool Release() const = 0;
    virtual bool HasOneRef() const = 0;

protected:
    virtual ~CefBase() = default;
};

// An atomic count for the implementations: starts at 0, the first CefRefPtr takes the
// first reference.
class CefRefCount {
public:
    void AddRef() const { m_count.fetch_add(1, std::memory_order_relaxed); }
    // True when the count reached zero.
    bool Release() const { return m_count.fetch_sub(1, std::memory_order_acq_rel) == 1; }
    bool HasOneRef() const { return m_count.load(std::memory_order_acquire) == 1; }

private:
    mutable std::atomic<int> m_count{0};
};

// Counting for a class that owns itself: `delete this` at zero.
#define CEF_IMPLEMENT_REFCOUNTING(ClassName)                             \
public:                                                                  \
    void AddRef() const override { m_refCount.AddRef(); }                \
    bool Release() const override {                                      \
        if (!m_refCount.Release()) return false;                         \
        delete static_cast<const ClassName*>(this);                      \
        return true;                                                     \
    }                                                                    \
    bool HasOneRef() const override { return m_refCount.HasOneRef(); }   \
                                                                         \
private:                                                                 \
    CefRefCount m_refCount

// A counted reference. Converts to the raw pointer, as callers test it with `if (p)`
// and pass it on with `p.get()`. It lets go through the Release that T declares, as the
// engine's own reference does. For an engine interface that is the count's; a class
// that declares a second, non-const Release of another meaning (a system's) has that one
// run when a reference of the class's own type lets go, and the count's when a reference
// to one of its interfaces does.
template <typename T>
class CefRefPtr {
public:
    CefRefPtr() = default;
    CefRefPtr(std::nullptr_t) {}
    CefRefPtr(T* p) : m_ptr(p) {
        if (m_ptr) m_ptr->AddRef();
    }
    CefRefPtr(const CefRefPtr& other) : CefRefPtr(other.m_ptr) {}
    CefRefPtr(CefRefPtr&& other) noexcept : m_ptr(std::exchange(other.m_ptr, nullptr)) {}
    template <typename U>
    CefRefPtr(const CefRefPtr<U>& other) : CefRefPtr(other.get()) {}
    ~CefRefPtr() {
        if (m_ptr) m_ptr->Release();
    }

    CefRefPtr& operator=(T* p) {
        CefRefPtr(p).swap(*this);
        return *this;
    }
    CefRefPtr& operator=(const CefRefPtr& other) {
        CefRefPtr(other).swap(*this);
        return *this;
    }
    CefRefPtr& operator=(CefRefPtr&& other) noexcept {
        CefRefPtr(std::move(other)).swap(*this);
        return *this;
    }
    template <typename U>
    CefRefPtr& operator=(const CefRefPtr<U>& other) {
        CefRefPtr(other.get()).swap(*this);
        return *this;
    }

    T* get() const { return m_ptr; }
    operator T*() const { return m_ptr; }
    T* operator->() const { return m_ptr; }
    T& operator*() const { return *m_ptr; }
    void swap(CefRefPtr& other) noexcept { std::swap(m_ptr, other.m_ptr); }

private:
    T* m_ptr = nullptr;
};
