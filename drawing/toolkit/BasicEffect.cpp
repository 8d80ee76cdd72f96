/*
 * Implements the basic effect behind an Impl. Setters only store values and set dirty bits, and
 * Apply folds them into a CPU copy of the shader constants. Apply recomputes just the flagged
 * derived values (world-view-projection, fog vector, world inverse, eye position, material
 * colours) and picks one of 32 permutations from the fog, vertex-colour, texture and lighting
 * state. It binds that permutation's shaders from a per-device bundle held by shared_ptr, uploads
 * the constants only when they changed and binds the buffer to both stages. Setters called after
 * Apply take effect at the next Apply.
 */
#include <cstring>
#include <mutex>
#include <stdexcept>

#include "win32/ComPtr.h"
#include "drawing/toolkit/BasicEffectShaders.h"
#include "drawing/toolkit/Effects.h"
#include "drawing/toolkit/SharedResourcePool.h"

using Microsoft::WRL::ComPtr;

namespace DirectX {

namespace {

// What Apply must recompute or upload.
enum DirtyFlags : int {
    // ConstantBuffer means the CPU copy changed and needs uploading. Each other bit names a
    // derived value, and Apply clears that bit while setting ConstantBuffer.
    ConstantBuffer = 0x01,
    WorldViewProj = 0x02,
    WorldInverseTranspose = 0x04,
    EyePosition = 0x08,
    MaterialColor = 0x10,
    FogVector = 0x20,
    FogEnable = 0x40,
};

// Apply copies this struct byte for byte into the buffer. With three directional lights, 15
// vectors make 240 bytes, plus world 64, three inverse rows 48 and worldViewProj 64, giving the
// 416 checked below.
struct alignas(16) BasicEffectConstants {
    XMVECTOR diffuseColor;
    XMVECTOR emissiveColor;
    XMVECTOR specularColorAndPower;
    XMVECTOR lightDirection[IEffectLights::MaxDirectionalLights];
    XMVECTOR lightDiffuseColor[IEffectLights::MaxDirectionalLights];
    XMVECTOR lightSpecularColor[IEffectLights::MaxDirectionalLights];
    XMVECTOR eyePosition;
    XMVECTOR fogColor;
    XMVECTOR fogVector;
    XMMATRIX world;
    XMVECTOR worldInverseTranspose[3];
    XMMATRIX worldViewProj;
};
static_assert(sizeof(BasicEffectConstants) == 416);

// Permutation to shader, for the vertex and the pixel stage.
constexpr int kVertexShaderIndices[32] = {0,  1,  2,  3,  4,  5,  6,  7,  8,  8,  9,
                                          9,  10, 10, 11, 11, 12, 12, 13, 13, 14, 14,
                                          15, 15, 16, 16, 17, 17, 18, 18, 19, 19};
// Both tables are indexed by CurrentPermutation (0 to 31). For example, with fog off, vertex
// colour, texture and vertex lighting with light 1 on, the permutation is 1+2+4+8=15, which
// selects vertex shader 11 and pixel shader 7.
constexpr int kPixelShaderIndices[32] = {0, 1, 0, 1, 2, 3, 2, 3, 4, 5, 4, 5, 6, 7, 6, 7,
                                         4, 5, 4, 5, 6, 7, 6, 7, 8, 8, 8, 8, 9, 9, 9, 9};

// Guards every per-light array index in the setters below.
void CheckLightIndex(int whichLight) {
    if (whichLight < 0 || whichLight >= IEffectLights::MaxDirectionalLights) {
        throw std::out_of_range("whichLight parameter out of range");
    }
}

// Scales xyz componentwise and replaces w. For example, colour (1,0.5,0) times alpha 0.5 with
// w=0.5 gives (0.5,0.25,0,0.5), which is premultiplied alpha.
XMVECTOR Multiply3(XMVECTOR a, XMVECTOR b, float w) { return {a.x * b.x, a.y * b.y, a.z * b.z, w}; }

}  // namespace

struct BasicEffectTraits;

// The effects' per-device bundle; the basic effect's is its shared shader objects.
template <typename Traits>
class EffectBase {
public:
    struct DeviceResources;
};

// Destroyed in reverse member order: pixel shaders, vertex shaders (each from the
// last slot), the mutex, the default texture, the device.
template <>
struct EffectBase<BasicEffectTraits>::DeviceResources {
    explicit DeviceResources(ID3D11Device* device) : m_device(device) {}

