/*
 * Turns the first frame of an image file into a Direct3D 11 2D texture, a shader resource view, or
 * both. The frame's pixel format is looked up first in the direct table and then in the conversion
 * table, which gives the bits per pixel and the texture format. The image is then scaled down when
 * a side exceeds the size limit, converted when needed, copied into one temporary buffer and
 * uploaded. The imaging factory is created once under a mutex and kept for the life of the
 * process. Whether it is the newer factory decides if 96-bit float formats are accepted.
 */
#include "drawing/toolkit/WICTextureLoader.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <new>

#include "win32/ComPtr.h"

using Microsoft::WRL::ComPtr;

namespace DirectX {

namespace {

// A pixel format the texture can take as it is, paired with its texture format.
struct WICTranslate {
    GUID wic;
    DXGI_FORMAT format;
};

// Pixel formats a texture holds without conversion, searched in this order.
const WICTranslate kWICFormats[] = {
    {GUID_WICPixelFormat128bppRGBAFloat, DXGI_FORMAT_R32G32B32A32_FLOAT},
    {GUID_WICPixelFormat64bppRGBAHalf, DXGI_FORMAT_R16G16B16A16_FLOAT},
    {GUID_WICPixelFormat64bppRGBA, DXGI_FORMAT_R16G16B16A16_UNORM},
    {GUID_WICPixelFormat32bppRGBA, DXGI_FORMAT_R8G8B8A8_UNORM},
    {GUID_WICPixelFormat32bppBGRA, DXGI_FORMAT_B8G8R8A8_UNORM},
    {GUID_WICPixelFormat32bppBGR, DXGI_FORMAT_B8G8R8X8_UNORM},
    {GUID_WICPixelFormat32bppRGBA1010102XR, DXGI_FORMAT_R10G10B10_XR_BIAS_A2_UNORM},
    {GUID_WICPixelFormat32bppRGBA1010102, DXGI_FORMAT_R10G10B10A2_UNORM},
    {GUID_WICPixelFormat16bppBGRA5551, DXGI_FORMAT_B5G5R5A1_UNORM},
    {GUID_WICPixelFormat16bppBGR565, DXGI_FORMAT_B5G6R5_UNORM},
    {GUID_WICPixelFormat32bppGrayFloat, DXGI_FORMAT_R32_FLOAT},
    {GUID_WICPixelFormat16bppGrayHalf, DXGI_FORMAT_R16_FLOAT},
    {GUID_WICPixelFormat16bppGray, DXGI_FORMAT_R16_UNORM},
    {GUID_WICPixelFormat8bppGray, DXGI_FORMAT_R8_UNORM},
    {GUID_WICPixelFormat8bppAlpha, DXGI_FORMAT_A8_UNORM},
};

// A pixel format that must be converted, paired with its conversion target. Every target also
// appears in kWICFormats.
struct WICConvert {
    GUID source;
    GUID target;
};

// Pixel formats converted before upload, searched in this order.
const WICConvert kWICConvert[] = {
    {GUID_WICPixelFormatBlackWhite, GUID_WICPixelFormat8bppGray},
    {GUID_WICPixelFormat1bppIndexed, GUID_WICPixelFormat32bppRGBA},
    {GUID_WICPixelFormat2bppIndexed, GUID_WICPixelFormat32bppRGBA},
    {GUID_WICPixelFormat4bppIndexed, GUID_WICPixelFormat32bppRGBA},
    {GUID_WICPixelFormat8bppIndexed, GUID_WICPixelFormat32bppRGBA},
    {GUID_WICPixelFormat2bppGray, GUID_WICPixelFormat8bppGray},
    {GUID_WICPixelFormat4bppGray, GUID_WICPixelFormat8bppGray},
    {GUID_WICPixelFormat16bppGrayFixedPoint, GUID_WICPixelFormat16bppGrayHalf},
    {GUID_WICPixelFormat32bppGrayFixedPoint, GUID_WICPixelFormat32bppGrayFloat},
    {GUID_WICPixelFormat16bppBGR555, GUID_WICPixelFormat16bppBGRA5551},
    {GUID_WICPixelFormat32bppBGR101010, GUID_WICPixelFormat32bppRGBA1010102},
    {GUID_WICPixelFormat24bppBGR, GUID_WICPixelFormat32bppRGBA},
    {GUID_WICPixelFormat24bppRGB, GUID_WICPixelFormat32bppRGBA},
    {GUID_WICPixelFormat32bppPBGRA, GUID_WICPixelFormat32bppRGBA},
    {GUID_WICPixelFormat32bppPRGBA, GUID_WICPixelFormat32bppRGBA},
    {GUID_WICPixelFormat48bppRGB, GUID_WICPixelFormat64bppRGBA},
    {GUID_WICPixelFormat48bppBGR, GUID_WICPixelFormat64bppRGBA},
    {GUID_WICPixelFormat64bppBGRA, GUID_WICPixelFormat64bppRGBA},
    {GUID_WICPixelFormat64bppPRGBA, GUID_WICPixelFormat64bppRGBA},
    {GUID_WICPixelFormat64bppPBGRA, GUID_WICPixelFormat64bppRGBA},
    {GUID_WICPixelFormat48bppRGBFixedPoint, GUID_WICPixelFormat64bppRGBAHalf},
    {GUID_WICPixelFormat48bppBGRFixedPoint, GUID_WICPixelFormat64bppRGBAHalf},
    {GUID_WICPixelFormat64bppRGBAFixedPoint, GUID_WICPixelFormat64bppRGBAHalf},
    {GUID_WICPixelFormat64bppBGRAFixedPoint, GUID_WICPixelFormat64bppRGBAHalf},
    {GUID_WICPixelFormat64bppRGBFixedPoint, GUID_WICPixelFormat64bppRGBAHalf},
    {GUID_WICPixelFormat64bppRGBHalf, GUID_WICPixelFormat64bppRGBAHalf},
    {GUID_WICPixelFormat48bppRGBHalf, GUID_WICPixelFormat64bppRGBAHalf},
    {GUID_WICPixelFormat128bppPRGBAFloat, GUID_WICPixelFormat128bppRGBAFloat},
    {GUID_WICPixelFormat128bppRGBFloat, GUID_WICPixelFormat128bppRGBAFloat},
    {GUID_WICPixelFormat128bppRGBAFixedPoint, GUID_WICPixelFormat128bppRGBAFloat},
    {GUID_WICPixelFormat128bppRGBFixedPoint, GUID_WICPixelFormat128bppRGBAFloat},
    {GUID_WICPixelFormat32bppRGBE, GUID_WICPixelFormat128bppRGBAFloat},
    {GUID_WICPixelFormat32bppCMYK, GUID_WICPixelFormat32bppRGBA},
    {GUID_WICPixelFormat64bppCMYK, GUID_WICPixelFormat64bppRGBA},
    {GUID_WICPixelFormat40bppCMYKAlpha, GUID_WICPixelFormat64bppRGBA},
    {GUID_WICPixelFormat80bppCMYKAlpha, GUID_WICPixelFormat64bppRGBA},
    {GUID_WICPixelFormat32bppRGB, GUID_WICPixelFormat32bppRGBA},
    {GUID_WICPixelFormat64bppRGB, GUID_WICPixelFormat64bppRGBA},
    {GUID_WICPixelFormat64bppPRGBAHalf, GUID_WICPixelFormat64bppRGBAHalf},
};

constexpr HRESULT kNotSupported = HRESULT_FROM_WIN32(50);         // ERROR_NOT_SUPPORTED
constexpr HRESULT kArithmeticOverflow = HRESULT_FROM_WIN32(534);  // ERROR_ARITHMETIC_OVERFLOW

// Guards g_factory and g_newerFactory.
std::mutex g_factoryMutex;
IWICImagingFactory* g_factory = nullptr;  // kept for the life of the process
// Set only when the newer factory interface was obtained. It gates the 96-bit RGB float format.
bool g_newerFactory = false;

// Reads the flag under the lock. Until GetWIC has succeeded the flag is false.
bool IsNewerFactory() {
    std::lock_guard<std::mutex> lock(g_factoryMutex);
    return g_newerFactory;
}

// Whether the frame's metadata marks its colours as sRGB. Any failure means no.
bool IsSRGB(IWICBitmapFrameDecode* frame) {
    ComPtr<IWICMetadataQueryReader> reader;
    if (FAILED(frame->GetMetadataQueryReader(reader.GetAddressOf()))) return false;
    GUID container;
    if (FAILED(reader->GetContainerFormat(&container))) return false;
    PROPVARIANT value;
    PropVariantInit(&value);
    bool sRGB = false;
    if (container == GUID_ContainerFormatPng) {
        // A PNG with an sRGB chunk.
        sRGB = SUCCEEDED(reader->GetMetadataByName(L"/sRGB/RenderingIntent", &value)) &&
               value.vt == VT_UI1;
    } else {
        // Other containers count as sRGB when the colour-space tag is a 16-bit value equal to 1.
        sRGB = SUCCEEDED(reader->GetMetadataByName(L"System.Image.ColorSpace", &value)) &&
               value.vt == VT_UI2 && value.uiVal == 1;
    }
    // Frees whatever the query stored, on the failure paths too.
    PropVariantClear(&value);
    return sRGB;
}

// Fills buffer with the source's pixels through a converter to convertFormat.
HRESULT CopyConverted(IWICBitmapSource* source, REFGUID sourceFormat, REFGUID convertFormat,
                      UINT rowPitch, UINT imageSize, BYTE* buffer) {
    // Every failure is returned, not thrown. A pair of formats the converter rejects comes back as
    // E_UNEXPECTED.
    IWICImagingFactory* factory = WICTextureLoaderInternal::GetWIC();
    if (!factory) return E_NOINTERFACE;
    ComPtr<IWICFormatConverter> converter;
    HRESULT hr = factory->CreateFormatConverter(converter.GetAddressOf());
    if (FAILED(hr)) return hr;
    BOOL canConvert = FALSE;
    hr = converter->CanConvert(sourceFormat, convertFormat, &canConvert);
    if (FAILED(hr) || !canConvert) return E_UNEXPECTED;
    // Uses error-diffusion dithering, no palette and an alpha threshold of 0.
    hr = converter->Initialize(source, convertFormat, WICBitmapDitherTypeErrorDiffusion, nullptr,
                               0.0, WICBitmapPaletteTypeCustom);
    if (FAILED(hr)) return hr;
    return converter->CopyPixels(nullptr, rowPitch, imageSize, buffer);
}

// Does the work for the public entry points. context may be null, which disables mip generation.
// texture and textureView may each be null, but the caller ensures that at least one is not.
// Returns the first failing result; on success the outputs hold new references.
HRESULT CreateTextureFromWIC(ID3D11Device* device, ID3D11DeviceContext* context,
                             IWICBitmapFrameDecode* frame, size_t maxsize, D3D11_USAGE usage,
                             unsigned int bindFlags, unsigned int cpuAccessFlags,
                             unsigned int miscFlags, bool forceSRGB, ID3D11Resource** texture,
                             ID3D11ShaderResourceView** textureView) {
    using namespace WICTextureLoaderInternal;
    UINT width, height;
    HRESULT hr = frame->GetSize(&width, &height);
    if (FAILED(hr)) return hr;

    // A maxsize of 0 means the largest side that the device's feature level allows.
    if (maxsize == 0) maxsize = MaxTextureSize(device->GetFeatureLevel());
    UINT twidth = width;
    UINT theight = height;
    // The longer side shrinks to maxsize and the other side keeps the aspect ratio. With maxsize
    // 2048, 4000 × 1000 gives ar = 0.25 and 2048 × 512, while 1000 × 4000 gives ar = 4 and 512 ×
    // 2048.
    if (width > maxsize || height > maxsize) {
        float ar = static_cast<float>(height) / static_cast<float>(width);
        // A very long, thin image keeps at least one row or column.
        if (width > height) {
            twidth = static_cast<UINT>(maxsize);
            theight = std::max(1u, static_cast<UINT>(static_cast<float>(maxsize) * ar));
        } else {
            theight = static_cast<UINT>(maxsize);
            twidth = std::max(1u, static_cast<UINT>(static_cast<float>(maxsize) / ar));
        }
    }

    WICPixelFormatGUID pixelFormat;
    hr = frame->GetPixelFormat(&pixelFormat);
    if (FAILED(hr)) return hr;
    WICPixelFormatGUID convertFormat = pixelFormat;
    size_t bpp = 0;
    DXGI_FORMAT format = WICToDXGI(pixelFormat);
    // Formats outside the direct table need a conversion target. The 96-bit fixed-point RGB case
    // is accepted only with the newer factory.
    if (format == DXGI_FORMAT_UNKNOWN) {
        if (pixelFormat == GUID_WICPixelFormat96bppRGBFixedPoint) {
            if (!IsNewerFactory()) return E_FAIL;
            convertFormat = GUID_WICPixelFormat96bppRGBFloat;
            format = DXGI_FORMAT_R32G32B32_FLOAT;
        } else {
            // The first row that matches the source format wins.
            const WICConvert* row = nullptr;
            for (const WICConvert& entry : kWICConvert) {
                if (entry.source == pixelFormat) {
                    row = &entry;
                    break;
                }
            }
            if (!row) return kNotSupported;
            convertFormat = row->target;
            format = WICToDXGI(row->target);
            if (format == DXGI_FORMAT_UNKNOWN) return kNotSupported;
            bpp = WICBitsPerPixel(row->target);
        }
    } else {
        bpp = WICBitsPerPixel(pixelFormat);
    }

    if (context && textureView && format == DXGI_FORMAT_R32G32B32_FLOAT) {
        // Mips cannot be generated for this format on every device.
        UINT support = 0;
        hr = device->CheckFormatSupport(DXGI_FORMAT_R32G32B32_FLOAT, &support);
        if (FAILED(hr) || !(support & D3D11_FORMAT_SUPPORT_MIP_AUTOGEN)) {
            convertFormat = GUID_WICPixelFormat128bppRGBAFloat;
            format = DXGI_FORMAT_R32G32B32A32_FLOAT;
            bpp = 128;
        }
    }
    // Without a usable bit count, no row pitch can be computed.
    if (bpp == 0) return E_FAIL;

    // forceSRGB skips the metadata check. MakeSRGB leaves formats without an sRGB twin unchanged,
    // so R16G16B16A16_FLOAT, for example, stays as it is.
    if (forceSRGB) {
        format = MakeSRGB(format);
    } else if (IsSRGB(frame)) {
        format = MakeSRGB(format);
    }

    // A format the device cannot hold as a 2D texture falls back to 8-bit RGBA through conversion.
    // The fallback is the plain variant, not the sRGB one, even when sRGB was chosen above.
    UINT support = 0;
    hr = device->CheckFormatSupport(format, &support);
    if (FAILED(hr) || !(support & D3D11_FORMAT_SUPPORT_TEXTURE2D)) {
        convertFormat = GUID_WICPixelFormat32bppRGBA;
        format = DXGI_FORMAT_R8G8B8A8_UNORM;
        bpp = 32;
    }

    // Converts bits to bytes, rounding up. 2048 pixels at 32 bits give (65536 + 7) / 8 = 8192
    // bytes per row, and imageSize is that times the row count.
    size_t rowPitch = (static_cast<size_t>(twidth) * bpp + 7) / 8;
    size_t imageSize = rowPitch * theight;
    // The imaging calls take 32-bit sizes.
    if (imageSize > 0xFFFFFFFFu) return kArithmeticOverflow;
    // nothrow lets an allocation failure be returned as E_OUTOFMEMORY instead of being thrown.
    std::unique_ptr<BYTE[]> temp(new (std::nothrow) BYTE[imageSize]);
    if (!temp) return E_OUTOFMEMORY;

    // Three paths fill the buffer. A direct copy is used when neither format nor size changes.
    // Scaling is used when the size changes, followed by conversion if the scaler's output
    // differs. Conversion alone is used otherwise.
    if (convertFormat == pixelFormat && twidth == width && theight == height) {
        hr = frame->CopyPixels(nullptr, static_cast<UINT>(rowPitch), static_cast<UINT>(imageSize),
                               temp.get());
        if (FAILED(hr)) return hr;
    } else if (twidth != width || theight != height) {
        IWICImagingFactory* factory = GetWIC();
        if (!factory) return E_NOINTERFACE;
        ComPtr<IWICBitmapScaler> scaler;
        hr = factory->CreateBitmapScaler(scaler.GetAddressOf());
        if (FAILED(hr)) return hr;
        hr = scaler->Initialize(frame, twidth, theight, WICBitmapInterpolationModeFant);
        if (FAILED(hr)) return hr;
        // The scaler's output format is read back because it need not equal the frame's format.
        WICPixelFormatGUID scalerFormat;
        hr = scaler->GetPixelFormat(&scalerFormat);
        if (FAILED(hr)) return hr;
        if (scalerFormat == convertFormat) {
            hr = scaler->CopyPixels(nullptr, static_cast<UINT>(rowPitch),
                                    static_cast<UINT>(imageSize), temp.get());
        } else {
            hr = CopyConverted(scaler.Get(), scalerFormat, convertFormat,
                               static_cast<UINT>(rowPitch), static_cast<UINT>(imageSize),
                               temp.get());
        }
        if (FAILED(hr)) return hr;
    } else {
        hr = CopyConverted(frame, pixelFormat, convertFormat, static_cast<UINT>(rowPitch),
                           static_cast<UINT>(imageSize), temp.get());
        if (FAILED(hr)) return hr;
    }

    // Mips are generated only when both a context and a view are requested and the device can
    // generate them for the final format.
    bool autogen = false;
    if (context && textureView) {
        UINT fmtSupport = 0;
        hr = device->CheckFormatSupport(format, &fmtSupport);
        autogen = SUCCEEDED(hr) && (fmtSupport & D3D11_FORMAT_SUPPORT_MIP_AUTOGEN);
    }

    D3D11_TEXTURE2D_DESC desc{};
    desc.Width = twidth;
    desc.Height = theight;
    // A MipLevels value of 0 asks for the full chain. Generating mips also needs the render-target
    // bind and the generate-mips flag.
    desc.MipLevels = autogen ? 0 : 1;
    desc.ArraySize = 1;
    desc.Format = format;
    desc.SampleDesc = {1, 0};
    desc.Usage = usage;
    desc.CPUAccessFlags = cpuAccessFlags;
    desc.BindFlags = autogen ? (bindFlags | D3D11_BIND_RENDER_TARGET) : bindFlags;
    desc.MiscFlags = autogen ? (miscFlags | D3D11_RESOURCE_MISC_GENERATE_MIPS) : miscFlags;
    D3D11_SUBRESOURCE_DATA initData{temp.get(), static_cast<UINT>(rowPitch),
                                    static_cast<UINT>(imageSize)};

    ID3D11Texture2D* tex = nullptr;
    // With generated mips the texture starts empty. Its top level is filled by UpdateSubresource
    // once the view exists, and GenerateMips then works through that view.
    hr = device->CreateTexture2D(&desc, autogen ? nullptr : &initData, &tex);
    if (SUCCEEDED(hr) && tex) {
        if (textureView) {
            D3D11_SHADER_RESOURCE_VIEW_DESC viewDesc{};
            viewDesc.Format = format;
            viewDesc.ViewDimension = D3D11_SRV_DIMENSION_TEXTURE2D;
            // -1 as an unsigned count selects every mip level from the first.
            viewDesc.Texture2D.MipLevels = autogen ? static_cast<UINT>(-1) : 1u;
            hr = device->CreateShaderResourceView(tex, &viewDesc, textureView);
            // If creating the view fails, the texture is released and that result is returned.
            if (FAILED(hr)) {
                tex->Release();
                return hr;
            }
            if (autogen) {
                context->UpdateSubresource(tex, 0, nullptr, temp.get(), static_cast<UINT>(rowPitch),
                                           static_cast<UINT>(imageSize));
                context->GenerateMips(*textureView);
            }
        }
        // The texture goes to the caller, or its reference is dropped here.
        if (texture) {
            *texture = tex;
        } else {
            tex->Release();
        }
    }
    // hr is the texture creation result or, when a view was requested, the view creation result.
    return hr;
}

}  // namespace

namespace WICTextureLoaderInternal {

// Creates the factory on the first success and returns the same one on later calls, preferring the
// newer interface. If both creations fail it returns null and tries again on the next call.
IWICImagingFactory* GetWIC() {
    std::lock_guard<std::mutex> lock(g_factoryMutex);
    if (g_factory) return g_factory;
    IWICImagingFactory2* factory2 = nullptr;
    if (SUCCEEDED(CoCreateInstance(CLSID_WICImagingFactory2, nullptr, CLSCTX_INPROC_SERVER,
                                   IID_PPV_ARGS(&factory2)))) {
        g_newerFactory = true;
        g_factory = factory2;
        return g_factory;
    }
    IWICImagingFactory* factory = nullptr;
    if (SUCCEEDED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                                   IID_PPV_ARGS(&factory)))) {
        g_factory = factory;
    }
    return g_factory;
}

