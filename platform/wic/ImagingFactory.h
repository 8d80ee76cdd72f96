/*
 * One factory object answers both factory interfaces and makes decoders, converters, scalers and
 * format info; the format info carries only a bit count fixed when it is made.
 */
#pragma once
// The imaging factory, registered for both factory class ids, and the pixel-format
// information it hands out.

#include "wic/WinCodec.h"

class CWICImagingFactory : public ComObject<IWICImagingFactory2, IWICImagingFactory> {
public:
    HRESULT CreateDecoderFromFilename(LPCWSTR fileName, const GUID* vendor, DWORD desiredAccess,
                                      WICDecodeOptions metadataOptions,
                                      IWICBitmapDecoder** decoder) override;
    HRESULT CreateFormatConverter(IWICFormatConverter** converter) override;
    HRESULT CreateBitmapScaler(IWICBitmapScaler** scaler) override;
    HRESULT CreateComponentInfo(REFCLSID component, IWICComponentInfo** info) override;
};

class CWICPixelFormatInfo : public ComObject<IWICPixelFormatInfo, IWICComponentInfo> {
public:
    // The bit count is taken as given; CreateComponentInfo passes the table value of a known
    // format.
    explicit CWICPixelFormatInfo(UINT bitsPerPixel) : m_bitsPerPixel(bitsPerPixel) {}

    HRESULT GetComponentType(WICComponentType* type) override;
    HRESULT GetBitsPerPixel(UINT* bitsPerPixel) override;

private:
    UINT m_bitsPerPixel;
};
