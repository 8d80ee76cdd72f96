// One headset-sized frame, headless, for a video of a given size (1920 x 960, 3840 x 1920,
// 5760 x 2880): the NV12 upload of the picture into an R8 and an R8G8 texture, then two
// 1200 x 1300 eye passes drawing an inside-out sphere of 8192 triangles with an
// NV12-sampling shader; and the upload alone. All variants run the same GLSL programs
// (the layer's translation of the HLSL) and end with glFinish.
//
// - D3D11Layer: a Direct3D program's work through the layer: map each plane's dynamic
//   texture with discard, write its rows, unmap, draw.
// - OpenGLMapped: the same work written directly in GL, the fair baseline: each plane
//   has a ring of persistently mapped pixel-unpack buffers guarded by fences (grown
//   only while the next one is still being read, as the layer's is); the rows are
//   written into it and the texture is updated from it.
// - OpenGLDirect: GL uploading straight from the picture, which a Direct3D program
//   cannot ask for (it must write into mapped memory): a second reference.

#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "d3d11/Bytecode.h"
#include "d3d11/D3D11.h"
#include "d3d11/D3DCompiler.h"
#include "win32/ComPtr.h"

#define EGL_NO_X11
#define GL_GLEXT_PROTOTYPES
#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GL/glcorearb.h>

namespace {

using Microsoft::WRL::ComPtr;

// Size of each eye's render target; EyeMatrix also uses the ratio, making the horizontal scale
// 1300 / 1200 times the vertical one.
constexpr UINT kEyeWidth = 1200, kEyeHeight = 1300;

// The video sizes measured: equirectangular pictures of 2:1.
constexpr std::array<std::pair<UINT, UINT>, 3> kVideoSizes = {
    {{1920, 960}, {3840, 1920}, {5760, 2880}}};

// Any failed HRESULT throws with `what`, so a setup failure stops the run and no broken frame is
// measured.
void Check(HRESULT hr, const char* what) {
    if (FAILED(hr)) throw std::runtime_error(what);
}

// The vertex stage passes each sphere position on as a view direction. The pixel stage turns that
// direction into equirectangular coordinates, samples luma from t3 and interleaved chroma from t4
// with one sampler, rescales both by fixed offsets and factors, and mixes them into a clamped RGB
// colour. For the direction (0, 0, -1), atan2(0, 1) is 0 and asin(0) is 0, so uv is (0.5, 0.5),
// the centre of the picture.
const char* kHlsl = R"(
cbuffer Eye : register(b0) { row_major float4x4 worldViewProj; };
Texture2D lumaPlane : register(t3);
Texture2D chromaPlane : register(t4);
SamplerState planeSampler : register(s0);
struct VSOutput { float4 position : SV_Position; float3 direction : TEXCOORD0; };
VSOutput VShader(float3 position : POSITION) {
    VSOutput output;
    output.position = mul(float4(position, 1.0), worldViewProj);
    output.direction = position;
    return output;
}
float4 PShader(VSOutput input) : SV_Target {
    float3 d = normalize(input.direction);
    float2 uv = float2(0.5 + atan2(d.x, -d.z) / 6.2831853, 0.5 - asin(clamp(d.y, -1.0, 1.0)) / 3.1415927);
    float y = (lumaPlane.Sample(planeSampler, uv).r - 0.0627451) * 1.1643836;
    float2 c = (chromaPlane.Sample(planeSampler, uv).rg - 0.5019608) * 1.1383929;
    return float4(saturate(float3(y + 1.5748 * c.y, y - 0.1873 * c.x - 0.4681 * c.y, y + 1.8556 * c.x)), 1.0);
}
)";

// Compiles one entry point of kHlsl for the given profile. Compiler messages are not collected, so
// a failure throws only "compile".
ComPtr<ID3DBlob> Compile(const char* entry, const char* target) {
    ComPtr<ID3DBlob> blob;
    Check(D3DCompile(kHlsl, std::strlen(kHlsl), "bench", nullptr, nullptr, entry, target, 0, 0,
                     blob.GetAddressOf(), nullptr),
          "compile");
    return blob;
}

// The GLSL the layer makes of an entry point of kHlsl: the plain-GL frame runs the very
// same programs, so that only the layer's own work differs.
std::string TranslatedGlsl(const char* entry, const char* target) {
    ComPtr<ID3DBlob> blob = Compile(entry, target);
    d3d11::ShaderBytecode bytecode;
    // The parser fills `bytecode`, whose glsl field holds the program text that is returned; a
    // parse failure throws.
    if (!d3d11::ParseBytecode(blob->GetBufferPointer(), blob->GetBufferSize(), bytecode)) {
        throw std::runtime_error("bytecode");
    }
    return bytecode.glsl;
}

