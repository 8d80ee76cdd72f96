/*
 * Declares the imaging interfaces, their identities, enumerations, result codes and the metadata
 * value type, which the decoder, converter and scaler implement and the program calls. Every pixel
 * format comes from one table, and a macro expands that table into one constant identity per
 * format; the same table also carries each format's bits per pixel. The interfaces are abstract
 * and have protected destructors, so an object's lifetime is handled only through IUnknown
 * reference counting. Frames, converters and scalers all derive from the bitmap source, so any of
 * them can feed another's Initialize, and pixels come out through CopyPixels at the end of the
 * chain.
 */
#pragma once
// The Windows Imaging Component as the program uses it: an imaging factory made
// through CoCreateInstance, a PNG decoder picked by the file's content, its frame
// with pixels and metadata, pixel-format information, a format converter and a
// Fant scaler. PNG decoding is done by libpng.

#include "win32/Com.h"
#include "win32/Files.h"
#include "win32/WinTypes.h"

// ---- PROPVARIANT: the metadata values the decoder hands out ----
using VARTYPE = std::uint16_t;
// vt says which union member of a PROPVARIANT holds the value: VT_UI1 the byte bVal, VT_UI2 the
// WORD uiVal, VT_UI4 the ULONG ulVal; VT_EMPTY means none of them does.
constexpr VARTYPE VT_EMPTY = 0;
constexpr VARTYPE VT_UI1 = 17;
constexpr VARTYPE VT_UI2 = 18;
constexpr VARTYPE VT_UI4 = 19;

// A tagged value: read only the union member that vt names. A value the decoder has filled goes
// through PropVariantClear before reuse, because it may own memory.
struct PROPVARIANT {
    VARTYPE vt;
    WORD wReserved1, wReserved2, wReserved3;
    union {
        BYTE bVal;
        WORD uiVal;
        ULONG ulVal;
        ULONGLONG uhVal;
        void* pVoid;
    };
};

// Zeroing every byte sets vt to VT_EMPTY, which is 0, and clears the union, so a fresh value holds
// nothing for PropVariantClear to free.
inline void PropVariantInit(PROPVARIANT* value) { std::memset(value, 0, sizeof(PROPVARIANT)); }
// Frees what the value owns and leaves it VT_EMPTY.
HRESULT PropVariantClear(PROPVARIANT* value);

// ---- Identities ----
using WICPixelFormatGUID = GUID;
using REFWICPixelFormatGUID = const GUID&;

// Every pixel format the layer can name, with its bits per pixel.
#define LUMA_WIC_PIXEL_FORMATS(X)    \
    X(DontCare, 0, 0)                \
    X(BlackWhite, 1, 1)              \
    X(1bppIndexed, 2, 1)             \
    X(2bppIndexed, 3, 2)             \
    X(4bppIndexed, 4, 4)             \
    X(8bppIndexed, 5, 8)             \
    X(2bppGray, 6, 2)                \
    X(4bppGray, 7, 4)                \
    X(8bppGray, 8, 8)                \
    X(8bppAlpha, 9, 8)               \
    X(16bppGray, 10, 16)             \
    X(16bppGrayFixedPoint, 11, 16)   \
    X(16bppGrayHalf, 12, 16)         \
    X(32bppGrayFloat, 13, 32)        \
    X(32bppGrayFixedPoint, 14, 32)   \
    X(16bppBGR555, 15, 16)           \
    X(16bppBGR565, 16, 16)           \
    X(16bppBGRA5551, 17, 16)         \
    X(24bppBGR, 18, 24)              \
    X(24bppRGB, 19, 24)              \
    X(32bppBGR, 20, 32)              \
    X(32bppBGRA, 21, 32)             \
    X(32bppPBGRA, 22, 32)            \
    X(32bppRGB, 23, 32)              \
    X(32bppRGBA, 24, 32)             \
    X(32bppPRGBA, 25, 32)            \
    X(32bppBGR101010, 26, 32)        \
    X(32bppRGBA1010102, 27, 32)      \
    X(32bppRGBA1010102XR, 28, 32)    \
    X(32bppRGBE, 29, 32)             \
    X(32bppCMYK, 30, 32)             \
    X(40bppCMYKAlpha, 31, 40)        \
    X(48bppRGB, 32, 48)              \
    X(48bppBGR, 33, 48)              \
    X(48bppRGBFixedPoint, 34, 48)    \
    X(48bppBGRFixedPoint, 35, 48)    \
    X(48bppRGBHalf, 36, 48)          \
    X(64bppRGB, 37, 64)              \
    X(64bppRGBA, 38, 64)             \
    X(64bppBGRA, 39, 64)             \
    X(64bppPRGBA, 40, 64)            \
    X(64bppPBGRA, 41, 64)            \
    X(64bppRGBFixedPoint, 42, 64)    \
    X(64bppRGBAFixedPoint, 43, 64)   \
    X(64bppBGRAFixedPoint, 44, 64)   \
    X(64bppRGBHalf, 45, 64)          \
    X(64bppRGBAHalf, 46, 64)         \
    X(64bppPRGBAHalf, 47, 64)        \
    X(64bppCMYK, 48, 64)             \
    X(80bppCMYKAlpha, 49, 80)        \
    X(96bppRGBFixedPoint, 50, 96)    \
    X(96bppRGBFloat, 51, 96)         \
    X(128bppRGBAFloat, 52, 128)      \
    X(128bppPRGBAFloat, 53, 128)     \
    X(128bppRGBFloat, 54, 128)       \
    X(128bppRGBAFixedPoint, 55, 128) \
    X(128bppRGBFixedPoint, 56, 128)

