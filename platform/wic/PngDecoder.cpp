/*
 * Decodes PNG files with libpng from a copy of the whole file in memory. Open checks the
 * signature, and ReadHeader records size, format, palette and sRGB intent in a PngFile shared by
 * the decoder, frames and metadata readers. Non-interlaced copies pull rows through one kept
 * reader, which restarts only for a row above the last decoded one. Interlaced files are decoded
 * whole on the first copy. A failed copy is stored and returned by every later one.
 */
#include "wic/PngDecoder.h"

#include <png.h>

#include <cstring>
#include <cwchar>
#include <memory>
#include <new>
#include <string>

#include "win32/Kernel.h"
#include "win32/Text.h"

namespace {

struct MemoryReader {
    const BYTE* data;
    std::size_t size;
    std::size_t position;
};

// libpng's read callback: a request past the end raises a libpng error, which unwinds to the
// caller's setjmp instead of reading past the buffer.
void ReadFromMemory(png_structp png, png_bytep out, png_size_t length) {
    auto* reader = static_cast<MemoryReader*>(png_get_io_ptr(png));
    // Written as a difference so position plus length cannot overflow; position never passes size,
    // since it only advances after this check.
    if (reader->size - reader->position < length) png_error(png, "truncated");
    std::memcpy(out, reader->data + reader->position, length);
    reader->position += length;
}

// libpng reports through these: no text on stderr, a failure unwinds to setjmp.
void OnPngError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void OnPngWarning(png_structp, png_const_charp) {}

}  // namespace

namespace wic {

// libpng's reader over a file's bytes in memory.
class PngReadStruct {
public:
    // A failed create leaves m_png or m_info null, which Valid reports; the read function is set
    // only once both exist.
    explicit PngReadStruct(const std::vector<BYTE>& bytes)
        : m_reader{bytes.data(), bytes.size(), 0} {
        m_png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, OnPngError, OnPngWarning);
        if (m_png) m_info = png_create_info_struct(m_png);
        if (m_info) png_set_read_fn(m_png, &m_reader, ReadFromMemory);
    }
    ~PngReadStruct() { png_destroy_read_struct(&m_png, m_info ? &m_info : nullptr, nullptr); }
    // Not copyable: libpng keeps a pointer to m_reader, so the object must stay where it was
    // built.
    PngReadStruct(const PngReadStruct&) = delete;
    PngReadStruct& operator=(const PngReadStruct&) = delete;
    bool Valid() const { return m_info != nullptr; }
    png_structp png() const { return m_png; }
    png_infop info() const { return m_info; }

private:
    MemoryReader m_reader;
    png_structp m_png = nullptr;
    png_infop m_info = nullptr;
};

PngFile::PngFile() = default;
PngFile::~PngFile() = default;

}  // namespace wic

