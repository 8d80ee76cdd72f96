// The Direct3D 11 layer on a headless device: conventions (row order, winding,
// depth range), pipeline states, buffer and texture access, shader compilation
// and input-layout matching.

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "HeadlessChain.h"
#include "TextureReadBack.h"
#include "d3d11/D3D11.h"
#include "d3d11/D3DCompiler.h"
#include "d3d11/Gl.h"
#include "d3d11/GlInterop.h"
#include "win32/ComPtr.h"

namespace {

using Microsoft::WRL::ComPtr;

using Pixel = std::array<BYTE, 4>;
// Width and height of the render and depth targets. At counts on tight rows of kSize * 4 bytes, so
// pixel (3, 2) starts at byte 2 * 64 + 12 = 140.
constexpr UINT kSize = 16;

// Both stages live in one source, and Compile picks VShader or PShader from the first letter of
// the target. The single float4 fills the 16-byte constant buffer that DrawTriangles maps.
const char* kColourShader = R"(
cbuffer Colour : register(b0) { float4 colour; };
float4 VShader(float3 position : POSITION) : SV_Position { return float4(position, 1.0); }
float4 PShader(float4 position : SV_Position) : SV_Target { return colour; }
)";

// Gives every test a fresh device with a 16 by 16 RGBA target and a matching 32-bit float depth
// buffer, bound together under a full viewport. It also sets up the colour shaders, a
// position-only input layout, and the dynamic constant and vertex buffers that DrawTriangles
// fills. The target starts opaque black and the depth starts at 1.
class D3D11Test : public ::testing::Test {
protected:
    void SetUp() override {
        D3D_FEATURE_LEVEL level{};
        ASSERT_EQ(S_OK, D3D11CreateDevice(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, 0, nullptr, 0,
                                          D3D11_SDK_VERSION, m_device.GetAddressOf(), &level,
                                          m_context.GetAddressOf()));
        // With no levels requested, the device must come up at 11_0, the level the later checks
        // expect.
        ASSERT_EQ(D3D_FEATURE_LEVEL_11_0, level);

        D3D11_TEXTURE2D_DESC desc = {kSize,
                                     kSize,
                                     1,
                                     1,
                                     DXGI_FORMAT_R8G8B8A8_UNORM,
                                     {1, 0},
                                     D3D11_USAGE_DEFAULT,
                                     D3D11_BIND_RENDER_TARGET,
                                     0,
                                     0};
        ASSERT_EQ(S_OK, m_device->CreateTexture2D(&desc, nullptr, m_target.GetAddressOf()));
        ASSERT_EQ(S_OK, m_device->CreateRenderTargetView(m_target.Get(), nullptr,
                                                         m_targetView.GetAddressOf()));
        // The depth texture reuses the target's description, so the two always share size and
        // sample count; only the format and binding change.
        desc.Format = DXGI_FORMAT_D32_FLOAT;
        desc.BindFlags = D3D11_BIND_DEPTH_STENCIL;
        ASSERT_EQ(S_OK, m_device->CreateTexture2D(&desc, nullptr, m_depth.GetAddressOf()));
        ASSERT_EQ(S_OK, m_device->CreateDepthStencilView(m_depth.Get(), nullptr,
                                                         m_depthView.GetAddressOf()));

        ID3D11RenderTargetView* targets[] = {m_targetView.Get()};
        m_context->OMSetRenderTargets(1, targets, m_depthView.Get());
        // A depth range of 0 to 1, so a vertex's clip-space z lands in the depth buffer unchanged,
        // because these shaders set w to 1.
        const D3D11_VIEWPORT viewport = {0, 0, kSize, kSize, 0, 1};
        m_context->RSSetViewports(1, &viewport);
        const float black[4] = {0, 0, 0, 1};
        m_context->ClearRenderTargetView(m_targetView.Get(), black);
        // Clearing depth to 1 lets the default LESS test pass any first draw whose z is below 1.
        m_context->ClearDepthStencilView(m_depthView.Get(), D3D11_CLEAR_DEPTH, 1.0f, 0);

        Compile(kColourShader, "vs_5_0", m_vsCode.GetAddressOf());
        Compile(kColourShader, "ps_5_0", m_psCode.GetAddressOf());
        ASSERT_EQ(S_OK, m_device->CreateVertexShader(m_vsCode->GetBufferPointer(),
                                                     m_vsCode->GetBufferSize(), nullptr,
                                                     m_vs.GetAddressOf()));
        ASSERT_EQ(S_OK, m_device->CreatePixelShader(m_psCode->GetBufferPointer(),
                                                    m_psCode->GetBufferSize(), nullptr,
                                                    m_ps.GetAddressOf()));
        const D3D11_INPUT_ELEMENT_DESC position[] = {{"POSITION", 0, DXGI_FORMAT_R32G32B32_FLOAT, 0,
                                                      D3D11_APPEND_ALIGNED_ELEMENT,
                                                      D3D11_INPUT_PER_VERTEX_DATA, 0}};
        // Built against the vertex shader's code, whose inputs the layout must cover; see
        // InputLayoutMustCoverTheShaderInputs.
        ASSERT_EQ(S_OK,
                  m_device->CreateInputLayout(position, 1, m_vsCode->GetBufferPointer(),
                                              m_vsCode->GetBufferSize(), m_layout.GetAddressOf()));
        // 16 bytes for the one float4. Constant buffer sizes must be whole multiples of 16, as the
        // 100-byte case in MapDiscardAndNoOverwriteAndTheirMisuse shows.
        D3D11_BUFFER_DESC cb = {
            16, D3D11_USAGE_DYNAMIC, D3D11_BIND_CONSTANT_BUFFER, D3D11_CPU_ACCESS_WRITE, 0, 0};
        ASSERT_EQ(S_OK, m_device->CreateBuffer(&cb, nullptr, m_colour.GetAddressOf()));
        // 4096 bytes hold 341 vertices of 12 bytes each, which leaves room to append with
        // NO_OVERWRITE.
        D3D11_BUFFER_DESC vb = {
            4096, D3D11_USAGE_DYNAMIC, D3D11_BIND_VERTEX_BUFFER, D3D11_CPU_ACCESS_WRITE, 0, 0};
        ASSERT_EQ(S_OK, m_device->CreateBuffer(&vb, nullptr, m_vertices.GetAddressOf()));
    }