// A linear search of the direct table. The 96-bit RGB float format maps to R32G32B32_FLOAT only
// with the newer factory.
DXGI_FORMAT WICToDXGI(const GUID& pixelFormat) {
    for (const WICTranslate& entry : kWICFormats) {
        if (entry.wic == pixelFormat) return entry.format;
    }
    if (IsNewerFactory() && pixelFormat == GUID_WICPixelFormat96bppRGBFloat) {
        return DXGI_FORMAT_R32G32B32_FLOAT;
    }
    return DXGI_FORMAT_UNKNOWN;
}

// Gets the format's bits per pixel from its component info. Returns 0 when the factory is missing,
// when the GUID is not a pixel format, or when any query fails.
size_t WICBitsPerPixel(REFGUID pixelFormat) {
    IWICImagingFactory* factory = GetWIC();
    if (!factory) return 0;
    ComPtr<IWICComponentInfo> info;
    if (FAILED(factory->CreateComponentInfo(pixelFormat, info.GetAddressOf()))) return 0;
    WICComponentType type;
    if (FAILED(info->GetComponentType(&type)) || type != WICPixelFormat) return 0;
    ComPtr<IWICPixelFormatInfo> pixelInfo;
    if (FAILED(info.As(&pixelInfo))) return 0;
    UINT bpp = 0;
    if (FAILED(pixelInfo->GetBitsPerPixel(&bpp))) return 0;
    return bpp;
}

