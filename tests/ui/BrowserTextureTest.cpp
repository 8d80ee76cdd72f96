/*
 * Checks how the desktop and panel browsers size, fill and draw their page textures on
 * DeviceFixture's headless device. The desktop's texture is rounded up to powers of two and its
 * quad crops out the used part. The panel's texture matches the page exactly and is remade only
 * when the page size changes. A last case checks what Create asks of the engine through the
 * creation hook.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "BrowserFixture.h"
#include "drawing/Texture.h"
#include "ui/UIBrowser.h"
#include "ui/VRBrowser.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using DirectX::SimpleMath::Matrix;

// A BGRA page of width x height with every byte telling where it is.
Bytes PagePixels(int width, int height, std::uint8_t seed) {
    Bytes pixels(static_cast<size_t>(width) * height * 4);
    for (size_t i = 0; i < pixels.size(); ++i) {
        // Byte i is seed + 7i modulo 256, so neighbouring bytes differ: with seed 1 the first
        // pixel starts 1, 8, 15 and the next pixel starts at 29.
        pixels[i] = static_cast<std::uint8_t>(seed + i * 7);
        if (i % 4 == 3) pixels[i] = 255;
    }
    return pixels;
}

// The first `width` pixels of each of the first `height` rows of a texture `textureWidth`
// pixels wide.
Bytes TopLeft(const Bytes& texture, int textureWidth, int width, int height) {
    Bytes part;
    for (int row = 0; row < height; ++row) {
        // Read-back rows are textureWidth pixels long: in an 8-wide texture, row 2 starts at byte
        // 64.
        auto start = texture.begin() + static_cast<ptrdiff_t>(row) * textureWidth * 4;
        part.insert(part.end(), start, start + width * 4);
    }
    return part;
}

class BrowserTextureTest : public DeviceFixture {
protected:
    void Paint(CefRenderHandler& handler, const Bytes& pixels, int width, int height) {
        // Dirty rectangles naming a single pixel: the whole view is uploaded anyway.
        handler.OnPaint(page.get(), PET_VIEW, {CefRect(0, 0, 1, 1)}, pixels.data(), width, height);
    }

    // Reads the surface texture back in its stored order, which matches the BGRA page byte for
    // byte.
    Bytes Texture(CBrowser& browser) { return ReadBack(browser.m_surface.m_texture.Get()); }
};

// The BGRA page as the RGBA target shows it.
Bytes AsRGBA(Bytes bgra) {
    // Swaps blue and red in each pixel, so (1, 8, 15, 255) becomes (15, 8, 1, 255).
    for (size_t i = 0; i < bgra.size(); i += 4) std::swap(bgra[i], bgra[i + 2]);
    return bgra;
}

TEST_F(BrowserTextureTest, DesktopTextureFollowsTheWindowInPowersOfTwo) {
    struct Case {
        const char* what;
        std::vector<std::pair<int, int>> windows;  // at Create, then at each size change
        unsigned texWidth, texHeight;
        float u, v;
    };
    // Each side rounds up to a power of two, and a smaller window keeps the larger texture. For
    // example, 1100 x 700 gives 2048 x 1024, and a later 600 x 300 keeps that texture, so u = 600
    // / 2048 = 0.29296875 and v = 300 / 1024. A size that is already a power of two keeps it, and
    // a 0 x 0 window leaves a 1024 texture with zero scales.
    const Case cases[] = {
        {"800 x 700", {{800, 700}}, 1024, 1024, 0.78125f, 0.68359375f},
        {"exactly 1024", {{1024, 1024}}, 1024, 1024, 1.0f, 1.0f},
        {"minimised", {{800, 600}, {0, 0}}, 1024, 1024, 0.0f, 0.0f},
        {"restored", {{800, 600}, {0, 0}, {800, 600}}, 1024, 1024, 0.78125f, 0.5859375f},
        {"grown", {{1000, 700}, {1100, 700}}, 2048, 1024, 0.537109375f, 0.68359375f},
        {"smaller later", {{1100, 700}, {600, 300}}, 2048, 1024, 0.29296875f, 0.29296875f},
    };
    // Both streams are captured: stdout is discarded, and stderr must hold at least one size
    // request line.
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CUIBrowser desktop(&manager);
        desktop.SetBrowser(page);
        g_WindowWidth = c.windows[0].first;
        g_WindowHeight = c.windows[0].second;
        // Create is given zeroes, so the desktop takes its size from the window globals set just
        // above.
        desktop.Create(context.Get(), "file:///drop.html", 0, 0, 0, 0);
        for (size_t i = 1; i < c.windows.size(); ++i) {
            g_WindowWidth = c.windows[i].first;
            g_WindowHeight = c.windows[i].second;
            // SetRect with zeroes makes the desktop re-read the window globals, as a resize would.
            desktop.SetRect(0, 0, 0, 0);
        }
        const auto [width, height] = c.windows.back();
        EXPECT_EQ(desktop.m_width, static_cast<unsigned>(width));
        EXPECT_EQ(desktop.m_height, static_cast<unsigned>(height));
        EXPECT_EQ(desktop.m_texWidth, c.texWidth);
        EXPECT_EQ(desktop.m_texHeight, c.texHeight);
        D3D11_TEXTURE2D_DESC desc{};
        desktop.m_surface.m_texture->GetDesc(&desc);
        EXPECT_EQ(desc.Width, c.texWidth);
        EXPECT_EQ(desc.Height, c.texHeight);
        EXPECT_EQ(desktop.m_uScale, c.u);
        EXPECT_EQ(desktop.m_vScale, c.v);
        // Corners in quad order, starting at the top left and going clockwise, so the quad samples
        // only the used u x v part of the texture.
        const float corners[4][2] = {{0, 0}, {c.u, 0}, {c.u, c.v}, {0, c.v}};
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(desktop.m_quad[i].textureCoordinate.x, corners[i][0]);
            EXPECT_EQ(desktop.m_quad[i].textureCoordinate.y, corners[i][1]);
        }
        EXPECT_EQ(std::memcmp(&desktop.m_world, &Matrix::Identity, sizeof(Matrix)), 0);
        CefRect rect;
        EXPECT_TRUE(desktop.GetViewRect(page.get(), rect));
        EXPECT_EQ(rect, CefRect(0, 0, width, height));
    }
    testing::internal::GetCapturedStdout();
    EXPECT_NE(testing::internal::GetCapturedStderr().find("Size request\n"), std::string::npos);
}

TEST_F(BrowserTextureTest, PaintsUploadTheWholeViewAndTheDesktopDrawsItsCrop) {
    g_WindowWidth = 6;
    g_WindowHeight = 3;
    CUIBrowser desktop(&manager);
    desktop.SetBrowser(page);
    desktop.Create(context.Get(), "file:///drop.html", 0, 0, 0, 0);
    ASSERT_EQ(desktop.m_surface.m_width, 8u);
    ASSERT_EQ(desktop.m_surface.m_height, 4u);

    const Bytes paint = PagePixels(6, 3, 1);
    Paint(desktop, paint, 6, 3);
    // Only the used 6 x 3 corner of the 8 x 4 texture holds the page; the rest is not compared.
    EXPECT_EQ(TopLeft(Texture(desktop), 8, 6, 3), paint);

    // The quad crops the used 6 x 3 of the 8 x 4 texture over the whole target.
    const Bytes drawn = DrawInto(6, 3, [&] { desktop.Render(context.Get(), Matrix()); });
    // With the point sampler, each of the 6 x 3 target pixels takes exactly one page texel, in
    // RGBA order.
    EXPECT_EQ(drawn, AsRGBA(paint));
}

TEST_F(BrowserTextureTest, PanelPaintsAreDroppedWhileItsTextureIsBusy) {
    CVRBrowser panel(&manager, {0, 0, 0.5f}, {0, 1, 0}, {1, 0, 0});
    panel.SetBrowser(page);
    panel.Create(context.Get(), "file:///index.html", 5, 3);
    ASSERT_EQ(panel.m_surface.m_width, 5u);
    ASSERT_EQ(panel.m_surface.m_height, 3u);

    const Bytes first = PagePixels(5, 3, 1);
    Paint(panel, first, 5, 3);
    EXPECT_EQ(Texture(panel), first);
    panel.m_textureBusy = true;
    // This paint, a different page built from seed 2, is dropped while m_textureBusy is set.
    Paint(panel, PagePixels(5, 3, 2), 5, 3);
    panel.m_textureBusy = false;
    EXPECT_EQ(Texture(panel), first);

    // The quad lies in clip space here (an identity view-projection): the whole target
    // while visible, nothing while hidden.
    const Matrix viewProj;
    EXPECT_EQ(DrawInto(5, 3, [&] { panel.Render(context.Get(), &viewProj); }), AsRGBA(first));
    panel.m_visible = false;
    EXPECT_EQ(DrawInto(5, 3, [&] { panel.Render(context.Get(), &viewProj); }),
              Bytes(5 * 3 * 4, 255));
}

TEST_F(BrowserTextureTest, PanelTextureIsResizedOnlyWhenThePageSizeChanges) {
    CVRBrowser panel(&manager, {0, -2, 8}, {0, 0.3f, 0.3f}, {-1.56f, 0, 0});
    panel.SetBrowser(page);
    panel.Create(context.Get(), "file:///index.html", 500, 90);
    ID3D11Texture2D* texture = panel.m_surface.m_texture.Get();

    testing::internal::CaptureStdout();
    // Moving or re-aiming the panel at the same 500 x 90 page size keeps the texture and prints
    // nothing.
    panel.PlaceFacing({0.0f, -0.5f, -1.0f});
    panel.SetPanel({0, 0, -4}, {1, 0, 0}, {0, 0.5f, 0}, 500, 90);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(panel.m_surface.m_texture.Get(), texture);

    testing::internal::CaptureStdout();
    panel.SetPanel({0, 0, -4}, {1, 0, 0}, {0, 0.5f, 0}, 640, 120);
    // A new page size remakes the texture, prints its size once, and leaves it not busy.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "BGR Texture initialized with 640x120\n");
    EXPECT_EQ(panel.m_surface.m_width, 640u);
    EXPECT_EQ(panel.m_surface.m_height, 120u);
    EXPECT_FALSE(panel.m_textureBusy);
    CefRect rect;
    testing::internal::CaptureStderr();
    EXPECT_TRUE(panel.GetViewRect(page.get(), rect));
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(rect, CefRect(0, 0, 640, 120));
}

TEST_F(BrowserTextureTest, CreateMakesOneWindowlessBrowserUnderTheMainWindow) {
    // An arbitrary handle that each creation must pass on as its parent window.
    app.mainWindow = reinterpret_cast<HWND>(static_cast<uintptr_t>(0x5150));
    g_WindowWidth = 800;
    g_WindowHeight = 600;
    testing::internal::CaptureStdout();
    CUIBrowser desktop(&manager);
    hooks::nextBrowser = page;
    desktop.Create(context.Get(), "file:///drop.html", 0, 0, 0, 0);
    // The repeated Create on the same desktop adds no creation, so the hook sees two in all.
    desktop.Create(context.Get(), "file:///drop.html", 0, 0, 0, 0);
    EXPECT_EQ(desktop.GetBrowser().get(), page.get());

    // A failed creation leaves the panel without a browser; loads do nothing.
    CVRBrowser panel(&manager, {0, -2, 8}, {0, 0.3f, 0.3f}, {-1.56f, 0, 0});
    // The desktop's creation used up nextBrowser, so this creation answers null.
    panel.Create(context.Get(), "file:///index.html", 500, 90);
    EXPECT_FALSE(panel.GetBrowser());
    panel.LoadURL("file:///index.html");
    testing::internal::GetCapturedStdout();

    ASSERT_EQ(hooks::creations.size(), 2u);
    const std::pair<CefClient*, const char*> expected[] = {{&desktop, "file:///drop.html"},
                                                           {&panel, "file:///index.html"}};
    for (size_t i = 0; i < 2; ++i) {
        const hooks::Creation& made = hooks::creations[i];
        EXPECT_EQ(made.client, expected[i].first);
        EXPECT_EQ(made.url, expected[i].second);
        EXPECT_EQ(made.windowInfo.windowless_rendering_enabled, 1);
        EXPECT_EQ(made.windowInfo.transparent_painting_enabled, 1);
        EXPECT_EQ(made.windowInfo.parent_window, app.mainWindow);
    }
}

}  // namespace
