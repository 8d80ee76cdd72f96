/*
 * Implements the batch behind PrimitiveBatch. Begin binds the vertex buffer and, when maxIndices
 * is above zero, the 16-bit index buffer. Each Draw either extends the open batch or flushes it,
 * maps the buffers at the current positions and returns a pointer into the mapped vertex memory.
 * End flushes whatever is left. Positions run on across batches until a buffer would overflow and
 * then restart at 0, so mapping uses discard only at 0 and no-overwrite everywhere else.
 */
#include "drawing/toolkit/PrimitiveBatch.h"

#include <limits>
#include <stdexcept>

#include "win32/ComPtr.h"
#include "drawing/toolkit/PlatformHelpers.h"

using Microsoft::WRL::ComPtr;

namespace DirectX::Internal {

class PrimitiveBatchBase::Impl {
public:
    Impl(ID3D11DeviceContext* context, size_t maxIndices, size_t maxVertices, size_t vertexSize);
    // Releases the vertex buffer, the index buffer and the context, in that order;
    // neither flushes nor unmaps.
    ~Impl();

    void Begin();
    void End();
    void Draw(D3D11_PRIMITIVE_TOPOLOGY topology, bool isIndexed, const uint16_t* indices,
              size_t indexCount, size_t vertexCount, void** mappedVertices);

private:
    void FlushBatch();
    // Maps a buffer for appending at position: discarding at 0, else no-overwrite.
    void Lock(ID3D11Buffer* buffer, size_t position, size_t& base,
              D3D11_MAPPED_SUBRESOURCE& mapped);

