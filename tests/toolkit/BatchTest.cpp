// The primitive batch against a recording context: maps, draw calls, the stored
// indices, the wrap-around of each buffer and the misuse errors.

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

#include "FakeD3D.h"
#include "drawing/toolkit/PlatformHelpers.h"
#include "drawing/toolkit/PrimitiveBatch.h"
#include "drawing/toolkit/VertexTypes.h"

using DirectX::VertexPositionTexture;

namespace {

// Opens the base's Draw for the size checks.
class TestBatch : public DirectX::PrimitiveBatch<VertexPositionTexture> {
public:
    using PrimitiveBatch::Draw;
    using PrimitiveBatch::PrimitiveBatch;
};

// Gives each vertex a distinct position x, so a test can find which vertex went where in the
// vertex buffer: the quad drawn at 10 puts 10 at vertices[4] and 13 at vertices[7].
VertexPositionTexture Vertex(float x) { return {{x, 0.0f, 0.0f}, {0.0f, 0.0f}}; }

class BatchTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The fixture holds one reference to the fake device and drops it in TearDown; the context
        // comes from the device, so every buffer the batch creates is recorded in
        // m_device->buffers.
        m_device = new fake::Device;
        m_context = m_device->context();
    }
    void TearDown() override { m_device->Release(); }

    // Four vertices at x, x+1, x+2 and x+3; the batch stores them as two triangles with the six
    // indices 0, 1, 2, 0, 2, 3, counted from the quad's first vertex.
    void Quad(TestBatch& batch, float x = 0.0f) {
        batch.DrawQuad(Vertex(x), Vertex(x + 1), Vertex(x + 2), Vertex(x + 3));
    }
    // One Begin/End pair holding one quad: the tests expect two maps from it, index buffer first
    // and then vertex buffer, and one indexed draw of 6.
    void OneQuadPair(TestBatch& batch) {
        batch.Begin();
        Quad(batch);
        batch.End();
    }
    // The index buffer is buffers[0] because the batch creates it before the vertex buffer, as the
    // first test checks. This only works for a batch that has an index buffer.
    const uint16_t* Indices() const {
        return reinterpret_cast<const uint16_t*>(m_device->buffers[0]->m_bytes.data());
    }

    fake::Device* m_device;
    fake::Context* m_context;
};

// Fails if the call returns normally, and compares the message exactly. An exception not derived
// from std::exception is not caught here, so it escapes and fails the test.
void ExpectThrowsWith(const std::function<void()>& call, const char* text) {
    try {
        call();
        ADD_FAILURE() << "nothing thrown, expected " << text;
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), text);
    }
}

}  // namespace

TEST_F(BatchTest, MakesDynamicBuffersAndBindsThemOnBegin) {
    TestBatch batch(m_context);
    ASSERT_EQ(m_device->buffers.size(), 2u);
    const D3D11_BUFFER_DESC& indexDesc = m_device->buffers[0]->m_desc;
    const D3D11_BUFFER_DESC& vertexDesc = m_device->buffers[1]->m_desc;
    // 12288 bytes of 16-bit indices is 6144 indices, which is 1024 quads at 6 indices each.
    EXPECT_EQ(indexDesc.ByteWidth, 12288u);
    EXPECT_EQ(indexDesc.BindFlags, D3D11_BIND_INDEX_BUFFER);
    // 40960 bytes at the 20-byte stride is 2048 vertices, which is 512 quads at 4 vertices each.
    // These capacities set the wrap points in EachBufferWrapsOnItsOwn.
    EXPECT_EQ(vertexDesc.ByteWidth, 40960u);
    EXPECT_EQ(vertexDesc.BindFlags, D3D11_BIND_VERTEX_BUFFER);
    for (const auto* desc : {&indexDesc, &vertexDesc}) {
        EXPECT_EQ(desc->Usage, D3D11_USAGE_DYNAMIC);
        EXPECT_EQ(desc->CPUAccessFlags, D3D11_CPU_ACCESS_WRITE);
    }

    // A pair without primitives binds, but maps and draws nothing.
    batch.Begin();
    batch.End();
    EXPECT_EQ(m_context->indexBuffer, m_device->buffers[0]);
    EXPECT_EQ(m_context->indexFormat, DXGI_FORMAT_R16_UINT);
    EXPECT_EQ(m_context->vertexBuffer, m_device->buffers[1]);
    // 20 bytes is three position floats plus two texture-coordinate floats.
    EXPECT_EQ(m_context->vertexStride, 20u);
    EXPECT_TRUE(m_context->maps.empty());
    EXPECT_TRUE(m_context->draws.empty());
}