    // Compiles one entry point of an HLSL source. On failure, the assertion carries the compiler's
    // message text, or nothing when no error blob came back.
    void Compile(const char* source, const char* target, ID3DBlob** code) {
        ComPtr<ID3DBlob> errors;
        const char* entry = target[0] == 'v' ? "VShader" : "PShader";
        HRESULT hr = D3DCompile(source, std::strlen(source), "test.hlsl", nullptr, nullptr, entry,
                                target, 0, 0, code, errors.GetAddressOf());
        ASSERT_EQ(S_OK, hr) << (errors ? static_cast<const char*>(errors->GetBufferPointer()) : "");
    }

    // Draws triangles (x, y, z per vertex, clip space) in one colour.
    void DrawTriangles(const std::vector<float>& xyz, std::array<float, 4> colour,
                       D3D11_MAP map = D3D11_MAP_WRITE_DISCARD, UINT firstVertex = 0) {
        D3D11_MAPPED_SUBRESOURCE mapped{};
        // The colour is always mapped with discard, the only mode a constant buffer accepts.
        ASSERT_EQ(S_OK, m_context->Map(m_colour.Get(), 0, D3D11_MAP_WRITE_DISCARD, 0, &mapped));
        std::memcpy(mapped.pData, colour.data(), 16);
        m_context->Unmap(m_colour.Get(), 0);
        // The vertex buffer is mapped in the caller's mode. Writing at byte firstVertex * 12 and
        // drawing from firstVertex lets a NO_OVERWRITE call append behind vertices that an earlier
        // draw still reads. With firstVertex 3, nine floats go to bytes 36 to 71 and vertices 3 to
        // 5 are drawn.
        ASSERT_EQ(S_OK, m_context->Map(m_vertices.Get(), 0, map, 0, &mapped));
        std::memcpy(static_cast<BYTE*>(mapped.pData) + firstVertex * 12, xyz.data(),
                    xyz.size() * sizeof(float));
        m_context->Unmap(m_vertices.Get(), 0);

        ID3D11Buffer* vbs[] = {m_vertices.Get()};
        const UINT stride = 12, offset = 0;
        m_context->IASetVertexBuffers(0, 1, vbs, &stride, &offset);
        m_context->IASetInputLayout(m_layout.Get());
        m_context->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST);
        m_context->VSSetShader(m_vs.Get(), nullptr, 0);
        m_context->PSSetShader(m_ps.Get(), nullptr, 0);
        ID3D11Buffer* cbs[] = {m_colour.Get()};
        m_context->PSSetConstantBuffers(0, 1, cbs);
        // Three floats per vertex, so the nine floats of one triangle give a count of 3.
        m_context->Draw(static_cast<UINT>(xyz.size() / 3), firstVertex);
    }

    // The pixels of a texture, through a staging copy; rows of width × bytesPerPixel.
    std::vector<BYTE> ReadBack(ID3D11Texture2D* texture, UINT bytesPerPixel) {
        // An empty result marks the test failed; the vector is returned either way.
        std::vector<BYTE> pixels =
            ReadTexture(m_device.Get(), m_context.Get(), texture, bytesPerPixel);
        EXPECT_FALSE(pixels.empty()) << "texture not read back";
        return pixels;
    }

    // Reads the whole target back on each call, so it sees every draw made so far. Bytes come in
    // R, G, B, A order, matching the target's format.
    Pixel At(UINT x, UINT y) {
        const UINT pitch = kSize * 4;
        auto bytes = ReadBack(m_target.Get(), 4);
        const BYTE* p = bytes.data() + y * pitch + x * 4;
        return {p[0], p[1], p[2], p[3]};
    }

    ComPtr<ID3D11Device> m_device;
    ComPtr<ID3D11DeviceContext> m_context;
    ComPtr<ID3D11Texture2D> m_target, m_depth;
    ComPtr<ID3D11RenderTargetView> m_targetView;
    ComPtr<ID3D11DepthStencilView> m_depthView;
    ComPtr<ID3DBlob> m_vsCode, m_psCode;
    ComPtr<ID3D11VertexShader> m_vs;
    ComPtr<ID3D11PixelShader> m_ps;
    ComPtr<ID3D11InputLayout> m_layout;
    ComPtr<ID3D11Buffer> m_colour, m_vertices;
};

// Alpha is 255 because the clear and every colour drawn in these tests use alpha 1.
const Pixel kBlack = {0, 0, 0, 255};
const Pixel kRed = {255, 0, 0, 255};
const Pixel kGreen = {0, 255, 0, 255};

