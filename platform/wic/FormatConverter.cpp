/*
 * Converts one bitmap source into another pixel format on each copy. Initialize checks once that
 * the source format has a layout and the target is non-indexed. Each CopyPixels call then reopens
 * the source through RowSource and reads the asked rectangle one row at a time as 16-bit RGBA. It
 * packs each row into the target layout straight into the caller's buffer. The size is the
 * source's, unchanged; only the format differs.
 */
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
    // A converter is bound once; a second Initialize is refused rather than switching sources.
    if (m_source) return WINCODEC_ERR_WRONGSTATE;
    WICPixelFormatGUID sourceFormat;
    HRESULT hr = source->GetPixelFormat(&sourceFormat);
    if (FAILED(hr)) return hr;
    BOOL can = FALSE;
    // CanConvert only fails on a null pointer, so its result is not checked; can stays FALSE for
    // unknown formats.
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

// Every accepted target is non-indexed, so there is never a palette to copy.
HRESULT CWICFormatConverter::CopyPalette(IWICPalette*) { return WINCODEC_ERR_PALETTEUNAVAILABLE; }

HRESULT CWICFormatConverter::CopyPixels(const WICRect* rect, UINT stride, UINT bufferSize,
                                        BYTE* buffer) {
    if (!m_source) return WINCODEC_ERR_NOTINITIALIZED;
    wic::RowSource rows;
    HRESULT hr = rows.Open(m_source);
    if (FAILED(hr)) return hr;
    const wic::PixelLayout* to = wic::FindLayout(m_format);
    if (!to) return WINCODEC_ERR_UNSUPPORTEDPIXELFORMAT;
    WICRect r;
    hr = wic::CheckCopy(rows.width(), rows.height(), wic::BitsPerPixel(m_format), rect, stride,
                        bufferSize, buffer, r);
    // S_FALSE from CheckCopy means an empty rectangle: nothing is copied and the caller sees S_OK.
    if (hr != S_OK) return FAILED(hr) ? hr : S_OK;
    std::vector<std::uint16_t> rgba;
    try {
        // One row of the rectangle, four 16-bit channels per pixel, reused for every row.
        rgba.resize(static_cast<std::size_t>(r.Width) * 4);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    for (INT y = 0; y < r.Height; ++y) {
        hr = rows.Read(r.X, r.Y + y, static_cast<UINT>(r.Width), rgba.data());
        if (FAILED(hr)) return hr;
        wic::RowFromRgba16(*to, rgba.data(), static_cast<UINT>(r.Width),
                           buffer + static_cast<std::size_t>(y) * stride);
    }
    return S_OK;
}
