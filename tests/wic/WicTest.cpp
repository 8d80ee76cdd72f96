// The imaging layer on PNG files made here: the formats decoded files report, their
// pixels, metadata, conversions and scaling, and the failures of bad files.

#include <gtest/gtest.h>
#include <png.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>

#include "PngWriter.h"
#include "wic/WinCodec.h"

namespace {

struct Releaser {
    void operator()(IUnknown* object) const {
        if (object) object->Release();
    }
};
template <typename T>
using Ref = std::unique_ptr<T, Releaser>;

template <typename T>
Ref<T> Take(T* object) {
    return Ref<T>(object);
}

class WicTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_dir = std::filesystem::temp_directory_path() /
                ("wic-test-" + std::to_string(::getpid()) + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(m_dir);
        IWICImagingFactory* factory = nullptr;
        ASSERT_EQ(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                                   IID_PPV_ARGS(&factory)),
                  S_OK);
        m_factory.reset(factory);
    }
    void TearDown() override { std::filesystem::remove_all(m_dir); }

    std::wstring Path(const char* name) const { return (m_dir / name).wstring(); }

    std::wstring Write(const char* name, const PngSpec& spec) {
        WritePng((m_dir / name).string(), spec);
        return Path(name);
    }

    Ref<IWICBitmapFrameDecode> Frame(const std::wstring& path) {
        IWICBitmapDecoder* decoder = nullptr;
        EXPECT_EQ(m_factory->CreateDecoderFromFilename(path.c_str(), nullptr, GENERIC_READ,
                                                       WICDecodeMetadataCacheOnDemand, &decoder),
                  S_OK);
        if (!decoder) return nullptr;
        auto owner = Take(decoder);
        IWICBitmapFrameDecode* frame = nullptr;
        EXPECT_EQ(decoder->GetFrame(0, &frame), S_OK);
        return Take(frame);
    }

    static std::vector<BYTE> Pixels(IWICBitmapSource* source, UINT bytesPerPixel) {
        UINT width = 0, height = 0;
        EXPECT_EQ(source->GetSize(&width, &height), S_OK);
        std::vector<BYTE> pixels(width * height * bytesPerPixel);
        EXPECT_EQ(source->CopyPixels(nullptr, width * bytesPerPixel,
                                     static_cast<UINT>(pixels.size()), pixels.data()),
                  S_OK);
        return pixels;
    }

    Ref<IWICFormatConverter> Convert(IWICBitmapSource* source, REFGUID format) {
        IWICFormatConverter* converter = nullptr;
        EXPECT_EQ(m_factory->CreateFormatConverter(&converter), S_OK);
        auto owner = Take(converter);
        EXPECT_EQ(converter->Initialize(source, format, WICBitmapDitherTypeErrorDiffusion, nullptr,
                                        0.0, WICBitmapPaletteTypeCustom),
                  S_OK);
        return owner;
    }

    std::filesystem::path m_dir;
    Ref<IWICImagingFactory> m_factory;
};

struct DecodeCase {
    const char* name;
    PngSpec spec;
    GUID format;
    std::vector<BYTE> pixels;  // what CopyPixels delivers
};

}  // namespace