TEST_F(D3D11Test, DeviceReportsLevelThreadingAndDxgiDevice) {
    // 0xb000 is D3D_FEATURE_LEVEL_11_0 as a raw value, the level SetUp insisted on.
    EXPECT_EQ(0xb000u, m_device->GetFeatureLevel());
    // Both fields start TRUE, so reading FALSE proves the query wrote them.
    D3D11_FEATURE_DATA_THREADING threading{TRUE, TRUE};
    EXPECT_EQ(S_OK,
              m_device->CheckFeatureSupport(D3D11_FEATURE_THREADING, &threading, sizeof threading));
    EXPECT_EQ(FALSE, threading.DriverConcurrentCreates);
    EXPECT_EQ(FALSE, threading.DriverCommandLists);

    ComPtr<IDXGIDevice1> dxgi;
    ASSERT_EQ(S_OK, m_device->QueryInterface(__uuidof(IDXGIDevice1),
                                             reinterpret_cast<void**>(dxgi.GetAddressOf())));
    EXPECT_EQ(S_OK, dxgi->SetMaximumFrameLatency(1));
    // An out-of-range latency is refused and leaves the stored value at 1, as the read below
    // confirms.
    EXPECT_EQ(E_INVALIDARG, dxgi->SetMaximumFrameLatency(17));
    UINT latency = 0;
    EXPECT_EQ(S_OK, dxgi->GetMaximumFrameLatency(&latency));
    EXPECT_EQ(1u, latency);

    UINT support = 0;
    EXPECT_EQ(S_OK, m_device->CheckFormatSupport(DXGI_FORMAT_B8G8R8A8_UNORM, &support));
    EXPECT_TRUE(support & D3D11_FORMAT_SUPPORT_TEXTURE2D);
    // A format the device cannot use fails the query outright instead of returning empty flags.
    EXPECT_EQ(E_FAIL, m_device->CheckFormatSupport(DXGI_FORMAT_BC7_UNORM, &support));
    EXPECT_EQ(D3D11_DEVICE_CONTEXT_IMMEDIATE, m_context->GetType());

    ComPtr<ID3D11Device> owner;
    m_context->GetDevice(owner.GetAddressOf());
    EXPECT_EQ(m_device.Get(), owner.Get());
}

TEST_F(D3D11Test, RequestedLowerFeatureLevelIsReported) {
    // The list is tried in order: 11_1 is passed over and 10_0 is the level reported.
    const D3D_FEATURE_LEVEL levels[] = {D3D_FEATURE_LEVEL_11_1, D3D_FEATURE_LEVEL_10_0};
    ComPtr<ID3D11Device> device;
    D3D_FEATURE_LEVEL level{};
    ASSERT_EQ(S_OK, D3D11CreateDevice(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, 0, levels, 2,
                                      D3D11_SDK_VERSION, device.GetAddressOf(), &level, nullptr));
    EXPECT_EQ(D3D_FEATURE_LEVEL_10_0, level);
    // An SDK version of 6 is rejected with E_INVALIDARG, even with every output pointer null.
    EXPECT_EQ(E_INVALIDARG, D3D11CreateDevice(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, 0,
                                              nullptr, 0, 6, nullptr, nullptr, nullptr));
}

// Clip-space y of 1 is the top edge, so the first triangle covers row 0 at pixel (1, 0) and never
// reaches the bottom row. The default rasterizer state culls back faces and treats clockwise as
// the front, and that decides both draws.
TEST_F(D3D11Test, RowZeroIsTheTopAndClockwiseTrianglesFaceTheViewer) {
    // Clockwise on screen: top-left, top-right, then the left end of the middle row.
    DrawTriangles({-1, 1, 0.5f, 1, 1, 0.5f, -1, 0, 0.5f}, {1, 0, 0, 1});
    EXPECT_EQ(kRed, At(1, 0));
    EXPECT_EQ(kBlack, At(1, kSize - 1));
    // The same corners counter-clockwise in the bottom half: culled as a back face.
    DrawTriangles({-1, -1, 0.5f, 1, -1, 0.5f, -1, 0, 0.5f}, {0, 1, 0, 1});
    // Pixel (1, 15) lies inside the second triangle, so black there means the triangle was culled
    // rather than missed.
    EXPECT_EQ(kBlack, At(1, kSize - 1));
}

// What an OpenVR runtime's Submit may do in the program's context: bind its own
// objects and change the context's settings, without putting them back.
TEST_F(D3D11Test, ReclaimPutsTheLayersGlStateBackAfterForeignGlCode) {
    DrawTriangles({-1, 1, 0.5f, 0, 1, 0.5f, -1, 0, 0.5f}, {1, 0, 0, 1});
    unsigned name = 0;
    ASSERT_EQ(S_OK, d3d11::GetGlTexture(m_target.Get(), &name));
    GLuint framebuffer = 0, vertexArray = 0;
    // Each change touches state the layer relies on: the bound framebuffer and vertex array, the
    // program pipeline, the clip origin and depth range, and the row layout used when pixels are
    // packed for reading.
    glCreateFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glCreateVertexArrays(1, &vertexArray);
    glBindVertexArray(vertexArray);
    glBindProgramPipeline(0);
    glClipControl(GL_LOWER_LEFT, GL_NEGATIVE_ONE_TO_ONE);
    glPixelStorei(GL_PACK_ROW_LENGTH, 7);
    glPixelStorei(GL_PACK_ALIGNMENT, 8);
    // Given the layer's target, ReclaimGlState has to undo all of the above before the next
    // Direct3D draw and read.
    d3d11::ReclaimGlState(m_target.Get());

    // Top right, clockwise: drawn into the layer's target, row 0 still at the top, and
    // read back row by row.
    DrawTriangles({0, 1, 0.5f, 1, 1, 0.5f, 0, 0, 0.5f}, {0, 1, 0, 1});
    // The red drawn before the foreign code is still there. The new triangle spans x 8 to 15 in
    // the top half, with (10, 0) inside it, while (15, 15) stays black.
    EXPECT_EQ(kRed, At(1, 0));
    EXPECT_EQ(kGreen, At(kSize / 2 + 2, 0));
    EXPECT_EQ(kBlack, At(kSize - 1, kSize - 1));
    glDeleteFramebuffers(1, &framebuffer);
    glDeleteVertexArrays(1, &vertexArray);
}

