#pragma once
// COM activation (ole32). Layers that provide COM classes register a factory for
// their class id; CoCreateInstance finds it there.

#include "win32/WinTypes.h"

constexpr DWORD CLSCTX_INPROC_SERVER = 0x1;
constexpr DWORD CLSCTX_ALL = 0x17;
constexpr DWORD COINIT_APARTMENTTHREADED = 0x2;
constexpr DWORD COINIT_MULTITHREADED = 0x0;
constexpr HRESULT RPC_E_CHANGED_MODE = static_cast<HRESULT>(0x80010106u);

HRESULT CoInitializeEx(void* reserved, DWORD coInit);
void CoUninitialize();
HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID riid,
                         void** object);

// Memory that a COM object hands to its caller (a display name), freed by the caller.
// CoTaskMemFree(nullptr) does nothing.
void* CoTaskMemAlloc(SIZE_T size);
void CoTaskMemFree(void* memory);

// Makes a new object of a registered class and returns the interface riid of it.
using ComClassFactory = HRESULT (*)(REFIID riid, void** object);

// Registers a class; the layer that implements it calls this from a static
// initialiser in the file that defines the class id, so that linking the id links
// the registration.
bool RegisterComClass(REFCLSID clsid, ComClassFactory factory);