    // DemandCreateObject gets the slot, the shared mutex and a lambda that builds the shader from
    // BasicEffectShaders' bytecode for index. The index must lie within the slot array.
    ID3D11VertexShader* GetVertexShader(int index) {
        return DemandCreateObject(m_vertexShaders[index], m_mutex, [&](ID3D11VertexShader** out) {
            BasicEffectShaders::Bytecode code = BasicEffectShaders::VertexShader(index);
            return m_device->CreateVertexShader(code.code, code.length, nullptr, out);
        });
    }

    ID3D11PixelShader* GetPixelShader(int index) {
        return DemandCreateObject(m_pixelShaders[index], m_mutex, [&](ID3D11PixelShader** out) {
            BasicEffectShaders::Bytecode code = BasicEffectShaders::PixelShader(index);
            return m_device->CreatePixelShader(code.code, code.length, nullptr, out);
        });
    }

    ComPtr<ID3D11Device> m_device;
    ComPtr<ID3D11ShaderResourceView> m_defaultTexture;  // never filled here
    // One mutex serves both the vertex and pixel shader slots.
    std::mutex m_mutex;
    ComPtr<ID3D11VertexShader> m_vertexShaders[BasicEffectShaders::VertexShaderCount];
    ComPtr<ID3D11PixelShader> m_pixelShaders[BasicEffectShaders::PixelShaderCount];
};

namespace {

// A single function-local pool for the process, built on first call. Impl asks it for the bundle
// of its device pointer.
SharedResourcePool<ID3D11Device*, EffectBase<BasicEffectTraits>::DeviceResources>& Pool() {
    static SharedResourcePool<ID3D11Device*, EffectBase<BasicEffectTraits>::DeviceResources> pool;
    return pool;
}

}  // namespace

// The 16-byte alignment matches its XMVECTOR and XMMATRIX members.
class alignas(16) BasicEffect::Impl {
public:
    explicit Impl(ID3D11Device* device);
    ~Impl();

    int CurrentPermutation() const;
    void Apply(ID3D11DeviceContext* context);
    void SetLightColorConstant(int whichLight);

