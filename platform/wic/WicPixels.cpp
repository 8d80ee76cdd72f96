/*
 * Holds the pixel-format tables and the row helpers shared by the converter and decoder.
 * Conversion goes through four 16-bit channels per pixel, in red, green, blue, alpha order, so any
 * layout reaches any non-indexed one in two steps. CheckCopy validates a CopyPixels request and
 * RowSource pulls single rows from any source as 16-bit RGBA. CopyRect serves rectangles from a
 * decoded Image.
 */
#include "wic/WicPixels.h"

#include <cstring>
#include <new>

#include "wic/Palette.h"

namespace wic {

namespace {

struct FormatBits {
    GUID format;
    UINT bits;
};

// Expands the format list into one format and bit-count entry each; a format with no kLayouts
// entry has a bit count but no conversion.
#define LUMA_WIC_FORMAT_BITS(name, index, bits) {GUID_WICPixelFormat##name, bits},
constexpr FormatBits kFormatBits[] = {LUMA_WIC_PIXEL_FORMATS(LUMA_WIC_FORMAT_BITS)};
#undef LUMA_WIC_FORMAT_BITS

struct FormatLayout {
    GUID format;
    PixelLayout layout;
};

// Each layout lists channel count, bytes per channel, whether colour is stored blue first, and
// whether pixels are palette indices.
constexpr FormatLayout kLayouts[] = {
    {GUID_WICPixelFormat8bppGray, {1, 1, false, false}},
    {GUID_WICPixelFormat16bppGray, {1, 2, false, false}},
    {GUID_WICPixelFormat24bppRGB, {3, 1, false, false}},
    {GUID_WICPixelFormat24bppBGR, {3, 1, true, false}},
    {GUID_WICPixelFormat32bppRGBA, {4, 1, false, false}},
    {GUID_WICPixelFormat32bppBGRA, {4, 1, true, false}},
    {GUID_WICPixelFormat48bppRGB, {3, 2, false, false}},
    {GUID_WICPixelFormat48bppBGR, {3, 2, true, false}},
    {GUID_WICPixelFormat64bppRGBA, {4, 2, false, false}},
    {GUID_WICPixelFormat64bppBGRA, {4, 2, true, false}},
    {GUID_WICPixelFormat8bppIndexed, {1, 1, false, true}},
};

// An 8-bit value times 257 fills 16 bits exactly: 0xFF becomes 0xFFFF and 0x80 becomes 0x8080.
std::uint16_t ReadChannel(const BYTE* p, int bytes) {
    // 16-bit channels are little-endian, as the formats define them.
    return bytes == 1 ? static_cast<std::uint16_t>(p[0] * 257u)
                      : static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

void WriteChannel(BYTE* p, int bytes, std::uint32_t value) {
    if (bytes == 1) {
        // Rounds to nearest when narrowing: 0x8080 gives (32896 × 255 + 32767) / 65535 = 128, so
        // 8-bit values round-trip through ReadChannel.
        p[0] = static_cast<BYTE>((value * 255u + 32767u) / 65535u);
    } else {
        p[0] = static_cast<BYTE>(value & 0xFF);
        p[1] = static_cast<BYTE>(value >> 8);
    }
}

}  // namespace

bool IsKnownFormat(REFWICPixelFormatGUID format) {
    for (const FormatBits& entry : kFormatBits) {
        if (entry.format == format) return true;
    }
    return false;
}

UINT BitsPerPixel(REFWICPixelFormatGUID format) {
    for (const FormatBits& entry : kFormatBits) {
        if (entry.format == format) return entry.bits;
    }
    return 0;
}

const PixelLayout* FindLayout(REFWICPixelFormatGUID format) {
    for (const FormatLayout& entry : kLayouts) {
        if (entry.format == format) return &entry.layout;
    }
    return nullptr;
}

UINT RowBytes(UINT width, UINT bitsPerPixel) {
    // Rounds up to whole bytes in 64 bits: 3 pixels at 1 bit need 1 byte, 5 at 24 bits need 15. A
    // size past 32 bits comes back as 0, which RowSource::Open refuses.
    std::uint64_t bytes = (static_cast<std::uint64_t>(width) * bitsPerPixel + 7) / 8;
    return bytes > 0xFFFFFFFFu ? 0 : static_cast<UINT>(bytes);
}

void RowToRgba16(const PixelLayout& layout, const BYTE* source, UINT width,
                 const std::vector<WICColor>& palette, std::uint16_t* rgba) {
    const int pixelBytes = layout.channels * layout.bytesPerChannel;
    for (UINT x = 0; x < width; ++x, source += pixelBytes, rgba += 4) {
        if (layout.indexed) {
            // An index past the palette's end reads as opaque black.
            WICColor c = source[0] < palette.size() ? palette[source[0]] : 0xFF000000u;
            rgba[0] = static_cast<std::uint16_t>(((c >> 16) & 0xFF) * 257u);
            rgba[1] = static_cast<std::uint16_t>(((c >> 8) & 0xFF) * 257u);
            rgba[2] = static_cast<std::uint16_t>((c & 0xFF) * 257u);
            rgba[3] = static_cast<std::uint16_t>((c >> 24) * 257u);
            continue;
        }
        const int b = layout.bytesPerChannel;
        if (layout.channels == 1) {
            rgba[0] = rgba[1] = rgba[2] = ReadChannel(source, b);
            rgba[3] = 0xFFFF;
            continue;
        }
        std::uint16_t first = ReadChannel(source, b);
        std::uint16_t third = ReadChannel(source + 2 * b, b);
        rgba[0] = layout.bgr ? third : first;
        rgba[1] = ReadChannel(source + b, b);
        rgba[2] = layout.bgr ? first : third;
        rgba[3] = layout.alpha() ? ReadChannel(source + 3 * b, b) : 0xFFFF;
    }
}

void RowFromRgba16(const PixelLayout& layout, const std::uint16_t* rgba, UINT width, BYTE* out) {
    const int b = layout.bytesPerChannel;
    const int pixelBytes = layout.channels * b;
    for (UINT x = 0; x < width; ++x, rgba += 4, out += pixelBytes) {
        if (layout.channels == 1) {
            // Rec. 601 luma; alpha has no place in a gray pixel.
            std::uint32_t luma = (299u * rgba[0] + 587u * rgba[1] + 114u * rgba[2] + 500u) / 1000u;
            WriteChannel(out, b, luma);
            continue;
        }
        WriteChannel(out, b, layout.bgr ? rgba[2] : rgba[0]);
        WriteChannel(out + b, b, rgba[1]);
        WriteChannel(out + 2 * b, b, layout.bgr ? rgba[0] : rgba[2]);
        if (layout.alpha()) WriteChannel(out + 3 * b, b, rgba[3]);
    }
}

HRESULT CheckImageSize(UINT width, UINT height) {
    if (width > kMaxImageSide || height > kMaxImageSide ||
        static_cast<std::uint64_t>(width) * height > kMaxImagePixels) {
        return WINCODEC_ERR_IMAGESIZEOUTOFRANGE;
    }
    return S_OK;
}

// Open must succeed before Read; an indexed source's palette is copied here through a palette of
// this layer, so every row converts without asking again.
HRESULT RowSource::Open(IWICBitmapSource* source) {
    m_source = source;
    HRESULT hr = source->GetSize(&m_width, &m_height);
    if (FAILED(hr)) return hr;
    WICPixelFormatGUID format;
    hr = source->GetPixelFormat(&format);
    if (FAILED(hr)) return hr;
    m_bits = BitsPerPixel(format);
    m_layout = FindLayout(format);
    if (!m_layout || (m_width > 0 && RowBytes(m_width, m_bits) == 0)) {
        return WINCODEC_ERR_UNSUPPORTEDPIXELFORMAT;
    }
    m_palette.clear();
    if (!m_layout->indexed) return S_OK;
    CWICPalette* palette = new CWICPalette;
    hr = source->CopyPalette(palette);
    UINT count = 0;
    if (SUCCEEDED(hr)) hr = palette->GetColorCount(&count);
    if (SUCCEEDED(hr)) {
        m_palette.resize(count);
        hr = palette->GetColors(count, m_palette.data(), &count);
    }
    palette->Release();
    return hr;
}

// Reads a row segment through the source's own CopyPixels with a stride of one row, then widens it
// into rgba, which must hold width × 4 values.
HRESULT RowSource::Read(INT x, INT y, UINT width, std::uint16_t* rgba) {
    UINT rowBytes = RowBytes(width, m_bits);
    try {
        m_row.resize(rowBytes);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    WICRect row{x, y, static_cast<INT>(width), 1};
    HRESULT hr = m_source->CopyPixels(&row, rowBytes, rowBytes, m_row.data());
    if (FAILED(hr)) return hr;
    RowToRgba16(*m_layout, m_row.data(), width, m_palette, rgba);
    return S_OK;
}

HRESULT CheckCopy(UINT width, UINT height, UINT bitsPerPixel, const WICRect* rect, UINT stride,
                  UINT bufferSize, const BYTE* buffer, WICRect& area) {
    area = rect ? *rect : WICRect{0, 0, static_cast<INT>(width), static_cast<INT>(height)};
    const WICRect& r = area;
    // Sums are taken in 64 bits so X plus Width cannot wrap past the image size.
    if (r.X < 0 || r.Y < 0 || r.Width < 0 || r.Height < 0 ||
        static_cast<std::uint64_t>(r.X) + r.Width > width ||
        static_cast<std::uint64_t>(r.Y) + r.Height > height) {
        return E_INVALIDARG;
    }
    // An empty area is checked before the buffer, so a null buffer passes for it; callers turn
    // S_FALSE into S_OK and copy nothing.
    if (r.Width == 0 || r.Height == 0) return S_FALSE;
    if (!buffer) return E_INVALIDARG;
    // The area must start on a byte boundary: at 1 bit per pixel X 8 passes but X 3 fails.
    if (static_cast<std::uint64_t>(r.X) * bitsPerPixel % 8 != 0) return E_INVALIDARG;
    UINT rowBytes = RowBytes(static_cast<UINT>(r.Width), bitsPerPixel);
    if (stride < rowBytes) return E_INVALIDARG;
    // The last row needs only its own bytes, not a full stride: 3 rows of 10 bytes at stride 12
    // need 34 bytes.
    if (static_cast<std::uint64_t>(stride) * (r.Height - 1) + rowBytes > bufferSize) {
        return WINCODEC_ERR_INSUFFICIENTBUFFER;
    }
    return S_OK;
}

HRESULT CopyRect(const Image& image, const WICRect* rect, UINT stride, UINT bufferSize,
                 BYTE* buffer) {
    UINT bits = BitsPerPixel(image.format);
    WICRect r;
    HRESULT hr = CheckCopy(image.width, image.height, bits, rect, stride, bufferSize, buffer, r);
    if (hr != S_OK) return FAILED(hr) ? hr : S_OK;
    UINT rowBytes = RowBytes(static_cast<UINT>(r.Width), bits);
    std::size_t firstByte = static_cast<std::size_t>(r.X) * bits / 8;
    for (INT y = 0; y < r.Height; ++y) {
        const BYTE* from =
            image.pixels.data() + static_cast<std::size_t>(r.Y + y) * image.stride + firstByte;
        std::memcpy(buffer + static_cast<std::size_t>(y) * stride, from, rowBytes);
    }
    return S_OK;
}

}  // namespace wic
