/*
 * Keeps a process-wide list of class factories, guarded by one mutex, which CoCreateInstance
 * searches by class id. Apartment initialisation is only a per-thread count.
 */
#include "win32/Com.h"

#include <cstdlib>
#include <mutex>
#include <vector>

namespace {

struct Registration {
    CLSID clsid;
    ComClassFactory factory;
};

std::mutex& RegistryMutex() {
    static std::mutex mutex;
    return mutex;
}

std::vector<Registration>& Registry() {
    static std::vector<Registration> registry;
    return registry;
}

// The first CoInitializeEx on a thread gives S_OK and later ones give S_FALSE; the mode is
// ignored, and CoUninitialize never takes the count below zero.
thread_local int t_initCount = 0;

}  // namespace

bool RegisterComClass(REFCLSID clsid, ComClassFactory factory) {
    std::lock_guard lock(RegistryMutex());
    Registry().push_back({clsid, factory});
    return true;
}

HRESULT CoInitializeEx(void*, DWORD) { return t_initCount++ == 0 ? S_OK : S_FALSE; }

void CoUninitialize() {
    if (t_initCount > 0) --t_initCount;
}

HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD, REFIID riid, void** object) {
    if (!object) return E_POINTER;
    *object = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    ComClassFactory factory = nullptr;
    {
        std::lock_guard lock(RegistryMutex());
        for (const Registration& r : Registry()) {
            // The scan runs to the end, so a class id registered twice resolves to the later
            // factory. That factory is then called outside the lock.
            if (r.clsid == clsid) factory = r.factory;
        }
    }
    if (!factory) return REGDB_E_CLASSNOTREG;
    return factory(riid, object);
}

void* CoTaskMemAlloc(SIZE_T size) { return std::malloc(size); }

void CoTaskMemFree(void* memory) { std::free(memory); }
