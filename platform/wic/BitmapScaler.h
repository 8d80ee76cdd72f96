#pragma once
// Resamples a bitmap source to another size with Fant interpolation: every target
// pixel is the area-weighted mean of the source pixels it covers (colours weighted
// by their alpha, so transparent pixels lend no colour). The result keeps the
// source's format; indexed sources come out as 32bppRGBA. The source is read a row at
// a time, top to bottom, so only the scaled picture is held; its size is capped as a
// decoded picture's is.

#include "wic/WicPixels.h"
#include "wic/WinCodec.h"

class CWICBitmapScaler : public ComObject<IWICBitmapScaler, IWICBitmapSource> {
public:
    ~CWICBitmapScaler() override;

    HRESULT Initialize(IWICBitmapSource* source, UINT width, UINT height,
                       WICBitmapInterpolationMode mode) override;

    HRESULT GetSize(UINT* width, UINT* height) override;
    HRESULT GetPixelFormat(WICPixelFormatGUID* format) override;
    HRESULT CopyPalette(IWICPalette* palette) override;
    HRESULT CopyPixels(const WICRect* rect, UINT stride, UINT bufferSize, BYTE* buffer) override;

private:
    HRESULT Scale();

    IWICBitmapSource* m_source = nullptr;
    UINT m_width = 0;
    UINT m_height = 0;
    WICPixelFormatGUID m_format{};
    bool m_scaled = false;
    wic::Image m_image;
};