// An NV12 picture as the frame ring holds it: luma rows, then interleaved U/V rows.
std::vector<BYTE> MakePicture(UINT width, UINT height) {
    // The pixel count times three halves: a full luma plane plus a chroma plane of half width and
    // half height at two bytes per sample. For 1920 x 960 that is 1,843,200 + 921,600 = 2,764,800
    // bytes.
    std::vector<BYTE> picture(std::size_t{width} * height * 3 / 2);
    // Filled with a varying byte pattern so that the planes are not uniform.
    for (size_t i = 0; i < picture.size(); ++i) picture[i] = static_cast<BYTE>(i * 7 + (i >> 12));
    return picture;
}

// Copies rows of `rowBytes` from a tightly packed source into memory with a row pitch.
void CopyRows(BYTE* destination, UINT pitch, const BYTE* source, UINT rowBytes, UINT rows) {
    // Each row lands at r * pitch. Only rowBytes are written, so any padding past them in the
    // destination is left as it was.
    for (UINT r = 0; r < rows; ++r) {
        std::memcpy(destination + std::size_t{r} * pitch, source + std::size_t{r} * rowBytes,
                    rowBytes);
    }
}

// An inside-out sphere of radius 3: 64 x 64 quads, wound clockwise seen from inside.
std::vector<float> MakeSphere() {
    // Rings run from pole to pole (theta 0 to pi) and segments around the axis (phi 0 to 2 pi).
    // Each ring and segment pair emits two triangles, which gives 64 * 64 * 2 = 8192 triangles and
    // 24,576 vertices of three floats, with no index buffer.
    const int rings = 64, segments = 64;
    auto point = [](int ring, int segment, std::vector<float>& out) {
        const double theta = M_PI * ring / rings, phi = 2 * M_PI * segment / segments;
        out.push_back(static_cast<float>(3 * std::sin(theta) * std::cos(phi)));
        // y is the polar axis: ring 0 lies at (0, 3, 0) and ring 64 at (0, -3, 0).
        out.push_back(static_cast<float>(3 * std::cos(theta)));
        out.push_back(static_cast<float>(3 * std::sin(theta) * std::sin(phi)));
    };
    std::vector<float> v;
    for (int r = 0; r < rings; ++r) {
        for (int s = 0; s < segments; ++s) {
            // The vertex order within each triangle sets its winding, and both frames cull faces
            // by it.
            point(r, s, v), point(r + 1, s + 1, v), point(r + 1, s, v);
            point(r, s, v), point(r, s + 1, v), point(r + 1, s + 1, v);
        }
    }
    return v;
}

// A right-handed perspective view from the centre, for row vectors (p x M), depth 0 to 1.
void EyeMatrix(int eye, float m[16]) {
    // s is the vertical focal scale, 1 / tan(0.8), about 0.971; the near and far planes are 0.01
    // and 10000.
    const float n = 0.01f, f = 10000.0f, s = 1.0f / std::tan(0.8f);
    // The eyes differ only by a yaw of 0.05 radians to either side: eye 0 turns by -0.05 and eye 1
    // by +0.05.
    const float yaw = eye ? 0.05f : -0.05f, c = std::cos(yaw), sn = std::sin(yaw);
    // Row-vector projection with w = -z. A point at z = -n gets depth (-n f + n f) / (n - f) / n =
    // 0, and a point at z = -f gets f (n - f) / (n - f) / f = 1. This is the 0-to-1 range that
    // Direct3D uses and that glClipControl sets for GL.
    const float proj[16] = {s * kEyeHeight / kEyeWidth,
                            0,
                            0,
                            0,
                            0,
                            s,
                            0,
                            0,
                            0,
                            0,
                            f / (n - f),
                            -1,
                            0,
                            0,
                            n * f / (n - f),
                            0};
    // A rotation about the y axis, laid out for row vectors.
    const float view[16] = {c, 0, sn, 0, 0, 1, 0, 0, -sn, 0, c, 0, 0, 0, 0, 1};
    // m = view x proj, so a row vector p is rotated first and then projected. The sixteen floats
    // are written row by row, the layout that the row_major cbuffer reads.
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
            m[i * 4 + j] = 0;
            for (int k = 0; k < 4; ++k) m[i * 4 + j] += view[i * 4 + k] * proj[k * 4 + j];
        }
    }
}

// ---------------------------------------------------------------------------
// Through the Direct3D layer

