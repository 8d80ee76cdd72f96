/*
 * Declares the effect interfaces (binding with Apply, the vertex shader signature for an input
 * layout, matrices, up to three directional lights, and fog) and BasicEffect, which implements all
 * four and keeps every setting in a privately owned Impl. The setter calls only record state, and
 * Apply binds the resulting shaders, constant buffer and texture on the context it is given. An
 * input layout built from GetVertexShaderBytecode matches the shader chosen by the settings at the
 * time of that call, so the flags should be set before the layout is built.
 */
#pragma once
// Shader effects: the interfaces an effect offers and the basic effect, which picks
// one of 32 shader permutations from its settings (fog, vertex colour, texture,
// lighting) and binds it with its constant buffer and texture.

#include <memory>

#include "d3d11/D3D11.h"
#include "drawing/toolkit/DirectXMath.h"

namespace DirectX {

// The minimal interface: an object that can bind itself to a device context and report the vertex
// shader signature that its input layout must match.
class IEffect {
public:
    virtual ~IEffect() = default;
    virtual void Apply(ID3D11DeviceContext* deviceContext) = 0;
    // The vertex shader the current settings select, as input signature for
    // CreateInputLayout; no shader object is made.
    virtual void GetVertexShaderBytecode(const void** shaderByteCode, size_t* byteCodeLength) = 0;
};

class IEffectMatrices {
public:
    virtual ~IEffectMatrices() = default;
    virtual void SetWorld(FXMMATRIX value) = 0;
    virtual void SetView(FXMMATRIX value) = 0;
    virtual void SetProjection(FXMMATRIX value) = 0;
};

class IEffectLights {
public:
    virtual ~IEffectLights() = default;
    virtual void SetLightingEnabled(bool value) = 0;
    virtual void SetPerPixelLighting(bool value) = 0;
    virtual void SetAmbientLightColor(FXMVECTOR value) = 0;
    // whichLight 0..2; others throw std::out_of_range.
    virtual void SetLightEnabled(int whichLight, bool value) = 0;
    virtual void SetLightDirection(int whichLight, FXMVECTOR value) = 0;
    virtual void SetLightDiffuseColor(int whichLight, FXMVECTOR value) = 0;
    virtual void SetLightSpecularColor(int whichLight, FXMVECTOR value) = 0;
    virtual void EnableDefaultLighting() = 0;

    // Lights are indexed from 0 to MaxDirectionalLights - 1, which is the range the per-light
    // setters accept.
    static constexpr int MaxDirectionalLights = 3;
};

class IEffectFog {
public:
    virtual ~IEffectFog() = default;
    virtual void SetFogEnabled(bool value) = 0;
    virtual void SetFogStart(float value) = 0;
    virtual void SetFogEnd(float value) = 0;
    virtual void SetFogColor(FXMVECTOR value) = 0;
};

class BasicEffect : public IEffect,
                    public IEffectMatrices,
                    public IEffectLights,
                    public IEffectFog {
public:
    explicit BasicEffect(ID3D11Device* device);
    // Copying is deleted because the Impl is owned through a unique_ptr.
    BasicEffect(const BasicEffect&) = delete;
    BasicEffect& operator=(const BasicEffect&) = delete;
    // Defined where Impl is a complete type, which the unique_ptr deleter requires.
    ~BasicEffect() override;

    void Apply(ID3D11DeviceContext* deviceContext) override;
    void GetVertexShaderBytecode(const void** shaderByteCode, size_t* byteCodeLength) override;

    void SetWorld(FXMMATRIX value) override;
    void SetView(FXMMATRIX value) override;
    void SetProjection(FXMMATRIX value) override;

    void SetLightingEnabled(bool value) override;
    void SetPerPixelLighting(bool value) override;
    void SetAmbientLightColor(FXMVECTOR value) override;
    void SetLightEnabled(int whichLight, bool value) override;
    void SetLightDirection(int whichLight, FXMVECTOR value) override;
    void SetLightDiffuseColor(int whichLight, FXMVECTOR value) override;
    void SetLightSpecularColor(int whichLight, FXMVECTOR value) override;
    void EnableDefaultLighting() override;

    void SetFogEnabled(bool value) override;
    void SetFogStart(float value) override;
    void SetFogEnd(float value) override;
    void SetFogColor(FXMVECTOR value) override;

    void SetVertexColorEnabled(bool value);
    void SetTextureEnabled(bool value);
    void SetTexture(ID3D11ShaderResourceView* value);

    class Impl;

private:
    std::unique_ptr<Impl> m_impl;
};

}  // namespace DirectX
