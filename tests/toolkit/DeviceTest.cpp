// The toolkit on a real headless device: every basic-effect shader compiled through
// the HLSL compiler and drawn with an input layout made from its bytecode, batch
// quads read back from the render target, and textures made by the image loader
// read back through a staging copy.

#include <gtest/gtest.h>
#include <png.h>
#include <unistd.h>

#include <array>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "PngWriter.h"
#include "win32/ComPtr.h"
#include "drawing/toolkit/Effects.h"
#include "drawing/toolkit/PrimitiveBatch.h"
#include "drawing/toolkit/VertexTypes.h"
#include "drawing/toolkit/WICTextureLoader.h"
#include "TextureReadBack.h"

using namespace DirectX;
using Microsoft::WRL::ComPtr;

namespace {

using Pixel = std::array<BYTE, 4>;
// The render target is 8 × 8; the effect tests sample its centre at (4, 4).
constexpr UINT kSize = 8;
// A colour no test draws, so a pixel still holding it shows that nothing was drawn there.
const Pixel kClear = {10, 20, 30, 40};

// Each test gets a hardware device, an 8 × 8 RGBA target with a viewport covering all of it, and a
// point-sampling, clamping sampler in pixel-shader slot 0. The target starts cleared to kClear.
class DeviceTest : public ::testing::Test {
protected:
    void SetUp() override {
        D3D_FEATURE_LEVEL level{};
        // No creation flags and no feature-level list, so the runtime picks its default levels;
        // the level it returns is not checked.
        ASSERT_EQ(S_OK, D3D11CreateDevice(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, 0, nullptr, 0,
                                          D3D11_SDK_VERSION, m_device.GetAddressOf(), &level,
                                          m_context.GetAddressOf()));
        // Fields in order: width, height, one mip level, one array slice, RGBA8 UNORM, single
        // sampling, default usage, bound as render target, no CPU access, no flags.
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
        ID3D11RenderTargetView* targets[] = {m_targetView.Get()};
        m_context->OMSetRenderTargets(1, targets, nullptr);
        const D3D11_VIEWPORT viewport = {0, 0, kSize, kSize, 0, 1};
        m_context->RSSetViewports(1, &viewport);

        D3D11_SAMPLER_DESC sampler{};
        // Point filtering with clamping means any sample of a 1 × 1 swatch returns its texel
        // exactly, so read-back pixels can be compared byte for byte.
        sampler.Filter = D3D11_FILTER_MIN_MAG_MIP_POINT;
        sampler.AddressU = sampler.AddressV = sampler.AddressW = D3D11_TEXTURE_ADDRESS_CLAMP;
        sampler.ComparisonFunc = D3D11_COMPARISON_NEVER;
        sampler.MaxLOD = 1000.0f;
        ASSERT_EQ(S_OK, m_device->CreateSamplerState(&sampler, m_sampler.GetAddressOf()));
        ID3D11SamplerState* samplers[] = {m_sampler.Get()};
        m_context->PSSetSamplers(0, 1, samplers);
        Clear();
    }

    void Clear() {
        // The bytes are normalised to 0–1 so that the UNORM target stores them back as the same
        // bytes; for example 10 is written as 10/255 and reads back as 10.
        const float clear[4] = {kClear[0] / 255.0f, kClear[1] / 255.0f, kClear[2] / 255.0f,
                                kClear[3] / 255.0f};
        m_context->ClearRenderTargetView(m_targetView.Get(), clear);
    }

    // A 1 × 1 texture of one colour.
    ComPtr<ID3D11ShaderResourceView> Swatch(Pixel colour) {
        D3D11_TEXTURE2D_DESC desc = {1,
                                     1,
                                     1,
                                     1,
                                     DXGI_FORMAT_R8G8B8A8_UNORM,
                                     {1, 0},
                                     D3D11_USAGE_DEFAULT,
                                     D3D11_BIND_SHADER_RESOURCE,
                                     0,
                                     0};
        // The row pitch and slice pitch are both 4, one RGBA pixel.
        D3D11_SUBRESOURCE_DATA data = {colour.data(), 4, 4};
        ComPtr<ID3D11Texture2D> texture;
        // EXPECT rather than ASSERT, because gtest's fatal assertions can only be used in
        // functions that return void.
        EXPECT_EQ(S_OK, m_device->CreateTexture2D(&desc, &data, texture.GetAddressOf()));
        ComPtr<ID3D11ShaderResourceView> view;
        EXPECT_EQ(S_OK,
                  m_device->CreateShaderResourceView(texture.Get(), nullptr, view.GetAddressOf()));
        return view;
    }

