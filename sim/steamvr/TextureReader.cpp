#include "TextureReader.h"

#ifndef GL_GLEXT_PROTOTYPES
#define GL_GLEXT_PROTOTYPES
#endif
#include <GL/glcorearb.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace simvr {
namespace {

void DrainGlErrors() {
    for (int i = 0; i < 8 && glGetError() != GL_NO_ERROR; ++i) {
    }
}

// The caller's pixel-pack state, set to tight rows into client memory meanwhile.
class CPackState {
public:
    CPackState() {
        glGetIntegerv(GL_PIXEL_PACK_BUFFER_BINDING, &m_buffer);
        for (size_t i = 0; i < std::size(kNames); ++i) glGetIntegerv(kNames[i], &m_values[i]);
        glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
        for (size_t i = 0; i < std::size(kNames); ++i) {
            glPixelStorei(kNames[i], kNames[i] == GL_PACK_ALIGNMENT ? 1 : 0);
        }
    }
    ~CPackState() {
        for (size_t i = 0; i < std::size(kNames); ++i) glPixelStorei(kNames[i], m_values[i]);
        glBindBuffer(GL_PIXEL_PACK_BUFFER, GLuint(m_buffer));
    }

private:
    static constexpr GLenum kNames[] = {GL_PACK_ALIGNMENT,   GL_PACK_ROW_LENGTH, GL_PACK_SKIP_ROWS,
                                        GL_PACK_SKIP_PIXELS, GL_PACK_SWAP_BYTES, GL_PACK_LSB_FIRST};
    GLint m_buffer = 0;
    GLint m_values[std::size(kNames)] = {};
};

// Where each channel of a sample comes from: a stored channel (0 to 3) or a constant.
struct ChannelSource {
    int index = -1;  // -1: the constant
    std::uint8_t constant = 0;
};

ChannelSource SourceOf(GLint swizzle) {
    switch (swizzle) {
        case GL_RED:
            return {0, 0};
        case GL_GREEN:
            return {1, 0};
        case GL_BLUE:
            return {2, 0};
        case GL_ALPHA:
            return {3, 0};
        case GL_ONE:
            return {-1, 255};
        default:
            return {-1, 0};
    }
}

// The region `bounds` gives of a `width` x `height` texture, in texels of GL's rows: x from
// u, y from t = 1 - v. A flipped region has its first corner past its second.
struct Region {
    double x0, y0, x1, y1;
};

Region RegionOf(const vr::VRTextureBounds_t& b, int width, int height) {
    return {b.uMin * width, (1.0 - b.vMax) * height, b.uMax * width, (1.0 - b.vMin) * height};
}

// The caller's state that a blit obeys, off until the end of the scope: the copy must
// neither be cut by the caller's scissor nor convert sRGB on the way.
class CBlitState {
public:
    CBlitState()
        : m_scissor(glIsEnabledi(GL_SCISSOR_TEST, 0)),
          m_srgb(glIsEnabled(GL_FRAMEBUFFER_SRGB)),
          m_discard(glIsEnabled(GL_RASTERIZER_DISCARD)) {
        glDisablei(GL_SCISSOR_TEST, 0);
        glDisable(GL_FRAMEBUFFER_SRGB);
        glDisable(GL_RASTERIZER_DISCARD);
    }
    ~CBlitState() {
        if (m_scissor) glEnablei(GL_SCISSOR_TEST, 0);
        if (m_srgb) glEnable(GL_FRAMEBUFFER_SRGB);
        if (m_discard) glEnable(GL_RASTERIZER_DISCARD);
    }

private:
    const GLboolean m_scissor, m_srgb, m_discard;
};

// The texture's level 0, tightly packed RGBA bytes, first row in memory first.
bool ReadTexels(GLuint name, int width, int height, std::vector<std::uint8_t>& texels) {
    const size_t size = size_t(width) * size_t(height) * 4;
    texels.resize(size);
    {
        CPackState pack;
        glGetTextureImage(name, 0, GL_RGBA, GL_UNSIGNED_BYTE, GLsizei(size), texels.data());
    }
    if (glGetError() == GL_NO_ERROR) return true;
    DrainGlErrors();
    return false;
}

// Copies the region of texture `name` scaled into `target`, of `width` x `height`, with
// the region's top (t = 1 - vMin) as the target's last row in memory, as a whole texture
// has it. The copy goes through framebuffers of the caller's context, made and deleted
// here, with none of the caller's bindings touched.
bool BlitScaled(GLuint name, const Region& region, GLuint target, int width, int height) {
    GLuint framebuffers[2] = {};
    glCreateFramebuffers(2, framebuffers);
    glNamedFramebufferTexture(framebuffers[0], GL_COLOR_ATTACHMENT0, name, 0);
    glNamedFramebufferReadBuffer(framebuffers[0], GL_COLOR_ATTACHMENT0);
    glNamedFramebufferTexture(framebuffers[1], GL_COLOR_ATTACHMENT0, target, 0);
    glNamedFramebufferDrawBuffer(framebuffers[1], GL_COLOR_ATTACHMENT0);
    bool copied = false;
    if (glGetError() == GL_NO_ERROR &&
        glCheckNamedFramebufferStatus(framebuffers[0], GL_READ_FRAMEBUFFER) ==
            GL_FRAMEBUFFER_COMPLETE &&
        glCheckNamedFramebufferStatus(framebuffers[1], GL_DRAW_FRAMEBUFFER) ==
            GL_FRAMEBUFFER_COMPLETE) {
        CBlitState state;
        glBlitNamedFramebuffer(framebuffers[0], framebuffers[1], GLint(std::lround(region.x0)),
                               GLint(std::lround(region.y0)), GLint(std::lround(region.x1)),
                               GLint(std::lround(region.y1)), 0, 0, width, height,
                               GL_COLOR_BUFFER_BIT, GL_LINEAR);
        copied = glGetError() == GL_NO_ERROR;
    }
    DrainGlErrors();
    glDeleteFramebuffers(2, framebuffers);
    return copied;
}

// The bounded part of `width` x `height` texels, first row in memory at the bottom, as
// `image` with its top row first, through the swizzle. `image` has its size already.
void Convert(const std::vector<std::uint8_t>& texels, int width, int height,
             const vr::VRTextureBounds_t& b, const int (&swizzle)[4], sim::EyeImage& image) {
    image.rgba.resize(size_t(image.width) * size_t(image.height) * 4);
    auto texelIndex = [](double coordinate, int count) {
        return std::clamp(int(std::floor(coordinate * count)), 0, count - 1);
    };
    std::vector<int> columns(static_cast<size_t>(image.width));
    for (int x = 0; x < image.width; ++x) {
        columns[size_t(x)] =
            texelIndex(b.uMin + (b.uMax - b.uMin) * (x + 0.5) / image.width, width);
    }
    ChannelSource sources[4];
    bool identity = true;
    for (int c = 0; c < 4; ++c) {
        sources[c] = SourceOf(swizzle[c]);
        identity = identity && sources[c].index == c;
    }
    // The usual case, the whole texture unswizzled, copies whole rows; this runs for
    // every mirrored frame.
    const bool wholeRows =
        identity && image.width == width && columns.front() == 0 && columns.back() == width - 1;
    std::uint8_t* out = image.rgba.data();
    for (int y = 0; y < image.height; ++y) {
        const int row =
            texelIndex((1.0 - b.vMin) + (b.vMin - b.vMax) * (y + 0.5) / image.height, height);
        const std::uint8_t* rowTexels = &texels[size_t(row) * size_t(width) * 4];
        if (wholeRows) {
            std::memcpy(out, rowTexels, size_t(width) * 4);
            out += size_t(width) * 4;
            continue;
        }
        for (int x = 0; x < image.width; ++x, out += 4) {
            const std::uint8_t* texel = rowTexels + size_t(columns[size_t(x)]) * 4;
            if (identity) {
                std::memcpy(out, texel, 4);
                continue;
            }
            for (int c = 0; c < 4; ++c) {
                out[c] = sources[c].index >= 0 ? texel[sources[c].index] : sources[c].constant;
            }
        }
    }
}

}  // namespace

