/*
 * Defines the input-element tables declared with the vertex formats.
 */
#include "drawing/toolkit/VertexTypes.h"

namespace DirectX {

// The appended offsets put the position at byte 0 and the texture coordinate at byte 12, matching
// the order of the struct's fields.
const D3D11_INPUT_ELEMENT_DESC
    VertexPositionTexture::InputElements[VertexPositionTexture::InputElementCount] = {
        {"SV_Position", 0, DXGI_FORMAT_R32G32B32_FLOAT, 0, D3D11_APPEND_ALIGNED_ELEMENT,
         D3D11_INPUT_PER_VERTEX_DATA, 0},
        {"TEXCOORD", 0, DXGI_FORMAT_R32G32_FLOAT, 0, D3D11_APPEND_ALIGNED_ELEMENT,
         D3D11_INPUT_PER_VERTEX_DATA, 0},
};

// The offsets are 0, 12 and 28. Each element follows the previous one, so the order here must stay
// the same as the order of the fields.
const D3D11_INPUT_ELEMENT_DESC
    VertexPositionColorTexture::InputElements[VertexPositionColorTexture::InputElementCount] = {
        {"SV_Position", 0, DXGI_FORMAT_R32G32B32_FLOAT, 0, D3D11_APPEND_ALIGNED_ELEMENT,
         D3D11_INPUT_PER_VERTEX_DATA, 0},
        {"COLOR", 0, DXGI_FORMAT_R32G32B32A32_FLOAT, 0, D3D11_APPEND_ALIGNED_ELEMENT,
         D3D11_INPUT_PER_VERTEX_DATA, 0},
        {"TEXCOORD", 0, DXGI_FORMAT_R32G32_FLOAT, 0, D3D11_APPEND_ALIGNED_ELEMENT,
         D3D11_INPUT_PER_VERTEX_DATA, 0},
};

}  // namespace DirectX