class LayerFrame {
public:
    // Builds the whole Direct3D setup once: a hardware device, the two dynamic NV12 planes with
    // their views, a colour and a depth target per eye, the shaders, the input layout, the sphere
    // mesh, the constant buffer and the sampler. Any failing call throws through Check.
    LayerFrame(UINT width, UINT height)
        : m_width(width), m_height(height), m_picture(MakePicture(width, height)) {
        Check(D3D11CreateDevice(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, 0, nullptr, 0,
                                D3D11_SDK_VERSION, m_device.GetAddressOf(), nullptr,
                                m_context.GetAddressOf()),
              "device");
        // Dynamic with CPU write access, so Upload can map the planes with discard; one mip level,
        // single-sampled.
        D3D11_TEXTURE2D_DESC plane = {width,
                                      height,
                                      1,
                                      1,
                                      DXGI_FORMAT_R8_UNORM,
                                      {1, 0},
                                      D3D11_USAGE_DYNAMIC,
                                      D3D11_BIND_SHADER_RESOURCE,
                                      D3D11_CPU_ACCESS_WRITE,
                                      0};
        Check(m_device->CreateTexture2D(&plane, nullptr, m_luma.GetAddressOf()), "luma");
        // The chroma plane reuses the description at half width and half height with two 8-bit
        // channels, so each of its rows is as many bytes as a luma row. For 1920 x 960 this gives
        // a 960 x 480 R8G8 plane of 1920-byte rows.
        plane.Width /= 2;
        plane.Height /= 2;
        plane.Format = DXGI_FORMAT_R8G8_UNORM;
        Check(m_device->CreateTexture2D(&plane, nullptr, m_chroma.GetAddressOf()), "chroma");
        Check(m_device->CreateShaderResourceView(m_luma.Get(), nullptr, m_views[0].GetAddressOf()),
              "luma view");
        Check(
            m_device->CreateShaderResourceView(m_chroma.Get(), nullptr, m_views[1].GetAddressOf()),
            "chroma view");

        for (int eye = 0; eye < 2; ++eye) {
            D3D11_TEXTURE2D_DESC target = {kEyeWidth,
                                           kEyeHeight,
                                           1,
                                           1,
                                           DXGI_FORMAT_R8G8B8A8_UNORM,
                                           {1, 0},
                                           D3D11_USAGE_DEFAULT,
                                           D3D11_BIND_RENDER_TARGET | D3D11_BIND_SHADER_RESOURCE,
                                           0,
                                           0};
            Check(m_device->CreateTexture2D(&target, nullptr, m_targets[eye].GetAddressOf()),
                  "target");
            Check(m_device->CreateRenderTargetView(m_targets[eye].Get(), nullptr,
                                                   m_rtvs[eye].GetAddressOf()),
                  "rtv");
            // The depth texture reuses the target description with a 32-bit float format and depth
            // binding only.
            target.Format = DXGI_FORMAT_D32_FLOAT;
            target.BindFlags = D3D11_BIND_DEPTH_STENCIL;
            Check(m_device->CreateTexture2D(&target, nullptr, m_depth[eye].GetAddressOf()),
                  "depth");
            Check(m_device->CreateDepthStencilView(m_depth[eye].Get(), nullptr,
                                                   m_dsvs[eye].GetAddressOf()),
                  "dsv");
        }

        ComPtr<ID3DBlob> vs = Compile("VShader", "vs_5_0");
        ComPtr<ID3DBlob> ps = Compile("PShader", "ps_5_0");
        Check(m_device->CreateVertexShader(vs->GetBufferPointer(), vs->GetBufferSize(), nullptr,
                                           m_vs.GetAddressOf()),
              "vs");
        Check(m_device->CreatePixelShader(ps->GetBufferPointer(), ps->GetBufferSize(), nullptr,
                                          m_ps.GetAddressOf()),
              "ps");
        // One three-float POSITION at offset 0 of slot 0, matching the 12-byte stride that Eyes
        // binds.
        const D3D11_INPUT_ELEMENT_DESC position = {
            "POSITION", 0, DXGI_FORMAT_R32G32B32_FLOAT, 0, 0, D3D11_INPUT_PER_VERTEX_DATA, 0};
        Check(m_device->CreateInputLayout(&position, 1, vs->GetBufferPointer(), vs->GetBufferSize(),
                                          m_layout.GetAddressOf()),
              "layout");

        const std::vector<float> sphere = MakeSphere();
        m_vertexCount = static_cast<UINT>(sphere.size() / 3);
        // The byte width is the float count times four: 24,576 vertices x 3 floats x 4 = 294,912
        // bytes.
        const D3D11_BUFFER_DESC vb = {static_cast<UINT>(sphere.size() * 4),
                                      D3D11_USAGE_DEFAULT,
                                      D3D11_BIND_VERTEX_BUFFER,
                                      0,
                                      0,
                                      0};
        const D3D11_SUBRESOURCE_DATA data = {sphere.data(), 0, 0};
        Check(m_device->CreateBuffer(&vb, &data, m_mesh.GetAddressOf()), "mesh");
        // 64 bytes hold one 4 x 4 float matrix; the buffer is dynamic so that each eye can rewrite
        // it with discard.
        const D3D11_BUFFER_DESC cb = {
            64, D3D11_USAGE_DYNAMIC, D3D11_BIND_CONSTANT_BUFFER, D3D11_CPU_ACCESS_WRITE, 0, 0};
        Check(m_device->CreateBuffer(&cb, nullptr, m_constants.GetAddressOf()), "constants");
        // Trilinear filtering with wrapping on every axis; the planes have a single level, so the
        // mip filter has nothing to choose between.
        const D3D11_SAMPLER_DESC sampler = {D3D11_FILTER_MIN_MAG_MIP_LINEAR,
                                            D3D11_TEXTURE_ADDRESS_WRAP,
                                            D3D11_TEXTURE_ADDRESS_WRAP,
                                            D3D11_TEXTURE_ADDRESS_WRAP,
                                            0,
                                            1,
                                            D3D11_COMPARISON_ALWAYS,
                                            {0, 0, 0, 0},
                                            0,
                                            D3D11_FLOAT32_MAX};
        Check(m_device->CreateSamplerState(&sampler, m_sampler.GetAddressOf()), "sampler");
        ID3D11ShaderResourceView* views[] = {m_views[0].Get(), m_views[1].Get()};
        // The planes are bound once, at slots 3 and 4 to match register(t3) and register(t4); Eyes
        // never rebinds them.
        m_context->PSSetShaderResources(3, 2, views);
    }

