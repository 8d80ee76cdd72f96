/*
 * Declares plain vertex structs whose field layout is described by the input-element tables in the
 * matching source file.
 */
#pragma once
// The toolkit's vertex formats, each with the input-element table that describes it.

#include "d3d11/D3D11.h"
#include "drawing/toolkit/DirectXMath.h"

namespace DirectX {

struct VertexPositionTexture {
    VertexPositionTexture() = default;
    VertexPositionTexture(const XMFLOAT3& position_, const XMFLOAT2& textureCoordinate_)
        : position(position_), textureCoordinate(textureCoordinate_) {}

    XMFLOAT3 position;
    XMFLOAT2 textureCoordinate;

    static constexpr unsigned int InputElementCount = 2;
    static const D3D11_INPUT_ELEMENT_DESC InputElements[InputElementCount];
};
// 12 bytes of position and 8 bytes of texture coordinate with no padding, which is the stride the
// appended offsets assume.
static_assert(sizeof(VertexPositionTexture) == 20);

struct VertexPositionColorTexture {
    VertexPositionColorTexture() = default;
    VertexPositionColorTexture(const XMFLOAT3& position_, const XMFLOAT4& color_,
                               const XMFLOAT2& textureCoordinate_)
        : position(position_), color(color_), textureCoordinate(textureCoordinate_) {}

    XMFLOAT3 position;
    XMFLOAT4 color;
    XMFLOAT2 textureCoordinate;

    static constexpr unsigned int InputElementCount = 3;
    static const D3D11_INPUT_ELEMENT_DESC InputElements[InputElementCount];
};
// 12 + 16 + 8 bytes. Adding or reordering fields means changing the table and this size together.
static_assert(sizeof(VertexPositionColorTexture) == 36);

}  // namespace DirectX
