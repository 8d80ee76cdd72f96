/*
 * Exercises the texture classes on the headless device of D3DTestDevice and reads results back to
 * the CPU. CWin7Surface holds an NV12 picture as a one-byte luma texture plus a two-byte chroma
 * texture of half the size, rounded up. CTexture, CBGRSurface and CRenderTarget share its Create,
 * Resize and m_initialized handling. The tests check sizes and formats after Create and Resize,
 * recovery after a failed Resize, and uploads that match FFmpeg's NV12 buffers. They also cover
 * the IVideoSurface stamp and readiness, error lines for unmade or mapped textures, and loading of
 * images and background files.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <typeinfo>
#include <utility>
#include <vector>

#include "D3DTestDevice.h"
extern "C" {
#include <libavutil/imgutils.h>
}
#include "drawing/Texture.h"

namespace {

using TextureTest = D3DTestDevice;

TEST_F(TextureTest, ResizeReplacesBothPlanesAndViews) {
    CWin7Surface surface;
    ASSERT_TRUE(surface.Create(device.Get(), 1920, 1080));
    // Kept only to compare pointers: Resize must produce a new luma view rather than keep the old
    // one.
    ID3D11ShaderResourceView* oldLuma = surface.m_lumaView.Get();
    testing::internal::CaptureStdout();
    ASSERT_TRUE(surface.Resize(3840, 2160));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "W7Surface initialized with 3840x2160\n");
    EXPECT_TRUE(surface.m_initialized);
    EXPECT_EQ(surface.m_width, 3840u);
    EXPECT_EQ(surface.m_height, 2160u);
    EXPECT_NE(surface.m_lumaView.Get(), oldLuma);
    ASSERT_TRUE(surface.m_chromaView && surface.m_chromaTexture);
    D3D11_TEXTURE2D_DESC chroma{};
    surface.m_chromaTexture->GetDesc(&chroma);
    // Chroma is half the luma size each way, so 3840 x 2160 gives 1920 x 1080 pairs.
    EXPECT_EQ(chroma.Width, 1920u);
    EXPECT_EQ(chroma.Height, 1080u);
    EXPECT_EQ(chroma.Format, DXGI_FORMAT_R8G8_UNORM);
    // The surface keeps no single combined view, only the two plane views.
    EXPECT_FALSE(surface.m_view);
}

// A size beyond the device's largest texture fails; the object is then unmade, yet the
// next size makes it again on the same device, whatever the class.
TEST_F(TextureTest, AFailedResizeLeavesTheNextOneWorking) {
    CWin7Surface surface;
    CTexture image;
    CBGRSurface page;
    CRenderTarget target;
    // Every class goes through the same fail-then-recover steps via the base pointer.
    CTexture* family[] = {&surface, &image, &page, &target};
    for (CTexture* texture : family) {
        SCOPED_TRACE(typeid(*texture).name());
        ASSERT_TRUE(texture->Create(device.Get(), 64, 32));
        testing::internal::CaptureStderr();
        EXPECT_FALSE(texture->Resize(32768, 16));
        EXPECT_NE(testing::internal::GetCapturedStderr().find("creation failed"),
                  std::string::npos);
        EXPECT_FALSE(texture->m_initialized);

        testing::internal::CaptureStdout();
        ASSERT_TRUE(texture->Resize(128, 48));
        EXPECT_NE(testing::internal::GetCapturedStdout().find("initialized with 128x48\n"),
                  std::string::npos);
        EXPECT_TRUE(texture->m_initialized);
        EXPECT_EQ(texture->m_width, 128u);
        EXPECT_EQ(texture->m_height, 48u);
    }
    ASSERT_TRUE(surface.m_lumaView && surface.m_chromaView);
    // 128 x 48 x 3 / 2 = 9216 bytes is a full NV12 picture of the new size, all set to 77; the
    // luma read back is its first 6144 bytes.
    std::vector<uint8_t> picture(128 * 48 * 3 / 2, 77);
    surface.Update(picture.data(), static_cast<UINT>(picture.size()), 128, nullptr);
    EXPECT_EQ(ReadBack(surface.m_texture.Get(), 1), std::vector<uint8_t>(128 * 48, 77));
}

// NV12 pictures laid out as the player's frame ring lays them out (FFmpeg with the
// largest power of two dividing the width, 1 for an odd width): the chroma plane has
// ceil(height / 2) rows of ceil(width / 2) U/V pairs (for 5 x 5: 3 rows of 3 pairs, 6
// bytes apart), and the texture takes every one of them.
TEST_F(TextureTest, UploadsOfAnySizeMatchFFmpegsLayout) {
    const std::pair<int, int> sizes[] = {{5, 5}, {1, 1}, {2, 1}, {3, 3}, {6, 4}, {1919, 1079}};
    for (auto [width, height] : sizes) {
        SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height));
        // This is the lowest set bit of the width, the largest power of two dividing it: 6 gives
        // 2, and 1919 gives 1.
        const int alignment = width & -width;
        std::vector<uint8_t> picture(
            av_image_get_buffer_size(AV_PIX_FMT_NV12, width, height, alignment));
        // Byte values count up from 10 and wrap at 256, so neighbouring bytes always differ.
        for (size_t i = 0; i < picture.size(); ++i) picture[i] = static_cast<uint8_t>(10 + i);
        uint8_t* planes[4] = {};
        int pitches[4] = {};
        av_image_fill_arrays(planes, pitches, picture.data(), AV_PIX_FMT_NV12, width, height,
                             alignment);

        CWin7Surface surface;
        ASSERT_TRUE(surface.Create(device.Get(), width, height));
        IVideoSurface& player = surface;  // as the player writes its pictures
        // The picture is written through the IVideoSurface interface, the path the player uses,
        // passing the picture's width.
        player.WritePicture(picture.data(), static_cast<int>(picture.size()), width);

        std::vector<uint8_t> luma = ReadBack(surface.m_texture.Get(), 1);
        // Because the alignment divides the width, FFmpeg adds no luma row padding, so the luma
        // plane is the first width x height bytes.
        EXPECT_EQ(luma, std::vector<uint8_t>(picture.begin(), picture.begin() + width * height));
        const int pairs = (width + 1) / 2;
        std::vector<uint8_t> expected;
        // Each of the ceil(height / 2) chroma rows gives 2 x ceil(width / 2) bytes, taken at
        // FFmpeg's pitch so any padding past them is skipped.
        for (int row = 0; row < (height + 1) / 2; ++row) {
            const uint8_t* from = planes[1] + row * pitches[1];
            expected.insert(expected.end(), from, from + 2 * pairs);
        }
        EXPECT_EQ(ReadBack(surface.m_chromaTexture.Get(), 2), expected);
    }
}

// The stamp by which the player knows its last picture is still in the surface moves
// with every change of what the surface holds, and never repeats another's.
TEST_F(TextureTest, TheVideoSurfacesContentsStampMovesWithEveryChange) {
    CWin7Surface surface, other;
    const IVideoSurface& player = surface;
    EXPECT_EQ(player.Contents(), 0u);
    ASSERT_TRUE(surface.Create(device.Get(), 4, 2));
    ASSERT_TRUE(other.Create(device.Get(), 4, 2));
    // 0 stands for an unmade surface, and the other surface's stamp must not be reused, so both
    // start out as seen.
    std::set<std::uint64_t> seen{0, other.Contents()};
    const auto changed = [&](const char* what) {
        // insert fails on a stamp already seen, so each step must produce a fresh value.
        EXPECT_TRUE(seen.insert(player.Contents()).second) << what;
    };
    changed("made");
    const std::vector<uint8_t> picture(4 * 2 * 3 / 2, 7);
    surface.WritePicture(picture.data(), static_cast<int>(picture.size()), 4);
    changed("written by the player");
    surface.Update(picture.data(), static_cast<UINT>(picture.size()), 4, nullptr);
    changed("written otherwise");
    ASSERT_TRUE(surface.Resize(8, 4));
    changed("made anew");
    surface.Release();
    // Release returns the stamp to 0, the unmade value.
    EXPECT_EQ(player.Contents(), 0u);
}

// The player writes only into a surface made at its picture's size: never into one
// that is unmade, released, of another size, or left unmade by a failed resize.
TEST_F(TextureTest, TheVideoSurfaceIsReadyOnlyForPicturesOfItsMadeSize) {
    CWin7Surface surface;
    const IVideoSurface& player = surface;
    EXPECT_FALSE(player.IsReadyFor(0, 0));
    ASSERT_TRUE(surface.Create(device.Get(), 64, 32));
    EXPECT_TRUE(player.IsReadyFor(64, 32));
    // Each size differs from 64 x 32 in width, height, sign or both, including the swapped 32 x
    // 64.
    for (auto [width, height] : {std::pair{64, 33}, {32, 64}, {63, 32}, {-64, 32}, {0, 0}}) {
        EXPECT_FALSE(player.IsReadyFor(width, height)) << width << "x" << height;
    }
    testing::internal::CaptureStderr();
    EXPECT_FALSE(surface.Resize(32768, 16));
    testing::internal::GetCapturedStderr();
    // After a failed resize the surface is unmade, so it is ready for neither the old size nor the
    // requested one.
    EXPECT_FALSE(player.IsReadyFor(64, 32));
    EXPECT_FALSE(player.IsReadyFor(32768, 16));
    ASSERT_TRUE(surface.Resize(128, 48));
    EXPECT_TRUE(player.IsReadyFor(128, 48));
    surface.Release();
    EXPECT_FALSE(player.IsReadyFor(128, 48));
}

TEST_F(TextureTest, UpdateOfAReleasedSurfaceOnlyReports) {
    CWin7Surface surface;
    testing::internal::CaptureStderr();
    // With a null device, Create reports the same creation error as a failed Resize and returns
    // false.
    EXPECT_FALSE(surface.Create(nullptr, 64, 32));  // no device: nothing is made
    EXPECT_NE(testing::internal::GetCapturedStderr().find("W7Surface creation failed"),
              std::string::npos);
    ASSERT_TRUE(surface.Create(device.Get(), 64, 32));
    surface.Release();
    EXPECT_FALSE(surface.m_initialized);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(surface.Resize(128, 64));
    EXPECT_NE(testing::internal::GetCapturedStderr().find("W7Surface creation failed"),
              std::string::npos);
    // 64 x 48 bytes equal one whole 64 x 32 NV12 picture (64 x 32 x 3 / 2 = 3072).
    std::vector<uint8_t> picture(64 * 48);
    testing::internal::CaptureStderr();
    // On a released surface, Update only writes the error line shown.
    surface.Update(picture.data(), static_cast<UINT>(picture.size()), 64, nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Failed to update texture because it's not initialized\n");
}

// A plane that cannot be mapped (here: already mapped by someone else) is named on the
// error log and skipped; a failed luma map leaves the chroma plane alone, a failed chroma
// map comes after the luma plane already took the new picture.
TEST_F(TextureTest, AFailedMapIsReportedAndSkipsThatPlane) {
    CWin7Surface surface;
    ASSERT_TRUE(surface.Create(device.Get(), 4, 2));
    // 4 x 2 x 3 / 2 = 12 bytes: 8 of luma and 4 of chroma, which is one row of two U/V pairs.
    const std::vector<uint8_t> before(4 * 2 * 3 / 2, 10), after(before.size(), 20);
    struct Case {
        ID3D11Texture2D* taken;
        const char* message;
        ID3D11Texture2D* other;
        UINT otherBytesPerPixel;
        std::vector<uint8_t> otherHolds;
    };
    // In the first case luma is held mapped, so the chroma plane keeps the old picture, its 4
    // bytes still 10. In the second case chroma is held, and the luma plane's 8 bytes already hold
    // the new 20s.
    const Case cases[] = {
        {surface.m_texture.Get(), "W7texture shat itself\n", surface.m_chromaTexture.Get(), 2,
         std::vector<uint8_t>(4, 10)},
        {surface.m_chromaTexture.Get(), "W7textureUV shat itself\n", surface.m_texture.Get(), 1,
         std::vector<uint8_t>(8, 20)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        // Each case starts from the old picture, so what the other plane holds shows whether the
        // second Update reached it.
        surface.Update(before.data(), static_cast<UINT>(before.size()), 4, nullptr);
        D3D11_MAPPED_SUBRESOURCE mapped{};
        // Holding the plane mapped makes the surface's own map of it fail during the next Update.
        ASSERT_TRUE(SUCCEEDED(context->Map(c.taken, 0, D3D11_MAP_WRITE_DISCARD, 0, &mapped)));
        testing::internal::CaptureStderr();
        surface.Update(after.data(), static_cast<UINT>(after.size()), 4, nullptr);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.message);
        // The plane is unmapped before the read-back and the next case use it again.
        context->Unmap(c.taken, 0);
        EXPECT_EQ(ReadBack(c.other, c.otherBytesPerPixel), c.otherHolds);
    }

    CBGRSurface page;
    ASSERT_TRUE(page.Create(device.Get(), 2, 2));
    D3D11_MAPPED_SUBRESOURCE mapped{};
    ASSERT_TRUE(
        SUCCEEDED(context->Map(page.m_texture.Get(), 0, D3D11_MAP_WRITE_DISCARD, 0, &mapped)));
    testing::internal::CaptureStderr();
    // A mapped BGR page fails the same way, with its own error line.
    page.UpdateRows(after.data(), 16, 8, 2, nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "texture shat itself\n");
    context->Unmap(page.m_texture.Get(), 0);
}

// The chroma plane covers a last half block of pixels: odd sizes round up, so a 1 x 1
// or 2 x 1 surface can be made too.
TEST_F(TextureTest, OddLumaSizesRoundUpForChroma) {
    struct Case {
        UINT width, height, chromaWidth, chromaHeight;
    };
    // Each chroma size is (size + 1) / 2: 1919 gives 960, 1079 gives 540, and 1 gives 1.
    const Case cases[] = {{1919, 1079, 960, 540}, {1, 1, 1, 1}, {2, 1, 1, 1}, {3, 3, 2, 2}};
    for (const Case& c : cases) {
        CWin7Surface surface;
        ASSERT_TRUE(surface.Create(device.Get(), c.width, c.height)) << c.width << "x" << c.height;
        D3D11_TEXTURE2D_DESC chroma{};
        surface.m_chromaTexture->GetDesc(&chroma);
        EXPECT_EQ(chroma.Width, c.chromaWidth) << c.width;
        EXPECT_EQ(chroma.Height, c.chromaHeight) << c.height;
    }
}

TEST_F(TextureTest, BgrRowsAndRgbaTexturesRoundTrip) {
    CBGRSurface page;
    testing::internal::CaptureStdout();
    ASSERT_TRUE(page.Create(device.Get(), 4, 4));
    // Create prints the class's tag and size on stdout.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "BGR Texture initialized with 4x4\n");
    // 32 bytes with values 0 to 31, forming two rows of 16.
    std::vector<uint8_t> rows(4 * 4 * 2);
    for (size_t i = 0; i < rows.size(); ++i) rows[i] = static_cast<uint8_t>(i);
    page.UpdateRows(rows.data(), static_cast<UINT>(rows.size()), 16, 2, nullptr);
    std::vector<uint8_t> back = ReadBack(page.m_texture.Get(), 4);
    // A 4 x 4 texture of 4 bytes per pixel reads back in 16-byte rows; only the first two rows,
    // the 32 bytes written, are compared.
    EXPECT_EQ(std::vector<uint8_t>(back.begin(), back.begin() + 32), rows);

    CTexture image;
    ASSERT_TRUE(image.Create(device.Get(), 2, 2));
    const uint8_t pixels[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    // A 2 x 2 RGBA texture takes 16 bytes at a row pitch of 8 and reads back unchanged.
    image.Update(pixels, sizeof(pixels), 8, nullptr);
    EXPECT_EQ(ReadBack(image.m_texture.Get(), 4), std::vector<uint8_t>(pixels, pixels + 16));

    CRenderTarget target;
    ASSERT_TRUE(target.Create(device.Get(), 8, 8));
    EXPECT_TRUE(target.m_renderTargetView);
    // A render target gets a render target view but no shader view.
    EXPECT_FALSE(target.m_view);
}

TEST_F(TextureTest, LoadFromFileReadsImagesAndReportsMissingOnes) {
    CTexture missing;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(missing.LoadFromFile(device.Get(), L"no-such-cursor.png"));
    EXPECT_NE(testing::internal::GetCapturedStderr().find("Cursor texture"), std::string::npos);
    // A missing file leaves the texture unmade, and stderr names it a cursor texture.
    EXPECT_FALSE(missing.m_initialized);

    const std::string path = std::string(LUMAVIEW_BIN_DIR) + "/cursor_normal.png";
    CTexture cursor;
    testing::internal::CaptureStdout();
    ASSERT_TRUE(cursor.LoadFromFile(device.Get(), std::wstring(path.begin(), path.end()).c_str()));
    // The cursor image shipped with the build is 64 x 64 pixels.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Texture initialized with 64x64\n");
    EXPECT_TRUE(cursor.m_view);
}

TEST_F(TextureTest, BackgroundFromAShortFileIsBlackBeyondIt) {
    const auto path = std::filesystem::temp_directory_path() / "render-short-background.yuv";
    {
        // 100 bytes of value 200, shorter than the 64 x 4 = 256-byte luma plane requested.
        std::vector<char> bytes(100, static_cast<char>(200));
        FILE* file = std::fopen(path.c_str(), "wb");
        ASSERT_NE(file, nullptr);
        std::fwrite(bytes.data(), 1, bytes.size(), file);
        std::fclose(file);
    }
    CWin7Surface background;
    const std::string name = path.string();
    ASSERT_TRUE(background.CreateFromFile(device.Get(),
                                          std::wstring(name.begin(), name.end()).c_str(), 64, 4));
    // The file is removed right after loading, before the read-back.
    std::filesystem::remove(path);
    std::vector<uint8_t> luma = ReadBack(background.m_texture.Get(), 1);
    ASSERT_EQ(luma.size(), 256u);
    // Byte 99 is the file's last byte; from byte 100 on, the plane is black.
    EXPECT_EQ(luma[99], 200);
    EXPECT_EQ(luma[100], 0);
}

}  // namespace
