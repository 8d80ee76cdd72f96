// One headset-sized frame, headless: the NV12 upload of a 3840 x 1920 picture into an
// R8 and an R8G8 texture, then two 1200 x 1300 eye passes drawing an inside-out
// sphere of 8192 triangles with an NV12-sampling shader; and the upload alone. Each
// is measured through the Direct3D layer and written directly in OpenGL, with the
// same GLSL programs (the layer's translation of the HLSL) and the same glFinish at
// the end. Plain GL uploads straight from the picture; a Direct3D program must copy
// the rows into mapped memory first, so the "OpenGLMapped" variants do that same work
// in GL (rows into a pixel-unpack buffer, texture updated from it).

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "d3d11/Bytecode.h"
#include "d3d11/D3D11.h"
#include "d3d11/D3DCompiler.h"

#define EGL_NO_X11
#define GL_GLEXT_PROTOTYPES
#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GL/glcorearb.h>

namespace {

constexpr UINT kVideoWidth = 3840, kVideoHeight = 1920;
constexpr UINT kEyeWidth = 1200, kEyeHeight = 1300;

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

// The GLSL the layer makes of an entry point of kHlsl: the plain-GL frame runs the very
// same programs, so that only the layer's own work differs.
std::string TranslatedGlsl(const char* entry, const char* target) {
    ID3DBlob* blob = nullptr;
    if (FAILED(D3DCompile(kHlsl, std::strlen(kHlsl), "bench", nullptr, nullptr, entry, target, 0, 0,
                          &blob, nullptr))) {
        throw std::runtime_error("compile");
    }
    d3d11::ShaderBytecode bytecode;
    const bool parsed =
        d3d11::ParseBytecode(blob->GetBufferPointer(), blob->GetBufferSize(), bytecode);
    blob->Release();
    if (!parsed) throw std::runtime_error("bytecode");
    return bytecode.glsl;
}

// An NV12 picture as the frame ring holds it: luma rows, then interleaved U/V rows.
std::vector<BYTE> MakePicture() {
    std::vector<BYTE> picture(kVideoWidth * kVideoHeight * 3 / 2);
    for (size_t i = 0; i < picture.size(); ++i) picture[i] = static_cast<BYTE>(i * 7 + (i >> 12));
    return picture;
}

// An inside-out sphere of radius 3: 64 x 64 quads, wound clockwise seen from inside.
std::vector<float> MakeSphere() {
    const int rings = 64, segments = 64;
    auto point = [](int ring, int segment, std::vector<float>& out) {
        const double theta = M_PI * ring / rings, phi = 2 * M_PI * segment / segments;
        out.push_back(static_cast<float>(3 * std::sin(theta) * std::cos(phi)));
        out.push_back(static_cast<float>(3 * std::cos(theta)));
        out.push_back(static_cast<float>(3 * std::sin(theta) * std::sin(phi)));
    };
    std::vector<float> v;
    for (int r = 0; r < rings; ++r) {
        for (int s = 0; s < segments; ++s) {
            point(r, s, v), point(r + 1, s + 1, v), point(r + 1, s, v);
            point(r, s, v), point(r, s + 1, v), point(r + 1, s + 1, v);
        }
    }
    return v;
}

// A right-handed perspective view from the centre, for row vectors (p x M), depth 0 to 1.
void EyeMatrix(int eye, float m[16]) {
    const float n = 0.01f, f = 10000.0f, s = 1.0f / std::tan(0.8f);
    const float yaw = eye ? 0.05f : -0.05f, c = std::cos(yaw), sn = std::sin(yaw);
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
    const float view[16] = {c, 0, sn, 0, 0, 1, 0, 0, -sn, 0, c, 0, 0, 0, 0, 1};
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
            m[i * 4 + j] = 0;
            for (int k = 0; k < 4; ++k) m[i * 4 + j] += view[i * 4 + k] * proj[k * 4 + j];
        }
    }
}

void Check(HRESULT hr, const char* what) {
    if (FAILED(hr)) throw std::runtime_error(what);
}