TEST_F(WicTest, DecodesEachPngLayoutToItsPixelFormat) {
    const DecodeCase cases[] = {
        {"gray1", {2, 1, PNG_COLOR_TYPE_GRAY, 1, {0x40}}, GUID_WICPixelFormat8bppGray, {0, 255}},
        {"gray8", {2, 1, PNG_COLOR_TYPE_GRAY, 8, {7, 200}}, GUID_WICPixelFormat8bppGray, {7, 200}},
        {"gray16",
         {1, 1, PNG_COLOR_TYPE_GRAY, 16, {0x12, 0x34}},
         GUID_WICPixelFormat16bppGray,
         {0x34, 0x12}},
        {"grayAlpha",
         {1, 1, PNG_COLOR_TYPE_GRAY_ALPHA, 8, {9, 128}},
         GUID_WICPixelFormat32bppRGBA,
         {9, 9, 9, 128}},
        {"grayKey",
         PngSpec(2, 1, PNG_COLOR_TYPE_GRAY, 8, {5, 6}).WithKey(6),
         GUID_WICPixelFormat32bppRGBA,
         {5, 5, 5, 255, 6, 6, 6, 0}},
        {"rgb8", {1, 1, PNG_COLOR_TYPE_RGB, 8, {1, 2, 3}}, GUID_WICPixelFormat24bppRGB, {1, 2, 3}},
        {"rgb16",
         {1, 1, PNG_COLOR_TYPE_RGB, 16, {1, 2, 3, 4, 5, 6}},
         GUID_WICPixelFormat48bppRGB,
         {2, 1, 4, 3, 6, 5}},
        {"rgba8",
         {1, 1, PNG_COLOR_TYPE_RGB_ALPHA, 8, {1, 2, 3, 4}},
         GUID_WICPixelFormat32bppRGBA,
         {1, 2, 3, 4}},
        {"rgba16",
         {1, 1, PNG_COLOR_TYPE_RGB_ALPHA, 16, {1, 2, 3, 4, 5, 6, 7, 8}},
         GUID_WICPixelFormat64bppRGBA,
         {2, 1, 4, 3, 6, 5, 8, 7}},
        {"rgbKey",
         PngSpec(1, 1, PNG_COLOR_TYPE_RGB, 8, {1, 2, 3}).WithKey(1, 2, 3),
         GUID_WICPixelFormat32bppRGBA,
         {1, 2, 3, 0}},
        {"palette2",
         {3, 1, PNG_COLOR_TYPE_PALETTE, 2, {0x24}, {10, 20, 30, 40, 50, 60, 70, 80, 90}},
         GUID_WICPixelFormat8bppIndexed,
         {0, 2, 1}},
    };
    for (const DecodeCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto frame = Frame(Write(c.name, c.spec));
        ASSERT_TRUE(frame);
        WICPixelFormatGUID format;
        ASSERT_EQ(frame->GetPixelFormat(&format), S_OK);
        EXPECT_TRUE(format == c.format);
        EXPECT_EQ(Pixels(frame.get(), static_cast<UINT>(c.pixels.size() / c.spec.width)), c.pixels);
    }
}

TEST_F(WicTest, ConvertsThroughRgbaIncludingPaletteAlpha) {
    PngSpec palette{2, 1, PNG_COLOR_TYPE_PALETTE, 8, {1, 0}, {10, 20, 30, 40, 50, 60}, {255, 77}};
    auto frame = Frame(Write("palette.png", palette));
    auto rgba = Convert(frame.get(), GUID_WICPixelFormat32bppRGBA);
    EXPECT_EQ(Pixels(rgba.get(), 4), (std::vector<BYTE>{40, 50, 60, 77, 10, 20, 30, 255}));

    PngSpec rgb{1, 1, PNG_COLOR_TYPE_RGB, 8, {200, 100, 50}};
    frame = Frame(Write("rgb.png", rgb));
    EXPECT_EQ(Pixels(Convert(frame.get(), GUID_WICPixelFormat32bppRGBA).get(), 4),
              (std::vector<BYTE>{200, 100, 50, 255}));
    EXPECT_EQ(Pixels(Convert(frame.get(), GUID_WICPixelFormat64bppRGBA).get(), 8),
              (std::vector<BYTE>{200, 200, 100, 100, 50, 50, 255, 255}));

    PngSpec gray16{1, 1, PNG_COLOR_TYPE_GRAY, 16, {0x80, 0xFF}};
    frame = Frame(Write("gray16.png", gray16));
    EXPECT_EQ(Pixels(Convert(frame.get(), GUID_WICPixelFormat32bppRGBA).get(), 4),
              (std::vector<BYTE>{128, 128, 128, 255}));

    IWICFormatConverter* converter = nullptr;
    ASSERT_EQ(m_factory->CreateFormatConverter(&converter), S_OK);
    auto owner = Take(converter);
    BOOL can = TRUE;
    EXPECT_EQ(converter->CanConvert(GUID_WICPixelFormat24bppRGB, GUID_WICPixelFormat128bppRGBAFloat,
                                    &can),
              S_OK);
    EXPECT_FALSE(can);
    EXPECT_EQ(
        converter->Initialize(frame.get(), GUID_WICPixelFormat8bppIndexed, WICBitmapDitherTypeNone,
                              nullptr, 0.0, WICBitmapPaletteTypeCustom),
        WINCODEC_ERR_UNSUPPORTEDOPERATION);
    BYTE pixel[4];
    EXPECT_EQ(converter->CopyPixels(nullptr, 4, 4, pixel), WINCODEC_ERR_NOTINITIALIZED);
}

