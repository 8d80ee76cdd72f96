/*
 * Scales a WIC bitmap source with Fant area averaging. Initialize records the source, the target
 * size and the output format, and an indexed source is given 32bppRGBA output because no palette
 * is offered. CopyPixels runs Scale on its first call and caches the result in m_image, so later
 * copies only cut rectangles from it. Scale is separable: each source row is read once, narrowed
 * to the target width with alpha premultiplied, summed into target rows with vertical weights, and
 * then un-premultiplied and converted to the output format.
 */
#include "wic/BitmapScaler.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <optional>

namespace {

// The source pixels one target pixel covers along one axis, with their shares.
struct Span {
    UINT first;
    std::vector<float> weights;
};

// For each target pixel, the covered source pixels and each one's share of the covered length. For
// 5 source pixels into 2, the scale is 2.5 and the weights are {0.4, 0.4, 0.2} from 0 and {0.2,
// 0.4, 0.4} from 2, so pixel 2 is shared and each set sums to 1. max(last, first + 1) ensures at
// least one weight.
std::vector<Span> AreaSpans(UINT sourceSize, UINT targetSize) {
    std::vector<Span> spans(targetSize);
    const double scale = static_cast<double>(sourceSize) / targetSize;
    for (UINT t = 0; t < targetSize; ++t) {
        double start = t * scale;
        double end = std::min((t + 1) * scale, static_cast<double>(sourceSize));
        UINT first = static_cast<UINT>(std::floor(start));
        UINT last = std::min(static_cast<UINT>(std::ceil(end)), sourceSize);
        spans[t].first = first;
        for (UINT s = first; s < std::max(last, first + 1); ++s) {
            double overlap = std::min<double>(s + 1, end) - std::max<double>(s, start);
            spans[t].weights.push_back(static_cast<float>(overlap / (end - start)));
        }
    }
    return spans;
}

// One row of 16-bit RGBA scaled to the target width: per target pixel, the sums of the
// covered pixels' premultiplied colours and of their alpha, each weighted by its share.
void Narrow(const std::uint16_t* rgba, const std::vector<Span>& columns, float* out) {
    for (std::size_t x = 0; x < columns.size(); ++x) {
        float acc[4] = {0, 0, 0, 0};
        const Span& span = columns[x];
        for (std::size_t i = 0; i < span.weights.size(); ++i) {
            const std::uint16_t* p = &rgba[(span.first + i) * 4];
            float w = span.weights[i];
            // Colour is weighted by alpha times share, so transparent pixels add nothing to
            // colour, while acc[3] sums the weighted alpha that later divides it out.
            float a = p[3] * w;
            acc[0] += p[0] * a;
            acc[1] += p[1] * a;
            acc[2] += p[2] * a;
            acc[3] += a;
        }
        std::copy_n(acc, 4, out + x * 4);
    }
}

}  // namespace

CWICBitmapScaler::~CWICBitmapScaler() {
    if (m_source) m_source->Release();
}

HRESULT CWICBitmapScaler::Initialize(IWICBitmapSource* source, UINT width, UINT height,
                                     WICBitmapInterpolationMode mode) {
    if (!source || width == 0 || height == 0) return E_INVALIDARG;
    // A second Initialize is refused, so the source and size cannot change under a cached image.
    if (m_source) return WINCODEC_ERR_WRONGSTATE;
    if (mode != WICBitmapInterpolationModeFant) return WINCODEC_ERR_UNSUPPORTEDOPERATION;
    HRESULT hr = wic::CheckImageSize(width, height);
    if (FAILED(hr)) return hr;
    WICPixelFormatGUID format;
    hr = source->GetPixelFormat(&format);
    if (FAILED(hr)) return hr;
    const wic::PixelLayout* layout = wic::FindLayout(format);
    if (!layout) return WINCODEC_ERR_UNSUPPORTEDPIXELFORMAT;
    source->AddRef();
    m_source = source;
    m_width = width;
    m_height = height;
    // Indexed formats are written as 32bppRGBA because CopyPalette never offers a palette.
    m_format = layout->indexed ? GUID_WICPixelFormat32bppRGBA : format;
    return S_OK;
}

HRESULT CWICBitmapScaler::GetSize(UINT* width, UINT* height) {
    if (!width || !height) return E_INVALIDARG;
    if (!m_source) return WINCODEC_ERR_NOTINITIALIZED;
    *width = m_width;
    *height = m_height;
    return S_OK;
}