// A compatibility-profile context may refuse GL_TEXTURE_TARGET (Mesa answers
// GL_INVALID_ENUM there), so the target is tried instead: binding a texture to a target
// it was not made for fails, in every profile. The caller's binding is put back.
bool IsSubmittableTexture(std::uint32_t name) {
    if (name == 0 || !glIsTexture(name)) return false;
    DrainGlErrors();
    GLint bound = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    glBindTexture(GL_TEXTURE_2D, name);
    const bool twoD = glGetError() == GL_NO_ERROR;
    glBindTexture(GL_TEXTURE_2D, GLuint(bound));
    return twoD;
}

bool ReadTexture(std::uint32_t name, const vr::VRTextureBounds_t* bounds, sim::EyeImage& image,
                 int maxWidth, int maxHeight) {
    DrainGlErrors();
    GLint width = 0, height = 0;
    glGetTextureLevelParameteriv(name, 0, GL_TEXTURE_WIDTH, &width);
    glGetTextureLevelParameteriv(name, 0, GL_TEXTURE_HEIGHT, &height);
    if (width <= 0 || height <= 0) return false;
    int swizzle[4] = {GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA};
    glGetTextureParameteriv(name, GL_TEXTURE_SWIZZLE_RGBA, swizzle);

    vr::VRTextureBounds_t b = bounds ? *bounds : vr::VRTextureBounds_t{0, 0, 1, 1};
    image.width = std::max(1, int(std::lround(std::fabs(b.uMax - b.uMin) * width)));
    image.height = std::max(1, int(std::lround(std::fabs(b.vMax - b.vMin) * height)));
    // Reading back every texel and converting it costs the caller's frame several times
    // what a copy scaled down on the GPU does.
    const double scale = std::min({maxWidth > 0 ? double(maxWidth) / image.width : 1.0,
                                   maxHeight > 0 ? double(maxHeight) / image.height : 1.0, 1.0});
    const int scaledWidth = std::max(1, int(std::lround(image.width * scale)));
    const int scaledHeight = std::max(1, int(std::lround(image.height * scale)));
    std::vector<std::uint8_t> texels;
    bool scaled = false;
    if (scaledWidth < image.width || scaledHeight < image.height) {
        GLuint small = 0;
        glCreateTextures(GL_TEXTURE_2D, 1, &small);
        glTextureStorage2D(small, 1, GL_RGBA8, scaledWidth, scaledHeight);
        scaled = BlitScaled(name, RegionOf(b, width, height), small, scaledWidth, scaledHeight) &&
                 ReadTexels(small, scaledWidth, scaledHeight, texels);
        glDeleteTextures(1, &small);
    }
    if (scaled) {
        // The part is now the whole of the small texture.
        width = image.width = scaledWidth;
        height = image.height = scaledHeight;
        b = vr::VRTextureBounds_t{0, 0, 1, 1};
    } else if (!ReadTexels(name, width, height, texels)) {
        return false;
    }
    Convert(texels, width, height, b, swizzle, image);
    return true;
}

}  // namespace simvr
