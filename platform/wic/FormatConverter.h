#pragma once
// Converts a bitmap source's pixels into another format. Any layout of WicPixels
// converts into any non-indexed one; dithering and palettes do not apply to these
// targets, so the dither, palette and alpha-threshold arguments are accepted and
// have no effect. Each copy converts the rows it delivers as it pulls them from the
// source, so the converter holds no picture of its own.

#include "wic/WicPixels.h"
#include "wic/WinCodec.h"

class CWICFormatConverter : public ComObject<IWICFormatConverter, IWICBitmapSource> {
public:
    ~CWICFormatConverter() override;

    HRESULT Initialize(IWICBitmapSource* source, REFWICPixelFormatGUID destinationFormat,
                       WICBitmapDitherType dither, IWICPalette* palette,
                       double alphaThresholdPercent, WICBitmapPaletteType paletteType) override;
    HRESULT CanConvert(REFWICPixelFormatGUID sourceFormat, REFWICPixelFormatGUID destinationFormat,
                       BOOL* canConvert) override;

    HRESULT GetSize(UINT* width, UINT* height) override;
    HRESULT GetPixelFormat(WICPixelFormatGUID* format) override;
    HRESULT CopyPalette(IWICPalette* palette) override;
    HRESULT CopyPixels(const WICRect* rect, UINT stride, UINT bufferSize, BYTE* buffer) override;

private:
    IWICBitmapSource* m_source = nullptr;
    WICPixelFormatGUID m_format{};
};
