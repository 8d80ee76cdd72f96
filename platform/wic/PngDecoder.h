#pragma once
// The PNG decoder: one frame, its pixels decoded by libpng in the frame's native
// layout, and the sRGB chunk as metadata. A header past the size cap of WicPixels.h is
// refused when the decoder is made. Rows are decoded as copies ask for them, straight
// into the caller's buffer, so a picture is never held whole; only interlaced files,
// whose passes each touch every row, are decoded whole once and kept.

#include <memory>

#include "wic/WicPixels.h"
#include "wic/WinCodec.h"

namespace wic {

class PngReadStruct;

// A PNG file read into memory, its header facts and the state of its decoding.
struct PngFile {
    PngFile();
    ~PngFile();

    std::vector<BYTE> bytes;
    UINT width = 0;
    UINT height = 0;
    WICPixelFormatGUID format{};
    std::vector<WICColor> palette;
    bool hasSrgb = false;
    BYTE renderingIntent = 0;
    bool interlaced = false;
    // A failed decode is remembered.
    HRESULT failure = S_OK;
    // The reader kept between copies, the last row it decoded and the number of rows
    // decoded so far; a copy that starts above that row decodes from the top again.
    std::unique_ptr<PngReadStruct> reader;
    std::vector<BYTE> row;
    UINT rowsRead = 0;
    // An interlaced picture, decoded whole on the first copy.
    Image image;
};

}  // namespace wic

class CPngDecoder : public ComObject<IWICBitmapDecoder> {
public:
    // Reads and checks the file; the result is the Windows-style failure when it
    // cannot be opened or is no PNG.
    static HRESULT Open(LPCWSTR fileName, IWICBitmapDecoder** decoder);

    HRESULT GetContainerFormat(GUID* format) override;
    HRESULT GetFrame(UINT index, IWICBitmapFrameDecode** frame) override;

private:
    std::shared_ptr<wic::PngFile> m_file;
};

class CPngFrameDecode : public ComObject<IWICBitmapFrameDecode, IWICBitmapSource> {
public:
    explicit CPngFrameDecode(std::shared_ptr<wic::PngFile> file) : m_file(std::move(file)) {}

    HRESULT GetSize(UINT* width, UINT* height) override;
    HRESULT GetPixelFormat(WICPixelFormatGUID* format) override;
    HRESULT CopyPalette(IWICPalette* palette) override;
    HRESULT CopyPixels(const WICRect* rect, UINT stride, UINT bufferSize, BYTE* buffer) override;
    HRESULT GetMetadataQueryReader(IWICMetadataQueryReader** reader) override;

private:
    std::shared_ptr<wic::PngFile> m_file;
};

class CPngMetadataQueryReader : public ComObject<IWICMetadataQueryReader> {
public:
    explicit CPngMetadataQueryReader(std::shared_ptr<wic::PngFile> file)
        : m_file(std::move(file)) {}

    HRESULT GetContainerFormat(GUID* format) override;
    HRESULT GetMetadataByName(LPCWSTR name, PROPVARIANT* value) override;

private:
    std::shared_ptr<wic::PngFile> m_file;
};