    // As the video surface uploads a picture: row by row into discard-mapped planes.
    void Upload() {
        D3D11_MAPPED_SUBRESOURCE mapped{};
        // WRITE_DISCARD returns memory with its own RowPitch, which may be wider than the
        // picture's rows; this is why the copy goes row by row.
        Check(m_context->Map(m_luma.Get(), 0, D3D11_MAP_WRITE_DISCARD, 0, &mapped), "map luma");
        CopyRows(static_cast<BYTE*>(mapped.pData), mapped.RowPitch, m_picture.data(), m_width,
                 m_height);
        m_context->Unmap(m_luma.Get(), 0);
        Check(m_context->Map(m_chroma.Get(), 0, D3D11_MAP_WRITE_DISCARD, 0, &mapped), "map chroma");
        // Chroma starts right after the width x height luma bytes. Its rows are m_width bytes
        // (half as many samples, two bytes each), and there are m_height / 2 of them.
        CopyRows(static_cast<BYTE*>(mapped.pData), mapped.RowPitch,
                 m_picture.data() + std::size_t{m_width} * m_height, m_width, m_height / 2);
        m_context->Unmap(m_chroma.Get(), 0);
    }

    // Renders the eyes in turn and sets the full state for each: viewport, targets, clears, a
    // fresh matrix written through a discard map, then a draw of every sphere vertex. No
    // rasterizer or depth state is set, so Direct3D's defaults apply: back faces are culled with
    // clockwise as front, and depth is tested with less.
    void Eyes() {
        ID3D11SamplerState* samplers[] = {m_sampler.Get()};
        m_context->PSSetSamplers(0, 1, samplers);
        for (int eye = 0; eye < 2; ++eye) {
            const D3D11_VIEWPORT viewport = {0, 0, kEyeWidth, kEyeHeight, 0, 1};
            m_context->RSSetViewports(1, &viewport);
            m_context->OMSetRenderTargets(1, m_rtvs[eye].GetAddressOf(), m_dsvs[eye].Get());
            const float black[4] = {0, 0, 0, 1};
            m_context->ClearRenderTargetView(m_rtvs[eye].Get(), black);
            m_context->ClearDepthStencilView(m_dsvs[eye].Get(),
                                             D3D11_CLEAR_DEPTH | D3D11_CLEAR_STENCIL, 1.0f, 0);
            D3D11_MAPPED_SUBRESOURCE mapped{};
            Check(m_context->Map(m_constants.Get(), 0, D3D11_MAP_WRITE_DISCARD, 0, &mapped),
                  "map cb");
            // The matrix is written straight into the mapped constant buffer, 16 floats in its 64
            // bytes.
            EyeMatrix(eye, static_cast<float*>(mapped.pData));
            m_context->Unmap(m_constants.Get(), 0);
            const UINT stride = 12, offset = 0;
            m_context->IASetVertexBuffers(0, 1, m_mesh.GetAddressOf(), &stride, &offset);
            m_context->VSSetShader(m_vs.Get(), nullptr, 0);
            m_context->PSSetShader(m_ps.Get(), nullptr, 0);
            m_context->VSSetConstantBuffers(0, 1, m_constants.GetAddressOf());
            m_context->PSSetConstantBuffers(0, 1, m_constants.GetAddressOf());
            m_context->IASetInputLayout(m_layout.Get());
            m_context->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST);
            m_context->Draw(m_vertexCount, 0);
        }
    }

    // A pixel of the left eye, to check that the frame drew the sphere.
    std::uint32_t Probe() {
        // A render target cannot be mapped, so it is copied into a CPU-readable staging texture of
        // the same description. Mapping that texture for reading waits for the draw.
        D3D11_TEXTURE2D_DESC desc{};
        m_targets[0]->GetDesc(&desc);
        desc.Usage = D3D11_USAGE_STAGING;
        desc.BindFlags = 0;
        desc.CPUAccessFlags = D3D11_CPU_ACCESS_READ;
        ComPtr<ID3D11Texture2D> staging;
        Check(m_device->CreateTexture2D(&desc, nullptr, staging.GetAddressOf()), "staging");
        m_context->CopyResource(staging.Get(), m_targets[0].Get());
        D3D11_MAPPED_SUBRESOURCE mapped{};
        Check(m_context->Map(staging.Get(), 0, D3D11_MAP_READ, 0, &mapped), "map staging");
        std::uint32_t value;
        // Reads the four bytes of the pixel at column 500, row 600: 600 rows of RowPitch plus 500
        // pixels of 4 bytes.
        std::memcpy(&value, static_cast<BYTE*>(mapped.pData) + 600 * mapped.RowPitch + 500 * 4, 4);
        m_context->Unmap(staging.Get(), 0);
        return value;
    }

    void MakeCurrent() {}  // each call of the layer makes its context current
    // glFinish acts on the current context, which the layer's own calls have just made current.
    void Finish() { glFinish(); }