    // Some setters write light direction and fog colour straight into this copy. The rest go to
    // the fields below, which Apply combines into it.
    BasicEffectConstants constants{};
    XMMATRIX world = XMMatrixIdentity();
    XMMATRIX view = XMMatrixIdentity();
    XMMATRIX projection = XMMatrixIdentity();
    XMMATRIX worldView = XMMatrixIdentity();
    bool fogEnabled = false;
    float fogStart = 0.0f;
    float fogEnd = 1.0f;
    ComPtr<ID3D11ShaderResourceView> texture;
    // Every bit set, so the first Apply computes all derived values and uploads the buffer.
    int dirtyFlags = 0x7FFFFFFF;
    ComPtr<ID3D11Buffer> constantBuffer;
    std::shared_ptr<EffectBase<BasicEffectTraits>::DeviceResources> deviceResources;
    bool lightingEnabled = false;
    bool preferPerPixelLighting = false;
    bool vertexColorEnabled = false;
    bool textureEnabled = false;
    XMVECTOR diffuseColor{1.0f, 1.0f, 1.0f, 1.0f};
    float alpha = 1.0f;
    XMVECTOR emissiveColor{0.0f, 0.0f, 0.0f, 0.0f};
    XMVECTOR ambientLightColor{0.0f, 0.0f, 0.0f, 0.0f};
    // Only light 0 starts enabled. A disabled light puts zero colours into the constants, while
    // its own colours below are kept for when it is enabled again.
    bool lightEnabled[MaxDirectionalLights] = {true, false, false};
    XMVECTOR lightDiffuseColor[MaxDirectionalLights] = {
        {1.0f, 1.0f, 1.0f, 1.0f}, {1.0f, 1.0f, 1.0f, 1.0f}, {1.0f, 1.0f, 1.0f, 1.0f}};
    XMVECTOR lightSpecularColor[MaxDirectionalLights] = {};
};

// Makes the buffer CPU-writable so Apply can map it with WRITE_DISCARD. Any failure goes through
// ThrowIfFailed before any defaults are set.
BasicEffect::Impl::Impl(ID3D11Device* device) {
    D3D11_BUFFER_DESC desc{};
    desc.ByteWidth = sizeof(BasicEffectConstants);
    desc.Usage = D3D11_USAGE_DYNAMIC;
    desc.BindFlags = D3D11_BIND_CONSTANT_BUFFER;
    desc.CPUAccessFlags = D3D11_CPU_ACCESS_WRITE;
    ThrowIfFailed(device->CreateBuffer(&desc, nullptr, constantBuffer.GetAddressOf()));
    deviceResources = Pool().DemandCreate(device);

    // The defaults are white specular with power 16, and every light pointing down −Y.
    // SetLightColorConstant then gives light 0 white diffuse and lights 1 and 2 zeros.
    constants.specularColorAndPower = {1.0f, 1.0f, 1.0f, 16.0f};
    for (int i = 0; i < MaxDirectionalLights; ++i) {
        constants.lightDirection[i] = {0.0f, -1.0f, 0.0f, 0.0f};
        SetLightColorConstant(i);
    }
}

BasicEffect::Impl::~Impl() {
    // The bundle reference, the constant buffer, then the texture.
    deviceResources.reset();
    constantBuffer.Reset();
    texture.Reset();
}

void BasicEffect::Impl::SetLightColorConstant(int i) {
    XMVECTOR zero{0.0f, 0.0f, 0.0f, 0.0f};
    constants.lightDiffuseColor[i] = lightEnabled[i] ? lightDiffuseColor[i] : zero;
    constants.lightSpecularColor[i] = lightEnabled[i] ? lightSpecularColor[i] : zero;
}

// The bits are: 1 for fog off, 2 for vertex colour, 4 for texture. Lighting adds 24 for per-pixel,
// 8 when light 1 or 2 is on, and otherwise 16. For example, fog on, textured and lit by light 0
// alone gives 4+16=20. The maximum is 1+2+4+24=31.
int BasicEffect::Impl::CurrentPermutation() const {
    int permutation = 0;
    if (!fogEnabled) permutation += 1;
    if (vertexColorEnabled) permutation += 2;
    if (textureEnabled) permutation += 4;
    if (lightingEnabled) {
        if (preferPerPixelLighting) {
            permutation += 24;
        } else if (lightEnabled[1] || lightEnabled[2]) {
            permutation += 8;
        } else {
            permutation += 16;
        }
    }
    return permutation;
}

void BasicEffect::Impl::Apply(ID3D11DeviceContext* context) {
    // This comes first because the fog branch reads the cached worldView.
    if (dirtyFlags & WorldViewProj) {
        worldView = XMMatrixMultiply(world, view);
        constants.worldViewProj = XMMatrixTranspose(XMMatrixMultiply(worldView, projection));
        dirtyFlags = (dirtyFlags & ~WorldViewProj) | ConstantBuffer;
    }

    // With fog off, a set FogVector bit is left in place, so enabling fog later recomputes the
    // vector from the current matrices and distances.
    if (!fogEnabled) {
        if (dirtyFlags & FogEnable) {
            constants.fogVector = XMVectorZero();
            dirtyFlags = (dirtyFlags & ~FogEnable) | ConstantBuffer;
        }
    } else if (dirtyFlags & (FogEnable | FogVector)) {
        // Equal start and end would divide by zero below, so w is fixed at 1 instead.
        if (fogStart == fogEnd) {
            constants.fogVector = {0.0f, 0.0f, 0.0f, 1.0f};
        } else {
            // Fog factor = (view distance - start) / (end - start), the view distance
            // being -z of the position in view space.
            XMFLOAT4X4 m;
            XMStoreFloat4x4(&m, worldView);
            // For example, with start 1, end 11 and identity world and view, the vector is
            // (0,0,−0.1,−0.1). A point at z=−6 gives 0.6−0.1=0.5, which equals (6−1)/(11−1).
            float scale = 1.0f / (fogStart - fogEnd);
            constants.fogVector = {m._13 * scale, m._23 * scale, m._33 * scale,
                                   (m._43 + fogStart) * scale};
        }
        dirtyFlags = (dirtyFlags & ~(FogEnable | FogVector)) | ConstantBuffer;
    }

    // Computed only while lighting is on. The flags stay set meanwhile, so turning lighting on
    // picks up the current world and view.
    if (lightingEnabled) {
        if (dirtyFlags & WorldInverseTranspose) {
            constants.world = XMMatrixTranspose(world);
            XMMATRIX inverse = XMMatrixInverse(nullptr, world);
            for (int i = 0; i < 3; ++i) constants.worldInverseTranspose[i] = inverse.r[i];
            dirtyFlags = (dirtyFlags & ~WorldInverseTranspose) | ConstantBuffer;
        }
        if (dirtyFlags & EyePosition) {
            // Row 3 of the inverse view is the eye's position in world space.
            constants.eyePosition = XMMatrixInverse(nullptr, view).r[3];
            dirtyFlags = (dirtyFlags & ~EyePosition) | ConstantBuffer;
        }
    }
    // SetLightingEnabled sets this bit because the formula switches. Lit: diffuse rgb times alpha,
    // and emissive plus ambient-times-diffuse, scaled by alpha.
    if (dirtyFlags & MaterialColor) {
        if (lightingEnabled) {
            constants.diffuseColor = Multiply3(diffuseColor, XMVectorReplicate(alpha), alpha);
            XMVECTOR emissive =
                XMVectorAdd(emissiveColor, XMVectorMultiply(ambientLightColor, diffuseColor));
            constants.emissiveColor = XMVectorScale(emissive, alpha);
        } else {
            // Unlit, emissive is folded into diffuse. For example, (1,1,1)+(0.2,0,0) at alpha 0.5
            // gives (0.6,0.5,0.5,0.5).
            XMVECTOR color = XMVectorAdd(diffuseColor, emissiveColor);
            constants.diffuseColor = Multiply3(color, XMVectorReplicate(alpha), alpha);
        }
        dirtyFlags = (dirtyFlags & ~MaterialColor) | ConstantBuffer;
    }

    // The texture is bound on every Apply rather than tracked by a flag.
    if (textureEnabled) {
        ID3D11ShaderResourceView* view = texture.Get();
        context->PSSetShaderResources(0, 1, &view);
    }

    // The permutation is recomputed on every call, so flagless toggles such as vertex colour,
    // texture and per-pixel lighting still take effect.
    int permutation = CurrentPermutation();
    ID3D11VertexShader* vertexShader =
        deviceResources->GetVertexShader(kVertexShaderIndices[permutation]);
    ID3D11PixelShader* pixelShader =
        deviceResources->GetPixelShader(kPixelShaderIndices[permutation]);
    context->VSSetShader(vertexShader, nullptr, 0);
    context->PSSetShader(pixelShader, nullptr, 0);

    // WRITE_DISCARD drops the old contents, so the whole struct is copied each time, not just the
    // changed part.
    if (dirtyFlags & ConstantBuffer) {
        D3D11_MAPPED_SUBRESOURCE mapped{};
        ThrowIfFailed(context->Map(constantBuffer.Get(), 0, D3D11_MAP_WRITE_DISCARD, 0, &mapped));
        std::memcpy(mapped.pData, &constants, sizeof(constants));
        context->Unmap(constantBuffer.Get(), 0);
        dirtyFlags &= ~ConstantBuffer;
    }

    // Bound even when nothing changed, so slot 0 of both stages holds this buffer whatever was
    // bound before.
    ID3D11Buffer* buffer = constantBuffer.Get();
    context->VSSetConstantBuffers(0, 1, &buffer);
    context->PSSetConstantBuffers(0, 1, &buffer);
}

BasicEffect::BasicEffect(ID3D11Device* device) : m_impl(std::make_unique<Impl>(device)) {}

BasicEffect::~BasicEffect() = default;

void BasicEffect::Apply(ID3D11DeviceContext* deviceContext) { m_impl->Apply(deviceContext); }

// The result follows the current state, so enabling vertex colour, texture or lighting afterwards
// can select a different vertex shader.
void BasicEffect::GetVertexShaderBytecode(const void** shaderByteCode, size_t* byteCodeLength) {
    BasicEffectShaders::Bytecode code =
        BasicEffectShaders::VertexShader(kVertexShaderIndices[m_impl->CurrentPermutation()]);
    *shaderByteCode = code.code;
    *byteCodeLength = code.length;
}

void BasicEffect::SetWorld(FXMMATRIX value) {
    m_impl->world = value;
    m_impl->dirtyFlags |= WorldViewProj | WorldInverseTranspose | FogVector;
}

void BasicEffect::SetView(FXMMATRIX value) {
    m_impl->view = value;
    m_impl->dirtyFlags |= WorldViewProj | EyePosition | FogVector;
}

void BasicEffect::SetProjection(FXMMATRIX value) {
    m_impl->projection = value;
    m_impl->dirtyFlags |= WorldViewProj;
}

// The permutation follows this too, at the next Apply.
void BasicEffect::SetLightingEnabled(bool value) {
    m_impl->lightingEnabled = value;
    m_impl->dirtyFlags |= MaterialColor;
}

// No flag is set: CurrentPermutation reads this value on each Apply.
void BasicEffect::SetPerPixelLighting(bool value) { m_impl->preferPerPixelLighting = value; }

void BasicEffect::SetAmbientLightColor(FXMVECTOR value) {
    m_impl->ambientLightColor = value;
    m_impl->dirtyFlags |= MaterialColor;
}

// Re-enabling writes the stored colours back into the constants, and disabling writes zeros.
void BasicEffect::SetLightEnabled(int whichLight, bool value) {
    CheckLightIndex(whichLight);
    if (m_impl->lightEnabled[whichLight] == value) return;
    m_impl->lightEnabled[whichLight] = value;
    m_impl->SetLightColorConstant(whichLight);
    m_impl->dirtyFlags |= ConstantBuffer;
}

void BasicEffect::SetLightDirection(int whichLight, FXMVECTOR value) {
    CheckLightIndex(whichLight);
    m_impl->constants.lightDirection[whichLight] = value;
    m_impl->dirtyFlags |= ConstantBuffer;
}

// The colour is always stored, but it reaches the constants only while the light is enabled.
void BasicEffect::SetLightDiffuseColor(int whichLight, FXMVECTOR value) {
    CheckLightIndex(whichLight);
    m_impl->lightDiffuseColor[whichLight] = value;
    if (m_impl->lightEnabled[whichLight]) {
        m_impl->constants.lightDiffuseColor[whichLight] = value;
        m_impl->dirtyFlags |= ConstantBuffer;
    }
}

void BasicEffect::SetLightSpecularColor(int whichLight, FXMVECTOR value) {
    CheckLightIndex(whichLight);
    m_impl->lightSpecularColor[whichLight] = value;
    if (m_impl->lightEnabled[whichLight]) {
        m_impl->constants.lightSpecularColor[whichLight] = value;
        m_impl->dirtyFlags |= ConstantBuffer;
    }
}

void BasicEffect::EnableDefaultLighting() {
    // A warm key light from above left, a cool fill from the right, a dim back light.
    static const XMVECTOR directions[MaxDirectionalLights] = {
        {-0.5f, -0.6f, -0.62f, 0.0f}, {0.7f, 0.3f, 0.65f, 0.0f}, {0.4f, -0.8f, 0.45f, 0.0f}};
    static const XMVECTOR diffuse[MaxDirectionalLights] = {
        {1.0f, 0.95f, 0.85f, 0.0f}, {0.55f, 0.6f, 0.7f, 0.0f}, {0.3f, 0.3f, 0.35f, 0.0f}};
    static const XMVECTOR specular[MaxDirectionalLights] = {
        {1.0f, 0.95f, 0.85f, 0.0f}, {0.0f, 0.0f, 0.0f, 0.0f}, {0.3f, 0.3f, 0.35f, 0.0f}};
    SetLightingEnabled(true);
    SetAmbientLightColor(XMVectorSet(0.08f, 0.09f, 0.12f, 0.0f));
    // Enabling comes first so the colour setters below write straight into the constants.
    for (int i = 0; i < MaxDirectionalLights; ++i) {
        SetLightEnabled(i, true);
        SetLightDirection(i, XMVector3Normalize(directions[i]));
        SetLightDiffuseColor(i, diffuse[i]);
        SetLightSpecularColor(i, specular[i]);
    }
}

// Turning fog on or off changes the permutation through its fog bit, and Apply handles FogEnable.
void BasicEffect::SetFogEnabled(bool value) {
    m_impl->fogEnabled = value;
    m_impl->dirtyFlags |= FogEnable;
}

void BasicEffect::SetFogStart(float value) {
    m_impl->fogStart = value;
    m_impl->dirtyFlags |= FogVector;
}

void BasicEffect::SetFogEnd(float value) {
    m_impl->fogEnd = value;
    m_impl->dirtyFlags |= FogVector;
}

void BasicEffect::SetFogColor(FXMVECTOR value) {
    m_impl->constants.fogColor = value;
    m_impl->dirtyFlags |= ConstantBuffer;
}

// These three set no flag: Apply reads them on every call.
void BasicEffect::SetVertexColorEnabled(bool value) { m_impl->vertexColorEnabled = value; }
void BasicEffect::SetTextureEnabled(bool value) { m_impl->textureEnabled = value; }
void BasicEffect::SetTexture(ID3D11ShaderResourceView* value) { m_impl->texture = value; }

}  // namespace DirectX
