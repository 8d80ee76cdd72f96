// The imaging layer on PNG files made here: the formats decoded files report, their
// pixels, metadata, conversions and scaling, the failures of bad files, and the size
// cap and bounded memory of large pictures.

#include <gtest/gtest.h>
#include <png.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "PngWriter.h"
#include "wic/WinCodec.h"
#include "win32/ComPtr.h"

namespace {

using Microsoft::WRL::ComPtr;

// Owns a reference that a Create call handed over.
template <typename T>
ComPtr<T> Take(T* object) {
    ComPtr<T> owner;
    // Attach adopts the reference without an AddRef, so the one Release happens when the returned
    // owner goes away.
    owner.Attach(object);
    return owner;
}

// Each test gets its own directory under the temp path and its own imaging factory; every file a
// test writes lands in that directory and is deleted after the test.
class WicTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and test name keep runs apart, e.g.
        // wic-test-1234-BadFilesFailWithTheirCodes.
        m_dir = std::filesystem::temp_directory_path() /
                ("wic-test-" + std::to_string(::getpid()) + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(m_dir);
        IWICImagingFactory* factory = nullptr;
        // A fatal failure here stops the test before its body runs, so the tests may use m_factory
        // without checking it.
        ASSERT_EQ(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                                   IID_PPV_ARGS(&factory)),
                  S_OK);
        m_factory.Attach(factory);
    }
    // This removes every file the test wrote, including ones the test truncated or left half
    // written.
    void TearDown() override { std::filesystem::remove_all(m_dir); }

    // This only builds the name and creates nothing, which lets a test point at a file that does
    // not exist.
    std::wstring Path(const char* name) const { return (m_dir / name).wstring(); }

    // libpng is given the narrow path, while the wide path returned is the form the decoder calls
    // take.
    std::wstring Write(const char* name, const PngSpec& spec) {
        WritePng((m_dir / name).string(), spec);
        return Path(name);
    }

    // The EXPECT checks here stand in for ASSERT because a fatal assertion cannot return a value;
    // callers check the result for null instead.
    ComPtr<IWICBitmapFrameDecode> Frame(const std::wstring& path) {
        IWICBitmapDecoder* decoder = nullptr;
        EXPECT_EQ(m_factory->CreateDecoderFromFilename(path.c_str(), nullptr, GENERIC_READ,
                                                       WICDecodeMetadataCacheOnDemand, &decoder),
                  S_OK);
        // When creation fails, decoder stays null and the caller gets an empty pointer.
        if (!decoder) return nullptr;
        // This owner releases the decoder when Frame returns, so the frame's reference is the only
        // one the caller holds.
        auto owner = Take(decoder);
        IWICBitmapFrameDecode* frame = nullptr;
        EXPECT_EQ(decoder->GetFrame(0, &frame), S_OK);
        return Take(frame);
    }

    // This copies the whole image with a tightly packed stride; for example, a 2 × 1 source at 4
    // bytes a pixel gives an 8-byte buffer and an 8-byte stride.
    static std::vector<BYTE> Pixels(IWICBitmapSource* source, UINT bytesPerPixel) {
        UINT width = 0, height = 0;
        EXPECT_EQ(source->GetSize(&width, &height), S_OK);
        std::vector<BYTE> pixels(width * height * bytesPerPixel);
        EXPECT_EQ(source->CopyPixels(nullptr, width * bytesPerPixel,
                                     static_cast<UINT>(pixels.size()), pixels.data()),
                  S_OK);
        return pixels;
    }

    // The conversion uses error-diffusion dither, no palette and an alpha threshold of 0.0. The
    // owner is returned, so the converter lives as long as the caller keeps it.
    ComPtr<IWICFormatConverter> Convert(IWICBitmapSource* source, REFGUID format) {
        IWICFormatConverter* converter = nullptr;
        EXPECT_EQ(m_factory->CreateFormatConverter(&converter), S_OK);
        auto owner = Take(converter);
        EXPECT_EQ(converter->Initialize(source, format, WICBitmapDitherTypeErrorDiffusion, nullptr,
                                        0.0, WICBitmapPaletteTypeCustom),
                  S_OK);
        return owner;
    }

    std::filesystem::path m_dir;
    ComPtr<IWICImagingFactory> m_factory;
};