private:
    UINT m_width, m_height;
    // One NV12 picture per frame object, made in the constructor and uploaded again at every
    // upload.
    std::vector<BYTE> m_picture;
    ComPtr<ID3D11Device> m_device;
    ComPtr<ID3D11DeviceContext> m_context;
    ComPtr<ID3D11Texture2D> m_luma, m_chroma;
    ComPtr<ID3D11ShaderResourceView> m_views[2];
    ComPtr<ID3D11Texture2D> m_targets[2];
    ComPtr<ID3D11RenderTargetView> m_rtvs[2];
    ComPtr<ID3D11Texture2D> m_depth[2];
    ComPtr<ID3D11DepthStencilView> m_dsvs[2];
    ComPtr<ID3D11VertexShader> m_vs;
    ComPtr<ID3D11PixelShader> m_ps;
    ComPtr<ID3D11InputLayout> m_layout;
    ComPtr<ID3D11Buffer> m_mesh, m_constants;
    ComPtr<ID3D11SamplerState> m_sampler;
    UINT m_vertexCount = 0;
};

// ---------------------------------------------------------------------------
// The same frame in OpenGL

// One plane's texture written the way the layer writes a dynamic texture: rows into the
// next free buffer of a ring of persistently mapped pixel-unpack buffers, the texture
// updated from it behind a fence. The ring grows only while its next buffer is still
// being read, up to three, as the layer's does.
class MappedPlane {
public:
    // m_pitch is the tight row size of the plane, width times bytes per pixel: 1920 for either
    // plane of a 1920-wide video.
    MappedPlane(GLuint texture, UINT width, UINT height, UINT bytesPerPixel, GLenum format)
        : m_texture(texture),
          m_width(width),
          m_height(height),
          m_pitch(width * bytesPerPixel),
          m_format(format) {}
    // Needs the owning context current because it deletes GL objects. Only the m_count buffers
    // actually made are released.
    ~MappedPlane() {
        for (UINT i = 0; i < m_count; ++i) {
            if (m_ring[i].uploaded) glDeleteSync(m_ring[i].uploaded);
            glDeleteBuffers(1, &m_ring[i].buffer);
        }
    }

    // Each write takes the next free buffer, copies the tightly packed rows into its persistent
    // mapping, updates the whole texture from offset 0 of that buffer and fences the upload. The
    // fence keeps the buffer from being overwritten until the GPU has read it.
    void Write(const BYTE* rows) {
        Unpack& unpack = Next();
        CopyRows(unpack.data, m_pitch, rows, m_pitch, m_height);
        glBindBuffer(GL_PIXEL_UNPACK_BUFFER, unpack.buffer);
        glTextureSubImage2D(m_texture, 0, 0, 0, m_width, m_height, m_format, GL_UNSIGNED_BYTE,
                            nullptr);
        // Unbound at once: while a pixel-unpack buffer is bound, a pointer given to
        // glTextureSubImage2D is read as an offset into it. That would break UploadDirect on the
        // same GlFrame.
        glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
        unpack.uploaded = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
    }

private:
    struct Unpack {
        GLuint buffer = 0;
        BYTE* data = nullptr;
        GLsync uploaded = nullptr;
    };