// This layer's pixel-format identities share one base and differ in the last byte.
constexpr GUID WicPixelFormatGuid(std::uint8_t index) {
    // The index becomes the last byte, so the table's indices 0 to 56 give 57 distinct identities.
    // For example, GUID_WICPixelFormat32bppBGRA (index 21) differs from
    // GUID_WICPixelFormat32bppRGBA (index 24) only in that byte. Because the function is
    // constexpr, each identity is a compile-time constant.
    return {0x5A1C0E30, 0x3B7D, 0x4F52, {0x9C, 0x41, 0x6C, 0x75, 0x6D, 0x61, 0x00, index}};
}
// Uses the first two columns of each table row: it pastes the name onto GUID_WICPixelFormat and
// passes the index. The bits column is ignored here. inline constexpr gives one definition across
// every file that includes this header.
#define LUMA_WIC_DECLARE_FORMAT(name, index, bits) \
    inline constexpr GUID GUID_WICPixelFormat##name = WicPixelFormatGuid(index);
// A new format needs a new table row with an unused index; reusing an index would make two names
// compare equal.
LUMA_WIC_PIXEL_FORMATS(LUMA_WIC_DECLARE_FORMAT)
#undef LUMA_WIC_DECLARE_FORMAT

inline constexpr GUID GUID_ContainerFormatPng = {
    0x5A1C0E31, 0x3B7D, 0x4F52, {0x9C, 0x41, 0x6C, 0x75, 0x6D, 0x61, 0x01, 0x01}};
// Defined beside the factory's class registration: naming a class id links the class.
extern const CLSID CLSID_WICImagingFactory;
// A second id for the factory; its interface, IWICImagingFactory2, adds no methods to
// IWICImagingFactory.
extern const CLSID CLSID_WICImagingFactory2;

// ---- Enumerations and small types ----

enum WICDecodeOptions { WICDecodeMetadataCacheOnDemand = 0, WICDecodeMetadataCacheOnLoad = 1 };
// The values are not consecutive (0, 1, 8), so they cannot index a dense array.
enum WICBitmapDitherType {
    WICBitmapDitherTypeNone = 0,
    WICBitmapDitherTypeOrdered4x4 = 1,
    WICBitmapDitherTypeErrorDiffusion = 8
};
// Custom is the only palette type this layer names.
enum WICBitmapPaletteType { WICBitmapPaletteTypeCustom = 0 };
// Numbered 0 to 3 in the order listed; the scaler's Initialize takes one of these.
enum WICBitmapInterpolationMode {
    WICBitmapInterpolationModeNearestNeighbor = 0,
    WICBitmapInterpolationModeLinear = 1,
    WICBitmapInterpolationModeCubic = 2,
    WICBitmapInterpolationModeFant = 3
};
// Each value is a distinct bit, so component types can be tested with a mask.
enum WICComponentType {
    WICDecoder = 0x1,
    WICEncoder = 0x2,
    WICPixelFormatConverter = 0x4,
    WICMetadataReader = 0x8,
    WICMetadataWriter = 0x10,
    WICPixelFormat = 0x20
};

// X and Y give the top-left corner and Width and Height the extent. All four are signed, so a
// caller can pass negative values. A null rectangle passed to CopyPixels copies the whole image
// instead.
struct WICRect {
    INT X, Y, Width, Height;
};
// 0xAARRGGBB.
using WICColor = UINT32;