TEST_F(D3D11Test, DepthRunsFromZeroToOneAndTheDepthStateDecides) {
    // Each triangle reaches past the viewport on two sides, so one triangle covers all 16 by 16
    // pixels.
    const std::vector<float> near = {-1, 1, 0.2f, 3, 1, 0.2f, -1, -3, 0.2f};
    const std::vector<float> far = {-1, 1, 0.8f, 3, 1, 0.8f, -1, -3, 0.8f};
    DrawTriangles(near, {1, 0, 0, 1});
    // Drawn second and further away: 0.8 fails LESS against the stored 0.2, so red remains.
    DrawTriangles(far, {0, 1, 0, 1});
    EXPECT_EQ(kRed, At(8, 8)) << "the default state tests depth with LESS";

    // A depth below 0 lies before the near plane and is clipped.
    DrawTriangles({-1, 1, -0.5f, 3, 1, -0.5f, -1, -3, -0.5f}, {0, 1, 0, 1});
    EXPECT_EQ(kRed, At(8, 8));

    // With depth disabled, both the test and the write are off. The comparison function set here
    // has no effect, and the far green lands over the near red.
    D3D11_DEPTH_STENCIL_DESC none{};
    none.DepthEnable = FALSE;
    none.DepthFunc = D3D11_COMPARISON_LESS_EQUAL;
    ComPtr<ID3D11DepthStencilState> state;
    ASSERT_EQ(S_OK, m_device->CreateDepthStencilState(&none, state.GetAddressOf()));
    m_context->OMSetDepthStencilState(state.Get(), 0);
    DrawTriangles(far, {0, 1, 0, 1});
    EXPECT_EQ(kGreen, At(8, 8));
}

TEST_F(D3D11Test, SourceAlphaBlending) {
    const float blue[4] = {0, 0, 1, 1};
    m_context->ClearRenderTargetView(m_targetView.Get(), blue);
    D3D11_BLEND_DESC desc{};
    // Blending is on for target 0. The separate alpha factors ONE and ZERO keep the source alpha
    // as it is.
    desc.RenderTarget[0] = {TRUE,
                            D3D11_BLEND_SRC_ALPHA,
                            D3D11_BLEND_INV_SRC_ALPHA,
                            D3D11_BLEND_OP_ADD,
                            D3D11_BLEND_ONE,
                            D3D11_BLEND_ZERO,
                            D3D11_BLEND_OP_ADD,
                            D3D11_COLOR_WRITE_ENABLE_ALL};
    ComPtr<ID3D11BlendState> blend;
    ASSERT_EQ(S_OK, m_device->CreateBlendState(&desc, blend.GetAddressOf()));
    m_context->OMSetBlendState(blend.Get(), nullptr, 0xffffffff);
    DrawTriangles({-1, 1, 0.5f, 3, 1, 0.5f, -1, -3, 0.5f}, {1, 0, 0, 0.25f});
    // Over the blue clear, colour is 0.25 * source + 0.75 * destination. Red becomes 0.25 * 255 ≈
    // 64 and blue 0.75 * 255 ≈ 191, and alpha keeps the source 0.25, also about 64.
    const Pixel p = At(8, 8);
    EXPECT_NEAR(64, p[0], 1);
    EXPECT_EQ(0, p[1]);
    EXPECT_NEAR(191, p[2], 1);
    EXPECT_NEAR(64, p[3], 1);
}

TEST_F(D3D11Test, ClearsIgnoreWriteMasksThatTheDrawsAfterThemKeep) {
    // Red-only colour writes, depth tested but never written.
    D3D11_BLEND_DESC blendDesc{};
    // BlendEnable stays zero, so the mask alone limits which channels a draw may write.
    blendDesc.RenderTarget[0].RenderTargetWriteMask = D3D11_COLOR_WRITE_ENABLE_RED;
    ComPtr<ID3D11BlendState> blend;
    ASSERT_EQ(S_OK, m_device->CreateBlendState(&blendDesc, blend.GetAddressOf()));
    m_context->OMSetBlendState(blend.Get(), nullptr, 0xffffffff);
    D3D11_DEPTH_STENCIL_DESC depthDesc{};
    depthDesc.DepthEnable = TRUE;
    depthDesc.DepthWriteMask = D3D11_DEPTH_WRITE_MASK_ZERO;
    depthDesc.DepthFunc = D3D11_COMPARISON_LESS;
    ComPtr<ID3D11DepthStencilState> depth;
    ASSERT_EQ(S_OK, m_device->CreateDepthStencilState(&depthDesc, depth.GetAddressOf()));
    m_context->OMSetDepthStencilState(depth.Get(), 0);
    const std::vector<float> near = {-1, 1, 0.5f, 3, 1, 0.5f, -1, -3, 0.5f};
    const std::vector<float> far = {-1, 1, 0.7f, 3, 1, 0.7f, -1, -3, 0.7f};
    DrawTriangles(near, {1, 1, 1, 1});  // the states are in force before the clears

    const float blue[4] = {0, 0, 1, 1};
    // The clears must ignore both states set above: the colour clear fills every channel, and the
    // depth clear resets to 1 although depth writes are off.
    m_context->ClearRenderTargetView(m_targetView.Get(), blue);
    m_context->ClearDepthStencilView(m_depthView.Get(), D3D11_CLEAR_DEPTH, 1.0f, 0);
    EXPECT_EQ((Pixel{0, 0, 255, 255}), At(8, 8)) << "the clear writes every channel";
    // Yellow through a red-only mask: only red becomes 255 over the blue clear.
    DrawTriangles(near, {1, 1, 0, 1});
    EXPECT_EQ((Pixel{255, 0, 255, 255}), At(8, 8)) << "the draw writes red only";
    // Had the near draw written its depth, the far one would fail the test.
    DrawTriangles(far, {0, 1, 0, 1});
    // The far triangle at 0.7 passes LESS against the untouched 1 and writes its red of 0, which
    // restores the cleared blue.
    EXPECT_EQ((Pixel{0, 0, 255, 255}), At(8, 8)) << "the draw leaves the depth alone";
}