    // Picks the buffer after m_current. A buffer with no fence, or whose fence has already
    // signalled, is reused once its fence is deleted. If the fence is still pending and fewer than
    // three buffers exist, a new buffer is made instead; with three, the call blocks until that
    // fence signals. The first call, with no buffers, makes buffer 0.
    Unpack& Next() {
        UINT next = m_count ? (m_current + 1) % m_count : 0;
        Unpack* unpack = m_count ? &m_ring[next] : nullptr;
        if (unpack && unpack->uploaded) {
            // A timeout of zero only polls the fence.
            const bool done = glClientWaitSync(unpack->uploaded, 0, 0) != GL_TIMEOUT_EXPIRED;
            if (!done && m_count < m_ring.size()) {
                unpack = nullptr;
            } else {
                if (!done) {
                    // The flush bit makes sure the fenced commands are submitted, so this
                    // unbounded wait does not wait on work that was never sent.
                    glClientWaitSync(unpack->uploaded, GL_SYNC_FLUSH_COMMANDS_BIT,
                                     GL_TIMEOUT_IGNORED);
                }
                glDeleteSync(unpack->uploaded);
                unpack->uploaded = nullptr;
            }
        }
        if (!unpack) {
            // A new buffer takes the next index: with buffers 0 and 1 busy, it becomes buffer 2,
            // and from then on the ring cycles through all three.
            next = m_count++;
            unpack = &m_ring[next];
            const GLsizeiptr size = GLsizeiptr{m_pitch} * m_height;
            // Persistent and coherent, so the mapping stays valid across uploads and CPU writes
            // reach the GPU without an explicit flush.
            const GLbitfield flags = GL_MAP_WRITE_BIT | GL_MAP_PERSISTENT_BIT | GL_MAP_COHERENT_BIT;
            glCreateBuffers(1, &unpack->buffer);
            glNamedBufferStorage(unpack->buffer, size, nullptr, flags);
            unpack->data =
                static_cast<BYTE*>(glMapNamedBufferRange(unpack->buffer, 0, size, flags));
            if (!unpack->data) throw std::runtime_error("map unpack buffer");
        }
        // Recorded so that the following call starts from the buffer after this one.
        m_current = next;
        return *unpack;
    }

    GLuint m_texture;
    UINT m_width, m_height, m_pitch;
    GLenum m_format;
    std::array<Unpack, 3> m_ring;
    UINT m_count = 0, m_current = 0;
};

