#pragma once
// The DXGI formats the layer stores, with their GL storage, upload layout and the
// Direct3D support bits they report.

#include "d3d11/D3D11.h"
#include "d3d11/Gl.h"

namespace d3d11 {

struct FormatInfo {
    DXGI_FORMAT format;
    GLenum internalFormat;  // 0: not a texture format
    GLenum uploadFormat;
    GLenum uploadType;
    UINT bytesPerPixel;
    bool swapRedBlue;  // stored as RGBA bytes, read back through a red/blue swizzle
    bool alphaOne;
    bool alphaOnly;
    bool depth;
    bool stencil;
    bool renderable;
    // Vertex attribute layout; components 0 when the format is no vertex format.
    GLint vertexComponents;
    GLenum vertexType;
    bool normalized;
    bool integer;
};

const FormatInfo* FindFormat(DXGI_FORMAT format);
UINT FormatSupport(const FormatInfo& info);
// Applies the format's swizzle to a texture object.
void ApplySwizzle(GLuint texture, const FormatInfo& info);

}  // namespace d3d11
