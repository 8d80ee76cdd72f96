// The mirror window on an X display: both eyes side by side, scaled down to fit,
// shown at most about 30 times a second, gone with the mirror.

#include <gtest/gtest.h>
// After the test framework, whose names Xlib's macros would replace.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "TempFolder.h"
#include "common/SimHeadset.h"

namespace {

constexpr const char* kTitle = "mirror under test";

sim::EyeImage Plain(int width, int height, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    sim::EyeImage image{width, height, {}};
    for (int i = 0; i < width * height; ++i) image.rgba.insert(image.rgba.end(), {r, g, b, 255});
    return image;
}

class SimMirror : public testing::Test {
protected:
    void SetUp() override {
        m_display = XOpenDisplay(nullptr);
        ASSERT_NE(nullptr, m_display) << "needs an X display";
    }
    void TearDown() override {
        if (m_display) XCloseDisplay(m_display);
    }

    // The mirror's window, found by its title among the root's children.
    Window Find() {
        XSync(m_display, False);
        Window root = 0, parent = 0, *children = nullptr;
        unsigned count = 0;
        Window found = 0;
        if (XQueryTree(m_display, DefaultRootWindow(m_display), &root, &parent, &children,
                       &count)) {
            for (unsigned i = 0; i < count && !found; ++i) {
                char* name = nullptr;
                if (XFetchName(m_display, children[i], &name) && name) {
                    if (std::strcmp(name, kTitle) == 0) found = children[i];
                    XFree(name);
                }
            }
            XFree(children);
        }
        return found;
    }

    // The window's pixel at (x, y) as 0xRRGGBB, once the server has drawn the
    // mirror's picture there (the mirror's requests arrive on its own connection).
    unsigned long PixelOnceDrawn(Window window, int x, int y, unsigned long expected) {
        unsigned long rgb = 0;
        for (int attempt = 0; attempt < 100; ++attempt) {
            XImage* image = XGetImage(m_display, window, x, y, 1, 1, AllPlanes, ZPixmap);
            if (image) {
                const unsigned long pixel = XGetPixel(image, 0, 0);
                XDestroyImage(image);
                rgb = ((pixel & 0xff0000) >> 16) << 16 | ((pixel & 0xff00) >> 8) << 8 |
                      (pixel & 0xff);
                if (rgb == expected) break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return rgb;
    }

    Display* m_display = nullptr;
};

TEST_F(SimMirror, ShowsBothEyesScaledToFit) {
    ScopedEnv on("LUMAVIEW_SIM_MIRROR", "1");
    {
        sim::CMirror mirror(kTitle);
        ASSERT_TRUE(mirror.Open());
        const Window window = Find();
        ASSERT_NE(0u, window);
        XWindowAttributes attributes{};
        ASSERT_TRUE(XGetWindowAttributes(m_display, window, &attributes));
        EXPECT_EQ(960, attributes.width);
        EXPECT_EQ(540, attributes.height);
        XWMHints* hints = XGetWMHints(m_display, window);
        ASSERT_NE(nullptr, hints);
        EXPECT_TRUE((hints->flags & InputHint) && !hints->input)
            << "the mirror must not take focus";
        XFree(hints);

        // Eyes of a real headset's size: 2160 x 1200 side by side fits as 960 x 533.
        EXPECT_TRUE(mirror.Wants(0.0));
        mirror.Show(Plain(1080, 1200, 255, 0, 0), Plain(1080, 1200, 0, 255, 0), 0.0);
        EXPECT_EQ(0xff0000u, PixelOnceDrawn(window, 240, 270, 0xff0000));
        EXPECT_EQ(0x00ff00u, PixelOnceDrawn(window, 720, 270, 0x00ff00));
        EXPECT_EQ(0x000000u, PixelOnceDrawn(window, 240, 2, 0x000000));  // above the picture

        // Small eyes are not enlarged: 2 x 40 by 30, in the middle.
        EXPECT_FALSE(mirror.Wants(0.02));
        EXPECT_TRUE(mirror.Wants(0.034));
        mirror.Show(Plain(40, 30, 0, 0, 255), Plain(40, 30, 255, 255, 255), 0.034);
        EXPECT_EQ(0x0000ffu, PixelOnceDrawn(window, 445, 270, 0x0000ff));
        EXPECT_EQ(0xffffffu, PixelOnceDrawn(window, 515, 270, 0xffffff));
    }
    EXPECT_EQ(0u, Find());
}

TEST_F(SimMirror, SwitchedOff) {
    ScopedEnv off("LUMAVIEW_SIM_MIRROR", "0");
    sim::CMirror mirror(kTitle);
    EXPECT_FALSE(mirror.Open());
    EXPECT_FALSE(mirror.Wants(1.0));
    mirror.Show(Plain(4, 4, 255, 0, 0), Plain(4, 4, 255, 0, 0), 1.0);
    EXPECT_EQ(0u, Find());
}

}  // namespace