class GlFrame {
public:
    // Brings up a surfaceless EGL display and a GL 4.5 core context, the version the
    // direct-state-access calls below need, then builds the GL counterparts of LayerFrame's
    // objects.
    GlFrame(UINT width, UINT height)
        : m_width(width), m_height(height), m_picture(MakePicture(width, height)) {
        m_display =
            eglGetPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
        if (!eglInitialize(m_display, nullptr, nullptr) || !eglBindAPI(EGL_OPENGL_API)) {
            throw std::runtime_error("egl");
        }
        const EGLint attribs[] = {EGL_CONTEXT_MAJOR_VERSION,
                                  4,
                                  EGL_CONTEXT_MINOR_VERSION,
                                  5,
                                  EGL_CONTEXT_OPENGL_PROFILE_MASK,
                                  EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT,
                                  EGL_NONE};
        m_context = eglCreateContext(m_display, nullptr, EGL_NO_CONTEXT, attribs);
        MakeCurrent();
        // An upper-left origin and a 0-to-1 depth range, as Direct3D has, so EyeMatrix serves both
        // frames unchanged.
        glClipControl(GL_UPPER_LEFT, GL_ZERO_TO_ONE);
        // The picture's rows are tightly packed, so no row padding is assumed at any width.
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glEnable(GL_DEPTH_TEST);
        // Depth testing and culling with clockwise fronts stand for the Direct3D defaults that
        // LayerFrame keeps.
        glEnable(GL_CULL_FACE);
        glFrontFace(GL_CW);

        glCreateTextures(GL_TEXTURE_2D, 1, &m_luma);
        glTextureStorage2D(m_luma, 1, GL_R8, width, height);
        glCreateTextures(GL_TEXTURE_2D, 1, &m_chroma);
        glTextureStorage2D(m_chroma, 1, GL_RG8, width / 2, height / 2);
        // The mapped planes write into the same textures that UploadDirect updates straight from
        // the picture.
        m_mappedLuma = std::make_unique<MappedPlane>(m_luma, width, height, 1, GL_RED);
        m_mappedChroma = std::make_unique<MappedPlane>(m_chroma, width / 2, height / 2, 2, GL_RG);
        // Units 3 and 4 match registers t3 and t4. GL pairs samplers with units, so the one HLSL
        // sampler s0 is bound on both.
        glBindTextureUnit(3, m_luma);
        glBindTextureUnit(4, m_chroma);
        glCreateSamplers(1, &m_sampler);
        glSamplerParameteri(m_sampler, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
        glSamplerParameteri(m_sampler, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glSamplerParameteri(m_sampler, GL_TEXTURE_WRAP_S, GL_REPEAT);
        glSamplerParameteri(m_sampler, GL_TEXTURE_WRAP_T, GL_REPEAT);
        glBindSampler(3, m_sampler);
        glBindSampler(4, m_sampler);

        for (int eye = 0; eye < 2; ++eye) {
            glCreateTextures(GL_TEXTURE_2D, 1, &m_targets[eye]);
            glTextureStorage2D(m_targets[eye], 1, GL_RGBA8, kEyeWidth, kEyeHeight);
            glCreateTextures(GL_TEXTURE_2D, 1, &m_depth[eye]);
            glTextureStorage2D(m_depth[eye], 1, GL_DEPTH_COMPONENT32F, kEyeWidth, kEyeHeight);
            glCreateFramebuffers(1, &m_framebuffers[eye]);
            glNamedFramebufferTexture(m_framebuffers[eye], GL_COLOR_ATTACHMENT0, m_targets[eye], 0);
            glNamedFramebufferTexture(m_framebuffers[eye], GL_DEPTH_ATTACHMENT, m_depth[eye], 0);
        }

        // The layer's programs: textures t3 and t4 on units 3 and 4, the vertex stage's
        // b0 on uniform binding 0, POSITION at location 0.
        const std::string vertex = TranslatedGlsl("VShader", "vs_5_0");
        const std::string pixel = TranslatedGlsl("PShader", "ps_5_0");
        const char* source = vertex.c_str();
        // Each stage becomes a separable program, and both are joined in one pipeline, so the two
        // translated stages are used as they come.
        m_vs = glCreateShaderProgramv(GL_VERTEX_SHADER, 1, &source);
        source = pixel.c_str();
        m_ps = glCreateShaderProgramv(GL_FRAGMENT_SHADER, 1, &source);
        glCreateProgramPipelines(1, &m_pipeline);
        glUseProgramStages(m_pipeline, GL_VERTEX_SHADER_BIT, m_vs);
        glUseProgramStages(m_pipeline, GL_FRAGMENT_SHADER_BIT, m_ps);
        glBindProgramPipeline(m_pipeline);

        const std::vector<float> sphere = MakeSphere();
        m_vertexCount = static_cast<GLsizei>(sphere.size() / 3);
        glCreateBuffers(1, &m_mesh);
        // Immutable storage filled at creation; flags of 0 allow no later update.
        glNamedBufferStorage(m_mesh, sphere.size() * 4, sphere.data(), 0);
        glCreateBuffers(1, &m_constants);
        // Dynamic storage allows glNamedBufferSubData, which Eyes calls for each eye; binding
        // point 0 is the vertex stage's b0.
        glNamedBufferStorage(m_constants, 64, nullptr, GL_DYNAMIC_STORAGE_BIT);
        glBindBufferBase(GL_UNIFORM_BUFFER, 0, m_constants);
        glCreateVertexArrays(1, &m_vao);
        // Stride 12 and one three-float attribute at location 0, as POSITION is in the Direct3D
        // input layout.
        glVertexArrayVertexBuffer(m_vao, 0, m_mesh, 0, 12);
        glVertexArrayAttribFormat(m_vao, 0, 3, GL_FLOAT, GL_FALSE, 0);
        glVertexArrayAttribBinding(m_vao, 0, 0);
        glEnableVertexArrayAttrib(m_vao, 0);
        glBindVertexArray(m_vao);
    }

    // The context is made current first because the mapped planes delete their buffers and fences
    // in their destructors.
    ~GlFrame() {
        MakeCurrent();
        m_mappedLuma.reset();
        m_mappedChroma.reset();
        eglMakeCurrent(m_display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        eglDestroyContext(m_display, m_context);  // and every object of it
    }

    void MakeCurrent() { eglMakeCurrent(m_display, EGL_NO_SURFACE, EGL_NO_SURFACE, m_context); }

    // The baseline: the layer's work, written in GL.
    void Upload() {
        // Chroma starts after the width x height luma bytes.
        m_mappedLuma->Write(m_picture.data());
        m_mappedChroma->Write(m_picture.data() + std::size_t{m_width} * m_height);
    }

    // The reference: straight from the picture.
    void UploadDirect() {
        // GL reads the picture from client memory. No pixel-unpack buffer is bound here because
        // MappedPlane::Write unbinds its own.
        glTextureSubImage2D(m_luma, 0, 0, 0, m_width, m_height, GL_RED, GL_UNSIGNED_BYTE,
                            m_picture.data());
        glTextureSubImage2D(m_chroma, 0, 0, 0, m_width / 2, m_height / 2, GL_RG, GL_UNSIGNED_BYTE,
                            m_picture.data() + std::size_t{m_width} * m_height);
    }

    // The same per-eye order as LayerFrame::Eyes: bind, clear colour and depth, new matrix, draw.
    // The pipeline, vertex array, textures and sampler stay bound from the constructor.
    void Eyes() {
        for (int eye = 0; eye < 2; ++eye) {
            glViewport(0, 0, kEyeWidth, kEyeHeight);
            glBindFramebuffer(GL_DRAW_FRAMEBUFFER, m_framebuffers[eye]);
            const float black[4] = {0, 0, 0, 1};
            glClearNamedFramebufferfv(m_framebuffers[eye], GL_COLOR, 0, black);
            const float one = 1.0f;
            glClearNamedFramebufferfv(m_framebuffers[eye], GL_DEPTH, 0, &one);
            float matrix[16];
            EyeMatrix(eye, matrix);
            glNamedBufferSubData(m_constants, 0, 64, matrix);
            glDrawArrays(GL_TRIANGLES, 0, m_vertexCount);
        }
    }

    std::uint32_t Probe() {
        std::uint32_t value = 0;
        // Reads one RGBA8 pixel at column 500, row 600 into a 4-byte buffer.
        glGetTextureSubImage(m_targets[0], 0, 500, 600, 0, 1, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, 4,
                             &value);
        return value;
    }

    void Finish() { glFinish(); }

private:
    UINT m_width, m_height;
    std::vector<BYTE> m_picture;
    EGLDisplay m_display;
    EGLContext m_context;
    GLuint m_luma = 0, m_chroma = 0, m_sampler = 0;
    std::unique_ptr<MappedPlane> m_mappedLuma, m_mappedChroma;
    GLuint m_targets[2] = {}, m_depth[2] = {}, m_framebuffers[2] = {};
    GLuint m_vs = 0, m_ps = 0, m_pipeline = 0, m_mesh = 0, m_constants = 0, m_vao = 0;
    GLsizei m_vertexCount = 0;
};

// One frame of each kind per video size, made on first use.
template <typename Frame>
Frame& Instance(const benchmark::State& state) {
    // One map per Frame type, so the Mapped and Direct measurements of a size share a GlFrame.
    // Every frame lives until the program exits.
    static std::map<std::pair<UINT, UINT>, std::unique_ptr<Frame>> frames;
    const auto size =
        std::pair{static_cast<UINT>(state.range(0)), static_cast<UINT>(state.range(1))};
    auto& frame = frames[size];
    if (!frame) frame = std::make_unique<Frame>(size.first, size.second);
    // Called on every use because the layer and GlFrame each have their own context; LayerFrame's
    // version does nothing.
    frame->MakeCurrent();
    return *frame;
}

// Which upload a measurement makes: the layer's own (Layer), the baseline written in GL
// (Mapped) or GL's straight from the picture (Direct).
enum class Upload { Layer, Mapped, Direct };

template <typename Frame, Upload kind>
void UploadOnce(Frame& frame) {
    // Only Direct takes GlFrame's straight upload. Layer and Mapped both call Upload, and the
    // Frame type decides which one that is.
    if constexpr (kind == Upload::Direct) {
        frame.UploadDirect();
    } else {
        frame.Upload();
    }
}

template <typename Frame, Upload kind>
void BM_Frame(benchmark::State& state) {
    // One untimed frame runs first, then the left eye is probed.
    Frame& frame = Instance<Frame>(state);
    UploadOnce<Frame, kind>(frame);
    frame.Eyes();
    frame.Finish();
    const std::uint32_t probe = frame.Probe();
    // On a little-endian host the low three bytes of the probe are red, green and blue. All zero
    // means the black clear colour survived, and skipping here keeps the timed loop from running.
    if ((probe & 0xffffff) == 0) state.SkipWithError("the sphere was not drawn");
    // Each timed iteration is a full frame: upload, both eyes, and glFinish so that the GPU work
    // falls inside the time.
    for (auto _ : state) {
        UploadOnce<Frame, kind>(frame);
        frame.Eyes();
        frame.Finish();
    }
    // Counts the NV12 picture once per iteration: a 3840 x 1920 video gives 11,059,200 bytes each
    // time.
    state.SetBytesProcessed(state.iterations() * state.range(0) * state.range(1) * 3 / 2);
}

template <typename Frame, Upload kind>
void BM_Upload(benchmark::State& state) {
    Frame& frame = Instance<Frame>(state);
    for (auto _ : state) {
        UploadOnce<Frame, kind>(frame);
        // glFinish waits for the upload, so the time covers the GPU copy and not only the call.
        frame.Finish();
    }
    state.SetBytesProcessed(state.iterations() * state.range(0) * state.range(1) * 3 / 2);
}

// Registers the three sizes as width and height arguments. Wall-clock time is used because the
// wait in glFinish is not CPU time of the benchmark thread.
void VideoSizes(benchmark::internal::Benchmark* benchmark) {
    for (auto [width, height] : kVideoSizes) benchmark->Args({width, height});
    benchmark->ArgNames({"w", "h"})->Unit(benchmark::kMillisecond)->UseRealTime();
}

// Full frames come first, then uploads alone, each for the three implementations at every video
// size.
BENCHMARK(BM_Frame<LayerFrame, Upload::Layer>)->Name("Frame/D3D11Layer")->Apply(VideoSizes);
BENCHMARK(BM_Frame<GlFrame, Upload::Mapped>)->Name("Frame/OpenGLMapped")->Apply(VideoSizes);
BENCHMARK(BM_Frame<GlFrame, Upload::Direct>)->Name("Frame/OpenGLDirect")->Apply(VideoSizes);
BENCHMARK(BM_Upload<LayerFrame, Upload::Layer>)->Name("NV12Upload/D3D11Layer")->Apply(VideoSizes);
BENCHMARK(BM_Upload<GlFrame, Upload::Mapped>)->Name("NV12Upload/OpenGLMapped")->Apply(VideoSizes);
BENCHMARK(BM_Upload<GlFrame, Upload::Direct>)->Name("NV12Upload/OpenGLDirect")->Apply(VideoSizes);

}  // namespace
