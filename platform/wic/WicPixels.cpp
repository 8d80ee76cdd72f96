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

#define LUMA_WIC_FORMAT_BITS(name, index, bits) {GUID_WICPixelFormat##name, bits},
constexpr FormatBits kFormatBits[] = {LUMA_WIC_PIXEL_FORMATS(LUMA_WIC_FORMAT_BITS)};
#undef LUMA_WIC_FORMAT_BITS

struct FormatLayout {
    GUID format;
    PixelLayout layout;
};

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

std::uint16_t ReadChannel(const BYTE* p, int bytes) {
    // 16-bit channels are little-endian, as the formats define them.
    return bytes == 1 ? static_cast<std::uint16_t>(p[0] * 257u)
                      : static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

void WriteChannel(BYTE* p, int bytes, std::uint32_t value) {
    if (bytes == 1) {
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
    std::uint64_t bytes = (static_cast<std::uint64_t>(width) * bitsPerPixel + 7) / 8;
    return bytes > 0xFFFFFFFFu ? 0 : static_cast<UINT>(bytes);
}

void RowToRgba16(const PixelLayout& layout, const BYTE* source, UINT width,
                 const std::vector<WICColor>& palette, std::uint16_t* rgba) {
    const int pixelBytes = layout.channels * layout.bytesPerChannel;
    for (UINT x = 0; x < width; ++x, source += pixelBytes, rgba += 4) {
        if (layout.indexed) {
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

HRESULT ReadImage(IWICBitmapSource* source, Image& image) {
    HRESULT hr = source->GetSize(&image.width, &image.height);
    if (FAILED(hr)) return hr;
    hr = source->GetPixelFormat(&image.format);
    if (FAILED(hr)) return hr;
    UINT bits = BitsPerPixel(image.format);
    image.stride = RowBytes(image.width, bits);
    std::uint64_t size = static_cast<std::uint64_t>(image.stride) * image.height;
    if (bits == 0 || (image.width > 0 && image.stride == 0)) {
        return WINCODEC_ERR_UNSUPPORTEDPIXELFORMAT;
    }
    if (size > 0xFFFFFFFFu) return E_OUTOFMEMORY;
    try {
        image.pixels.resize(size);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    hr = source->CopyPixels(nullptr, image.stride, static_cast<UINT>(size), image.pixels.data());
    if (FAILED(hr)) return hr;
    const PixelLayout* layout = FindLayout(image.format);
    if (layout && layout->indexed) {
        CWICPalette* palette = new CWICPalette;
        hr = source->CopyPalette(palette);
        UINT count = 0;
        if (SUCCEEDED(hr)) hr = palette->GetColorCount(&count);
        if (SUCCEEDED(hr)) {
            image.palette.resize(count);
            hr = palette->GetColors(count, image.palette.data(), &count);
        }
        palette->Release();
    }
    return hr;
}

HRESULT CopyRect(const Image& image, const WICRect* rect, UINT stride, UINT bufferSize,
                 BYTE* buffer) {
    WICRect whole{0, 0, static_cast<INT>(image.width), static_cast<INT>(image.height)};
    const WICRect& r = rect ? *rect : whole;
    if (r.X < 0 || r.Y < 0 || r.Width < 0 || r.Height < 0 ||
        static_cast<std::uint64_t>(r.X) + r.Width > image.width ||
        static_cast<std::uint64_t>(r.Y) + r.Height > image.height) {
        return E_INVALIDARG;
    }
    if (r.Width == 0 || r.Height == 0) return S_OK;
    if (!buffer) return E_INVALIDARG;
    UINT bits = BitsPerPixel(image.format);
    std::uint64_t firstBit = static_cast<std::uint64_t>(r.X) * bits;
    if (firstBit % 8 != 0) return E_INVALIDARG;
    UINT rowBytes = RowBytes(static_cast<UINT>(r.Width), bits);
    if (stride < rowBytes) return E_INVALIDARG;
    if (static_cast<std::uint64_t>(stride) * (r.Height - 1) + rowBytes > bufferSize) {
        return WINCODEC_ERR_INSUFFICIENTBUFFER;
    }
    for (INT y = 0; y < r.Height; ++y) {
        const BYTE* from =
            image.pixels.data() + static_cast<std::size_t>(r.Y + y) * image.stride + firstBit / 8;
        std::memcpy(buffer + static_cast<std::size_t>(y) * stride, from, rowBytes);
    }
    return S_OK;
}

}  // namespace wic