    // The pixels of a texture through a staging copy, rows packed.
    std::vector<BYTE> ReadBack(ID3D11Resource* resource, UINT bytesPerPixel) {
        std::vector<BYTE> pixels =
            ReadTexture(m_device.Get(), m_context.Get(), resource, bytesPerPixel);
        EXPECT_FALSE(pixels.empty()) << "texture not read back";
        return pixels;
    }

    Pixel At(UINT x, UINT y) {
        // Reads back the whole target on every call. The rows are packed, so pixel (1, 1) starts
        // at byte (1 × 8 + 1) × 4 = 36.
        std::vector<BYTE> bytes = ReadBack(m_target.Get(), 4);
        const BYTE* p = bytes.data() + (y * kSize + x) * 4;
        return {p[0], p[1], p[2], p[3]};
    }

    ComPtr<ID3D11Device> m_device;
    ComPtr<ID3D11DeviceContext> m_context;
    ComPtr<ID3D11Texture2D> m_target;
    ComPtr<ID3D11RenderTargetView> m_targetView;
    ComPtr<ID3D11SamplerState> m_sampler;
};

// A vertex with every input any basic-effect shader reads.
struct FullVertex {
    // Offsets 0, 12, 24 and 32 for a 48-byte vertex; these must match the offsets in
    // kFullElements.
    float position[3];
    float normal[3];
    float textureCoordinate[2];
    float color[4];
};

const D3D11_INPUT_ELEMENT_DESC kFullElements[] = {
    {"SV_Position", 0, DXGI_FORMAT_R32G32B32_FLOAT, 0, 0, D3D11_INPUT_PER_VERTEX_DATA, 0},
    {"NORMAL", 0, DXGI_FORMAT_R32G32B32_FLOAT, 0, 12, D3D11_INPUT_PER_VERTEX_DATA, 0},
    {"TEXCOORD", 0, DXGI_FORMAT_R32G32_FLOAT, 0, 24, D3D11_INPUT_PER_VERTEX_DATA, 0},
    {"COLOR", 0, DXGI_FORMAT_R32G32B32A32_FLOAT, 0, 32, D3D11_INPUT_PER_VERTEX_DATA, 0},
};

}  // namespace