// Pseudo-random bytes, the same on every run.
std::vector<BYTE> Noise(std::size_t count) {
    // The fixed seed makes the bytes identical on every run, which the stored checksums depend on.
    std::vector<BYTE> bytes(count);
    std::uint32_t state = 12345;
    for (BYTE& b : bytes) {
        state = state * 1664525u + 1013904223u;
        // Only the top byte of the state is kept, since the low bits of this kind of generator
        // repeat with short periods.
        b = static_cast<BYTE>(state >> 24);
    }
    return bytes;
}

std::uint64_t Fnv1a(const std::vector<BYTE>& bytes) {
    std::uint64_t hash = 14695981039346656037ull;
    // Each byte is XORed in and then multiplied, so both the order and the value of every byte
    // change the hash.
    for (BYTE b : bytes) hash = (hash ^ b) * 1099511628211ull;
    return hash;
}

// The child writes this struct through a pipe as raw bytes, so it must stay a plain, trivially
// copyable struct.
struct Outcome {
    HRESULT hr;
    // This is zero whenever a step before the copy fails.
    std::uint64_t checksum;
};

// Decodes the file and scales it with Fant, as the texture loader does with a picture
// over its size limit; the checksum is of the scaled pixels.
Outcome ScaleFile(IWICImagingFactory* factory, const std::wstring& path, UINT width, UINT height,
                  UINT bytesPerPixel) {
    IWICBitmapDecoder* decoder = nullptr;
    HRESULT hr = factory->CreateDecoderFromFilename(path.c_str(), nullptr, GENERIC_READ,
                                                    WICDecodeMetadataCacheOnDemand, &decoder);
    // Each step returns the first failing HRESULT with a zero checksum; the owners release
    // whatever was already created.
    if (FAILED(hr)) return {hr, 0};
    auto decoderOwner = Take(decoder);
    IWICBitmapFrameDecode* frame = nullptr;
    if (FAILED(hr = decoder->GetFrame(0, &frame))) return {hr, 0};
    auto frameOwner = Take(frame);
    IWICBitmapScaler* scaler = nullptr;
    if (FAILED(hr = factory->CreateBitmapScaler(&scaler))) return {hr, 0};
    auto scalerOwner = Take(scaler);
    if (FAILED(hr = scaler->Initialize(frame, width, height, WICBitmapInterpolationModeFant))) {
        return {hr, 0};
    }
    // Widening to size_t before multiplying keeps a large width × height × bytes from wrapping in
    // UINT.
    std::vector<BYTE> pixels(static_cast<std::size_t>(width) * height * bytesPerPixel);
    hr = scaler->CopyPixels(nullptr, width * bytesPerPixel, static_cast<UINT>(pixels.size()),
                            pixels.data());
    // The checksum is taken even when CopyPixels fails; hr tells the caller whether it means
    // anything.
    return {hr, Fnv1a(pixels)};
}

