#pragma once
// Pixel handling shared by the decoder, the format converter and the scaler: the
// size cap, the bits per pixel of every named format, the layouts this layer can read
// and write, row conversion through 16-bit RGBA, reading a source row by row, and
// copying a rectangle out of an image.

#include <cstdint>
#include <vector>

#include "wic/WinCodec.h"

namespace wic {

// The largest picture the layer decodes or scales to: 16384 × 16384 pixels in all (the
// largest texture a device takes) and 65536 on a side (so that a long panorama still
// decodes, to be scaled down to fit). At the cap a 16-bit RGBA picture is 2 GiB already.
// The decoder refuses a header past it, and the scaler such a target, with
// WINCODEC_ERR_IMAGESIZEOUTOFRANGE before any pixel memory is taken.
constexpr std::uint64_t kMaxImagePixels = 16384ull * 16384ull;
constexpr UINT kMaxImageSide = 65536;

// S_OK, or WINCODEC_ERR_IMAGESIZEOUTOFRANGE past the cap.
HRESULT CheckImageSize(UINT width, UINT height);

// Whether the layer names the format, and its bits per pixel (0 when it does not).
bool IsKnownFormat(REFWICPixelFormatGUID format);
UINT BitsPerPixel(REFWICPixelFormatGUID format);

// A format whose pixels the layer converts and scales: 8- or 16-bit channels in
// gray, RGB or RGBA order (BGR when bgr), or 8-bit palette indices.
struct PixelLayout {
    int channels;
    int bytesPerChannel;
    bool bgr;
    bool indexed;
    bool alpha() const { return channels == 4; }
};
const PixelLayout* FindLayout(REFWICPixelFormatGUID format);

// One row into 16-bit RGBA (four values per pixel) and back. Indices look their
// colour up in the palette (an index past its end is opaque black).
void RowToRgba16(const PixelLayout& layout, const BYTE* source, UINT width,
                 const std::vector<WICColor>& palette, std::uint16_t* rgba);
void RowFromRgba16(const PixelLayout& layout, const std::uint16_t* rgba, UINT width, BYTE* out);

// A whole image in memory, as a bitmap source's CopyPixels delivers it.
struct Image {
    UINT width = 0;
    UINT height = 0;
    WICPixelFormatGUID format{};
    UINT stride = 0;
    std::vector<BYTE> pixels;
    std::vector<WICColor> palette;
};

// A source's rows pulled one at a time as 16-bit RGBA, so that converting or scaling a
// picture never holds the whole source. The source is the caller's to keep alive.
class RowSource {
public:
    // Reads the source's size, format and, for indices, palette.
    HRESULT Open(IWICBitmapSource* source);
    UINT width() const { return m_width; }
    UINT height() const { return m_height; }
    // Columns x to x + width of row y into rgba (four values a pixel).
    HRESULT Read(INT x, INT y, UINT width, std::uint16_t* rgba);

private:
    IWICBitmapSource* m_source = nullptr;
    UINT m_width = 0;
    UINT m_height = 0;
    UINT m_bits = 0;
    const PixelLayout* m_layout = nullptr;
    std::vector<WICColor> m_palette;
    std::vector<BYTE> m_row;
};

// The argument checks of CopyPixels on a width × height picture: S_OK with the
// rectangle to copy in area, S_FALSE when it is empty, else the failure.
HRESULT CheckCopy(UINT width, UINT height, UINT bitsPerPixel, const WICRect* rect, UINT stride,
                  UINT bufferSize, const BYTE* buffer, WICRect& area);

// CopyPixels on an image in memory: argument checks and the row copy.
HRESULT CopyRect(const Image& image, const WICRect* rect, UINT stride, UINT bufferSize,
                 BYTE* buffer);

// Bytes per row of width pixels, or 0 when that does not fit in 32 bits.
UINT RowBytes(UINT width, UINT bitsPerPixel);

}  // namespace wic
