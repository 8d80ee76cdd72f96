#include "wic/WinCodec.h"

HRESULT PropVariantClear(PROPVARIANT* value) {
    if (!value) return S_OK;
    // The values this layer hands out own no memory.
    PropVariantInit(value);
    return S_OK;
}