// Runs work in a child process whose address space may grow by at most headroom bytes,
// so that any allocation of a whole large picture fails there. The sanitizers' shadow
// memory lives in the same address space, so their builds run the work without a limit.
template <typename Work>
Outcome InBoundedMemory(std::size_t headroom, Work work) {
    int fds[2];
    // If no pipe can be made, the work is not run at all.
    if (::pipe(fds) != 0) return {E_FAIL, 0};
    pid_t child = ::fork();
    if (child == 0) {
        ::close(fds[0]);
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
        // The VmSize line reads like "VmSize:   123456 kB"; after the first 7 characters, stoul
        // skips the spaces and stops at " kB", giving 123456.
        std::ifstream status("/proc/self/status");
        std::string line;
        std::size_t sizeKb = 0;
        while (std::getline(status, line)) {
            if (line.rfind("VmSize:", 0) == 0) sizeKb = std::stoul(line.substr(7));
        }
        rlimit limit{};
        // The cap is the current size plus headroom: 123456 kB and 64 MiB give 126418944 +
        // 67108864 bytes. RLIMIT_AS bounds the whole address space, so any mapping past it fails.
        limit.rlim_cur = limit.rlim_max = sizeKb * 1024 + headroom;
        ::setrlimit(RLIMIT_AS, &limit);
#else
        (void)headroom;
#endif
        // The child works on its forked copy of the parent's objects, so the factory and paths
        // captured by work are usable here.
        Outcome outcome = work();
        // _exit skips destructors and atexit handlers, so the test framework's state in the child
        // never runs its teardown.
        ssize_t written = ::write(fds[1], &outcome, sizeof(outcome));
        ::_exit(written == sizeof(outcome) ? 0 : 1);
    }
    ::close(fds[1]);
    // The parent closed its write end above, so if the child dies before writing, read sees end of
    // file and the result stays E_UNEXPECTED instead of blocking.
    Outcome outcome{E_UNEXPECTED, 0};
    if (::read(fds[0], &outcome, sizeof(outcome)) != sizeof(outcome)) outcome = {E_UNEXPECTED, 0};
    ::close(fds[0]);
    // waitpid reaps the child; its exit status is not looked at, because the pipe already carries
    // the result.
    int status = 0;
    ::waitpid(child, &status, 0);
    return outcome;
}

// Each case gives one PNG layout, the pixel format WIC should report for it, and the bytes it
// should deliver.
struct DecodeCase {
    const char* name;
    PngSpec spec;
    GUID format;
    // The bytes per pixel are derived from this: its size divided by the spec's width.
    std::vector<BYTE> pixels;  // what CopyPixels delivers
};

}  // namespace

TEST_F(WicTest, DecodesEachPngLayoutToItsPixelFormat) {
    // gray1 0x40 is bits 0 1, widened to 0 and 255. The 16-bit samples come back little-endian, so
    // 0x12 0x34 becomes 0x34 0x12. grayKey keys out 6, so only the second pixel gets alpha 0.
    // palette2 0x24 is 2-bit indices 00 10 01 00, giving 0, 2, 1.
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
        // For example, grayKey delivers 8 bytes over width 2, so 4 bytes a pixel; palette2
        // delivers 3 over 3, so 1 byte a pixel.
        EXPECT_EQ(Pixels(frame.Get(), static_cast<UINT>(c.pixels.size() / c.spec.width)), c.pixels);
    }
}