TEST_F(D3D11Test, MapDiscardAndNoOverwriteAndTheirMisuse) {
    // First triangle with a discard map, the second appended after it.
    DrawTriangles({-1, 1, 0.5f, 1, 1, 0.5f, -1, 0, 0.5f}, {1, 0, 0, 1});
    // Appended as vertices 3 to 5 while the first draw may still read vertices 0 to 2. Both end up
    // visible, red at row 1 and green at row 14.
    DrawTriangles({-1, 0, 0.5f, 1, 0, 0.5f, -1, -1, 0.5f}, {0, 1, 0, 1},
                  D3D11_MAP_WRITE_NO_OVERWRITE, 3);
    EXPECT_EQ(kRed, At(1, 1));
    EXPECT_EQ(kGreen, At(1, kSize - 2));

    D3D11_MAPPED_SUBRESOURCE mapped{};
    EXPECT_EQ(E_INVALIDARG,
              m_context->Map(m_colour.Get(), 0, D3D11_MAP_WRITE_NO_OVERWRITE, 0, &mapped))
        << "constant buffers only discard";
    // The vertex buffer allows CPU writes only, so a read map fails.
    EXPECT_EQ(E_INVALIDARG, m_context->Map(m_vertices.Get(), 0, D3D11_MAP_READ, 0, &mapped));
    EXPECT_EQ(E_INVALIDARG, m_context->Map(m_target.Get(), 0, D3D11_MAP_WRITE_DISCARD, 0, &mapped))
        << "default usage cannot be mapped";

    // A zero-byte buffer is refused, and so is a constant buffer of 100 bytes, which is not a
    // multiple of 16.
    D3D11_BUFFER_DESC bad = {
        0, D3D11_USAGE_DYNAMIC, D3D11_BIND_VERTEX_BUFFER, D3D11_CPU_ACCESS_WRITE, 0, 0};
    ComPtr<ID3D11Buffer> buffer;
    EXPECT_EQ(E_INVALIDARG, m_device->CreateBuffer(&bad, nullptr, buffer.GetAddressOf()));
    bad = {100, D3D11_USAGE_DYNAMIC, D3D11_BIND_CONSTANT_BUFFER, D3D11_CPU_ACCESS_WRITE, 0, 0};
    EXPECT_EQ(E_INVALIDARG, m_device->CreateBuffer(&bad, nullptr, buffer.GetAddressOf()));
}

// The texture and sampler sit in slots t1 and s2, so a view or sampler bound at slot 0 would not
// reach them. DrawTexture binds exactly these slots.
const char* kTextureShader = R"(
Texture2D image : register(t1);
SamplerState pointSampler : register(s2);
struct VSOutput { float4 position : SV_Position; float2 uv : TEXCOORD0; };
VSOutput VShader(float3 position : POSITION, float2 uv : TEXCOORD0) {
    VSOutput output;
    output.position = float4(position, 1.0);
    output.uv = uv;
    return output;
}
float4 PShader(VSOutput input) : SV_Target { return image.Sample(pointSampler, input.uv); }
)";

// The layout must supply every input the shader reads: without TEXCOORD, creation fails and leaves
// the pointer null.
TEST_F(D3D11Test, InputLayoutMustCoverTheShaderInputs) {
    ComPtr<ID3DBlob> vs;
    Compile(kTextureShader, "vs_5_0", vs.GetAddressOf());
    const D3D11_INPUT_ELEMENT_DESC positionOnly[] = {
        {"POSITION", 0, DXGI_FORMAT_R32G32B32_FLOAT, 0, 0, D3D11_INPUT_PER_VERTEX_DATA, 0}};
    ComPtr<ID3D11InputLayout> layout;
    EXPECT_EQ(E_INVALIDARG,
              m_device->CreateInputLayout(positionOnly, 1, vs->GetBufferPointer(),
                                          vs->GetBufferSize(), layout.GetAddressOf()));
    EXPECT_EQ(nullptr, layout.Get());
    // Extra elements the shader never reads are allowed, and semantic names match regardless of
    // case, so lowercase position still feeds POSITION.
    const D3D11_INPUT_ELEMENT_DESC both[] = {
        {"position", 0, DXGI_FORMAT_R32G32B32_FLOAT, 0, D3D11_APPEND_ALIGNED_ELEMENT,
         D3D11_INPUT_PER_VERTEX_DATA, 0},
        {"TEXCOORD", 0, DXGI_FORMAT_R32G32_FLOAT, 0, D3D11_APPEND_ALIGNED_ELEMENT,
         D3D11_INPUT_PER_VERTEX_DATA, 0},
        {"COLOR", 0, DXGI_FORMAT_R32G32B32A32_FLOAT, 0, D3D11_APPEND_ALIGNED_ELEMENT,
         D3D11_INPUT_PER_VERTEX_DATA, 0}};
    EXPECT_EQ(S_OK, m_device->CreateInputLayout(both, 3, vs->GetBufferPointer(),
                                                vs->GetBufferSize(), layout.GetAddressOf()));
}

TEST_F(D3D11Test, CompileErrorsCarryTheCompilerMessage) {
    // The compiler's message names the file it was given, so the broken source is written to a
    // real file.
    const auto dir = std::filesystem::temp_directory_path() / "lumaview-d3d11-test";
    std::filesystem::create_directories(dir);
    const auto file = dir / "Broken.shader";
    // The missing semicolon after the return makes this fail to compile.
    std::ofstream(file) << "float4 PShader() : SV_Target { return float4(1, 0, 0, 1) }\n";
    ComPtr<ID3DBlob> code, errors;
    HRESULT hr = D3DCompileFromFile(file.wstring().c_str(), nullptr, nullptr, "PShader", "ps_5_0",
                                    0, 0, code.GetAddressOf(), errors.GetAddressOf());
    EXPECT_TRUE(FAILED(hr));
    EXPECT_EQ(nullptr, code.Get());
    ASSERT_NE(nullptr, errors.Get());
    const std::string message = static_cast<const char*>(errors->GetBufferPointer());
    EXPECT_EQ(message.size() + 1, errors->GetBufferSize()) << "the text and its NUL, no more";
    EXPECT_NE(std::string::npos, message.find("Broken.shader")) << message;
    EXPECT_NE(std::string::npos, message.find("error")) << message;

    ComPtr<ID3DBlob> none, noErrors;
    // A missing file fails with the Win32 not-found code wrapped as an HRESULT, and no error blob
    // is produced.
    hr = D3DCompileFromFile((dir / "Missing.shader").wstring().c_str(), nullptr, nullptr, "PShader",
                            "ps_5_0", 0, 0, none.GetAddressOf(), noErrors.GetAddressOf());
    EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND), hr);
    EXPECT_EQ(nullptr, noErrors.Get());
    std::filesystem::remove_all(dir);
}