TEST_F(BatchTest, QuadsAppendBehindEarlierPairs) {
    TestBatch batch(m_context);
    OneQuadPair(batch);
    ASSERT_EQ(m_context->maps.size(), 2u);
    EXPECT_EQ(m_context->maps[0].type, D3D11_MAP_WRITE_DISCARD);
    EXPECT_EQ(m_context->maps[1].type, D3D11_MAP_WRITE_DISCARD);
    ASSERT_EQ(m_context->draws.size(), 1u);
    EXPECT_TRUE(m_context->draws[0].indexed);
    EXPECT_EQ(m_context->draws[0].count, 6u);
    EXPECT_EQ(m_context->draws[0].start, 0u);
    EXPECT_EQ(m_context->draws[0].baseVertex, 0);
    EXPECT_EQ(m_context->topology, D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST);
    EXPECT_EQ(m_context->MappedNow(), 0);

    batch.Begin();
    Quad(batch, 10.0f);
    batch.End();
    // Both buffers already hold data from the first pair, so the second pair appends with
    // NO_OVERWRITE instead of discarding.
    EXPECT_EQ(m_context->maps[2].type, D3D11_MAP_WRITE_NO_OVERWRITE);
    EXPECT_EQ(m_context->maps[3].type, D3D11_MAP_WRITE_NO_OVERWRITE);
    EXPECT_EQ(m_context->draws[1].count, 6u);
    // The draw starts after the first quad's 6 indices and adds a base vertex of 4, so the stored
    // indices can start again at 0.
    EXPECT_EQ(m_context->draws[1].start, 6u);
    EXPECT_EQ(m_context->draws[1].baseVertex, 4);
    EXPECT_EQ(std::vector<uint16_t>(Indices() + 6, Indices() + 12),
              (std::vector<uint16_t>{0, 1, 2, 0, 2, 3}));
    auto* vertices =
        reinterpret_cast<const VertexPositionTexture*>(m_device->buffers[1]->m_bytes.data());
    EXPECT_EQ(vertices[4].position.x, 10.0f);
    EXPECT_EQ(vertices[7].position.x, 13.0f);

    // Two quads in one pair merge into one draw; the second's indices follow the first.
    batch.Begin();
    Quad(batch);
    Quad(batch);
    batch.End();
    ASSERT_EQ(m_context->draws.size(), 3u);
    // Start 12 comes after two earlier quads of 6 indices, and base vertex 8 after their 8
    // vertices. Inside this draw the second quad's indices are shifted by the first quad's 4
    // vertices.
    EXPECT_EQ(m_context->draws[2].count, 12u);
    EXPECT_EQ(m_context->draws[2].start, 12u);
    EXPECT_EQ(m_context->draws[2].baseVertex, 8);
    EXPECT_EQ(std::vector<uint16_t>(Indices() + 18, Indices() + 24),
              (std::vector<uint16_t>{4, 5, 6, 4, 6, 7}));
}

TEST_F(BatchTest, EachBufferWrapsOnItsOwn) {
    TestBatch batch(m_context);
    // Each quad is its own pair, so quad n is the nth quad written since the batch was made.
    for (int quad = 1; quad <= 1025; ++quad) {
        size_t mapsBefore = m_context->maps.size();
        OneQuadPair(batch);
        ASSERT_EQ(m_context->maps.size(), mapsBefore + 2);
        const fake::MapCall& indexMap = m_context->maps[mapsBefore];
        const fake::MapCall& vertexMap = m_context->maps[mapsBefore + 1];
        const fake::DrawCall& draw = m_context->draws.back();
        if (quad == 513) {
            // The vertex buffer (512 quads) starts over; the index buffer continues.
            EXPECT_EQ(vertexMap.type, D3D11_MAP_WRITE_DISCARD);
            EXPECT_EQ(indexMap.type, D3D11_MAP_WRITE_NO_OVERWRITE);
            // 3072 is 512 quads × 6 indices, so the index buffer keeps appending while the vertex
            // buffer restarts.
            EXPECT_EQ(draw.start, 3072u);
            EXPECT_EQ(draw.baseVertex, 0);
        } else if (quad == 1025) {
            // The index buffer (1024 quads) starts over too.
            EXPECT_EQ(vertexMap.type, D3D11_MAP_WRITE_DISCARD);
            EXPECT_EQ(indexMap.type, D3D11_MAP_WRITE_DISCARD);
            EXPECT_EQ(draw.start, 0u);
            EXPECT_EQ(draw.baseVertex, 0);
        } else if (quad == 512 || quad == 1024) {
            EXPECT_EQ(vertexMap.type, D3D11_MAP_WRITE_NO_OVERWRITE);
            // 2044 is 511 × 4, the last quad that fits in 2048 vertices. For quad 1024 it counts
            // from the restart at 513: (1024 − 513) × 4 = 2044.
            EXPECT_EQ(draw.baseVertex, 2044);
        }
        EXPECT_EQ(draw.count, 6u);
    }
}