TEST_F(WicTest, ConvertsThroughRgbaIncludingPaletteAlpha) {
    // Index 1 comes first: 40,50,60 with alpha 77. Index 0 follows: 10,20,30 with alpha 255.
    PngSpec palette{2, 1, PNG_COLOR_TYPE_PALETTE, 8, {1, 0}, {10, 20, 30, 40, 50, 60}, {255, 77}};
    auto frame = Frame(Write("palette.png", palette));
    auto rgba = Convert(frame.Get(), GUID_WICPixelFormat32bppRGBA);
    EXPECT_EQ(Pixels(rgba.Get(), 4), (std::vector<BYTE>{40, 50, 60, 77, 10, 20, 30, 255}));

    PngSpec rgb{1, 1, PNG_COLOR_TYPE_RGB, 8, {200, 100, 50}};
    frame = Frame(Write("rgb.png", rgb));
    EXPECT_EQ(Pixels(Convert(frame.Get(), GUID_WICPixelFormat32bppRGBA).Get(), 4),
              (std::vector<BYTE>{200, 100, 50, 255}));
    // Each 8-bit value fills both bytes of its 16-bit sample, so 200 becomes 200,200.
    EXPECT_EQ(Pixels(Convert(frame.Get(), GUID_WICPixelFormat64bppRGBA).Get(), 8),
              (std::vector<BYTE>{200, 200, 100, 100, 50, 50, 255, 255}));

    PngSpec gray16{1, 1, PNG_COLOR_TYPE_GRAY, 16, {0x80, 0xFF}};
    frame = Frame(Write("gray16.png", gray16));
    // The 16-bit 0x80FF, 33023, comes down to 8 bits as 128.
    EXPECT_EQ(Pixels(Convert(frame.Get(), GUID_WICPixelFormat32bppRGBA).Get(), 4),
              (std::vector<BYTE>{128, 128, 128, 255}));

    IWICFormatConverter* converter = nullptr;
    ASSERT_EQ(m_factory->CreateFormatConverter(&converter), S_OK);
    auto owner = Take(converter);
    // can starts TRUE so that the check below shows CanConvert cleared it.
    BOOL can = TRUE;
    EXPECT_EQ(converter->CanConvert(GUID_WICPixelFormat24bppRGB, GUID_WICPixelFormat128bppRGBAFloat,
                                    &can),
              S_OK);
    EXPECT_FALSE(can);
    // frame is the gray16 frame at this point; converting it to an indexed format is refused.
    EXPECT_EQ(
        converter->Initialize(frame.Get(), GUID_WICPixelFormat8bppIndexed, WICBitmapDitherTypeNone,
                              nullptr, 0.0, WICBitmapPaletteTypeCustom),
        WINCODEC_ERR_UNSUPPORTEDOPERATION);
    BYTE pixel[4];
    // After the failed Initialize the converter stays uninitialized, so it refuses to copy.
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
    ASSERT_EQ(scaler->Initialize(frame.Get(), 2, 1, WICBitmapInterpolationModeFant), S_OK);
    WICPixelFormatGUID format;
    ASSERT_EQ(scaler->GetPixelFormat(&format), S_OK);
    EXPECT_TRUE(format == GUID_WICPixelFormat32bppRGBA);
    // The left output pixel covers the four red pixels: (200+100+200+100)/4 = 150, opaque. The
    // right pixel covers green with alpha 0 and opaque white. Colour is weighted by alpha, so
    // green adds nothing and white stays 255, while alpha averages (0+255)/2 to 128.
    EXPECT_EQ(Pixels(scaler, 4), (std::vector<BYTE>{150, 0, 0, 255, 255, 255, 255, 128}));

    // A rectangle, a short buffer and a short stride.
    BYTE pixel[4];
    WICRect right{1, 0, 1, 1};
    // The rectangle picks only the right output pixel, so its alpha is the 128 from above.
    EXPECT_EQ(scaler->CopyPixels(&right, 4, 4, pixel), S_OK);
    EXPECT_EQ(pixel[3], 128);
    // The full 2-pixel row needs 8 bytes but the buffer holds 4.
    EXPECT_EQ(scaler->CopyPixels(nullptr, 8, 4, pixel), WINCODEC_ERR_INSUFFICIENTBUFFER);
    // A 4-byte stride is shorter than the 8 bytes of one 2-pixel row.
    EXPECT_EQ(scaler->CopyPixels(nullptr, 4, 8, pixel), E_INVALIDARG);
    WICRect outside{1, 0, 2, 1};
    // X 1 with width 2 reaches column 3 of a 2-wide image.
    EXPECT_EQ(scaler->CopyPixels(&outside, 8, 8, pixel), E_INVALIDARG);
}

TEST_F(WicTest, SrgbChunkIsTheRenderingIntentMetadata) {
    PngSpec spec{1, 1, PNG_COLOR_TYPE_RGB, 8, {1, 2, 3}};
    spec.srgb = true;
    spec.renderingIntent = 2;
    for (bool srgb : {true, false}) {
        // The same spec is written twice, once with the sRGB chunk and once without, to show the
        // metadata follows the chunk.
        spec.srgb = srgb;
        auto frame = Frame(Write(srgb ? "srgb.png" : "plain.png", spec));
        IWICMetadataQueryReader* reader = nullptr;
        ASSERT_EQ(frame->GetMetadataQueryReader(&reader), S_OK);
        auto owner = Take(reader);
        GUID container;
        ASSERT_EQ(reader->GetContainerFormat(&container), S_OK);
        EXPECT_TRUE(container == GUID_ContainerFormatPng);
        PROPVARIANT value;
        // Initializing to VT_EMPTY lets the not-found branch check that the value was left empty.
        PropVariantInit(&value);
        HRESULT hr = reader->GetMetadataByName(L"/sRGB/RenderingIntent", &value);
        if (srgb) {
            EXPECT_EQ(hr, S_OK);
            EXPECT_EQ(value.vt, VT_UI1);
            // The rendering intent comes back as an unsigned byte holding the value written into
            // the chunk.
            EXPECT_EQ(value.bVal, 2);
        } else {
            EXPECT_EQ(hr, WINCODEC_ERR_PROPERTYNOTFOUND);
            EXPECT_EQ(value.vt, VT_EMPTY);
        }
        PropVariantClear(&value);
    }
}