TEST_F(WicTest, FantScalerAveragesCoveredAreaWeightedByAlpha) {
    // 4 × 2 RGBA: left half red and opaque, right half a transparent green beside white.
    PngSpec spec{4, 2, PNG_COLOR_TYPE_RGB_ALPHA, 8};
    for (int y = 0; y < 2; ++y) {
        spec.pixels.insert(spec.pixels.end(), {200, 0, 0, 255, 100, 0, 0, 255,  //
                                               0, 255, 0, 0, 255, 255, 255, 255});
    }
    auto frame = Frame(Write("scale.png", spec));
    IWICBitmapScaler* scaler = nullptr;
    ASSERT_EQ(m_factory->CreateBitmapScaler(&scaler), S_OK);
    auto owner = Take(scaler);
    ASSERT_EQ(scaler->Initialize(frame.get(), 2, 1, WICBitmapInterpolationModeFant), S_OK);
    WICPixelFormatGUID format;
    ASSERT_EQ(scaler->GetPixelFormat(&format), S_OK);
    EXPECT_TRUE(format == GUID_WICPixelFormat32bppRGBA);
    EXPECT_EQ(Pixels(scaler, 4), (std::vector<BYTE>{150, 0, 0, 255, 255, 255, 255, 128}));

    // A rectangle, a short buffer and a short stride.
    BYTE pixel[4];
    WICRect right{1, 0, 1, 1};
    EXPECT_EQ(scaler->CopyPixels(&right, 4, 4, pixel), S_OK);
    EXPECT_EQ(pixel[3], 128);
    EXPECT_EQ(scaler->CopyPixels(nullptr, 8, 4, pixel), WINCODEC_ERR_INSUFFICIENTBUFFER);
    EXPECT_EQ(scaler->CopyPixels(nullptr, 4, 8, pixel), E_INVALIDARG);
    WICRect outside{1, 0, 2, 1};
    EXPECT_EQ(scaler->CopyPixels(&outside, 8, 8, pixel), E_INVALIDARG);
}

TEST_F(WicTest, SrgbChunkIsTheRenderingIntentMetadata) {
    PngSpec spec{1, 1, PNG_COLOR_TYPE_RGB, 8, {1, 2, 3}};
    spec.srgb = true;
    spec.renderingIntent = 2;
    for (bool srgb : {true, false}) {
        spec.srgb = srgb;
        auto frame = Frame(Write(srgb ? "srgb.png" : "plain.png", spec));
        IWICMetadataQueryReader* reader = nullptr;
        ASSERT_EQ(frame->GetMetadataQueryReader(&reader), S_OK);
        auto owner = Take(reader);
        GUID container;
        ASSERT_EQ(reader->GetContainerFormat(&container), S_OK);
        EXPECT_TRUE(container == GUID_ContainerFormatPng);
        PROPVARIANT value;
        PropVariantInit(&value);
        HRESULT hr = reader->GetMetadataByName(L"/sRGB/RenderingIntent", &value);
        if (srgb) {
            EXPECT_EQ(hr, S_OK);
            EXPECT_EQ(value.vt, VT_UI1);
            EXPECT_EQ(value.bVal, 2);
        } else {
            EXPECT_EQ(hr, WINCODEC_ERR_PROPERTYNOTFOUND);
            EXPECT_EQ(value.vt, VT_EMPTY);
        }
        PropVariantClear(&value);
    }
}