// ---------------------------------------------------------------------------
// Through the Direct3D layer

class LayerFrame {
public:
    LayerFrame() : m_picture(MakePicture()) {
        Check(D3D11CreateDevice(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, 0, nullptr, 0,
                                D3D11_SDK_VERSION, &m_device, nullptr, &m_context),
              "device");
        D3D11_TEXTURE2D_DESC plane = {kVideoWidth,
                                      kVideoHeight,
                                      1,
                                      1,
                                      DXGI_FORMAT_R8_UNORM,
                                      {1, 0},
                                      D3D11_USAGE_DYNAMIC,
                                      D3D11_BIND_SHADER_RESOURCE,
                                      D3D11_CPU_ACCESS_WRITE,
                                      0};
        Check(m_device->CreateTexture2D(&plane, nullptr, &m_luma), "luma");
        plane.Width /= 2;
        plane.Height /= 2;
        plane.Format = DXGI_FORMAT_R8G8_UNORM;
        Check(m_device->CreateTexture2D(&plane, nullptr, &m_chroma), "chroma");
        Check(m_device->CreateShaderResourceView(m_luma, nullptr, &m_views[0]), "luma view");
        Check(m_device->CreateShaderResourceView(m_chroma, nullptr, &m_views[1]), "chroma view");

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
            Check(m_device->CreateTexture2D(&target, nullptr, &m_targets[eye]), "target");
            Check(m_device->CreateRenderTargetView(m_targets[eye], nullptr, &m_rtvs[eye]), "rtv");
            target.Format = DXGI_FORMAT_D32_FLOAT;
            target.BindFlags = D3D11_BIND_DEPTH_STENCIL;
            Check(m_device->CreateTexture2D(&target, nullptr, &m_depth[eye]), "depth");
            Check(m_device->CreateDepthStencilView(m_depth[eye], nullptr, &m_dsvs[eye]), "dsv");
        }

        ID3DBlob *vs = nullptr, *ps = nullptr;
        Check(D3DCompile(kHlsl, std::strlen(kHlsl), "bench", nullptr, nullptr, "VShader", "vs_5_0",
                         0, 0, &vs, nullptr),
              "compile vs");
        Check(D3DCompile(kHlsl, std::strlen(kHlsl), "bench", nullptr, nullptr, "PShader", "ps_5_0",
                         0, 0, &ps, nullptr),
              "compile ps");
        Check(m_device->CreateVertexShader(vs->GetBufferPointer(), vs->GetBufferSize(), nullptr,
                                           &m_vs),
              "vs");
        Check(m_device->CreatePixelShader(ps->GetBufferPointer(), ps->GetBufferSize(), nullptr,
                                          &m_ps),
              "ps");
        const D3D11_INPUT_ELEMENT_DESC position = {
            "POSITION", 0, DXGI_FORMAT_R32G32B32_FLOAT, 0, 0, D3D11_INPUT_PER_VERTEX_DATA, 0};
        Check(m_device->CreateInputLayout(&position, 1, vs->GetBufferPointer(), vs->GetBufferSize(),
                                          &m_layout),
              "layout");
        vs->Release();
        ps->Release();