// ---- Result codes ----
constexpr HRESULT WINCODEC_ERR_WRONGSTATE = static_cast<HRESULT>(0x88982F04u);
// Every code in this block has the top bit set, so FAILED() holds for each of them and SUCCEEDED()
// for none.
constexpr HRESULT WINCODEC_ERR_VALUEOUTOFRANGE = static_cast<HRESULT>(0x88982F05u);
constexpr HRESULT WINCODEC_ERR_NOTINITIALIZED = static_cast<HRESULT>(0x88982F0Cu);
constexpr HRESULT WINCODEC_ERR_PROPERTYNOTFOUND = static_cast<HRESULT>(0x88982F40u);
constexpr HRESULT WINCODEC_ERR_PALETTEUNAVAILABLE = static_cast<HRESULT>(0x88982F45u);
constexpr HRESULT WINCODEC_ERR_COMPONENTNOTFOUND = static_cast<HRESULT>(0x88982F50u);
// A picture past the layer's size cap (wic::kMaxImagePixels in all, wic::kMaxImageSide
// on a side: 16384 × 16384 and 65536), refused before its pixels are decoded.
constexpr HRESULT WINCODEC_ERR_IMAGESIZEOUTOFRANGE = static_cast<HRESULT>(0x88982F51u);
constexpr HRESULT WINCODEC_ERR_BADIMAGE = static_cast<HRESULT>(0x88982F60u);
constexpr HRESULT WINCODEC_ERR_BADHEADER = static_cast<HRESULT>(0x88982F61u);
constexpr HRESULT WINCODEC_ERR_FRAMEMISSING = static_cast<HRESULT>(0x88982F62u);
constexpr HRESULT WINCODEC_ERR_UNSUPPORTEDPIXELFORMAT = static_cast<HRESULT>(0x88982F80u);
constexpr HRESULT WINCODEC_ERR_UNSUPPORTEDOPERATION = static_cast<HRESULT>(0x88982F81u);
constexpr HRESULT WINCODEC_ERR_INSUFFICIENTBUFFER = static_cast<HRESULT>(0x8007007Au);

// ---- Interfaces ----
struct IWICPalette : IUnknown {
    virtual HRESULT InitializeCustom(const WICColor* colors, UINT count) = 0;
    virtual HRESULT GetColorCount(UINT* count) = 0;
    // Copies up to count colours; actual receives how many there are.
    virtual HRESULT GetColors(UINT count, WICColor* colors, UINT* actual) = 0;

protected:
    // A protected non-virtual destructor means code holding only an interface pointer cannot
    // delete the object; Release is the only way to end it.
    ~IWICPalette() = default;
};

// The base of every pixel producer here. The size and format tell a caller how large a buffer
// CopyPixels needs: rows of stride bytes each, with the format's bits per pixel setting how many
// bytes a row's pixels take.
struct IWICBitmapSource : IUnknown {
    virtual HRESULT GetSize(UINT* width, UINT* height) = 0;
    virtual HRESULT GetPixelFormat(WICPixelFormatGUID* format) = 0;
    // Only indexed formats have a palette; others give WINCODEC_ERR_PALETTEUNAVAILABLE.
    virtual HRESULT CopyPalette(IWICPalette* palette) = 0;
    // Copies the rows of rect (the whole image when null) at the given stride.
    virtual HRESULT CopyPixels(const WICRect* rect, UINT stride, UINT bufferSize, BYTE* buffer) = 0;

protected:
    ~IWICBitmapSource() = default;
};

// Reads metadata items by text name into a PROPVARIANT that the caller owns and clears afterwards.
struct IWICMetadataQueryReader : IUnknown {
    virtual HRESULT GetContainerFormat(GUID* format) = 0;
    // value may be null to ask only whether the item is there.
    virtual HRESULT GetMetadataByName(LPCWSTR name, PROPVARIANT* value) = 0;

protected:
    ~IWICMetadataQueryReader() = default;
};

// A decoded frame is both a bitmap source, for its pixels, and the route to its metadata reader.
// GetMetadataQueryReader hands back a reference that the caller releases.
struct IWICBitmapFrameDecode : IWICBitmapSource {
    virtual HRESULT GetMetadataQueryReader(IWICMetadataQueryReader** reader) = 0;

protected:
    ~IWICBitmapFrameDecode() = default;
};

// Frames are obtained by index through GetFrame, each as a reference for the caller to release.
struct IWICBitmapDecoder : IUnknown {
    virtual HRESULT GetContainerFormat(GUID* format) = 0;
    virtual HRESULT GetFrame(UINT index, IWICBitmapFrameDecode** frame) = 0;

protected:
    ~IWICBitmapDecoder() = default;
};

// After Initialize, the converter is itself a bitmap source, so its CopyPixels yields the source's
// pixels in destinationFormat and it can feed a scaler in turn.
struct IWICFormatConverter : IWICBitmapSource {
    virtual HRESULT Initialize(IWICBitmapSource* source, REFWICPixelFormatGUID destinationFormat,
                               WICBitmapDitherType dither, IWICPalette* palette,
                               double alphaThresholdPercent, WICBitmapPaletteType paletteType) = 0;
    virtual HRESULT CanConvert(REFWICPixelFormatGUID sourceFormat,
                               REFWICPixelFormatGUID destinationFormat, BOOL* canConvert) = 0;

protected:
    ~IWICFormatConverter() = default;
};

