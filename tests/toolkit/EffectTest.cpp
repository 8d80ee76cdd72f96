// The basic effect against a recording device: what Apply recomputes and uploads,
// the shaders it picks and shares, and its argument checks.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <stdexcept>

#include "FakeD3D.h"
#include "drawing/toolkit/BasicEffectShaders.h"
#include "drawing/toolkit/Effects.h"
#include "drawing/toolkit/SimpleMath.h"

using namespace DirectX;
using DirectX::SimpleMath::Matrix;
using DirectX::SimpleMath::Vector3;

namespace {

class EffectTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_device = new fake::Device;
        m_context = m_device->context();
    }
    void TearDown() override {
        EXPECT_EQ(m_device->RefCount(), 1u);
        m_device->Release();
    }

    // The constant buffer's bytes as floats; the effect's buffer is the first made.
    const float* Constants() const {
        return reinterpret_cast<const float*>(m_device->buffers[0]->m_bytes.data());
    }
    size_t Uploads() const {
        size_t count = 0;
        for (const fake::MapCall& map : m_context->maps) {
            count += map.resource == m_device->buffers[0] && map.type == D3D11_MAP_WRITE_DISCARD;
        }
        return count;
    }

    fake::Device* m_device;
    fake::Context* m_context;
};

}  // namespace

TEST_F(EffectTest, TexturedEffectUploadsOnceAndBindsEverything) {
    BasicEffect effect(m_device);
    ASSERT_EQ(m_device->buffers.size(), 1u);
    EXPECT_EQ(m_device->buffers[0]->m_desc.ByteWidth, 416u);
    EXPECT_EQ(m_device->buffers[0]->m_desc.BindFlags, D3D11_BIND_CONSTANT_BUFFER);
    effect.SetTextureEnabled(true);

    auto* texture = new fake::Texture2D(m_device, {}, nullptr);
    auto* view = new fake::ShaderResourceView(m_device, texture, nullptr);
    texture->Release();
    effect.SetTexture(view);
    effect.SetTexture(view);
    EXPECT_EQ(view->RefCount(), 2u);

    effect.Apply(m_context);
    EXPECT_EQ(Uploads(), 1u);
    EXPECT_EQ(m_context->psTexture, view);
    EXPECT_NE(m_context->vertexShader, nullptr);
    EXPECT_NE(m_context->pixelShader, nullptr);
    EXPECT_EQ(m_context->vsConstants, m_device->buffers[0]);
    EXPECT_EQ(m_context->psConstants, m_device->buffers[0]);
    // White, and an identity transform: positions pass through as clip space.
    const float* c = Constants();
    for (int i = 0; i < 4; ++i) EXPECT_EQ(c[i], 1.0f);
    const float* wvp = c + 352 / 4;
    for (int i = 0; i < 16; ++i) EXPECT_EQ(wvp[i], i % 5 == 0 ? 1.0f : 0.0f);
    EXPECT_EQ(c[32 / 4 + 3], 16.0f);  // specular power
    EXPECT_EQ(c[48 / 4 + 1], -1.0f);  // light direction 0

    // Nothing changed: shaders and texture are bound again, nothing is uploaded.
    effect.Apply(m_context);
    EXPECT_EQ(Uploads(), 1u);
    EXPECT_EQ(m_context->textureBinds, 2);

    view->Release();
}

TEST_F(EffectTest, WorldMatrixIsUploadedTransposedWithViewAndProjection) {
    BasicEffect effect(m_device);
    effect.Apply(m_context);
    Matrix world = Matrix::CreateTranslation(Vector3(1.0f, 2.0f, 3.0f));
    Matrix projection = Matrix::CreatePerspectiveFieldOfView(1.0f, 1.5f, 0.1f, 100.0f);
    effect.SetWorld(world);
    effect.SetProjection(projection);
    effect.Apply(m_context);
    EXPECT_EQ(Uploads(), 2u);
    Matrix expected = (world * projection).Transpose();
    EXPECT_EQ(std::memcmp(Constants() + 352 / 4, &expected, sizeof(Matrix)), 0);
    // Lighting stays off: the world rows are not written.
    EXPECT_EQ(Constants()[240 / 4 + 3], 0.0f);
}

TEST_F(EffectTest, LightSettersAndTheirRange) {
    BasicEffect effect(m_device);
    effect.Apply(m_context);
    effect.SetLightEnabled(0, true);  // already on: nothing to upload
    effect.Apply(m_context);
    EXPECT_EQ(Uploads(), 1u);

    for (int bad : {-1, 3}) {
        try {
            effect.SetLightDirection(bad, XMVectorZero());
            ADD_FAILURE();
        } catch (const std::out_of_range& e) {
            EXPECT_STREQ(e.what(), "whichLight parameter out of range");
        }
        EXPECT_THROW(effect.SetLightEnabled(bad, true), std::out_of_range);
        EXPECT_THROW(effect.SetLightDiffuseColor(bad, XMVectorZero()), std::out_of_range);
        EXPECT_THROW(effect.SetLightSpecularColor(bad, XMVectorZero()), std::out_of_range);
    }

    // A disabled light's colour is kept but not uploaded until it is enabled.
    effect.SetLightDiffuseColor(1, XMVectorSet(0.5f, 0.25f, 0.125f, 1.0f));
    effect.Apply(m_context);
    EXPECT_EQ(Uploads(), 1u);
    effect.SetLightEnabled(1, true);
    effect.Apply(m_context);
    EXPECT_EQ(Uploads(), 2u);
    EXPECT_EQ(Constants()[(96 + 16) / 4 + 1], 0.25f);

    // Lighting on: the ambient term joins the emissive colour.
    effect.SetLightingEnabled(true);
    effect.SetAmbientLightColor(XMVectorSet(0.5f, 0.5f, 0.5f, 0.0f));
    effect.Apply(m_context);
    EXPECT_EQ(Constants()[16 / 4], 0.5f);
}

TEST_F(EffectTest, PermutationsPickShadersAndDevicesShareThem) {
    BasicEffect textured(m_device);
    textured.SetTextureEnabled(true);
    const void* code = nullptr;
    size_t length = 0;
    textured.GetVertexShaderBytecode(&code, &length);
    EXPECT_EQ(code, BasicEffectShaders::VertexShader(5).code);
    EXPECT_EQ(length, BasicEffectShaders::VertexShader(5).length);
    EXPECT_EQ(m_device->vertexShadersMade, 0);

    BasicEffect colored(m_device);
    colored.SetVertexColorEnabled(true);
    colored.GetVertexShaderBytecode(&code, &length);
    EXPECT_EQ(code, BasicEffectShaders::VertexShader(3).code);

    // A second effect of the same permutation makes no new shader objects.
    BasicEffect second(m_device);
    second.SetTextureEnabled(true);
    textured.Apply(m_context);
    ID3D11VertexShader* shader = m_context->vertexShader;
    second.Apply(m_context);
    EXPECT_EQ(m_context->vertexShader, shader);
    EXPECT_EQ(m_device->vertexShadersMade, 1);
    EXPECT_EQ(m_device->pixelShadersMade, 1);
    colored.Apply(m_context);
    EXPECT_NE(m_context->vertexShader, shader);
    EXPECT_EQ(m_device->vertexShadersMade, 2);
}
