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

bool ReadTexture(std::uint32_t name, const vr::VRTextureBounds_t* bounds, sim::EyeImage& image) {
    DrainGlErrors();
    GLint width = 0, height = 0;
    glGetTextureLevelParameteriv(name, 0, GL_TEXTURE_WIDTH, &width);
    glGetTextureLevelParameteriv(name, 0, GL_TEXTURE_HEIGHT, &height);
    if (width <= 0 || height <= 0) return false;
    const size_t size = size_t(width) * size_t(height) * 4;
    std::vector<std::uint8_t> texels(size);
    {
        CPackState pack;
        glGetTextureImage(name, 0, GL_RGBA, GL_UNSIGNED_BYTE, GLsizei(size), texels.data());
    }
    if (glGetError() != GL_NO_ERROR) {
        DrainGlErrors();
        return false;
    }
    GLint swizzle[4] = {GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA};
    glGetTextureParameteriv(name, GL_TEXTURE_SWIZZLE_RGBA, swizzle);

    const vr::VRTextureBounds_t b = bounds ? *bounds : vr::VRTextureBounds_t{0, 0, 1, 1};
    image.width = std::max(1, int(std::lround(std::fabs(b.uMax - b.uMin) * width)));
    image.height = std::max(1, int(std::lround(std::fabs(b.vMax - b.vMin) * height)));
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
    const bool wholeRows = identity && image.width == width && columns.front() == 0 &&
                           columns.back() == width - 1;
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
    return true;
}

}  // namespace simvr