// Uploads a picture into a texture of the given format and draws it 1:1 into the
// target with point sampling; returns the target's pixels.
class TextureTest : public D3D11Test {
protected:
    // Each call compiles the texture shaders and builds its own layout, buffer and sampler, then
    // draws one triangle. The depth test still applies, so depth left at 0.5 by a previous draw
    // must be cleared first.
    void DrawTexture(ID3D11ShaderResourceView* view) {
        ComPtr<ID3DBlob> vsCode, psCode;
        Compile(kTextureShader, "vs_5_0", vsCode.GetAddressOf());
        Compile(kTextureShader, "ps_5_0", psCode.GetAddressOf());
        ComPtr<ID3D11VertexShader> vs;
        ComPtr<ID3D11PixelShader> ps;
        ASSERT_EQ(S_OK,
                  m_device->CreateVertexShader(vsCode->GetBufferPointer(), vsCode->GetBufferSize(),
                                               nullptr, vs.GetAddressOf()));
        ASSERT_EQ(S_OK,
                  m_device->CreatePixelShader(psCode->GetBufferPointer(), psCode->GetBufferSize(),
                                              nullptr, ps.GetAddressOf()));
        const D3D11_INPUT_ELEMENT_DESC elements[] = {
            {"POSITION", 0, DXGI_FORMAT_R32G32B32_FLOAT, 0, D3D11_APPEND_ALIGNED_ELEMENT,
             D3D11_INPUT_PER_VERTEX_DATA, 0},
            {"TEXCOORD", 0, DXGI_FORMAT_R32G32_FLOAT, 0, D3D11_APPEND_ALIGNED_ELEMENT,
             D3D11_INPUT_PER_VERTEX_DATA, 0}};
        ComPtr<ID3D11InputLayout> layout;
        ASSERT_EQ(S_OK,
                  m_device->CreateInputLayout(elements, 2, vsCode->GetBufferPointer(),
                                              vsCode->GetBufferSize(), layout.GetAddressOf()));
        // One triangle covering the target; uv (0, 0) at the top-left corner.
        const float quad[] = {-1, 1, 0.5f, 0, 0, 3, 1, 0.5f, 2, 0, -1, -3, 0.5f, 0, 2};
        D3D11_BUFFER_DESC desc = {
            sizeof quad, D3D11_USAGE_IMMUTABLE, D3D11_BIND_VERTEX_BUFFER, 0, 0, 0};
        const D3D11_SUBRESOURCE_DATA data = {quad, 0, 0};
        ComPtr<ID3D11Buffer> vb;
        ASSERT_EQ(S_OK, m_device->CreateBuffer(&desc, &data, vb.GetAddressOf()));
        // Point filtering with clamped addressing, so each texel comes through unchanged.
        D3D11_SAMPLER_DESC sampler = {D3D11_FILTER_MIN_MAG_MIP_POINT,
                                      D3D11_TEXTURE_ADDRESS_CLAMP,
                                      D3D11_TEXTURE_ADDRESS_CLAMP,
                                      D3D11_TEXTURE_ADDRESS_CLAMP,
                                      0,
                                      1,
                                      D3D11_COMPARISON_ALWAYS,
                                      {0, 0, 0, 0},
                                      0,
                                      D3D11_FLOAT32_MAX};
        ComPtr<ID3D11SamplerState> samplerState;
        ASSERT_EQ(S_OK, m_device->CreateSamplerState(&sampler, samplerState.GetAddressOf()));

        ID3D11Buffer* vbs[] = {vb.Get()};
        // 20 bytes per vertex: three position floats and two uv floats.
        const UINT stride = 20, offset = 0;
        m_context->IASetVertexBuffers(0, 1, vbs, &stride, &offset);
        m_context->IASetInputLayout(layout.Get());
        m_context->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST);
        m_context->VSSetShader(vs.Get(), nullptr, 0);
        m_context->PSSetShader(ps.Get(), nullptr, 0);
        ID3D11ShaderResourceView* views[] = {view};
        // Slots 1 and 2, matching t1 and s2 in the shader.
        m_context->PSSetShaderResources(1, 1, views);
        ID3D11SamplerState* samplers[] = {samplerState.Get()};
        m_context->PSSetSamplers(2, 1, samplers);
        m_context->Draw(3, 0);
    }
};