// Returns the sRGB twin of a format, or the format itself when it has none.
DXGI_FORMAT MakeSRGB(DXGI_FORMAT format) {
    switch (format) {
        case DXGI_FORMAT_R8G8B8A8_UNORM:
            return DXGI_FORMAT_R8G8B8A8_UNORM_SRGB;
        case DXGI_FORMAT_BC1_UNORM:
            return DXGI_FORMAT_BC1_UNORM_SRGB;
        case DXGI_FORMAT_BC2_UNORM:
            return DXGI_FORMAT_BC2_UNORM_SRGB;
        case DXGI_FORMAT_BC3_UNORM:
            return DXGI_FORMAT_BC3_UNORM_SRGB;
        case DXGI_FORMAT_B8G8R8A8_UNORM:
            return DXGI_FORMAT_B8G8R8A8_UNORM_SRGB;
        case DXGI_FORMAT_B8G8R8X8_UNORM:
            return DXGI_FORMAT_B8G8R8X8_UNORM_SRGB;
        case DXGI_FORMAT_BC7_UNORM:
            return DXGI_FORMAT_BC7_UNORM_SRGB;
        default:
            return format;
    }
}

// The largest texture side for each feature level. Any level not listed gets the Direct3D 11
// limit.
size_t MaxTextureSize(D3D_FEATURE_LEVEL featureLevel) {
    switch (featureLevel) {
        case D3D_FEATURE_LEVEL_9_1:
        case D3D_FEATURE_LEVEL_9_2:
            return 2048;
        case D3D_FEATURE_LEVEL_9_3:
            return 4096;
        case D3D_FEATURE_LEVEL_10_0:
        case D3D_FEATURE_LEVEL_10_1:
            return 8192;
        default:
            return D3D11_REQ_TEXTURE2D_U_OR_V_DIMENSION;
    }
}

}  // namespace WICTextureLoaderInternal