TEST_F(WicTest, BadFilesFailWithTheirCodes) {
    // A non-null starting value shows that the failed call writes nullptr back.
    IWICBitmapDecoder* decoder = reinterpret_cast<IWICBitmapDecoder*>(1);
    EXPECT_EQ(
        m_factory->CreateDecoderFromFilename(Path("missing.png").c_str(), nullptr, GENERIC_READ,
                                             WICDecodeMetadataCacheOnDemand, &decoder),
        HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(decoder, nullptr);

    // A file whose bytes are not a PNG gets no decoder at all.
    std::ofstream(m_dir / "text.png") << "not an image at all";
    EXPECT_EQ(m_factory->CreateDecoderFromFilename(Path("text.png").c_str(), nullptr, GENERIC_READ,
                                                   WICDecodeMetadataCacheOnDemand, &decoder),
              WINCODEC_ERR_COMPONENTNOTFOUND);

    // A file cut inside its pixel data: the header reads, the pixels do not.
    PngSpec spec{64, 64, PNG_COLOR_TYPE_RGB, 8};
    // The bytes vary from pixel to pixel, so the compressed data is big enough that halving the
    // file cuts into it.
    for (int i = 0; i < 64 * 64 * 3; ++i) spec.pixels.push_back(static_cast<BYTE>(i * 7919 >> 3));
    std::filesystem::path full = m_dir / "full.png";
    WritePng(full.string(), spec);
    // Halving keeps the header whole and loses the second half of the pixel data.
    std::filesystem::resize_file(full, std::filesystem::file_size(full) / 2);
    auto frame = Frame(full.wstring());
    ASSERT_TRUE(frame);
    std::vector<BYTE> pixels(64 * 64 * 3);
    EXPECT_EQ(frame->CopyPixels(nullptr, 64 * 3, static_cast<UINT>(pixels.size()), pixels.data()),
              WINCODEC_ERR_BADIMAGE);
    IWICBitmapFrameDecode* second = nullptr;
    IWICBitmapDecoder* whole = nullptr;
    // A second decoder on the cut file still opens, because only the pixel data is damaged.
    ASSERT_EQ(m_factory->CreateDecoderFromFilename(full.wstring().c_str(), nullptr, GENERIC_READ,
                                                   WICDecodeMetadataCacheOnDemand, &whole),
              S_OK);
    // A PNG has one frame, so index 1 is missing.
    EXPECT_EQ(whole->GetFrame(1, &second), WINCODEC_ERR_FRAMEMISSING);
    // whole has no owner, so it is released by hand.
    whole->Release();
}

TEST_F(WicTest, FactoryClassesAndPixelFormatInfo) {
    IWICImagingFactory2* factory2 = nullptr;
    ASSERT_EQ(CoCreateInstance(CLSID_WICImagingFactory2, nullptr, CLSCTX_INPROC_SERVER,
                               IID_PPV_ARGS(&factory2)),
              S_OK);
    auto owner = Take(factory2);
    // The table pairs each pixel-format GUID with the bits per pixel its info must report, from
    // 1-bit black and white up to 96-bit float RGB.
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
        // The pixel-format interface is reached from the general component info by QueryInterface.
        ASSERT_EQ(info->QueryInterface(IID_PPV_ARGS(&pixelInfo)), S_OK);
        auto pixelOwner = Take(pixelInfo);
        UINT value = 0;
        EXPECT_EQ(pixelInfo->GetBitsPerPixel(&value), S_OK);
        EXPECT_EQ(value, bits);
    }
    IWICComponentInfo* info = nullptr;
    // The PNG container GUID does not name a component here, so info stays unset and needs no
    // owner.
    EXPECT_EQ(factory2->CreateComponentInfo(GUID_ContainerFormatPng, &info),
              WINCODEC_ERR_COMPONENTNOTFOUND);
}