        const std::vector<float> sphere = MakeSphere();
        m_vertexCount = static_cast<UINT>(sphere.size() / 3);
        const D3D11_BUFFER_DESC vb = {static_cast<UINT>(sphere.size() * 4),
                                      D3D11_USAGE_DEFAULT,
                                      D3D11_BIND_VERTEX_BUFFER,
                                      0,
                                      0,
                                      0};
        const D3D11_SUBRESOURCE_DATA data = {sphere.data(), 0, 0};
        Check(m_device->CreateBuffer(&vb, &data, &m_mesh), "mesh");
        const D3D11_BUFFER_DESC cb = {
            64, D3D11_USAGE_DYNAMIC, D3D11_BIND_CONSTANT_BUFFER, D3D11_CPU_ACCESS_WRITE, 0, 0};
        Check(m_device->CreateBuffer(&cb, nullptr, &m_constants), "constants");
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
        Check(m_device->CreateSamplerState(&sampler, &m_sampler), "sampler");
        m_context->PSSetShaderResources(3, 2, m_views);
    }

    ~LayerFrame() {
        for (IUnknown* p : std::initializer_list<IUnknown*>{
                 m_sampler,  m_constants, m_mesh,       m_layout,     m_ps,
                 m_vs,       m_dsvs[0],   m_dsvs[1],    m_depth[0],   m_depth[1],
                 m_rtvs[0],  m_rtvs[1],   m_targets[0], m_targets[1], m_views[0],
                 m_views[1], m_chroma,    m_luma,       m_context,    m_device}) {
            if (p) p->Release();
        }
    }

    // As the video surface uploads a picture: row by row into discard-mapped planes.
    void Upload() {
        D3D11_MAPPED_SUBRESOURCE mapped{};
        Check(m_context->Map(m_luma, 0, D3D11_MAP_WRITE_DISCARD, 0, &mapped), "map luma");
        const BYTE* source = m_picture.data();
        for (UINT r = 0; r < kVideoHeight; ++r) {
            std::memcpy(static_cast<BYTE*>(mapped.pData) + r * mapped.RowPitch,
                        source + r * kVideoWidth, kVideoWidth);
        }
        m_context->Unmap(m_luma, 0);
        Check(m_context->Map(m_chroma, 0, D3D11_MAP_WRITE_DISCARD, 0, &mapped), "map chroma");
        source += kVideoWidth * kVideoHeight;
        for (UINT r = 0; r < kVideoHeight / 2; ++r) {
            std::memcpy(static_cast<BYTE*>(mapped.pData) + r * mapped.RowPitch,
                        source + r * kVideoWidth, kVideoWidth);
        }
        m_context->Unmap(m_chroma, 0);
    }

    void Eyes() {
        ID3D11SamplerState* samplers[] = {m_sampler};
        m_context->PSSetSamplers(0, 1, samplers);
        for (int eye = 0; eye < 2; ++eye) {
            const D3D11_VIEWPORT viewport = {0, 0, kEyeWidth, kEyeHeight, 0, 1};
            m_context->RSSetViewports(1, &viewport);
            m_context->OMSetRenderTargets(1, &m_rtvs[eye], m_dsvs[eye]);
            const float black[4] = {0, 0, 0, 1};
            m_context->ClearRenderTargetView(m_rtvs[eye], black);
            m_context->ClearDepthStencilView(m_dsvs[eye], D3D11_CLEAR_DEPTH | D3D11_CLEAR_STENCIL,
                                             1.0f, 0);
            D3D11_MAPPED_SUBRESOURCE mapped{};
            Check(m_context->Map(m_constants, 0, D3D11_MAP_WRITE_DISCARD, 0, &mapped), "map cb");
            EyeMatrix(eye, static_cast<float*>(mapped.pData));
            m_context->Unmap(m_constants, 0);
            const UINT stride = 12, offset = 0;
            m_context->IASetVertexBuffers(0, 1, &m_mesh, &stride, &offset);
            m_context->VSSetShader(m_vs, nullptr, 0);
            m_context->PSSetShader(m_ps, nullptr, 0);
            m_context->VSSetConstantBuffers(0, 1, &m_constants);
            m_context->PSSetConstantBuffers(0, 1, &m_constants);
            m_context->IASetInputLayout(m_layout);
            m_context->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST);
            m_context->Draw(m_vertexCount, 0);
        }
    }

    // A pixel of the left eye, to check that the frame drew the sphere.
    std::uint32_t Probe() {
        D3D11_TEXTURE2D_DESC desc{};
        m_targets[0]->GetDesc(&desc);
        desc.Usage = D3D11_USAGE_STAGING;
        desc.BindFlags = 0;
        desc.CPUAccessFlags = D3D11_CPU_ACCESS_READ;
        ID3D11Texture2D* staging = nullptr;
        Check(m_device->CreateTexture2D(&desc, nullptr, &staging), "staging");
        m_context->CopyResource(staging, m_targets[0]);
        D3D11_MAPPED_SUBRESOURCE mapped{};
        Check(m_context->Map(staging, 0, D3D11_MAP_READ, 0, &mapped), "map staging");
        std::uint32_t value;
        std::memcpy(&value, static_cast<BYTE*>(mapped.pData) + 600 * mapped.RowPitch + 500 * 4, 4);
        m_context->Unmap(staging, 0);
        staging->Release();
        return value;
    }

    void Finish() { glFinish(); }  // the layer's context is current on this thread

