#pragma once
// Draws small amounts of geometry written anew every frame: between Begin and End
// the primitives are appended to one dynamic vertex buffer and one 16-bit index
// buffer, and consecutive primitives of the same kind become one draw call. The
// batch binds only its buffers and the topology.

#include <cstdint>
#include <cstring>
#include <memory>

#include "d3d11/D3D11.h"

namespace DirectX {

namespace Internal {

class PrimitiveBatchBase {
public:
    PrimitiveBatchBase(const PrimitiveBatchBase&) = delete;
    PrimitiveBatchBase& operator=(const PrimitiveBatchBase&) = delete;
    virtual ~PrimitiveBatchBase();

    void Begin();
    void End();

protected:
    PrimitiveBatchBase(ID3D11DeviceContext* context, size_t maxIndices, size_t maxVertices,
                       size_t vertexSize);

    // Appends one primitive and returns where its vertexCount vertices go. The
    // indices are relative to the primitive's own vertices.
    void Draw(D3D11_PRIMITIVE_TOPOLOGY topology, bool isIndexed, const uint16_t* indices,
              size_t indexCount, size_t vertexCount, void** mappedVertices);

private:
    class Impl;
    std::unique_ptr<Impl> m_impl;
};

}  // namespace Internal

template <typename TVertex>
class PrimitiveBatch : public Internal::PrimitiveBatchBase {
    static constexpr size_t DefaultBatchSize = 2048;

public:
    explicit PrimitiveBatch(ID3D11DeviceContext* context, size_t maxIndices = DefaultBatchSize * 3,
                            size_t maxVertices = DefaultBatchSize)
        : PrimitiveBatchBase(context, maxIndices, maxVertices, sizeof(TVertex)) {}

    // The two triangles (a, b, c) and (a, c, d).
    void DrawQuad(const TVertex& a, const TVertex& b, const TVertex& c, const TVertex& d) {
        static const uint16_t kQuadIndices[] = {0, 1, 2, 0, 2, 3};
        void* mapped = nullptr;
        Draw(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST, true, kQuadIndices, 6, 4, &mapped);
        auto* vertices = static_cast<TVertex*>(mapped);
        vertices[0] = a;
        vertices[1] = b;
        vertices[2] = c;
        vertices[3] = d;
    }
};

}  // namespace DirectX
