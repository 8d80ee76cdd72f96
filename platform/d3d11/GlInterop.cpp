/*
 * Implements the interop calls for the layer's 2D textures and reaches GL through the texture's
 * device; any other resource gets E_INVALIDARG, or nothing.
 */
#include "d3d11/GlInterop.h"

#include "d3d11/Resources.h"

namespace d3d11 {

HRESULT GetGlTexture(ID3D11Resource* resource, unsigned* name) {
    if (!name) return E_POINTER;
    *name = 0;
    CTexture2D* texture = AsTexture(resource);
    if (!texture || texture->Desc().SampleDesc.Count > 1) return E_INVALIDARG;
    if (!texture->Device()->Bind()) return DXGI_ERROR_DEVICE_REMOVED;
    *name = texture->Name();
    return S_OK;
}

void ReclaimGlState(ID3D11Resource* resource) {
    if (CTexture2D* texture = AsTexture(resource)) texture->Device()->ReclaimGl();
}

}  // namespace d3d11
