// The image loader on PNG files made here, against a recording device: the texture
// format it chooses, the conversions, the size limit and the failures.

#include <gtest/gtest.h>
#include <png.h>
#include <unistd.h>

#include <filesystem>

#include "FakeD3D.h"
#include "PngWriter.h"
#include "drawing/toolkit/WICTextureLoader.h"

namespace {

// Each test gets a fresh fake device and its own temporary directory. The loader's outputs land in
// m_texture and m_view, which are released before every load and at teardown.
class LoaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and the test name keep this directory apart from other runs and other
        // tests, since remove_all deletes it at teardown.
        m_dir = std::filesystem::temp_directory_path() /
                ("loader-test-" + std::to_string(::getpid()) + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(m_dir);
        m_device = new fake::Device;
    }
    void TearDown() override {
        // Outputs are released first, so the count check sees only references the loader itself
        // left on the device; any count above 1 is a reference it took and never released.
        Reset();
        EXPECT_EQ(m_device->RefCount(), 1u);
        m_device->Release();
        std::filesystem::remove_all(m_dir);
    }

    // Releasing the texture before the view is fine, because the fake view holds its own reference
    // on the resource.
    void Reset() {
        if (m_texture) m_texture->Release();
        if (m_view) m_view->Release();
        m_texture = nullptr;
        m_view = nullptr;
    }

    // Loads a PNG made from spec; the texture and view land in m_texture, m_view.
    HRESULT Load(const PngSpec& spec, size_t maxsize = 0) {
        Reset();
        std::filesystem::path path = m_dir / "image.png";
        WritePng(path.string(), spec);
        return DirectX::CreateWICTextureFromFile(m_device, path.wstring().c_str(), &m_texture,
                                                 &m_view, maxsize);
    }

    // The two casts go through ID3D11Texture2D to reach the fake type; the result is valid only
    // while m_texture was made by m_device's CreateTexture2D.
    fake::Texture2D* Texture() const {
        return static_cast<fake::Texture2D*>(static_cast<ID3D11Texture2D*>(m_texture));
    }

    std::filesystem::path m_dir;
    fake::Device* m_device = nullptr;
    ID3D11Resource* m_texture = nullptr;
    ID3D11ShaderResourceView* m_view = nullptr;
};

PngSpec Gray(unsigned width, unsigned height) {
    // One byte per pixel, all set to 100, so any scaled copy still starts with 100.
    return PngSpec(width, height, PNG_COLOR_TYPE_GRAY, 8,
                   std::vector<std::uint8_t>(width * height, 100));
}

}  // namespace