// A shorthand that uses default usage, shader-resource binding, no CPU access, no extra flags and
// no forced sRGB.
HRESULT CreateWICTextureFromFile(ID3D11Device* d3dDevice, const wchar_t* fileName,
                                 ID3D11Resource** texture, ID3D11ShaderResourceView** textureView,
                                 size_t maxsize) {
    return CreateWICTextureFromFileEx(d3dDevice, fileName, maxsize, D3D11_USAGE_DEFAULT,
                                      D3D11_BIND_SHADER_RESOURCE, 0, 0, false, texture,
                                      textureView);
}

HRESULT CreateWICTextureFromFileEx(ID3D11Device* d3dDevice, const wchar_t* fileName, size_t maxsize,
                                   D3D11_USAGE usage, unsigned int bindFlags,
                                   unsigned int cpuAccessFlags, unsigned int miscFlags,
                                   bool forceSRGB, ID3D11Resource** texture,
                                   ID3D11ShaderResourceView** textureView) {
    // The outputs are cleared first, so every early failure leaves them null.
    if (texture) *texture = nullptr;
    if (textureView) *textureView = nullptr;
    // At least one of the two outputs must be requested.
    if (!d3dDevice || !fileName || (!texture && !textureView)) return E_INVALIDARG;

    IWICImagingFactory* factory = WICTextureLoaderInternal::GetWIC();
    if (!factory) return E_NOINTERFACE;
    ComPtr<IWICBitmapDecoder> decoder;
    // Metadata is read on demand, later, by the sRGB check while the decoder is still alive.
    HRESULT hr = factory->CreateDecoderFromFilename(
        fileName, nullptr, GENERIC_READ, WICDecodeMetadataCacheOnDemand, decoder.GetAddressOf());
    if (FAILED(hr)) return hr;
    ComPtr<IWICBitmapFrameDecode> frame;
    // Only frame 0 of a multi-frame image is used.
    hr = decoder->GetFrame(0, frame.GetAddressOf());
    if (FAILED(hr)) return hr;
    // No context is passed, so this path never generates mips and skips the R32G32B32_FLOAT mip
    // check.
    return CreateTextureFromWIC(d3dDevice, nullptr, frame.Get(), maxsize, usage, bindFlags,
                                cpuAccessFlags, miscFlags, forceSRGB, texture, textureView);
}

}  // namespace DirectX
