#pragma once
// Handing a texture to GL code outside the layer in this process (an OpenVR
// runtime's Submit): the GL texture behind it, with the device's context current.
//
// The texture is stored top row first (Direct3D's order), so a GL reader that takes
// row 0 as the bottom sees it upside down, and through the layer's swizzle where the
// format has one (BGRA formats are stored as RGBA). The GL code must not delete it.
//
// A frame call (Device.h): it makes the device's context current on the calling
// thread, which must be the thread running frames; the context stays current there
// for the caller's GL calls.

#include "d3d11/D3D11.h"

namespace d3d11 {

// S_OK and the name of a single-sampled 2D texture; E_INVALIDARG for a null or other
// resource or a multisampled texture (no GL 2D texture to read); DXGI_ERROR_DEVICE_REMOVED
// when the context is current on another thread.
HRESULT GetGlTexture(ID3D11Resource* resource, unsigned* name);

// After GL code outside the layer ran in the context of the resource's device (it may
// have bound or set anything): the device's next call puts the layer's GL state back.
// A frame call like GetGlTexture; nothing happens for a resource of no layer device.
void ReclaimGlState(ID3D11Resource* resource);

}  // namespace d3d11