TEST_F(LoaderTest, ChoosesTheTextureFormatOfEachImage) {
    struct Case {
        const char* name;
        PngSpec spec;
        DXGI_FORMAT format;
        UINT pitch;
    };
    PngSpec srgb8(2, 1, PNG_COLOR_TYPE_RGB_ALPHA, 8, std::vector<std::uint8_t>(8, 7));
    srgb8.srgb = true;
    PngSpec srgb16(1, 1, PNG_COLOR_TYPE_RGB_ALPHA, 16, std::vector<std::uint8_t>(8, 7));
    srgb16.srgb = true;
    // Expected pitches are width × bytes per texel. RGB 3 wide gains alpha, giving 3 × 4 = 12.
    // 16-bit RGB also gains alpha, giving 1 × 8 = 8. The sRGB flag changes only the 8-bit format.
    const Case cases[] = {
        {"rgb", PngSpec(3, 2, PNG_COLOR_TYPE_RGB, 8, std::vector<std::uint8_t>(18, 9)),
         DXGI_FORMAT_R8G8B8A8_UNORM, 12},
        {"gray", Gray(3, 1), DXGI_FORMAT_R8_UNORM, 3},
        {"srgb rgba", srgb8, DXGI_FORMAT_R8G8B8A8_UNORM_SRGB, 8},
        {"srgb rgba16", srgb16, DXGI_FORMAT_R16G16B16A16_UNORM, 8},
        {"rgb16", PngSpec(1, 1, PNG_COLOR_TYPE_RGB, 16, std::vector<std::uint8_t>(6, 1)),
         DXGI_FORMAT_R16G16B16A16_UNORM, 8},
        {"palette", PngSpec(1, 1, PNG_COLOR_TYPE_PALETTE, 8, {0}, {1, 2, 3}),
         DXGI_FORMAT_R8G8B8A8_UNORM, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // ASSERT ends the test at the first case whose load fails, so the checks below never read
        // a null texture.
        ASSERT_EQ(Load(c.spec), S_OK);
        ASSERT_NE(m_view, nullptr);
        const D3D11_TEXTURE2D_DESC& desc = Texture()->m_desc;
        EXPECT_EQ(desc.Format, c.format);
        EXPECT_EQ(Texture()->m_pitch, c.pitch);
        EXPECT_EQ(desc.MipLevels, 1u);
        EXPECT_EQ(desc.ArraySize, 1u);
        EXPECT_EQ(desc.Usage, D3D11_USAGE_DEFAULT);
        EXPECT_EQ(desc.BindFlags, D3D11_BIND_SHADER_RESOURCE);
        EXPECT_EQ(desc.MiscFlags, 0u);
        D3D11_SHADER_RESOURCE_VIEW_DESC viewDesc;
        m_view->GetDesc(&viewDesc);
        EXPECT_EQ(viewDesc.Format, c.format);
        EXPECT_EQ(viewDesc.ViewDimension, D3D11_SRV_DIMENSION_TEXTURE2D);
        EXPECT_EQ(viewDesc.Texture2D.MostDetailedMip, 0u);
        EXPECT_EQ(viewDesc.Texture2D.MipLevels, 1u);
    }
    // The converted pixels: RGB gains an opaque alpha, the palette entry its colour.
    EXPECT_EQ(Texture()->m_bytes, (std::vector<BYTE>{1, 2, 3, 255}));
}

TEST_F(LoaderTest, UnsampledFormatFallsBackToRgba) {
    // Any key in unsupported disables that format in the fake's CheckFormatSupport. The test
    // expects 16-bit gray, denied R16, to land in 8-bit RGBA, with 0xFFFF becoming 255 in all four
    // channels.
    m_device->unsupported[DXGI_FORMAT_R16_UNORM] = true;
    ASSERT_EQ(Load(PngSpec(1, 1, PNG_COLOR_TYPE_GRAY, 16, {0xFF, 0xFF})), S_OK);
    EXPECT_EQ(Texture()->m_desc.Format, DXGI_FORMAT_R8G8B8A8_UNORM);
    EXPECT_EQ(Texture()->m_bytes, (std::vector<BYTE>{255, 255, 255, 255}));
}

TEST_F(LoaderTest, ImagesOverTheLimitAreScaledKeepingTheirShape) {
    struct Case {
        unsigned width, height;
        size_t maxsize;
        UINT expectedWidth, expectedHeight;
    };
    // Worked cases: 64 × 32 at limit 32 halves to 32 × 16. For 33 × 10, the height becomes 10 × 32
    // / 33 ≈ 9.7, taken down to 9. For 40 × 1, 0.8 rows would result, and 1 row is kept. Images
    // already within the limit keep their size.
    const Case cases[] = {
        {64, 32, 32, 32, 16}, {32, 64, 32, 16, 32}, {32, 32, 32, 32, 32}, {40, 40, 32, 32, 32},
        {33, 10, 32, 32, 9},  {40, 1, 32, 32, 1},   {1, 80, 16, 1, 16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        ASSERT_EQ(Load(Gray(c.width, c.height), c.maxsize), S_OK);
        EXPECT_EQ(Texture()->m_desc.Width, c.expectedWidth);
        EXPECT_EQ(Texture()->m_desc.Height, c.expectedHeight);
        EXPECT_EQ(Texture()->m_desc.Format, DXGI_FORMAT_R8_UNORM);
        EXPECT_EQ(Texture()->m_bytes.front(), 100);
    }
    // Without a limit, the feature level's: 2048 at 9_1.
    m_device->featureLevel = D3D_FEATURE_LEVEL_9_1;
    // 4096 × 2 halves to 2048 × 1 under the 2048 limit.
    ASSERT_EQ(Load(Gray(4096, 2)), S_OK);
    EXPECT_EQ(Texture()->m_desc.Width, 2048u);
    EXPECT_EQ(Texture()->m_desc.Height, 1u);
    // A scaled palette image is converted after scaling.
    ASSERT_EQ(Load(PngSpec(4, 2, PNG_COLOR_TYPE_PALETTE, 8, {0, 0, 1, 1, 0, 0, 1, 1},
                           {0, 0, 0, 200, 100, 50}),
                   2),
              S_OK);
    // Scaling 4 × 2 to a limit of 2 gives 2 × 1. The expected bytes are exact palette colours,
    // black and then (200, 100, 50), each with alpha 255, with no blend between them.
    EXPECT_EQ(Texture()->m_desc.Format, DXGI_FORMAT_R8G8B8A8_UNORM);
    EXPECT_EQ(Texture()->m_bytes, (std::vector<BYTE>{0, 0, 0, 255, 200, 100, 50, 255}));
}

TEST_F(LoaderTest, FailuresLeaveTheOutputsEmpty) {
    std::wstring missing = (m_dir / "cursor_normal.png").wstring();
    // Non-null sentinels show that the loader clears both outputs on failure rather than leaving
    // them as they were.
    m_texture = reinterpret_cast<ID3D11Resource*>(1);
    m_view = reinterpret_cast<ID3D11ShaderResourceView*>(1);
    EXPECT_EQ(DirectX::CreateWICTextureFromFile(m_device, missing.c_str(), &m_texture, &m_view),
              HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(m_texture, nullptr);
    EXPECT_EQ(m_view, nullptr);

    // A null device, or no output pointer at all, is refused with E_INVALIDARG.
    EXPECT_EQ(DirectX::CreateWICTextureFromFile(nullptr, missing.c_str(), &m_texture, &m_view),
              E_INVALIDARG);
    EXPECT_EQ(DirectX::CreateWICTextureFromFile(m_device, missing.c_str(), nullptr, nullptr),
              E_INVALIDARG);

    // A tiny file whose header claims 60000 × 60000 is refused before any scaling.
    std::filesystem::path lie = m_dir / "cursor_triggering.png";
    WritePngHeaderOnly(lie.string(), 60000, 60000, PNG_COLOR_TYPE_GRAY, 8);
    EXPECT_EQ(
        DirectX::CreateWICTextureFromFile(m_device, lie.wstring().c_str(), &m_texture, &m_view),
        WINCODEC_ERR_IMAGESIZEOUTOFRANGE);
    EXPECT_EQ(m_texture, nullptr);
    EXPECT_EQ(m_view, nullptr);

    // The fake's texture creation never fails, so this fails the later view step. Both outputs
    // must still come back null, and TearDown's count check also covers this path.
    m_device->viewResult = E_OUTOFMEMORY;
    EXPECT_EQ(Load(Gray(2, 2)), E_OUTOFMEMORY);
    EXPECT_EQ(m_texture, nullptr);
    EXPECT_EQ(m_view, nullptr);
}
