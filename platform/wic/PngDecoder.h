#pragma once
// The PNG decoder: one frame, its pixels decoded by libpng in the frame's native
// layout, and the sRGB chunk as metadata.

#include <memory>

#include "wic/WicPixels.h"
#include "wic/WinCodec.h"

namespace wic {

// A PNG file read into memory, its header facts and, once asked for, its pixels.
struct PngFile {
    std::vector<BYTE> bytes;
    UINT width = 0;
    UINT height = 0;
    WICPixelFormatGUID format{};
    std::vector<WICColor> palette;
    bool hasSrgb = false;
    BYTE renderingIntent = 0;
    // Filled on the first pixel copy; a failed decode is remembered.
    HRESULT decodeResult = S_FALSE;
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