private:
    std::vector<BYTE> m_picture;
    ID3D11Device* m_device = nullptr;
    ID3D11DeviceContext* m_context = nullptr;
    ID3D11Texture2D *m_luma = nullptr, *m_chroma = nullptr;
    ID3D11ShaderResourceView* m_views[2] = {};
    ID3D11Texture2D* m_targets[2] = {};
    ID3D11RenderTargetView* m_rtvs[2] = {};
    ID3D11Texture2D* m_depth[2] = {};
    ID3D11DepthStencilView* m_dsvs[2] = {};
    ID3D11VertexShader* m_vs = nullptr;
    ID3D11PixelShader* m_ps = nullptr;
    ID3D11InputLayout* m_layout = nullptr;
    ID3D11Buffer *m_mesh = nullptr, *m_constants = nullptr;
    ID3D11SamplerState* m_sampler = nullptr;
    UINT m_vertexCount = 0;
};

// ---------------------------------------------------------------------------
// The same frame in OpenGL

class GlFrame {
public:
    GlFrame() : m_picture(MakePicture()) {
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
        glClipControl(GL_UPPER_LEFT, GL_ZERO_TO_ONE);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glEnable(GL_DEPTH_TEST);
        glEnable(GL_CULL_FACE);
        glFrontFace(GL_CW);

        glCreateTextures(GL_TEXTURE_2D, 1, &m_luma);
        glTextureStorage2D(m_luma, 1, GL_R8, kVideoWidth, kVideoHeight);
        glCreateTextures(GL_TEXTURE_2D, 1, &m_chroma);
        glTextureStorage2D(m_chroma, 1, GL_RG8, kVideoWidth / 2, kVideoHeight / 2);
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
        glNamedBufferStorage(m_mesh, sphere.size() * 4, sphere.data(), 0);
        glCreateBuffers(1, &m_constants);
        glNamedBufferStorage(m_constants, 64, nullptr, GL_DYNAMIC_STORAGE_BIT);
        glBindBufferBase(GL_UNIFORM_BUFFER, 0, m_constants);
        glCreateVertexArrays(1, &m_vao);
        glVertexArrayVertexBuffer(m_vao, 0, m_mesh, 0, 12);
        glVertexArrayAttribFormat(m_vao, 0, 3, GL_FLOAT, GL_FALSE, 0);
        glVertexArrayAttribBinding(m_vao, 0, 0);
        glEnableVertexArrayAttrib(m_vao, 0);
        glBindVertexArray(m_vao);
    }

