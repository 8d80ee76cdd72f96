// Reading a submitted texture back for the simulated SteamVR headset, in the caller's own
// GL context: scaled down on the GPU when the reader asks for less than the texture has
// (as the mirror does), with the same picture the full read gives and the caller's state
// untouched.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "GlContext.h"
#include "steamvr/TextureReader.h"

namespace {

// A core-profile context of its own, current on this thread for the test.
class TextureReader : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_context.HasProfile()); }

    // A size x size sRGB texture, first row in memory at the bottom as GL has it, seen
    // upright: red top left, green top right, blue bottom left, white bottom right.
    GLuint Quadrants(int size) {
        std::vector<std::uint8_t> texels;
        for (int row = 0; row < size; ++row) {
            const bool top = row >= size / 2;
            for (int x = 0; x < size; ++x) {
                const bool right = x >= size / 2;
                std::uint8_t r = 0, g = 0, b = 0;
                if (top) {
                    (right ? g : r) = 255;
                } else {
                    b = 255;
                    if (right) r = g = 255;
                }
                texels.insert(texels.end(), {r, g, b, 255});
            }
        }
        GLuint texture = 0;
        glCreateTextures(GL_TEXTURE_2D, 1, &texture);
        glTextureStorage2D(texture, 1, GL_SRGB8_ALPHA8, size, size);
        glTextureSubImage2D(texture, 0, 0, 0, size, size, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
        return texture;
    }

    GlContext m_context{true};
};

std::string Rgb(const sim::EyeImage& image, int x, int y) {
    const std::uint8_t* p = &image.rgba[(size_t(y) * size_t(image.width) + size_t(x)) * 4];
    char text[16];
    std::snprintf(text, sizeof text, "%02x%02x%02x", p[0], p[1], p[2]);
    return text;
}

// The colours at the four corners of an image, a quarter in from each side.
std::vector<std::string> Corners(const sim::EyeImage& image) {
    const int left = image.width / 4, right = image.width - 1 - image.width / 4;
    const int top = image.height / 4, bottom = image.height - 1 - image.height / 4;
    return {Rgb(image, left, top), Rgb(image, right, top), Rgb(image, left, bottom),
            Rgb(image, right, bottom)};
}

TEST_F(TextureReader, AReadOfLessThanTheTextureIsTheSamePictureScaledDown) {
    const GLuint texture = Quadrants(64);
    const std::vector<std::string> upright = {"ff0000", "00ff00", "0000ff", "ffffff"};
    const std::vector<std::string> white(4, "ffffff");
    const std::vector<std::string> upsideDown = {"0000ff", "ffffff", "ff0000", "00ff00"};
    const vr::VRTextureBounds_t all{0, 0, 1, 1}, bottomRight{0.5f, 0.5f, 1, 1}, flipped{0, 1, 1, 0};
    struct Case {
        const char* what;
        const vr::VRTextureBounds_t* bounds;
        int maxWidth, maxHeight;
        int width, height;
        const std::vector<std::string>& corners;
    } cases[] = {
        {"full size, no limit", nullptr, 0, 0, 64, 64, upright},
        {"a quarter of each side", &all, 16, 16, 16, 16, upright},
        {"the shape kept in a wide limit", nullptr, 32, 8, 8, 8, upright},
        {"never scaled up", nullptr, 128, 128, 64, 64, upright},
        {"part of the texture", &bottomRight, 8, 8, 8, 8, white},
        {"upside down", &flipped, 16, 16, 16, 16, upsideDown},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        sim::EyeImage image;
        ASSERT_TRUE(simvr::ReadTexture(texture, c.bounds, image, c.maxWidth, c.maxHeight));
        EXPECT_EQ(c.width, image.width);
        EXPECT_EQ(c.height, image.height);
        EXPECT_EQ(c.corners, Corners(image));
    }
    glDeleteTextures(1, &texture);
}

TEST_F(TextureReader, AScaledReadKeepsTheSwizzleAndLeavesTheCallersStateAsItWas) {
    const GLuint texture = Quadrants(64);
    // Red and blue swapped when sampled: the reader shows what the wearer would see.
    const GLint swizzle[4] = {GL_BLUE, GL_GREEN, GL_RED, GL_ONE};
    glTextureParameteriv(texture, GL_TEXTURE_SWIZZLE_RGBA, swizzle);

    // The caller's own framebuffers, texture, a scissor box of one pixel and sRGB writes.
    GLuint framebuffers[2] = {}, bound = Quadrants(4);
    glCreateFramebuffers(2, framebuffers);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, framebuffers[0]);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffers[1]);
    glBindTexture(GL_TEXTURE_2D, bound);
    glEnable(GL_SCISSOR_TEST);
    glScissor(0, 0, 1, 1);
    glEnable(GL_FRAMEBUFFER_SRGB);

    sim::EyeImage image;
    ASSERT_TRUE(simvr::ReadTexture(texture, nullptr, image, 16, 16));
    EXPECT_EQ(16, image.width);
    EXPECT_EQ((std::vector<std::string>{"0000ff", "00ff00", "ff0000", "ffffff"}), Corners(image));

    GLint draw = 0, read = 0, texture2D = 0;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &draw);
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &read);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &texture2D);
    EXPECT_EQ(GLint(framebuffers[0]), draw);
    EXPECT_EQ(GLint(framebuffers[1]), read);
    EXPECT_EQ(GLint(bound), texture2D);
    EXPECT_TRUE(glIsEnabled(GL_SCISSOR_TEST));
    EXPECT_TRUE(glIsEnabled(GL_FRAMEBUFFER_SRGB));
    EXPECT_EQ(GLenum(GL_NO_ERROR), glGetError());

    glDeleteFramebuffers(2, framebuffers);
    glDeleteTextures(1, &bound);
    glDeleteTextures(1, &texture);
}

}  // namespace