TEST_F(WicTest, BadFilesFailWithTheirCodes) {
    IWICBitmapDecoder* decoder = reinterpret_cast<IWICBitmapDecoder*>(1);
    EXPECT_EQ(
        m_factory->CreateDecoderFromFilename(Path("missing.png").c_str(), nullptr, GENERIC_READ,
                                             WICDecodeMetadataCacheOnDemand, &decoder),
        HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(decoder, nullptr);

    std::ofstream(m_dir / "text.png") << "not an image at all";
    EXPECT_EQ(m_factory->CreateDecoderFromFilename(Path("text.png").c_str(), nullptr, GENERIC_READ,
                                                   WICDecodeMetadataCacheOnDemand, &decoder),
              WINCODEC_ERR_COMPONENTNOTFOUND);

    // A file cut inside its pixel data: the header reads, the pixels do not.
    PngSpec spec{64, 64, PNG_COLOR_TYPE_RGB, 8};
    for (int i = 0; i < 64 * 64 * 3; ++i) spec.pixels.push_back(static_cast<BYTE>(i * 7919 >> 3));
    std::filesystem::path full = m_dir / "full.png";
    WritePng(full.string(), spec);
    std::filesystem::resize_file(full, std::filesystem::file_size(full) / 2);
    auto frame = Frame(full.wstring());
    ASSERT_TRUE(frame);
    std::vector<BYTE> pixels(64 * 64 * 3);
    EXPECT_EQ(frame->CopyPixels(nullptr, 64 * 3, static_cast<UINT>(pixels.size()), pixels.data()),
              WINCODEC_ERR_BADIMAGE);
    IWICBitmapFrameDecode* second = nullptr;
    IWICBitmapDecoder* whole = nullptr;
    ASSERT_EQ(m_factory->CreateDecoderFromFilename(full.wstring().c_str(), nullptr, GENERIC_READ,
                                                   WICDecodeMetadataCacheOnDemand, &whole),
              S_OK);
    EXPECT_EQ(whole->GetFrame(1, &second), WINCODEC_ERR_FRAMEMISSING);
    whole->Release();
}

TEST_F(WicTest, FactoryClassesAndPixelFormatInfo) {
    IWICImagingFactory2* factory2 = nullptr;
    ASSERT_EQ(CoCreateInstance(CLSID_WICImagingFactory2, nullptr, CLSCTX_INPROC_SERVER,
                               IID_PPV_ARGS(&factory2)),
              S_OK);
    auto owner = Take(factory2);
    const std::pair<GUID, UINT> formats[] = {{GUID_WICPixelFormat32bppRGBA, 32},
                                             {GUID_WICPixelFormat64bppRGBAHalf, 64},
                                             {GUID_WICPixelFormat96bppRGBFloat, 96},
                                             {GUID_WICPixelFormatBlackWhite, 1}};
    for (const auto& [format, bits] : formats) {
        IWICComponentInfo* info = nullptr;
        ASSERT_EQ(factory2->CreateComponentInfo(format, &info), S_OK);
        auto infoOwner = Take(info);
        WICComponentType type;
        ASSERT_EQ(info->GetComponentType(&type), S_OK);
        EXPECT_EQ(type, WICPixelFormat);
        IWICPixelFormatInfo* pixelInfo = nullptr;
        ASSERT_EQ(info->QueryInterface(IID_PPV_ARGS(&pixelInfo)), S_OK);
        auto pixelOwner = Take(pixelInfo);
        UINT value = 0;
        EXPECT_EQ(pixelInfo->GetBitsPerPixel(&value), S_OK);
        EXPECT_EQ(value, bits);
    }
    IWICComponentInfo* info = nullptr;
    EXPECT_EQ(factory2->CreateComponentInfo(GUID_ContainerFormatPng, &info),
              WINCODEC_ERR_COMPONENTNOTFOUND);
}