TEST_F(TextureTest, DynamicUploadKeepsRowsAndReadsBack) {
    // A BGRA picture whose pixel (x, y) is (blue x*16, green y*16, red 200).
    D3D11_TEXTURE2D_DESC desc = {kSize,
                                 kSize,
                                 1,
                                 1,
                                 DXGI_FORMAT_B8G8R8A8_UNORM,
                                 {1, 0},
                                 D3D11_USAGE_DYNAMIC,
                                 D3D11_BIND_SHADER_RESOURCE,
                                 D3D11_CPU_ACCESS_WRITE,
                                 0};
    ComPtr<ID3D11Texture2D> texture;
    ASSERT_EQ(S_OK, m_device->CreateTexture2D(&desc, nullptr, texture.GetAddressOf()));
    D3D11_MAPPED_SUBRESOURCE mapped{};
    ASSERT_EQ(S_OK, m_context->Map(texture.Get(), 0, D3D11_MAP_WRITE_DISCARD, 0, &mapped));
    // Rows are written at RowPitch, which may be wider than 64 bytes, and only the first 64 bytes
    // of each row are touched.
    ASSERT_GE(mapped.RowPitch, kSize * 4);
    for (UINT y = 0; y < kSize; ++y) {
        BYTE* row = static_cast<BYTE*>(mapped.pData) + y * mapped.RowPitch;
        for (UINT x = 0; x < kSize; ++x) {
            row[x * 4 + 0] = static_cast<BYTE>(x * 16);
            row[x * 4 + 1] = static_cast<BYTE>(y * 16);
            row[x * 4 + 2] = 200;
            row[x * 4 + 3] = 255;
        }
    }
    m_context->Unmap(texture.Get(), 0);

    ComPtr<ID3D11ShaderResourceView> view;
    ASSERT_EQ(S_OK,
              m_device->CreateShaderResourceView(texture.Get(), nullptr, view.GetAddressOf()));
    DrawTexture(view.Get());
    // The target is RGBA, so the BGRA texel (blue x*16, green y*16, red 200) reads as (200, y*16,
    // x*16). At (3, 2) that gives (200, 32, 48), and at (1, 15) it gives (200, 240, 16).
    EXPECT_EQ((Pixel{200, 0, 0, 255}), At(0, 0));
    EXPECT_EQ((Pixel{200, 16 * 2, 16 * 3, 255}), At(3, 2));
    EXPECT_EQ((Pixel{200, 16 * 15, 16 * 1, 255}), At(1, 15));

    // The bytes come back as they were written, in their own order.
    desc.Usage = D3D11_USAGE_DEFAULT;
    desc.CPUAccessFlags = 0;
    ComPtr<ID3D11Texture2D> copy;
    ASSERT_EQ(S_OK, m_device->CreateTexture2D(&desc, nullptr, copy.GetAddressOf()));
    m_context->CopyResource(copy.Get(), texture.Get());
    // ReadBack returns tight rows of 64 bytes. Texel (5, 2) starts at 2 * 64 + 20 = 148 and holds
    // blue 80, green 32 and red 200.
    const UINT pitch = desc.Width * 4;
    auto bytes = ReadBack(copy.Get(), 4);
    EXPECT_EQ(16 * 5, bytes[2 * pitch + 5 * 4 + 0]);
    EXPECT_EQ(16 * 2, bytes[2 * pitch + 5 * 4 + 1]);
    EXPECT_EQ(200, bytes[2 * pitch + 5 * 4 + 2]);
}

TEST_F(TextureTest, EachDiscardMapShowsOnTheNextDraw) {
    // More maps in a row than the layer keeps buffers for, each drawn before the next.
    const D3D11_TEXTURE2D_DESC desc = {kSize,
                                       kSize,
                                       1,
                                       1,
                                       DXGI_FORMAT_R8G8B8A8_UNORM,
                                       {1, 0},
                                       D3D11_USAGE_DYNAMIC,
                                       D3D11_BIND_SHADER_RESOURCE,
                                       D3D11_CPU_ACCESS_WRITE,
                                       0};
    ComPtr<ID3D11Texture2D> texture;
    ASSERT_EQ(S_OK, m_device->CreateTexture2D(&desc, nullptr, texture.GetAddressOf()));
    ComPtr<ID3D11ShaderResourceView> view;
    ASSERT_EQ(S_OK,
              m_device->CreateShaderResourceView(texture.Get(), nullptr, view.GetAddressOf()));
    // Five discard maps in a row, each replacing the whole picture with a new red; the draw after
    // each one must show that latest picture.
    for (BYTE red : {10, 60, 110, 160, 210}) {
        D3D11_MAPPED_SUBRESOURCE mapped{};
        ASSERT_EQ(S_OK, m_context->Map(texture.Get(), 0, D3D11_MAP_WRITE_DISCARD, 0, &mapped));
        ASSERT_GE(mapped.RowPitch, kSize * 4);
        for (UINT y = 0; y < kSize; ++y) {
            BYTE* row = static_cast<BYTE*>(mapped.pData) + y * mapped.RowPitch;
            for (UINT x = 0; x < kSize; ++x) {
                const BYTE pixel[4] = {red, static_cast<BYTE>(y * 16), 0, 255};
                std::memcpy(row + x * 4, pixel, 4);
            }
        }
        m_context->Unmap(texture.Get(), 0);
        // A plain WRITE map of this dynamic texture is refused; only discard succeeds here.
        EXPECT_EQ(E_INVALIDARG, m_context->Map(texture.Get(), 0, D3D11_MAP_WRITE, 0, &mapped));
        // The previous draw left depth at 0.5, and the next draw at the same 0.5 would fail under
        // LESS.
        m_context->ClearDepthStencilView(m_depthView.Get(), D3D11_CLEAR_DEPTH, 1.0f, 0);
        DrawTexture(view.Get());
        // At row 5, green is 5 * 16 = 80.
        EXPECT_EQ((Pixel{red, 16 * 5, 0, 255}), At(3, 5));
    }
}

TEST_F(TextureTest, InitialDataHonoursItsRowPitch) {
    // An odd-width R8 picture with padded rows: row y holds 10 * y + x.
    const UINT width = 5, height = 3, pitch = 8;
    std::vector<BYTE> picture(pitch * height, 0xEE);
    for (UINT y = 0; y < height; ++y) {
        for (UINT x = 0; x < width; ++x) picture[y * pitch + x] = static_cast<BYTE>(10 * y + x);
    }
    const D3D11_TEXTURE2D_DESC desc = {width,
                                       height,
                                       1,
                                       1,
                                       DXGI_FORMAT_R8_UNORM,
                                       {1, 0},
                                       D3D11_USAGE_DEFAULT,
                                       D3D11_BIND_SHADER_RESOURCE,
                                       0,
                                       0};
    const D3D11_SUBRESOURCE_DATA data = {picture.data(), pitch, 0};
    ComPtr<ID3D11Texture2D> texture;
    ASSERT_EQ(S_OK, m_device->CreateTexture2D(&desc, &data, texture.GetAddressOf()));
    // ReadBack packs rows at width bytes, so texel (4, 2), which holds 24, sits at 2 * 5 + 4 = 14.
    const UINT rowPitch = width;
    auto bytes = ReadBack(texture.Get(), 1);
    for (UINT y = 0; y < height; ++y) {
        for (UINT x = 0; x < width; ++x) EXPECT_EQ(10 * y + x, bytes[y * rowPitch + x]);
    }
}

