#include "wic/FormatConverter.h"

#include <new>

CWICFormatConverter::~CWICFormatConverter() {
    if (m_source) m_source->Release();
}

HRESULT CWICFormatConverter::CanConvert(REFWICPixelFormatGUID sourceFormat,
                                        REFWICPixelFormatGUID destinationFormat, BOOL* canConvert) {
    if (!canConvert) return E_INVALIDARG;
    const wic::PixelLayout* to = wic::FindLayout(destinationFormat);
    *canConvert = wic::FindLayout(sourceFormat) && to && !to->indexed;
    return S_OK;
}

HRESULT CWICFormatConverter::Initialize(IWICBitmapSource* source,
                                        REFWICPixelFormatGUID destinationFormat,
                                        WICBitmapDitherType, IWICPalette*, double,
                                        WICBitmapPaletteType) {
    if (!source) return E_INVALIDARG;
    if (m_source) return WINCODEC_ERR_WRONGSTATE;
    WICPixelFormatGUID sourceFormat;
    HRESULT hr = source->GetPixelFormat(&sourceFormat);
    if (FAILED(hr)) return hr;
    BOOL can = FALSE;
    CanConvert(sourceFormat, destinationFormat, &can);
    if (!can) return WINCODEC_ERR_UNSUPPORTEDOPERATION;
    source->AddRef();
    m_source = source;
    m_format = destinationFormat;
    return S_OK;
}

HRESULT CWICFormatConverter::GetSize(UINT* width, UINT* height) {
    if (!m_source) return WINCODEC_ERR_NOTINITIALIZED;
    return m_source->GetSize(width, height);
}

HRESULT CWICFormatConverter::GetPixelFormat(WICPixelFormatGUID* format) {
    if (!format) return E_INVALIDARG;
    if (!m_source) return WINCODEC_ERR_NOTINITIALIZED;
    *format = m_format;
    return S_OK;
}

HRESULT CWICFormatConverter::CopyPalette(IWICPalette*) { return WINCODEC_ERR_PALETTEUNAVAILABLE; }

HRESULT CWICFormatConverter::CopyPixels(const WICRect* rect, UINT stride, UINT bufferSize,
                                        BYTE* buffer) {
    if (!m_source) return WINCODEC_ERR_NOTINITIALIZED;
    if (!m_converted) {
        HRESULT hr = Convert();
        if (FAILED(hr)) return hr;
        m_converted = true;
    }
    return wic::CopyRect(m_image, rect, stride, bufferSize, buffer);
}

HRESULT CWICFormatConverter::Convert() {
    wic::Image source;
    HRESULT hr = wic::ReadImage(m_source, source);
    if (FAILED(hr)) return hr;
    const wic::PixelLayout* from = wic::FindLayout(source.format);
    const wic::PixelLayout* to = wic::FindLayout(m_format);
    if (!from || !to) return WINCODEC_ERR_UNSUPPORTEDPIXELFORMAT;
    wic::Image image;
    image.width = source.width;
    image.height = source.height;
    image.format = m_format;
    image.stride = wic::RowBytes(source.width, wic::BitsPerPixel(m_format));
    std::vector<std::uint16_t> rgba;
    try {
        image.pixels.resize(static_cast<std::size_t>(image.stride) * image.height);
        rgba.resize(static_cast<std::size_t>(source.width) * 4);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    for (UINT y = 0; y < source.height; ++y) {
        wic::RowToRgba16(*from, source.pixels.data() + static_cast<std::size_t>(y) * source.stride,
                         source.width, source.palette, rgba.data());
        wic::RowFromRgba16(*to, rgba.data(), source.width,
                           image.pixels.data() + static_cast<std::size_t>(y) * image.stride);
    }
    m_image = std::move(image);
    return S_OK;
}