// Each of the 32 settings combinations (20 vertex and 10 pixel shaders) draws a
// quad over the whole target. Fog with start equal to end is all fog colour; unlit
// without fog is white (white material, texture and vertex colour); lit without
// fog draws something opaque.
TEST_F(DeviceTest, EveryEffectPermutationCompilesLinksAndDraws) {
    // A white texture, so turning texturing on leaves the colour unchanged.
    ComPtr<ID3D11ShaderResourceView> white = Swatch({255, 255, 255, 255});
    // Room for six vertices, drawn as two triangles without indices.
    D3D11_BUFFER_DESC bufferDesc = {
        6 * sizeof(FullVertex), D3D11_USAGE_DEFAULT, D3D11_BIND_VERTEX_BUFFER, 0, 0, 0};
    // The corners span clip space from −1 to 1 at z 0. Each has a +z normal, a white colour and
    // texture coordinates running from top-left (0, 0) to bottom-right (1, 1).
    const FullVertex corners[4] = {{{-1, 1, 0}, {0, 0, 1}, {0, 0}, {1, 1, 1, 1}},
                                   {{1, 1, 0}, {0, 0, 1}, {1, 0}, {1, 1, 1, 1}},
                                   {{1, -1, 0}, {0, 0, 1}, {1, 1}, {1, 1, 1, 1}},
                                   {{-1, -1, 0}, {0, 0, 1}, {0, 1}, {1, 1, 1, 1}}};
    const FullVertex quad[6] = {corners[0], corners[1], corners[2],
                                corners[0], corners[2], corners[3]};
    D3D11_SUBRESOURCE_DATA data = {quad, 0, 0};
    ComPtr<ID3D11Buffer> vertices;
    ASSERT_EQ(S_OK, m_device->CreateBuffer(&bufferDesc, &data, vertices.GetAddressOf()));
    ID3D11Buffer* buffers[] = {vertices.Get()};
    const UINT stride = sizeof(FullVertex), offset = 0;
    m_context->IASetVertexBuffers(0, 1, buffers, &stride, &offset);
    m_context->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST);

    const Pixel fogColour = {0, 255, 0, 255};
    // Bit 0 clear means fog, bit 1 is vertex colour and bit 2 is texture. Bits 3–4 choose the
    // lighting: 0 unlit, 8 all three default lights per vertex, 16 light 0 only, 24 per pixel. For
    // example, 13 is fog off, textured, lit by three lights per vertex.
    for (int permutation = 0; permutation < 32; ++permutation) {
        bool fog = (permutation & 1) == 0;
        bool lit = permutation >= 8;
        SCOPED_TRACE("permutation " + std::to_string(permutation));
        BasicEffect effect(m_device.Get());
        effect.SetFogEnabled(fog);
        effect.SetFogStart(2.0f);
        effect.SetFogEnd(2.0f);
        effect.SetFogColor(XMVectorSet(0.0f, 1.0f, 0.0f, 1.0f));
        effect.SetVertexColorEnabled((permutation & 2) != 0);
        effect.SetTextureEnabled((permutation & 4) != 0);
        effect.SetTexture(white.Get());
        if (lit) {
            effect.EnableDefaultLighting();
            int lighting = permutation & 24;
            effect.SetPerPixelLighting(lighting == 24);
            if (lighting == 16) {
                effect.SetLightEnabled(1, false);
                effect.SetLightEnabled(2, false);
            }
        }

        // The layout is built from each permutation's own bytecode, so the call fails unless every
        // input that shader reads is among kFullElements.
        const void* code = nullptr;
        size_t length = 0;
        effect.GetVertexShaderBytecode(&code, &length);
        ComPtr<ID3D11InputLayout> layout;
        ASSERT_EQ(S_OK, m_device->CreateInputLayout(kFullElements, 4, code, length,
                                                    layout.GetAddressOf()));
        m_context->IASetInputLayout(layout.Get());
        effect.Apply(m_context.Get());
        // Clearing after Apply, on every pass, stops the previous permutation's pixels from
        // passing this one's check.
        Clear();
        m_context->Draw(6, 0);

        Pixel pixel = At(kSize / 2, kSize / 2);
        if (fog) {
            EXPECT_EQ(pixel, fogColour);
        } else if (!lit) {
            EXPECT_EQ(pixel, (Pixel{255, 255, 255, 255}));
        } else {
            // Lit colours are not compared exactly, only checked to be drawn and opaque.
            EXPECT_NE(pixel, kClear);
            EXPECT_EQ(pixel[3], 255);
        }
    }
}

// The vertex formats' own element tables make layouts for the shaders that read
// them; a shader input the format lacks is refused.
TEST_F(DeviceTest, VertexFormatsMatchTheEffectSignatures) {
    // Returns the HRESULT instead of asserting, so callers can expect refusals as well as
    // successes.
    auto layoutFor = [&](bool texture, bool color, const D3D11_INPUT_ELEMENT_DESC* elements,
                         UINT count) {
        BasicEffect effect(m_device.Get());
        effect.SetTextureEnabled(texture);
        effect.SetVertexColorEnabled(color);
        const void* code = nullptr;
        size_t length = 0;
        effect.GetVertexShaderBytecode(&code, &length);
        ComPtr<ID3D11InputLayout> layout;
        return m_device->CreateInputLayout(elements, count, code, length, layout.GetAddressOf());
    };
    const auto* pt = VertexPositionTexture::InputElements;
    const UINT ptCount = VertexPositionTexture::InputElementCount;
    const auto* pct = VertexPositionColorTexture::InputElements;
    const UINT pctCount = VertexPositionColorTexture::InputElementCount;
    EXPECT_EQ(S_OK, layoutFor(true, false, pt, ptCount));
    EXPECT_EQ(S_OK, layoutFor(false, false, pt, ptCount));
    EXPECT_EQ(S_OK, layoutFor(true, true, pct, pctCount));
    // The vertex-colour shader reads COLOR, which VertexPositionTexture's table does not have.
    EXPECT_EQ(E_INVALIDARG, layoutFor(true, true, pt, ptCount));
    EXPECT_EQ(E_INVALIDARG, layoutFor(false, true, pt, ptCount));
}

