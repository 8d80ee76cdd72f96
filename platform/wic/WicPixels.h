#pragma once
// Pixel handling shared by the decoder, the format converter and the scaler: the
// bits per pixel of every named format, the layouts this layer can read and write,
// row conversion through 16-bit RGBA, and copying a rectangle out of an image.

#include <cstdint>
#include <vector>

#include "wic/WinCodec.h"

namespace wic {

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

// Reads every pixel (and the palette of an indexed format) of a source.
HRESULT ReadImage(IWICBitmapSource* source, Image& image);

// CopyPixels on an image in memory: argument checks and the row copy.
HRESULT CopyRect(const Image& image, const WICRect* rect, UINT stride, UINT bufferSize,
                 BYTE* buffer);

// Bytes per row of width pixels, or 0 when that does not fit in 32 bits.
UINT RowBytes(UINT width, UINT bitsPerPixel);

}  // namespace wic