// Initialize fixes the source and the target width and height; the scaler then serves the scaled
// rows through its own CopyPixels.
struct IWICBitmapScaler : IWICBitmapSource {
    virtual HRESULT Initialize(IWICBitmapSource* source, UINT width, UINT height,
                               WICBitmapInterpolationMode mode) = 0;

protected:
    ~IWICBitmapScaler() = default;
};

struct IWICComponentInfo : IUnknown {
    virtual HRESULT GetComponentType(WICComponentType* type) = 0;

protected:
    ~IWICComponentInfo() = default;
};

// CreateComponentInfo returns only the base interface, so a caller gets bits per pixel by asking
// that object for IWICPixelFormatInfo through QueryInterface.
struct IWICPixelFormatInfo : IWICComponentInfo {
    virtual HRESULT GetBitsPerPixel(UINT* bitsPerPixel) = 0;

protected:
    ~IWICPixelFormatInfo() = default;
};

// The entry point: the decoder, converter, scaler and component information all come from this
// interface.
struct IWICImagingFactory : IUnknown {
    virtual HRESULT CreateDecoderFromFilename(LPCWSTR fileName, const GUID* vendor,
                                              DWORD desiredAccess, WICDecodeOptions metadataOptions,
                                              IWICBitmapDecoder** decoder) = 0;
    virtual HRESULT CreateFormatConverter(IWICFormatConverter** converter) = 0;
    virtual HRESULT CreateBitmapScaler(IWICBitmapScaler** scaler) = 0;
    // Only pixel formats are known components.
    virtual HRESULT CreateComponentInfo(REFCLSID component, IWICComponentInfo** info) = 0;

protected:
    ~IWICImagingFactory() = default;
};

struct IWICImagingFactory2 : IWICImagingFactory {
protected:
    ~IWICImagingFactory2() = default;
};

// Each interface id shares its leading fields with the others and differs in the last byte, from
// 0x01 to 0x0B. A new interface needs a last byte not used here, or its id would clash with
// another's.
LUMA_DECLARE_IID(IWICPalette, 0x5A1C0E40, 0x3B7D, 0x4F52, 0x9C, 0x41, 0x6C, 0x75, 0x6D, 0x61, 0x03,
                 0x01)
LUMA_DECLARE_IID(IWICBitmapSource, 0x5A1C0E40, 0x3B7D, 0x4F52, 0x9C, 0x41, 0x6C, 0x75, 0x6D, 0x61,
                 0x03, 0x02)
LUMA_DECLARE_IID(IWICMetadataQueryReader, 0x5A1C0E40, 0x3B7D, 0x4F52, 0x9C, 0x41, 0x6C, 0x75, 0x6D,
                 0x61, 0x03, 0x03)
LUMA_DECLARE_IID(IWICBitmapFrameDecode, 0x5A1C0E40, 0x3B7D, 0x4F52, 0x9C, 0x41, 0x6C, 0x75, 0x6D,
                 0x61, 0x03, 0x04)
LUMA_DECLARE_IID(IWICBitmapDecoder, 0x5A1C0E40, 0x3B7D, 0x4F52, 0x9C, 0x41, 0x6C, 0x75, 0x6D, 0x61,
                 0x03, 0x05)
LUMA_DECLARE_IID(IWICFormatConverter, 0x5A1C0E40, 0x3B7D, 0x4F52, 0x9C, 0x41, 0x6C, 0x75, 0x6D,
                 0x61, 0x03, 0x06)
LUMA_DECLARE_IID(IWICBitmapScaler, 0x5A1C0E40, 0x3B7D, 0x4F52, 0x9C, 0x41, 0x6C, 0x75, 0x6D, 0x61,
                 0x03, 0x07)
LUMA_DECLARE_IID(IWICComponentInfo, 0x5A1C0E40, 0x3B7D, 0x4F52, 0x9C, 0x41, 0x6C, 0x75, 0x6D, 0x61,
                 0x03, 0x08)
LUMA_DECLARE_IID(IWICPixelFormatInfo, 0x5A1C0E40, 0x3B7D, 0x4F52, 0x9C, 0x41, 0x6C, 0x75, 0x6D,
                 0x61, 0x03, 0x09)
LUMA_DECLARE_IID(IWICImagingFactory, 0x5A1C0E40, 0x3B7D, 0x4F52, 0x9C, 0x41, 0x6C, 0x75, 0x6D, 0x61,
                 0x03, 0x0A)
LUMA_DECLARE_IID(IWICImagingFactory2, 0x5A1C0E40, 0x3B7D, 0x4F52, 0x9C, 0x41, 0x6C, 0x75, 0x6D,
                 0x61, 0x03, 0x0B)