// The page quad as the browsers draw it: a textured effect at identity and the
// batch. The second pair appends behind the first (base vertex 4), and after the
// vertex buffer and then the index buffer start over the quads still land right.
TEST_F(DeviceTest, BatchQuadsReadBackInTheirTextureColour) {
    ComPtr<ID3D11ShaderResourceView> orange = Swatch({200, 100, 50, 255});
    ComPtr<ID3D11ShaderResourceView> blue = Swatch({0, 0, 255, 255});
    BasicEffect effect(m_device.Get());
    effect.SetTextureEnabled(true);
    const void* code = nullptr;
    size_t length = 0;
    effect.GetVertexShaderBytecode(&code, &length);
    ComPtr<ID3D11InputLayout> layout;
    ASSERT_EQ(S_OK, m_device->CreateInputLayout(VertexPositionTexture::InputElements,
                                                VertexPositionTexture::InputElementCount, code,
                                                length, layout.GetAddressOf()));
    m_context->IASetInputLayout(layout.Get());
    // A batch with its default buffer sizes, which wrap at the same quads as in BatchTest.
    PrimitiveBatch<VertexPositionTexture> batch(m_context.Get());

    // Clip-space x from left to right, the full height.
    auto drawHalf = [&](float left, float right, ID3D11ShaderResourceView* texture) {
        effect.SetTexture(texture);
        effect.Apply(m_context.Get());
        batch.Begin();
        batch.DrawQuad({{left, 1, 0}, {0, 0}}, {{right, 1, 0}, {1, 0}}, {{right, -1, 0}, {1, 1}},
                       {{left, -1, 0}, {0, 1}});
        batch.End();
    };
    const Pixel orangePixel = {200, 100, 50, 255};
    const Pixel bluePixel = {0, 0, 255, 255};

    drawHalf(-1, 0, orange.Get());
    drawHalf(0, 1, blue.Get());
    // (1, 1) lies in the left half and (6, 6) in the right.
    EXPECT_EQ(At(1, 1), orangePixel);
    EXPECT_EQ(At(kSize - 2, kSize - 2), bluePixel);

    // Quads 3 to 1025: the vertex buffer wraps at quad 513, both buffers at 1025.
    for (int quad = 3; quad <= 1025; ++quad) {
        // Only the quads on either side of each wrap are checked. Clearing first means the right
        // half must stay kClear, so the quad has to cover the left half alone, and the alternating
        // colour shows it is this quad's texture.
        bool check = quad == 512 || quad == 513 || quad == 1024 || quad == 1025;
        if (check) Clear();
        drawHalf(-1, 0, quad % 2 ? blue.Get() : orange.Get());
        if (check) {
            SCOPED_TRACE("quad " + std::to_string(quad));
            EXPECT_EQ(At(1, 1), quad % 2 ? bluePixel : orangePixel);
            EXPECT_EQ(At(kSize - 2, 1), kClear);
        }
    }
}

namespace {

// Writes each test's PNG into a temporary folder named after the process id, which TearDown
// removes.
class LoaderDeviceTest : public DeviceTest {
protected:
    void SetUp() override {
        DeviceTest::SetUp();
        m_dir = std::filesystem::temp_directory_path() /
                ("loader-device-test-" + std::to_string(::getpid()));
        std::filesystem::create_directories(m_dir);
    }
    void TearDown() override { std::filesystem::remove_all(m_dir); }