TEST_F(BatchTest, MisuseThrowsItsMessage) {
    TestBatch batch(m_context);
    // 6144 zeroed indices, the full capacity of the index buffer.
    const uint16_t indices[6144] = {};
    void* mapped = nullptr;
    ExpectThrowsWith([&] { batch.End(); }, "Begin must be called before End");
    ExpectThrowsWith([&] { Quad(batch); }, "Begin must be called before Draw");
    batch.Begin();
    ExpectThrowsWith([&] { batch.Begin(); }, "Cannot nest Begin calls");
    ExpectThrowsWith(
        [&] { batch.Draw(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST, true, nullptr, 3, 3, &mapped); },
        "Indices cannot be null");
    // 6144 indices is refused while 6143 is accepted below, so a single Draw must stay under
    // capacity. The vertex check works the same way, refusing 2048 and accepting 2047.
    ExpectThrowsWith(
        [&] { batch.Draw(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST, true, indices, 6144, 3, &mapped); },
        "Too many indices");
    ExpectThrowsWith(
        [&] { batch.Draw(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST, true, indices, 3, 2048, &mapped); },
        "Too many vertices");
    EXPECT_NO_THROW(
        batch.Draw(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST, true, indices, 6143, 2047, &mapped));
    batch.End();
    // End has closed the pair, so a second End fails just as one made before any Begin.
    ExpectThrowsWith([&] { batch.End(); }, "Begin must be called before End");
}

TEST_F(BatchTest, DeviceFailuresAreThrownWithTheirCode) {
    TestBatch batch(m_context);
    // Begin does not map, as the first test shows, so the failing Map only surfaces at the first
    // draw, as a com_exception carrying the HRESULT.
    m_context->mapResult = E_OUTOFMEMORY;
    batch.Begin();
    try {
        Quad(batch);
        ADD_FAILURE() << "map failure not thrown";
    } catch (const DirectX::com_exception& e) {
        EXPECT_EQ(e.get_result(), E_OUTOFMEMORY);
    }

    // A failed CreateBuffer makes the constructor itself throw.
    m_device->bufferResult = E_INVALIDARG;
    try {
        TestBatch failing(m_context);
        ADD_FAILURE() << "buffer failure not thrown";
    } catch (const DirectX::com_exception& e) {
        EXPECT_EQ(e.get_result(), E_INVALIDARG);
    }
}

TEST_F(BatchTest, BatchWithoutIndexBufferDrawsUnindexed) {
    // Zero indices and 16 vertices: the batch creates only a vertex buffer.
    TestBatch batch(m_context, 0, 16);
    ASSERT_EQ(m_device->buffers.size(), 1u);
    void* mapped = nullptr;
    batch.Begin();
    // Two unindexed line draws in one pair merge into a single draw of 2 + 2 = 4 vertices.
    batch.Draw(D3D11_PRIMITIVE_TOPOLOGY_LINELIST, false, nullptr, 0, 2, &mapped);
    batch.Draw(D3D11_PRIMITIVE_TOPOLOGY_LINELIST, false, nullptr, 0, 2, &mapped);
    batch.End();
    ASSERT_EQ(m_context->draws.size(), 1u);
    EXPECT_FALSE(m_context->draws[0].indexed);
    EXPECT_EQ(m_context->draws[0].count, 4u);
    // Indexed primitives need the index buffer it does not have.
    batch.Begin();
    // A quad needs 6 indices, which is more than the capacity of 0.
    ExpectThrowsWith([&] { Quad(batch); }, "Too many indices");
    batch.End();
}