    ComPtr<ID3D11DeviceContext> m_context;
    ComPtr<ID3D11Buffer> m_indexBuffer;
    ComPtr<ID3D11Buffer> m_vertexBuffer;
    size_t m_maxIndices;
    size_t m_maxVertices;
    size_t m_vertexSize;
    bool m_inBeginEndPair = false;
    D3D11_PRIMITIVE_TOPOLOGY m_currentTopology = D3D11_PRIMITIVE_TOPOLOGY_UNDEFINED;
    bool m_currentlyIndexed = false;
    // m_currentIndex and m_currentVertex count the entries written since the buffer last restarted
    // at 0. m_baseIndex and m_baseVertex mark where the open batch began, so the difference is
    // what the next flush draws.
    size_t m_currentIndex = 0;
    size_t m_currentVertex = 0;
    size_t m_baseIndex = 0;
    size_t m_baseVertex = 0;
    D3D11_MAPPED_SUBRESOURCE m_mappedIndices{};
    D3D11_MAPPED_SUBRESOURCE m_mappedVertices{};
};

namespace {

ComPtr<ID3D11Buffer> CreateDynamicBuffer(ID3D11Device* device, size_t bytes, UINT bindFlag) {
    // Buffer sizes are 32-bit; a capacity beyond that is misuse, not a device failure.
    if (bytes > std::numeric_limits<UINT>::max()) {
        throw std::out_of_range("Batch buffer too large");
    }
    D3D11_BUFFER_DESC desc{};
    desc.ByteWidth = static_cast<UINT>(bytes);
    desc.Usage = D3D11_USAGE_DYNAMIC;
    desc.BindFlags = bindFlag;
    desc.CPUAccessFlags = D3D11_CPU_ACCESS_WRITE;
    ComPtr<ID3D11Buffer> buffer;
    ThrowIfFailed(device->CreateBuffer(&desc, nullptr, buffer.GetAddressOf()));
    return buffer;
}

bool CanBatchPrimitives(D3D11_PRIMITIVE_TOPOLOGY topology) {
    // Only lists merge; a strip's primitives depend on their neighbours.
    return topology == D3D11_PRIMITIVE_TOPOLOGY_POINTLIST ||
           topology == D3D11_PRIMITIVE_TOPOLOGY_LINELIST ||
           topology == D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST;
}

}  // namespace

// No index buffer is made when maxIndices is 0. The vertex size check divides instead of
// multiplying, so maxVertices * vertexSize cannot wrap before the comparison: with vertexSize 36
// the limit is 4294967295 / 36 = 119304647 vertices.
PrimitiveBatchBase::Impl::Impl(ID3D11DeviceContext* context, size_t maxIndices, size_t maxVertices,
                               size_t vertexSize)
    : m_context(context),
      m_maxIndices(maxIndices),
      m_maxVertices(maxVertices),
      m_vertexSize(vertexSize) {
    ComPtr<ID3D11Device> device;
    context->GetDevice(device.GetAddressOf());
    if (maxIndices > 0) {
        m_indexBuffer = CreateDynamicBuffer(device.Get(), maxIndices * sizeof(uint16_t),
                                            D3D11_BIND_INDEX_BUFFER);
    }
    if (maxVertices > std::numeric_limits<UINT>::max() / vertexSize) {
        throw std::out_of_range("Batch buffer too large");
    }
    m_vertexBuffer =
        CreateDynamicBuffer(device.Get(), maxVertices * vertexSize, D3D11_BIND_VERTEX_BUFFER);
}

PrimitiveBatchBase::Impl::~Impl() {
    m_vertexBuffer.Reset();
    m_indexBuffer.Reset();
    m_context.Reset();
}

// Binds the buffers at slot 0 with a stride of one vertex. On an immediate context the positions
// carry over from the previous pair, so the next batch appends after it with no-overwrite.
void PrimitiveBatchBase::Impl::Begin() {
    if (m_inBeginEndPair) throw std::logic_error("Cannot nest Begin calls");
    if (m_maxIndices > 0) m_context->IASetIndexBuffer(m_indexBuffer.Get(), DXGI_FORMAT_R16_UINT, 0);
    ID3D11Buffer* vertexBuffer = m_vertexBuffer.Get();
    UINT stride = static_cast<UINT>(m_vertexSize);
    UINT offset = 0;
    m_context->IASetVertexBuffers(0, 1, &vertexBuffer, &stride, &offset);
    // A deferred context's first map of each list must discard.
    if (m_context->GetType() == D3D11_DEVICE_CONTEXT_DEFERRED) {
        m_currentIndex = 0;
        m_currentVertex = 0;
    }
    m_inBeginEndPair = true;
}

void PrimitiveBatchBase::Impl::End() {
    if (!m_inBeginEndPair) throw std::logic_error("Begin must be called before End");
    FlushBatch();
    m_inBeginEndPair = false;
}

void PrimitiveBatchBase::Impl::Draw(D3D11_PRIMITIVE_TOPOLOGY topology, bool isIndexed,
                                    const uint16_t* indices, size_t indexCount, size_t vertexCount,
                                    void** mappedVertices) {
    if (isIndexed && !indices) throw std::invalid_argument("Indices cannot be null");
    // Only an indexed draw uses the index buffer: a batch without one still draws
    // unindexed primitives.
    if (isIndexed && indexCount >= m_maxIndices) throw std::out_of_range("Too many indices");
    // Both limits are strict: a single primitive must be smaller than the buffer it goes into.
    if (vertexCount >= m_maxVertices) throw std::out_of_range("Too many vertices");
    if (!m_inBeginEndPair) throw std::logic_error("Begin must be called before Draw");

    // Wrapping is decided before the flush. With 2048 vertices, 2046 already written and a quad of
    // 4 arriving, 2050 > 2048, so the open batch is drawn and writing restarts at 0, which the
    // next Lock maps with discard.
    bool wrapIndices = m_currentIndex + indexCount > m_maxIndices;
    bool wrapVertices = m_currentVertex + vertexCount > m_maxVertices;
    // A change of topology or of indexing, a strip topology, or a wrap ends the open batch.
    // Otherwise the primitive joins it and no map or draw happens.
    if (topology != m_currentTopology || isIndexed != m_currentlyIndexed ||
        !CanBatchPrimitives(topology) || wrapIndices || wrapVertices) {
        FlushBatch();
    }
    if (wrapIndices) m_currentIndex = 0;
    if (wrapVertices) m_currentVertex = 0;

    // UNDEFINED means no batch is open, either at the first Draw or after a flush. The buffers are
    // then mapped afresh and the batch records where it starts. An unindexed batch leaves the
    // index buffer unmapped.
    if (m_currentTopology == D3D11_PRIMITIVE_TOPOLOGY_UNDEFINED) {
        if (isIndexed) Lock(m_indexBuffer.Get(), m_currentIndex, m_baseIndex, m_mappedIndices);
        Lock(m_vertexBuffer.Get(), m_currentVertex, m_baseVertex, m_mappedVertices);
        m_currentTopology = topology;
        m_currentlyIndexed = isIndexed;
    }

    if (isIndexed) {
        auto* out = static_cast<uint16_t*>(m_mappedIndices.pData) + m_currentIndex;
        // The caller's indices count from the primitive's first vertex. They are shifted to count
        // from the batch's base vertex, which DrawIndexed adds back. With the batch locked at
        // vertex 100 and 8 vertices already written, a quad's indices 0, 1, 2 become 8, 9, 10 and
        // read vertices 108 to 110.
        size_t shift = m_currentVertex - m_baseVertex;
        for (size_t i = 0; i < indexCount; ++i) out[i] = static_cast<uint16_t>(indices[i] + shift);
        m_currentIndex += indexCount;
    }
    *mappedVertices =
        static_cast<uint8_t*>(m_mappedVertices.pData) + m_currentVertex * m_vertexSize;
    // The caller must write its vertices through the returned pointer before the next Draw or End,
    // because either can flush and unmap the buffer.
    m_currentVertex += vertexCount;
}

void PrimitiveBatchBase::Impl::Lock(ID3D11Buffer* buffer, size_t position, size_t& base,
                                    D3D11_MAPPED_SUBRESOURCE& mapped) {
    D3D11_MAP mapType = position == 0 ? D3D11_MAP_WRITE_DISCARD : D3D11_MAP_WRITE_NO_OVERWRITE;
    ThrowIfFailed(m_context->Map(buffer, 0, mapType, 0, &mapped));
    base = position;
}

// Does nothing when no batch is open. Otherwise it unmaps the buffers so the GPU can read them,
// then draws from base to current position; for example, indices 24 to 42 are drawn as 18 indices
// starting at 24.
void PrimitiveBatchBase::Impl::FlushBatch() {
    if (m_currentTopology == D3D11_PRIMITIVE_TOPOLOGY_UNDEFINED) return;
    m_context->IASetPrimitiveTopology(m_currentTopology);
    m_context->Unmap(m_vertexBuffer.Get(), 0);
    if (m_currentlyIndexed) {
        m_context->Unmap(m_indexBuffer.Get(), 0);
        m_context->DrawIndexed(static_cast<UINT>(m_currentIndex - m_baseIndex),
                               static_cast<UINT>(m_baseIndex), static_cast<INT>(m_baseVertex));
    } else {
        m_context->Draw(static_cast<UINT>(m_currentVertex - m_baseVertex),
                        static_cast<UINT>(m_baseVertex));
    }
    m_currentTopology = D3D11_PRIMITIVE_TOPOLOGY_UNDEFINED;
}

PrimitiveBatchBase::PrimitiveBatchBase(ID3D11DeviceContext* context, size_t maxIndices,
                                       size_t maxVertices, size_t vertexSize)
    : m_impl(std::make_unique<Impl>(context, maxIndices, maxVertices, vertexSize)) {}

PrimitiveBatchBase::~PrimitiveBatchBase() = default;

void PrimitiveBatchBase::Begin() { m_impl->Begin(); }
void PrimitiveBatchBase::End() { m_impl->End(); }

void PrimitiveBatchBase::Draw(D3D11_PRIMITIVE_TOPOLOGY topology, bool isIndexed,
                              const uint16_t* indices, size_t indexCount, size_t vertexCount,
                              void** mappedVertices) {
    m_impl->Draw(topology, isIndexed, indices, indexCount, vertexCount, mappedVertices);
}

}  // namespace DirectX::Internal