TEST_F(WicTest, RectanglesCopyTheRightRowsInAnyOrder) {
    for (bool interlaced : {false, true}) {
        SCOPED_TRACE(interlaced ? "interlaced" : "progressive");
        // The picture is 9 × 11 RGB, so it has odd sizes that fit no interlace pass evenly.
        PngSpec spec{9, 11, PNG_COLOR_TYPE_RGB, 8, Noise(9 * 11 * 3)};
        spec.interlaced = interlaced;
        auto frame = Frame(Write(interlaced ? "adam7.png" : "plain.png", spec));
        ASSERT_TRUE(frame);
        // Rows further down, then back up, then the same row twice, then all of them.
        const WICRect rects[] = {
            {3, 6, 4, 2}, {0, 1, 9, 3}, {2, 3, 1, 1}, {2, 3, 7, 1}, {0, 0, 9, 11}};
        for (const WICRect& r : rects) {
            std::vector<BYTE> pixels(static_cast<std::size_t>(r.Width) * r.Height * 3);
            ASSERT_EQ(
                frame->CopyPixels(&r, r.Width * 3, static_cast<UINT>(pixels.size()), pixels.data()),
                S_OK);
            for (INT y = 0; y < r.Height; ++y) {
                // A rectangle row starts (row × 9 + X) × 3 bytes into the source: for {3, 6} that
                // is (54+3)×3 = 171.
                auto from = spec.pixels.begin() + ((r.Y + y) * 9 + r.X) * 3;
                EXPECT_TRUE(std::equal(from, from + r.Width * 3, pixels.begin() + y * r.Width * 3))
                    << "row " << r.Y + y << " of " << r.X << "," << r.Y << " " << r.Width << "x"
                    << r.Height;
            }
        }
    }
}

TEST_F(WicTest, PicturesOverTheSizeCapAreRefusedBeforeTheirPixels) {
    // The caps: 16384 × 16384 pixels in all, 65536 on a side.
    struct Case {
        unsigned width, height;
        int colorType, bitDepth;
        // Of the decoder's creation, else of the copy of the first row: the pixel data
        // is a lie, so a picture under the cap fails there, having decoded one row.
        HRESULT result;
    };
    const Case cases[] = {
        {60000, 60000, PNG_COLOR_TYPE_GRAY, 8, WINCODEC_ERR_IMAGESIZEOUTOFRANGE},
        {16385, 16384, PNG_COLOR_TYPE_GRAY, 8, WINCODEC_ERR_IMAGESIZEOUTOFRANGE},
        {65537, 1, PNG_COLOR_TYPE_GRAY, 8, WINCODEC_ERR_IMAGESIZEOUTOFRANGE},
        {1, 65537, PNG_COLOR_TYPE_GRAY, 8, WINCODEC_ERR_IMAGESIZEOUTOFRANGE},
        {65536, 4096, PNG_COLOR_TYPE_RGB_ALPHA, 16, WINCODEC_ERR_BADIMAGE},  // 2 GiB at the cap
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        std::filesystem::path path = m_dir / "lie.png";
        WritePngHeaderOnly(path.string(), c.width, c.height, c.colorType, c.bitDepth);
        // 64 MiB of headroom lets the decoder work row by row but makes any allocation of the
        // whole picture fail.
        Outcome outcome = InBoundedMemory(64 << 20, [&]() -> Outcome {
            IWICBitmapDecoder* decoder = nullptr;
            HRESULT hr =
                m_factory->CreateDecoderFromFilename(path.wstring().c_str(), nullptr, GENERIC_READ,
                                                     WICDecodeMetadataCacheOnDemand, &decoder);
            if (FAILED(hr)) return {hr, 0};
            auto owner = Take(decoder);
            IWICBitmapFrameDecode* frame = nullptr;
            if (FAILED(hr = decoder->GetFrame(0, &frame))) return {hr, 0};
            auto frameOwner = Take(frame);
            // 8 bytes a pixel covers the widest layout among the cases, 16-bit RGBA.
            std::vector<BYTE> row(static_cast<std::size_t>(c.width) * 8);
            WICRect first{0, 0, static_cast<INT>(c.width), 1};
            UINT size = static_cast<UINT>(row.size());
            // Stride and buffer size are both one row, since only the first row is asked for.
            return {frame->CopyPixels(&first, size, size, row.data()), 0};
        });
        EXPECT_EQ(outcome.hr, c.result);
    }

    // The scaler refuses a target over the cap.
    auto frame = Frame(Write("small.png", PngSpec(1, 1, PNG_COLOR_TYPE_GRAY, 8, {5})));
    IWICBitmapScaler* scaler = nullptr;
    ASSERT_EQ(m_factory->CreateBitmapScaler(&scaler), S_OK);
    auto owner = Take(scaler);
    // A 60000 × 60000 target is over the area cap even though the source is one pixel.
    EXPECT_EQ(scaler->Initialize(frame.Get(), 60000, 60000, WICBitmapInterpolationModeFant),
              WINCODEC_ERR_IMAGESIZEOUTOFRANGE);
}

