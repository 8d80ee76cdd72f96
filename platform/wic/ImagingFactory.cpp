/*
 * Provides the factory object and registers it at static initialisation under both class ids. It
 * opens a PNG decoder for a file name and hands out format converters and scalers, which the
 * caller must initialise. It also gives pixel-format info for formats WicPixels knows.
 */
#include "wic/ImagingFactory.h"

#include "wic/BitmapScaler.h"
#include "wic/FormatConverter.h"
#include "wic/PngDecoder.h"
#include "wic/WicPixels.h"

const CLSID CLSID_WICImagingFactory = {
    0x5A1C0E32, 0x3B7D, 0x4F52, {0x9C, 0x41, 0x6C, 0x75, 0x6D, 0x61, 0x02, 0x01}};
const CLSID CLSID_WICImagingFactory2 = {
    0x5A1C0E32, 0x3B7D, 0x4F52, {0x9C, 0x41, 0x6C, 0x75, 0x6D, 0x61, 0x02, 0x02}};

namespace {

// QueryInterface gives the caller its reference; releasing the one from new leaves the caller's as
// the only one, and frees the object when the query fails.
HRESULT MakeFactory(REFIID riid, void** object) {
    auto* factory = new CWICImagingFactory;
    HRESULT hr = factory->QueryInterface(riid, object);
    factory->Release();
    return hr;
}

// Both ids map to the same maker, so either yields an object that answers both factory interfaces.
const bool g_registered = RegisterComClass(CLSID_WICImagingFactory, MakeFactory) &&
                          RegisterComClass(CLSID_WICImagingFactory2, MakeFactory);

}  // namespace

HRESULT CWICImagingFactory::CreateDecoderFromFilename(LPCWSTR fileName, const GUID*,
                                                      DWORD desiredAccess, WICDecodeOptions,
                                                      IWICBitmapDecoder** decoder) {
    if (!decoder) return E_INVALIDARG;
    *decoder = nullptr;
    // Vendor and metadata options are ignored; the file must be opened for reading, and only PNG
    // content is decoded.
    if (!fileName || !(desiredAccess & GENERIC_READ)) return E_INVALIDARG;
    return CPngDecoder::Open(fileName, decoder);
}

HRESULT CWICImagingFactory::CreateFormatConverter(IWICFormatConverter** converter) {
    if (!converter) return E_INVALIDARG;
    *converter = new CWICFormatConverter;
    return S_OK;
}

HRESULT CWICImagingFactory::CreateBitmapScaler(IWICBitmapScaler** scaler) {
    if (!scaler) return E_INVALIDARG;
    *scaler = new CWICBitmapScaler;
    return S_OK;
}

HRESULT CWICImagingFactory::CreateComponentInfo(REFCLSID component, IWICComponentInfo** info) {
    if (!info) return E_INVALIDARG;
    *info = nullptr;
    if (!wic::IsKnownFormat(component)) return WINCODEC_ERR_COMPONENTNOTFOUND;
    *info = new CWICPixelFormatInfo(wic::BitsPerPixel(component));
    return S_OK;
}

HRESULT CWICPixelFormatInfo::GetComponentType(WICComponentType* type) {
    if (!type) return E_INVALIDARG;
    *type = WICPixelFormat;
    return S_OK;
}

HRESULT CWICPixelFormatInfo::GetBitsPerPixel(UINT* bitsPerPixel) {
    if (!bitsPerPixel) return E_INVALIDARG;
    *bitsPerPixel = m_bitsPerPixel;
    return S_OK;
}