    // Loads a PNG made from spec; the texture's format, size and packed pixels.
    void Load(const PngSpec& spec, size_t maxsize, DXGI_FORMAT& format, UINT& width, UINT& height,
              UINT bytesPerPixel, std::vector<BYTE>& pixels) {
        // Every Load overwrites the same file name.
        std::filesystem::path path = m_dir / "image.png";
        WritePng(path.string(), spec);
        ComPtr<ID3D11Resource> texture;
        ComPtr<ID3D11ShaderResourceView> view;
        ASSERT_EQ(S_OK,
                  CreateWICTextureFromFile(m_device.Get(), path.wstring().c_str(),
                                           texture.GetAddressOf(), view.GetAddressOf(), maxsize));
        // A fatal assertion here only returns from Load; the caller then compares the default
        // outputs and fails on those.
        ASSERT_NE(view.Get(), nullptr);
        ComPtr<ID3D11Texture2D> texture2D;
        ASSERT_EQ(S_OK, texture.As(&texture2D));
        D3D11_TEXTURE2D_DESC desc{};
        texture2D->GetDesc(&desc);
        // The loader makes a single mip level.
        EXPECT_EQ(desc.MipLevels, 1u);
        format = desc.Format;
        width = desc.Width;
        height = desc.Height;
        // Bytes per pixel come from the case, because the loaded formats differ in size.
        pixels = ReadBack(texture.Get(), bytesPerPixel);
    }

    std::filesystem::path m_dir;
};

}  // namespace

TEST_F(LoaderDeviceTest, PngPixelsReachTheTexture) {
    struct Case {
        const char* name;
        PngSpec spec;
        size_t maxsize;
        DXGI_FORMAT format;
        UINT width, height, bytesPerPixel;
        std::vector<BYTE> pixels;
    };
    // The sRGB flag is set after construction, so this spec is built before the table.
    PngSpec srgb(2, 1, PNG_COLOR_TYPE_RGB_ALPHA, 8, {10, 20, 30, 40, 50, 60, 70, 80});
    srgb.srgb = true;
    // In "scaled", each 2 × 2 block is averaged: (0 + 100 + 100 + 0) / 4 = 50 and (200 + 200 + 200
    // + 200) / 4 = 200. In "rgba16", each sample's two bytes swap places, so 1, 2 becomes 2, 1.
    const Case cases[] = {
        // RGB gains an opaque alpha.
        {"rgb",
         PngSpec(2, 2, PNG_COLOR_TYPE_RGB, 8, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}),
         0,
         DXGI_FORMAT_R8G8B8A8_UNORM,
         2,
         2,
         4,
         {1, 2, 3, 255, 4, 5, 6, 255, 7, 8, 9, 255, 10, 11, 12, 255}},
        // The sRGB chunk makes an sRGB texture holding the bytes as they are.
        {"srgb",
         srgb,
         0,
         DXGI_FORMAT_R8G8B8A8_UNORM_SRGB,
         2,
         1,
         4,
         {10, 20, 30, 40, 50, 60, 70, 80}},
        {"gray",
         PngSpec(3, 1, PNG_COLOR_TYPE_GRAY, 8, {0, 128, 255}),
         0,
         DXGI_FORMAT_R8_UNORM,
         3,
         1,
         1,
         {0, 128, 255}},
        // 16-bit samples, stored big-endian in the file, little-endian in the texture.
        {"rgba16",
         PngSpec(1, 1, PNG_COLOR_TYPE_RGB_ALPHA, 16, {1, 2, 3, 4, 5, 6, 7, 8}),
         0,
         DXGI_FORMAT_R16G16B16A16_UNORM,
         1,
         1,
         8,
         {2, 1, 4, 3, 6, 5, 8, 7}},
        // Over the limit: 4 × 2 averages down to 2 × 1.
        {"scaled",
         PngSpec(4, 2, PNG_COLOR_TYPE_GRAY, 8, {0, 100, 200, 200, 100, 0, 200, 200}),
         2,
         DXGI_FORMAT_R8_UNORM,
         2,
         1,
         1,
         {50, 200}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DXGI_FORMAT format{};
        UINT width = 0, height = 0;
        std::vector<BYTE> pixels;
        Load(c.spec, c.maxsize, format, width, height, c.bytesPerPixel, pixels);
        EXPECT_EQ(format, c.format);
        EXPECT_EQ(width, c.width);
        EXPECT_EQ(height, c.height);
        EXPECT_EQ(pixels, c.pixels);
    }
}