HRESULT CWICBitmapScaler::GetPixelFormat(WICPixelFormatGUID* format) {
    if (!format) return E_INVALIDARG;
    if (!m_source) return WINCODEC_ERR_NOTINITIALIZED;
    *format = m_format;
    return S_OK;
}

HRESULT CWICBitmapScaler::CopyPalette(IWICPalette*) { return WINCODEC_ERR_PALETTEUNAVAILABLE; }

HRESULT CWICBitmapScaler::CopyPixels(const WICRect* rect, UINT stride, UINT bufferSize,
                                     BYTE* buffer) {
    if (!m_source) return WINCODEC_ERR_NOTINITIALIZED;
    // m_scaled is set only on success, so a failed Scale is retried on the next CopyPixels.
    if (!m_scaled) {
        HRESULT hr = Scale();
        if (FAILED(hr)) return hr;
        m_scaled = true;
    }
    return wic::CopyRect(m_image, rect, stride, bufferSize, buffer);
}

HRESULT CWICBitmapScaler::Scale() {
    wic::RowSource source;
    HRESULT hr = source.Open(m_source);
    if (FAILED(hr)) return hr;
    const wic::PixelLayout* to = wic::FindLayout(m_format);
    if (!to || source.width() == 0 || source.height() == 0) {
        return WINCODEC_ERR_UNSUPPORTEDPIXELFORMAT;
    }
    const UINT sourceWidth = source.width();
    wic::Image image;
    image.width = m_width;
    image.height = m_height;
    image.format = m_format;
    image.stride = wic::RowBytes(m_width, wic::BitsPerPixel(m_format));
    std::vector<Span> columns, rows;
    // The last source row read, scaled horizontally and premultiplied by alpha, and the
    // weighted sum of such rows that makes one target row. Target rows' spans only move
    // down and share at most their boundary row, so each source row is read once.
    std::vector<float> narrowed;
    // Empty at first, so the first row of the first span is always read.
    std::optional<UINT> narrowedRow;
    std::vector<float> sum;
    std::vector<std::uint16_t> rgba;
    try {
        image.pixels.resize(static_cast<std::size_t>(image.stride) * m_height);
        columns = AreaSpans(sourceWidth, m_width);
        rows = AreaSpans(source.height(), m_height);
        narrowed.resize(static_cast<std::size_t>(m_width) * 4);
        // The buffer holds a source row when reading (sourceWidth pixels) and the finished target
        // row when writing (m_width), so it takes the larger width.
        rgba.resize(static_cast<std::size_t>(std::max(sourceWidth, m_width)) * 4);
        sum.resize(static_cast<std::size_t>(m_width) * 4);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    for (UINT y = 0; y < m_height; ++y) {
        std::fill(sum.begin(), sum.end(), 0.0f);
        const Span& span = rows[y];
        for (std::size_t i = 0; i < span.weights.size(); ++i) {
            const UINT row = span.first + static_cast<UINT>(i);
            // In the 5-to-2 example, row 2 is read for target row 0 and reused for target row 1.
            if (narrowedRow != row) {
                hr = source.Read(0, static_cast<INT>(row), sourceWidth, rgba.data());
                if (FAILED(hr)) return hr;
                Narrow(rgba.data(), columns, narrowed.data());
                narrowedRow = row;
            }
            for (std::size_t k = 0; k < sum.size(); ++k) sum[k] += narrowed[k] * span.weights[i];
        }
        for (UINT x = 0; x < m_width; ++x) {
            float alpha = sum[x * 4 + 3];
            for (int c = 0; c < 3; ++c) {
                // Dividing by the summed alpha undoes the premultiplication, and a fully
                // transparent pixel gets colour 0. Adding 0.5 rounds to nearest before truncation,
                // and the clamp keeps the value in 16 bits.
                float value = alpha > 0.0f ? sum[x * 4 + c] / alpha : 0.0f;
                rgba[x * 4 + c] =
                    static_cast<std::uint16_t>(std::clamp(value + 0.5f, 0.0f, 65535.0f));
            }
            rgba[x * 4 + 3] = static_cast<std::uint16_t>(std::clamp(alpha + 0.5f, 0.0f, 65535.0f));
        }
        // Converts the 16-bit RGBA row to the output format, straight into row y of the image.
        wic::RowFromRgba16(*to, rgba.data(), m_width,
                           image.pixels.data() + static_cast<std::size_t>(y) * image.stride);
    }
    m_image = std::move(image);
    return S_OK;
}