namespace {

using wic::PngReadStruct;

// Sets libpng's transforms for the layout this layer hands out and returns the
// pixel format of the result: indices stay indices (one byte each), low-depth gray
// widens to 8 bits, transparency becomes an alpha channel (gray then turns RGBA),
// and 16-bit samples become little-endian.
GUID ConfigureTransforms(png_structp png, png_infop info) {
    int colorType = png_get_color_type(png, info);
    int bitDepth = png_get_bit_depth(png, info);
    bool transparency = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
    // Lets libpng combine the passes of an interlaced file as rows are read.
    png_set_interlace_handling(png);
    if (bitDepth == 16) png_set_swap(png);
    // Palette images stay indices even with tRNS, since ReadHeader folds the palette's alpha into
    // the colour table; packing spreads 1, 2 or 4-bit indices to a byte each.
    if (colorType == PNG_COLOR_TYPE_PALETTE) {
        if (bitDepth < 8) png_set_packing(png);
        return GUID_WICPixelFormat8bppIndexed;
    }
    bool wide = bitDepth == 16;
    // Example: 2-bit gray without tRNS widens to 8 bits and gives 8bppGray; with tRNS it falls
    // through and becomes 32bppRGBA.
    if (colorType == PNG_COLOR_TYPE_GRAY && !transparency) {
        if (bitDepth < 8) png_set_expand_gray_1_2_4_to_8(png);
        return wide ? GUID_WICPixelFormat16bppGray : GUID_WICPixelFormat8bppGray;
    }
    if (colorType == PNG_COLOR_TYPE_RGB && !transparency) {
        return wide ? GUID_WICPixelFormat48bppRGB : GUID_WICPixelFormat24bppRGB;
    }
    // Every case left has or gains alpha: RGBA and gray-alpha types, and gray or RGB with tRNS;
    // gray is copied into all three colour channels.
    if (transparency) png_set_tRNS_to_alpha(png);
    if (colorType == PNG_COLOR_TYPE_GRAY || colorType == PNG_COLOR_TYPE_GRAY_ALPHA) {
        if (bitDepth < 8) png_set_expand_gray_1_2_4_to_8(png);
        png_set_gray_to_rgb(png);
    }
    return wide ? GUID_WICPixelFormat64bppRGBA : GUID_WICPixelFormat32bppRGBA;
}

HRESULT ReadHeader(wic::PngFile& file) {
    PngReadStruct read(file.bytes);
    if (!read.Valid()) return E_OUTOFMEMORY;
    png_structp png = read.png();
    png_infop info = read.info();
    // Reserved before setjmp so the push_back calls below, at most 256, never reallocate after the
    // jump point.
    file.palette.reserve(256);
    if (setjmp(png_jmpbuf(png))) return WINCODEC_ERR_BADHEADER;
    png_read_info(png, info);
    file.width = png_get_image_width(png, info);
    file.height = png_get_image_height(png, info);
    HRESULT size = wic::CheckImageSize(file.width, file.height);
    if (FAILED(size)) return size;
    file.interlaced = png_get_interlace_type(png, info) != PNG_INTERLACE_NONE;
    file.format = ConfigureTransforms(png, info);
    png_colorp colors = nullptr;
    int colorCount = 0;
    if (png_get_PLTE(png, info, &colors, &colorCount)) {
        png_bytep alpha = nullptr;
        int alphaCount = 0;
        png_get_tRNS(png, info, &alpha, &alphaCount, nullptr);
        for (int i = 0; i < colorCount && i < 256; ++i) {
            // Entries beyond the tRNS table are opaque; an opaque red entry packs as 0xFFFF0000.
            WICColor a = i < alphaCount ? alpha[i] : 0xFF;
            file.palette.push_back(a << 24 | WICColor{colors[i].red} << 16 |
                                   WICColor{colors[i].green} << 8 | colors[i].blue);
        }
    }
    int intent = 0;
    if (png_get_sRGB(png, info, &intent)) {
        file.hasSrgb = true;
        file.renderingIntent = static_cast<BYTE>(intent);
    }
    return S_OK;
}

// A new reader at the file's first row, set to deliver rows in the file's pixel format.
HRESULT StartReader(wic::PngFile& file) {
    file.reader.reset();
    file.rowsRead = 0;
    std::unique_ptr<PngReadStruct> reader(new (std::nothrow) PngReadStruct(file.bytes));
    if (!reader || !reader->Valid()) return E_OUTOFMEMORY;
    const UINT rowBytes = wic::RowBytes(file.width, wic::BitsPerPixel(file.format));
    try {
        file.row.resize(rowBytes);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    png_structp png = reader->png();
    png_infop info = reader->info();
    if (setjmp(png_jmpbuf(png))) return WINCODEC_ERR_BADIMAGE;
    png_read_info(png, info);
    // The transforms must be set again on this new read struct; their format result was already
    // stored by ReadHeader.
    ConfigureTransforms(png, info);
    png_read_update_info(png, info);
    // Guards file.row: if libpng's transformed row size differs from the one computed from the
    // format, decoding stops here instead of writing past the buffer.
    if (png_get_rowbytes(png, info) != rowBytes) png_error(png, "row size");
    // The reader is kept only once fully set up; on any early return file.reader stays empty and
    // the next copy starts over.
    file.reader = std::move(reader);
    return S_OK;
}

// Decodes on until row y is the last decoded one, in file.row.
HRESULT ReadThrough(wic::PngFile& file, UINT y) {
    // Example: after rows 0 to 4, rowsRead is 5 and row 4 is in file.row; row 4 reads nothing, row
    // 6 reads rows 5 and 6, row 3 starts a new reader.
    if (!file.reader || y + 1 < file.rowsRead) {
        HRESULT hr = StartReader(file);
        if (FAILED(hr)) return hr;
    }
    png_structp png = file.reader->png();
    if (setjmp(png_jmpbuf(png))) return WINCODEC_ERR_BADIMAGE;
    while (file.rowsRead <= y) {
        png_read_row(png, file.row.data(), nullptr);
        ++file.rowsRead;
    }
    return S_OK;
}

// Every pass of an interlaced file touches every row, so it is decoded whole.
HRESULT DecodeWhole(wic::PngFile& file) {
    wic::Image& image = file.image;
    image.width = file.width;
    image.height = file.height;
    image.format = file.format;
    image.stride = wic::RowBytes(file.width, wic::BitsPerPixel(file.format));
    std::vector<png_bytep> rows;
    try {
        image.pixels.resize(static_cast<std::size_t>(image.stride) * image.height);
        rows.resize(image.height);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    for (UINT y = 0; y < image.height; ++y) {
        // Row pointers into image.pixels, so png_read_image writes every pass straight into place.
        rows[y] = image.pixels.data() + static_cast<std::size_t>(y) * image.stride;
    }
    HRESULT hr = StartReader(file);
    if (FAILED(hr)) return hr;
    png_structp png = file.reader->png();
    if (setjmp(png_jmpbuf(png))) return WINCODEC_ERR_BADIMAGE;
    png_read_image(png, rows.data());
    file.reader.reset();
    return S_OK;
}

HRESULT ReadWholeFile(LPCWSTR fileName, std::vector<BYTE>& bytes) {
    if (ReadRegularFile(WideToUtf8Text(fileName), bytes)) return S_OK;
    return GetLastError() == ERROR_NOT_ENOUGH_MEMORY ? E_OUTOFMEMORY
                                                     : HRESULT_FROM_WIN32(GetLastError());
}

}  // namespace

HRESULT CPngDecoder::Open(LPCWSTR fileName, IWICBitmapDecoder** decoder) {
    auto file = std::make_shared<wic::PngFile>();
    HRESULT hr = ReadWholeFile(fileName, file->bytes);
    if (FAILED(hr)) return hr;
    // The decoder is picked by content: only the PNG signature is known.
    if (file->bytes.size() < 8 || png_sig_cmp(file->bytes.data(), 0, 8) != 0) {
        return WINCODEC_ERR_COMPONENTNOTFOUND;
    }
    hr = ReadHeader(*file);
    if (FAILED(hr)) return hr;
    auto* object = new CPngDecoder;
    // The file state is shared so frames and metadata readers made from this decoder see the same
    // decode progress and failure.
    object->m_file = std::move(file);
    *decoder = object;
    return S_OK;
}

HRESULT CPngDecoder::GetContainerFormat(GUID* format) {
    if (!format) return E_INVALIDARG;
    *format = GUID_ContainerFormatPng;
    return S_OK;
}

HRESULT CPngDecoder::GetFrame(UINT index, IWICBitmapFrameDecode** frame) {
    if (!frame) return E_INVALIDARG;
    *frame = nullptr;
    if (index != 0) return WINCODEC_ERR_FRAMEMISSING;
    *frame = new CPngFrameDecode(m_file);
    return S_OK;
}

HRESULT CPngFrameDecode::GetSize(UINT* width, UINT* height) {
    if (!width || !height) return E_INVALIDARG;
    *width = m_file->width;
    *height = m_file->height;
    return S_OK;
}

HRESULT CPngFrameDecode::GetPixelFormat(WICPixelFormatGUID* format) {
    if (!format) return E_INVALIDARG;
    *format = m_file->format;
    return S_OK;
}

HRESULT CPngFrameDecode::CopyPalette(IWICPalette* palette) {
    if (!palette) return E_INVALIDARG;
    if (m_file->format != GUID_WICPixelFormat8bppIndexed) return WINCODEC_ERR_PALETTEUNAVAILABLE;
    return palette->InitializeCustom(m_file->palette.data(),
                                     static_cast<UINT>(m_file->palette.size()));
}

HRESULT CPngFrameDecode::CopyPixels(const WICRect* rect, UINT stride, UINT bufferSize,
                                    BYTE* buffer) {
    wic::PngFile& file = *m_file;
    const UINT bits = wic::BitsPerPixel(file.format);
    WICRect r;
    HRESULT hr = wic::CheckCopy(file.width, file.height, bits, rect, stride, bufferSize, buffer, r);
    // CheckCopy runs before the stored failure, so a bad or empty rectangle is reported the same
    // either way.
    if (hr != S_OK) return FAILED(hr) ? hr : S_OK;
    if (FAILED(file.failure)) return file.failure;
    if (file.interlaced) {
        // The picture is decoded on the first copy and reused by later ones; CopyRect checks the
        // rectangle again against it.
        if (file.image.pixels.empty()) hr = DecodeWhole(file);
        if (SUCCEEDED(hr)) return wic::CopyRect(file.image, &r, stride, bufferSize, buffer);
    } else {
        const UINT rowBytes = wic::RowBytes(static_cast<UINT>(r.Width), bits);
        // Exact because CheckCopy rejects an X off a byte boundary; at 24 bits, X 4 starts at byte
        // 12.
        const std::size_t firstByte = static_cast<std::size_t>(r.X) * bits / 8;
        for (INT y = 0; y < r.Height && SUCCEEDED(hr); ++y) {
            hr = ReadThrough(file, static_cast<UINT>(r.Y + y));
            if (SUCCEEDED(hr)) {
                std::memcpy(buffer + static_cast<std::size_t>(y) * stride,
                            file.row.data() + firstByte, rowBytes);
            }
        }
        if (SUCCEEDED(hr)) return S_OK;
    }
    // Any failure drops the partial decode and is remembered, so later copies return it at once.
    file.failure = hr;
    file.reader.reset();
    file.image = {};
    return hr;
}

HRESULT CPngFrameDecode::GetMetadataQueryReader(IWICMetadataQueryReader** reader) {
    if (!reader) return E_INVALIDARG;
    *reader = new CPngMetadataQueryReader(m_file);
    return S_OK;
}

HRESULT CPngMetadataQueryReader::GetContainerFormat(GUID* format) {
    if (!format) return E_INVALIDARG;
    *format = GUID_ContainerFormatPng;
    return S_OK;
}

HRESULT CPngMetadataQueryReader::GetMetadataByName(LPCWSTR name, PROPVARIANT* value) {
    if (!name) return E_INVALIDARG;
    // Only the sRGB rendering intent is known, and only when the file had an sRGB chunk; a null
    // value just asks whether it exists.
    if (std::wcscmp(name, L"/sRGB/RenderingIntent") == 0 && m_file->hasSrgb) {
        if (value) {
            PropVariantInit(value);
            value->vt = VT_UI1;
            value->bVal = m_file->renderingIntent;
        }
        return S_OK;
    }
    return WINCODEC_ERR_PROPERTYNOTFOUND;
}