    ~GlFrame() {
        eglMakeCurrent(m_display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        eglDestroyContext(m_display, m_context);
    }

    void MakeCurrent() { eglMakeCurrent(m_display, EGL_NO_SURFACE, EGL_NO_SURFACE, m_context); }

    void Upload() {
        glTextureSubImage2D(m_luma, 0, 0, 0, kVideoWidth, kVideoHeight, GL_RED, GL_UNSIGNED_BYTE,
                            m_picture.data());
        glTextureSubImage2D(m_chroma, 0, 0, 0, kVideoWidth / 2, kVideoHeight / 2, GL_RG,
                            GL_UNSIGNED_BYTE, m_picture.data() + kVideoWidth * kVideoHeight);
    }

    // The same upload shaped as the layer's Map and Unmap: rows copied into mapped
    // memory (a pixel-unpack buffer), then the texture updated from it.
    void UploadMapped() {
        if (!m_unpack) {
            glCreateBuffers(1, &m_unpack);
            glNamedBufferStorage(m_unpack, m_picture.size(), nullptr, GL_MAP_WRITE_BIT);
        }
        auto p = static_cast<BYTE*>(glMapNamedBufferRange(
            m_unpack, 0, m_picture.size(), GL_MAP_WRITE_BIT | GL_MAP_INVALIDATE_BUFFER_BIT));
        for (UINT r = 0; r < kVideoHeight * 3 / 2; ++r) {
            std::memcpy(p + r * kVideoWidth, m_picture.data() + r * kVideoWidth, kVideoWidth);
        }
        glUnmapNamedBuffer(m_unpack);
        glBindBuffer(GL_PIXEL_UNPACK_BUFFER, m_unpack);
        glTextureSubImage2D(m_luma, 0, 0, 0, kVideoWidth, kVideoHeight, GL_RED, GL_UNSIGNED_BYTE,
                            nullptr);
        glTextureSubImage2D(
            m_chroma, 0, 0, 0, kVideoWidth / 2, kVideoHeight / 2, GL_RG, GL_UNSIGNED_BYTE,
            reinterpret_cast<const void*>(std::uintptr_t{kVideoWidth} * kVideoHeight));
        glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
    }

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
        glGetTextureSubImage(m_targets[0], 0, 500, 600, 0, 1, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, 4,
                             &value);
        return value;
    }

    void Finish() { glFinish(); }

private:
    std::vector<BYTE> m_picture;
    EGLDisplay m_display;
    EGLContext m_context;
    GLuint m_luma = 0, m_chroma = 0, m_sampler = 0;
    GLuint m_targets[2] = {}, m_depth[2] = {}, m_framebuffers[2] = {};
    GLuint m_vs = 0, m_ps = 0, m_pipeline = 0, m_mesh = 0, m_constants = 0, m_vao = 0;
    GLuint m_unpack = 0;
    GLsizei m_vertexCount = 0;
};

template <typename Frame>
Frame& Instance() {
    static Frame frame;
    return frame;
}

template <typename Frame>
void BM_Frame(benchmark::State& state) {
    Frame& frame = Instance<Frame>();
    if constexpr (std::is_same_v<Frame, GlFrame>) frame.MakeCurrent();
    frame.Upload();
    frame.Eyes();
    frame.Finish();
    const std::uint32_t probe = frame.Probe();
    if ((probe & 0xffffff) == 0) state.SkipWithError("the sphere was not drawn");
    for (auto _ : state) {
        frame.Upload();
        frame.Eyes();
        frame.Finish();
    }
    state.counters["probe"] = static_cast<double>(probe & 0xffffff);
}

template <typename Frame>
void BM_Upload(benchmark::State& state) {
    Frame& frame = Instance<Frame>();
    if constexpr (std::is_same_v<Frame, GlFrame>) frame.MakeCurrent();
    for (auto _ : state) {
        frame.Upload();
        frame.Finish();
    }
}

// The frame with the upload shaped as the layer's: the work a Direct3D program asks for.
void BM_FrameMapped(benchmark::State& state) {
    GlFrame& frame = Instance<GlFrame>();
    frame.MakeCurrent();
    for (auto _ : state) {
        frame.UploadMapped();
        frame.Eyes();
        frame.Finish();
    }
}

void BM_UploadMapped(benchmark::State& state) {
    GlFrame& frame = Instance<GlFrame>();
    frame.MakeCurrent();
    for (auto _ : state) {
        frame.UploadMapped();
        frame.Finish();
    }
}

BENCHMARK(BM_Frame<LayerFrame>)
    ->Name("Frame/D3D11Layer")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_Frame<GlFrame>)->Name("Frame/OpenGL")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FrameMapped)->Name("Frame/OpenGLMapped")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Upload<LayerFrame>)
    ->Name("NV12Upload/D3D11Layer")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_Upload<GlFrame>)
    ->Name("NV12Upload/OpenGL")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_UploadMapped)
    ->Name("NV12Upload/OpenGLMapped")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