TEST_F(D3D11Test, ConstantBuffersFollowHlslPacking) {
    const char* shader = R"(
cbuffer Packed : register(b3) { float3 a; float b; float2 c; float d; };
float4 VShader(float3 position : POSITION) : SV_Position { return float4(position, 1.0); }
float4 PShader(float4 position : SV_Position) : SV_Target { return float4(a.z, b, c.y, d); }
)";
    ComPtr<ID3DBlob> psCode;
    Compile(shader, "ps_5_0", psCode.GetAddressOf());
    ComPtr<ID3D11PixelShader> ps;
    ASSERT_EQ(S_OK, m_device->CreatePixelShader(psCode->GetBufferPointer(), psCode->GetBufferSize(),
                                                nullptr, ps.GetAddressOf()));
    // HLSL offsets: a 0, b 12 (in a's register), c 16, d 24.
    const float values[8] = {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f, 0.0f};
    // 32 bytes, two 16-byte registers, hold all four members.
    D3D11_BUFFER_DESC desc = {32, D3D11_USAGE_DEFAULT, D3D11_BIND_CONSTANT_BUFFER, 0, 0, 0};
    const D3D11_SUBRESOURCE_DATA data = {values, 0, 0};
    ComPtr<ID3D11Buffer> packed;
    ASSERT_EQ(S_OK, m_device->CreateBuffer(&desc, &data, packed.GetAddressOf()));

    // Sets the vertex buffer, layout and vertex shader through the colour path by drawing a
    // full-target black triangle. Its vertices stay in the buffer for the redraw below.
    DrawTriangles({-1, 1, 0.5f, 3, 1, 0.5f, -1, -3, 0.5f}, {0, 0, 0, 1});
    m_context->PSSetShader(ps.Get(), nullptr, 0);
    ID3D11Buffer* cbs[] = {packed.Get()};
    m_context->PSSetConstantBuffers(3, 1, cbs);
    // Depth must be cleared, because that draw wrote 0.5 and a redraw at the same depth would fail
    // LESS.
    m_context->ClearDepthStencilView(m_depthView.Get(), D3D11_CLEAR_DEPTH, 1.0f, 0);
    m_context->Draw(3, 0);
    const Pixel p = At(4, 4);
    // Expected bytes are 0.3 * 255 = 76.5, 0.4 * 255 = 102, 0.6 * 255 = 153 and 0.7 * 255 = 178.5,
    // each within one.
    EXPECT_NEAR(0.3 * 255, p[0], 1);
    EXPECT_NEAR(0.4 * 255, p[1], 1);
    EXPECT_NEAR(0.6 * 255, p[2], 1);
    EXPECT_NEAR(0.7 * 255, p[3], 1);

    // A float3 straddling 16-byte words of GL's layout has no GL equivalent: the
    // compiler says so instead of reading shifted values.
    const char* straddling = R"(
cbuffer Odd : register(b0) { float c; float3 e; };
float4 PShader() : SV_Target { return float4(e, c); }
)";
    // In HLSL, c takes offset 0 and e takes offsets 4 to 15, inside one register; the compile must
    // still fail and return a message.
    ComPtr<ID3DBlob> code, errors;
    EXPECT_EQ(E_FAIL,
              D3DCompile(straddling, std::strlen(straddling), "odd.hlsl", nullptr, nullptr,
                         "PShader", "ps_5_0", 0, 0, code.GetAddressOf(), errors.GetAddressOf()));
    ASSERT_NE(nullptr, errors.Get());
}

TEST(D3D11SwapChainTest, HeadlessSwapChainPresentsItsMultisampledBuffer) {
    // The third argument shows up as the buffer's sample count, which is checked below.
    DXGI_SWAP_CHAIN_DESC desc = SwapChainDesc(64, 32, 4);
    HeadlessChain headless;
    ASSERT_NO_FATAL_FAILURE(MakeHeadlessChain(desc, headless));
    ComPtr<IDXGISwapChain>& chain = headless.chain;
    ComPtr<ID3D11Device>& device = headless.device;
    ComPtr<ID3D11DeviceContext>& context = headless.context;
    ComPtr<ID3D11Texture2D>& buffer = headless.buffer;
    D3D11_TEXTURE2D_DESC bufferDesc{};
    buffer->GetDesc(&bufferDesc);
    EXPECT_EQ(4u, bufferDesc.SampleDesc.Count);
    ComPtr<ID3D11RenderTargetView> view;
    ASSERT_EQ(S_OK, device->CreateRenderTargetView(buffer.Get(), nullptr, view.GetAddressOf()));
    const float white[4] = {1, 1, 1, 1};
    context->ClearRenderTargetView(view.Get(), white);
    // A sync interval of 5 is refused, while interval 0 presents.
    EXPECT_EQ(S_OK, chain->Present(0, 0));
    EXPECT_EQ(DXGI_ERROR_INVALID_CALL, chain->Present(5, 0));
    // Asking for windowed mode succeeds on the headless chain.
    EXPECT_EQ(S_OK, chain->SetFullscreenState(FALSE, nullptr));

    // A description with no buffers is refused at creation, with every device and context output
    // left null.
    desc.BufferCount = 0;
    ComPtr<IDXGISwapChain> none;
    EXPECT_EQ(DXGI_ERROR_INVALID_CALL,
              D3D11CreateDeviceAndSwapChain(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, 0, nullptr,
                                            0, D3D11_SDK_VERSION, &desc, none.GetAddressOf(),
                                            nullptr, nullptr, nullptr));
}

}  // namespace
