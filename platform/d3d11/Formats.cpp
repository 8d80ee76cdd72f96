/*
 * Maps each supported DXGI format to its GL storage format, the format and type used to upload and
 * read back pixels, its bytes per pixel, its flags and its vertex attribute layout, all in one
 * static table. FindFormat looks a format up in that table, and FormatSupport and ApplySwizzle
 * take the row it returns. FormatSupport turns the row's flags into Direct3D support bits.
 * ApplySwizzle sets the texture swizzle so that formats stored in another channel order read back
 * in DXGI order.
 */
#include "d3d11/Formats.h"

#include <utility>

namespace d3d11 {
namespace {

// Y and N keep the table's flag columns one letter wide; the columns follow FormatInfo's field
// order.
constexpr bool Y = true;
// A row with 0 vertex components reports no vertex buffer support. The B8G8R8 rows are uploaded
// with GL_RGBA, so GL's red channel holds the blue byte, and swapRB undoes that on read.
// B8G8R8A8_UNORM's vertex column holds GL_BGRA, which GL accepts as an attribute size meaning four
// components in that order.
constexpr bool N = false;

// clang-format off
const FormatInfo kFormats[] = {
    // format                              internal              upload            type                            bpp swapRB aOne aOnly depth stencil render  vtx vtxType            norm int
    {DXGI_FORMAT_R32G32B32A32_FLOAT,        GL_RGBA32F,           GL_RGBA,          GL_FLOAT,                        16, N, N, N, N, N, Y, 4, GL_FLOAT,          N, N},
    {DXGI_FORMAT_R32G32B32A32_UINT,         GL_RGBA32UI,          GL_RGBA_INTEGER,  GL_UNSIGNED_INT,                 16, N, N, N, N, N, Y, 4, GL_UNSIGNED_INT,   N, Y},
    {DXGI_FORMAT_R32G32B32A32_SINT,         GL_RGBA32I,           GL_RGBA_INTEGER,  GL_INT,                          16, N, N, N, N, N, Y, 4, GL_INT,            N, Y},
    {DXGI_FORMAT_R32G32B32_FLOAT,           GL_RGB32F,            GL_RGB,           GL_FLOAT,                        12, N, N, N, N, N, N, 3, GL_FLOAT,          N, N},
    {DXGI_FORMAT_R16G16B16A16_FLOAT,        GL_RGBA16F,           GL_RGBA,          GL_HALF_FLOAT,                    8, N, N, N, N, N, Y, 4, GL_HALF_FLOAT,     N, N},
    {DXGI_FORMAT_R16G16B16A16_UNORM,        GL_RGBA16,            GL_RGBA,          GL_UNSIGNED_SHORT,                8, N, N, N, N, N, Y, 4, GL_UNSIGNED_SHORT, Y, N},
    {DXGI_FORMAT_R32G32_FLOAT,              GL_RG32F,             GL_RG,            GL_FLOAT,                         8, N, N, N, N, N, Y, 2, GL_FLOAT,          N, N},
    {DXGI_FORMAT_R10G10B10A2_UNORM,         GL_RGB10_A2,          GL_RGBA,          GL_UNSIGNED_INT_2_10_10_10_REV,   4, N, N, N, N, N, Y, 0, 0,                 N, N},
    {DXGI_FORMAT_R8G8B8A8_TYPELESS,         GL_RGBA8,             GL_RGBA,          GL_UNSIGNED_BYTE,                 4, N, N, N, N, N, Y, 0, 0,                 N, N},
    {DXGI_FORMAT_R8G8B8A8_UNORM,            GL_RGBA8,             GL_RGBA,          GL_UNSIGNED_BYTE,                 4, N, N, N, N, N, Y, 4, GL_UNSIGNED_BYTE,  Y, N},
    {DXGI_FORMAT_R8G8B8A8_UNORM_SRGB,       GL_SRGB8_ALPHA8,      GL_RGBA,          GL_UNSIGNED_BYTE,                 4, N, N, N, N, N, Y, 0, 0,                 N, N},
    {DXGI_FORMAT_R8G8B8A8_UINT,             GL_RGBA8UI,           GL_RGBA_INTEGER,  GL_UNSIGNED_BYTE,                 4, N, N, N, N, N, Y, 4, GL_UNSIGNED_BYTE,  N, Y},
    {DXGI_FORMAT_R16G16_FLOAT,              GL_RG16F,             GL_RG,            GL_HALF_FLOAT,                    4, N, N, N, N, N, Y, 2, GL_HALF_FLOAT,     N, N},
    {DXGI_FORMAT_D32_FLOAT,                 GL_DEPTH_COMPONENT32F, GL_DEPTH_COMPONENT, GL_FLOAT,                      4, N, N, N, Y, N, N, 0, 0,                 N, N},
    {DXGI_FORMAT_R32_FLOAT,                 GL_R32F,              GL_RED,           GL_FLOAT,                         4, N, N, N, N, N, Y, 1, GL_FLOAT,          N, N},
    {DXGI_FORMAT_R32_UINT,                  GL_R32UI,             GL_RED_INTEGER,   GL_UNSIGNED_INT,                  4, N, N, N, N, N, Y, 1, GL_UNSIGNED_INT,   N, Y},
    {DXGI_FORMAT_D24_UNORM_S8_UINT,         GL_DEPTH24_STENCIL8,  GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8,             4, N, N, N, Y, Y, N, 0, 0,                 N, N},
    {DXGI_FORMAT_R8G8_UNORM,                GL_RG8,               GL_RG,            GL_UNSIGNED_BYTE,                 2, N, N, N, N, N, Y, 2, GL_UNSIGNED_BYTE,  Y, N},
    {DXGI_FORMAT_R16_FLOAT,                 GL_R16F,              GL_RED,           GL_HALF_FLOAT,                    2, N, N, N, N, N, Y, 1, GL_HALF_FLOAT,     N, N},
    {DXGI_FORMAT_R16_UNORM,                 GL_R16,               GL_RED,           GL_UNSIGNED_SHORT,                2, N, N, N, N, N, Y, 0, 0,                 N, N},
    {DXGI_FORMAT_R16_UINT,                  GL_R16UI,             GL_RED_INTEGER,   GL_UNSIGNED_SHORT,                2, N, N, N, N, N, Y, 1, GL_UNSIGNED_SHORT, N, Y},
    {DXGI_FORMAT_R8_UNORM,                  GL_R8,                GL_RED,           GL_UNSIGNED_BYTE,                 1, N, N, N, N, N, Y, 0, 0,                 N, N},
    {DXGI_FORMAT_A8_UNORM,                  GL_R8,                GL_RED,           GL_UNSIGNED_BYTE,                 1, N, N, Y, N, N, N, 0, 0,                 N, N},
    {DXGI_FORMAT_B5G6R5_UNORM,              GL_RGB565,            GL_RGB,           GL_UNSIGNED_SHORT_5_6_5,          2, N, N, N, N, N, N, 0, 0,                 N, N},
    {DXGI_FORMAT_B5G5R5A1_UNORM,            GL_RGB5_A1,           GL_BGRA,          GL_UNSIGNED_SHORT_1_5_5_5_REV,    2, N, N, N, N, N, N, 0, 0,                 N, N},
    {DXGI_FORMAT_B8G8R8A8_UNORM,            GL_RGBA8,             GL_RGBA,          GL_UNSIGNED_BYTE,                 4, Y, N, N, N, N, N, GL_BGRA, GL_UNSIGNED_BYTE, Y, N},
    {DXGI_FORMAT_B8G8R8X8_UNORM,            GL_RGBA8,             GL_RGBA,          GL_UNSIGNED_BYTE,                 4, Y, Y, N, N, N, N, 0, 0,                 N, N},
    {DXGI_FORMAT_B8G8R8A8_TYPELESS,         GL_RGBA8,             GL_RGBA,          GL_UNSIGNED_BYTE,                 4, Y, N, N, N, N, N, 0, 0,                 N, N},
    {DXGI_FORMAT_B8G8R8A8_UNORM_SRGB,       GL_SRGB8_ALPHA8,      GL_RGBA,          GL_UNSIGNED_BYTE,                 4, Y, N, N, N, N, N, 0, 0,                 N, N},
    {DXGI_FORMAT_B8G8R8X8_UNORM_SRGB,       GL_SRGB8_ALPHA8,      GL_RGBA,          GL_UNSIGNED_BYTE,                 4, Y, Y, N, N, N, N, 0, 0,                 N, N},
};
// clang-format on

}  // namespace

// A linear search of the table. The returned pointer points into static storage and stays valid
// for the program's life, and a format without a row gives nullptr.
const FormatInfo* FindFormat(DXGI_FORMAT format) {
    for (const auto& info : kFormats) {
        if (info.format == format) return &info;
    }
    return nullptr;
}

UINT FormatSupport(const FormatInfo& info) {
    UINT support = 0;
    // Vertex support follows the row's vertex components, so R8_UNORM and the sRGB formats report
    // none.
    if (info.vertexComponents) support |= D3D11_FORMAT_SUPPORT_IA_VERTEX_BUFFER;
    // R16_UINT and R32_UINT are the only index formats.
    if (info.format == DXGI_FORMAT_R16_UINT || info.format == DXGI_FORMAT_R32_UINT) {
        support |= D3D11_FORMAT_SUPPORT_IA_INDEX_BUFFER;
    }
    support |= D3D11_FORMAT_SUPPORT_TEXTURE2D | D3D11_FORMAT_SUPPORT_MIP |
               D3D11_FORMAT_SUPPORT_CPU_LOCKABLE | D3D11_FORMAT_SUPPORT_SHADER_LOAD;
    // Depth rows stop here and never report sampling, render target, blending or display.
    // D32_FLOAT, for example, ends with the four common bits plus DEPTH_STENCIL and
    // MULTISAMPLE_RENDERTARGET.
    if (info.depth) {
        support |=
            D3D11_FORMAT_SUPPORT_DEPTH_STENCIL | D3D11_FORMAT_SUPPORT_MULTISAMPLE_RENDERTARGET;
        return support;
    }
    // Integer formats can be loaded but not filtered, so they get no SHADER_SAMPLE. R32_UINT, for
    // example, ends with vertex, index, the common bits, render target and the two multisample
    // bits, but no blending or mip generation.
    if (!info.integer) support |= D3D11_FORMAT_SUPPORT_SHADER_SAMPLE;
    if (info.renderable) {
        support |= D3D11_FORMAT_SUPPORT_RENDER_TARGET |
                   D3D11_FORMAT_SUPPORT_MULTISAMPLE_RENDERTARGET |
                   D3D11_FORMAT_SUPPORT_MULTISAMPLE_RESOLVE;
        if (!info.integer) {
            support |= D3D11_FORMAT_SUPPORT_BLENDABLE | D3D11_FORMAT_SUPPORT_MIP_AUTOGEN;
        }
    }
    if (info.format == DXGI_FORMAT_R8G8B8A8_UNORM ||
        info.format == DXGI_FORMAT_R8G8B8A8_UNORM_SRGB ||
        info.format == DXGI_FORMAT_B8G8R8A8_UNORM) {
        support |= D3D11_FORMAT_SUPPORT_DISPLAY;
    }
    return support;
}

void ApplySwizzle(GLuint texture, const FormatInfo& info) {
    // Each call starts from identity and sets all four channels, so any swizzle set earlier is
    // replaced.
    GLint swizzle[4] = {GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA};
    // In a BGRA row, sampled red reads the stored blue channel, which holds the red byte. B8G8R8X8
    // also forces alpha to one, which ignores its unused byte.
    if (info.swapRedBlue) std::swap(swizzle[0], swizzle[2]);
    if (info.alphaOne) swizzle[3] = GL_ONE;
    // Alpha-only overrides the steps above: A8_UNORM, stored as R8, samples as (0, 0, 0, stored
    // red).
    if (info.alphaOnly) {
        swizzle[0] = swizzle[1] = swizzle[2] = GL_ZERO;
        swizzle[3] = GL_RED;
    }
    glTextureParameteriv(texture, GL_TEXTURE_SWIZZLE_RGBA, swizzle);
}

}  // namespace d3d11