TEST_F(WicTest, FantScalingKeepsItsResults) {
    // Checksums of the scaled pixels of pseudo-random pictures; any change in the
    // arithmetic or in which source pixels meet shows here.
    std::vector<BYTE> palette = Noise(256 * 3);
    struct Case {
        const char* name;
        PngSpec spec;
        UINT width, height, bytesPerPixel;
        std::uint64_t checksum;
    };
    const Case cases[] = {
        {"gray down",
         {301, 207, PNG_COLOR_TYPE_GRAY, 8, Noise(301 * 207)},
         64,
         45,
         1,
         15513064707842521509ull},
        {"rgba down",
         {257, 130, PNG_COLOR_TYPE_RGB_ALPHA, 8, Noise(257 * 130 * 4)},
         100,
         51,
         4,
         994133243413016685ull},
        {"rgb16 down",
         {97, 61, PNG_COLOR_TYPE_RGB, 16, Noise(97 * 61 * 6)},
         40,
         25,
         6,
         3987887875937982279ull},
        {"palette down",
         {50, 40, PNG_COLOR_TYPE_PALETTE, 8, Noise(50 * 40), palette, Noise(200)},
         13,
         11,
         4,
         10379288277906451620ull},
        {"gray up",
         {7, 5, PNG_COLOR_TYPE_GRAY, 8, Noise(7 * 5)},
         19,
         13,
         1,
         1064168562142430289ull},
        {"rgba wide and short",
         {300, 3, PNG_COLOR_TYPE_RGB_ALPHA, 8, Noise(300 * 3 * 4)},
         7,
         2,
         4,
         13605081154232435012ull},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case reuses scale.png; each write replaces the previous picture before it is
        // decoded.
        Outcome outcome = ScaleFile(m_factory.Get(), Write("scale.png", c.spec), c.width, c.height,
                                    c.bytesPerPixel);
        EXPECT_EQ(outcome.hr, S_OK);
        EXPECT_EQ(outcome.checksum, c.checksum);
    }
}

TEST_F(WicTest, LargePictureScalesDownInBoundedMemory) {
    // 12 MiB of gray scaled to 1000 × 750 within 48 MiB: the source is read a row at a time.
    std::vector<BYTE> pixels(4096 * 3072);
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        std::size_t x = i % 4096, y = i / 4096;
        // The values wrap in a byte: at x 4095, y 3071 the sum 819 + 1023 = 1842 is stored as 50.
        pixels[i] = static_cast<BYTE>(x / 5 + y / 3);
    }
    // The file is written in the parent without a limit; only the decode and scale run under the
    // cap.
    std::wstring path = Write("large.png", {4096, 3072, PNG_COLOR_TYPE_GRAY, 8, pixels});
    Outcome outcome =
        InBoundedMemory(48 << 20, [&] { return ScaleFile(m_factory.Get(), path, 1000, 750, 1); });
    EXPECT_EQ(outcome.hr, S_OK);
    EXPECT_EQ(outcome.checksum, 14240949166361567609ull);
}
