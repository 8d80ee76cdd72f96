/*
 * Draws the dwell cursor and runs its dwell timer. Update picks the state from the hovered element
 * and the elapsed time, clicking that element once the time passes the threshold. Render draws the
 * quad with the current state's image and hands the dwell progress to the shaders. SetDirection
 * moves the quad onto the aim ray. Init must run before Render draws anything.
 */
#include "drawing/Cursor.h"

#include <iostream>

#include "drawing/DrawingBase.h"
#include "drawing/Texture.h"

using DirectX::SimpleMath::Matrix;
using DirectX::SimpleMath::Vector3;

CCursor::CCursor()
    : m_quad{{{0.05f, 0.05f, -3.0f}, {0.0f, 0.0f}},
             {{-0.05f, 0.05f, -3.0f}, {1.0f, 0.0f}},
             {{-0.05f, -0.05f, -3.0f}, {1.0f, 1.0f}},
             {{0.05f, -0.05f, -3.0f}, {0.0f, 1.0f}}} {}

// The textures belong to the renderer; the map only points at them.
CCursor::~CCursor() = default;

void CCursor::Init(ID3D11DeviceContext* context) {
    Microsoft::WRL::ComPtr<ID3D11Device> device;
    context->GetDevice(device.GetAddressOf());
    m_states = std::make_unique<DirectX::CommonStates>(device.Get());
    m_batch = std::make_unique<DirectX::PrimitiveBatch<DirectX::VertexPositionTexture>>(context);
}

void CCursor::ReleaseDrawingObjects() {
    m_batch.reset();
    m_states.reset();
    m_textures.clear();
}

// In pointer mode the timer is bypassed: a hovered element shows the Staring state with elapsed
// equal to the threshold, and Update itself never clicks.
void CCursor::Update(double dt) {
    if (m_pointerMode) {
        m_threshold = 0.001f;
        if (m_hovered) {
            m_state = Staring;
            m_elapsed = 0.001f;
        } else {
            m_state = Idle;
            m_elapsed = 0.0f;
        }
        return;
    }
    if (!m_hovered) {
        m_threshold = 0.001f;
        m_state = Idle;
        m_elapsed = 0.0f;
    }
    // Time counts only while Staring, and Triggered holds until hover is lost, so one dwell gives
    // one click. With threshold 1.0 and 0.016 s frames, the 63rd frame passes it at 1.008.
    if (m_state == Staring) {
        m_elapsed = static_cast<float>(static_cast<double>(m_elapsed) + dt);
        std::cerr << m_elapsed << " / " << m_threshold << std::endl;
        if (m_elapsed > m_threshold) {
            m_state = Triggered;
            if (m_hovered) m_hovered->Click();
        }
    }
}

void CCursor::Render(ID3D11DeviceContext* context, const Matrix* /*viewProj*/) {
    if (!m_visible || !m_scene || !m_batch) return;
    CDrawingBase* renderer = m_scene->m_owner;
    context->IASetInputLayout(renderer->m_cursorInputLayout.Get());
    context->VSSetShader(renderer->m_cursorVertexShader.Get(), nullptr, 0);
    context->PSSetShader(renderer->m_cursorPixelShader.Get(), nullptr, 0);

    // The transform is the eye's: the active headset device's per-eye video constants,
    // written for this eye's video pass (the panel pass may have bound its own since).
    if (const auto* headsetConstants = renderer->ActiveEyeConstants()) {
        ID3D11Buffer* eyeConstants = headsetConstants->Get();
        context->VSSetConstantBuffers(0, 1, &eyeConstants);
        context->PSSetConstantBuffers(0, 1, &eyeConstants);
    }

    // A state with no image maps to null, and binding a null view leaves texture slot 2 empty.
    CTexture* texture = m_textures[m_state];
    ID3D11ShaderResourceView* view = texture ? texture->m_view.Get() : nullptr;
    context->PSSetShaderResources(2, 1, &view);

    ID3D11Buffer* constants = renderer->m_cursorConstantBuffer.Get();
    D3D11_MAPPED_SUBRESOURCE mapped{};
    if (constants && SUCCEEDED(context->Map(constants, 0, D3D11_MAP_WRITE_DISCARD, 0, &mapped))) {
        // The dwell fraction as an angle in radians: elapsed 0.5 of threshold 1.0 gives 3.14, and
        // a full dwell gives about 6.28.
        static_cast<float*>(mapped.pData)[0] = m_elapsed / m_threshold * 6.28f;
        context->Unmap(constants, 0);
    } else {
        std::cerr << "cb ovr shat itself" << std::endl;
    }
    context->VSSetConstantBuffers(1, 1, &constants);
    context->PSSetConstantBuffers(1, 1, &constants);

    // Depth testing is off so the scene never hides the cursor; the default state is restored
    // afterwards.
    context->OMSetDepthStencilState(m_states->DepthNone(), 0);
    m_batch->Begin();
    m_batch->DrawQuad(m_quad[0], m_quad[1], m_quad[2], m_quad[3]);
    m_batch->End();
    context->OMSetDepthStencilState(m_states->DepthDefault(), 0);
}

void CCursor::SetDirection(const DirectX::XMFLOAT3& direction) {
    Vector3 d(direction);
    Vector3 normalized = d;
    normalized.Normalize();
    m_direction = normalized;

    Vector3 side = d.Cross(Vector3::UnitY);
    Vector3 up = side.Cross(d);
    side.Normalize();
    up.Normalize();
    // The quad's centre lies 4.47 times the given vector out, which is 4.47 units only for a unit
    // direction. Its corners sit 0.05 to each side, making a 0.1 square.
    const Vector3 p = d * 4.47f;
    const Vector3 r = side * 0.05f;
    const Vector3 u = up * 0.05f;
    m_quad[0].position = p - r + u;
    m_quad[1].position = p + r + u;
    m_quad[2].position = p + r - u;
    m_quad[3].position = p - r - u;
}
