/*
 * Draws one eye in three passes on the renderer's context. First the video mesh with the YUV
 * shaders. Then, when the panel is switched on and either the controls show or its distance is
 * still moving, a quad placed along the wearer's horizontal facing. Last, the scene. One
 * VideoConstants block is written per call and its format, eye, one and background words are
 * copied into the panel's block, so both passes read the same state. Both blocks sit at register
 * b0, so each pass binds its own buffer before drawing.
 */
#include "headset/EyePasses.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iostream>

#include "core/Globals.h"
#include "headset/VRDevice.h"
#include "drawing/Camera.h"
#include "drawing/DrawingBase.h"

using DirectX::SimpleMath::Matrix;
using DirectX::SimpleMath::Vector3;

namespace {

// Distance moved per call of StepPanelDistance; DrawPanel calls it once per eye pass, so with two
// eyes a frame the panel moves up to 0.1 per frame.
constexpr float kPanelStep = 0.05f;

// A failed map leaves the buffer's previous contents in use for this draw.
void Upload(ID3D11DeviceContext* context, ID3D11Buffer* buffer, const void* data, size_t size) {
    D3D11_MAPPED_SUBRESOURCE mapped{};
    if (!buffer || FAILED(context->Map(buffer, 0, D3D11_MAP_WRITE_DISCARD, 0, &mapped))) {
        std::cerr << "cb ovr shat itself" << std::endl;
        return;
    }
    std::memcpy(mapped.pData, data, size);
    context->Unmap(buffer, 0);
}

void BindConstants(ID3D11DeviceContext* context, ID3D11Buffer* buffer) {
    // The same buffer goes to both stages at slot 0, the b0 the shaders read.
    context->VSSetConstantBuffers(0, 1, &buffer);
    context->PSSetConstantBuffers(0, 1, &buffer);
}

void DrawPanel(CVRDevice& device, CDrawingBase& renderer, const EyeView& eye,
               const VideoConstants& video) {
    ID3D11DeviceContext* context = renderer.m_context.Get();
    context->VSSetShader(renderer.m_panelVertexShader.Get(), nullptr, 0);
    context->PSSetShader(renderer.m_panelPixelShader.Get(), nullptr, 0);
    context->IASetInputLayout(renderer.m_panelInputLayout.Get());

    // Stepping here ties the move to the draw: each eye pass moves the distance once, so the
    // second eye of a frame draws one step further along than the first.
    device.m_panelDistance = StepPanelDistance(device.m_panelDistance, device.m_panelTargetDistance);
    const float d = device.m_panelDistance;
    // Only the horizontal part of the facing is kept: forward (0, 0.6, -0.8) with d = 2 gives (0,
    // 0, -1.6), normalised to (0, 0, -1), so the quad sits at (0, 0, -2), level with the eye
    // whatever the pitch.
    Vector3 direction(eye.forward.x * d, 0.0f, eye.forward.z * d);
    direction.Normalize();
    const Vector3 position = direction * d;
    // The quad is turned about the vertical axis by the facing's heading; forward (0, 0, -1) gives
    // atan2(0, 1) = 0, so no turn.
    const float yaw = static_cast<float>(
        std::atan2(static_cast<double>(-eye.forward.x), static_cast<double>(-eye.forward.z)));
    const Matrix rotation = DirectX::XMMatrixRotationQuaternion(
        DirectX::XMQuaternionRotationRollPitchYawFromVector(Vector3(0.0f, yaw, 0.0f)));

    PanelConstants panel{};
    // Row-vector order: scale, then turn, then move, then the eye's view-projection; the ±0.5 quad
    // becomes 3 units wide.
    panel.panelWorldViewProj =
        Matrix::CreateScale(3.0f) * rotation * Matrix::CreateTranslation(position) * eye.viewProj;
    // panelWorld keeps the same turn but a scale of 2 and a position one unit out along the unit
    // direction, so it does not change with d.
    panel.panelWorld =
        Matrix::CreateScale(2.0f) * rotation * Matrix::CreateTranslation(position * (1.0f / d));
    panel.displayFormat = video.displayFormat;
    panel.eye = video.eye;
    panel.one = video.one;
    panel.background = video.background;
    Upload(context, device.m_panelConstants.Get(), &panel, sizeof(panel));
    BindConstants(context, device.m_panelConstants.Get());

    using DirectX::VertexPositionColorTexture;
    const DirectX::XMFLOAT4 red(1.0f, 0.0f, 0.0f, 1.0f);
    renderer.m_panelBatch->Begin();
    // Texture v runs top to bottom: the upper corners (y = 0.5) take v = 0 and the lower ones v =
    // 1.
    renderer.m_panelBatch->DrawQuad(
        VertexPositionColorTexture({-0.5f, -0.5f, 0.0f}, red, {0.0f, 1.0f}),
        VertexPositionColorTexture({-0.5f, 0.5f, 0.0f}, red, {0.0f, 0.0f}),
        VertexPositionColorTexture({0.5f, 0.5f, 0.0f}, red, {1.0f, 0.0f}),
        VertexPositionColorTexture({0.5f, -0.5f, 0.0f}, red, {1.0f, 1.0f}));
    renderer.m_panelBatch->End();
}

}  // namespace

float StepPanelDistance(float distance, float target) {
    // From 1.0 toward a target of 1.12 the calls return 1.05, 1.10, then 1.12, clamped. A NaN on
    // either side fails both tests, and the value comes back unchanged.
    if (distance > target) distance = std::max(distance - kPanelStep, target);
    if (target > distance) distance = std::min(distance + kPanelStep, target);
    return distance;
}

void DrawEyePasses(CVRDevice& device, CDrawingBase& renderer, const EyeView& eye) {
    ID3D11DeviceContext* context = renderer.m_context.Get();
    CCamera& camera = *eye.camera;
    // This viewport bounds all three passes below.
    context->RSSetViewports(1, &camera.m_viewport);

    // Decided before the distance moves; NaN counts as not yet there.
    const bool controlsVisible = device.m_app && device.m_app->ControlsVisible();
    const bool panelWanted =
        device.m_panelEnabled &&
        (controlsVisible || !(device.m_panelDistance == device.m_panelTargetDistance));

    VideoConstants video{};
    video.worldViewProj = eye.world * eye.viewProj;
    video.displayFormat = renderer.m_displayFormat;
    video.eye = camera.m_eye;
    video.one = 1;
    // background is forced to 1 while the panel shows; otherwise it takes the current value of
    // g_NoVideo.
    video.background = panelWanted ? 1 : g_NoVideo.load();
    video.gaze[0] = eye.gaze.x;
    video.gaze[1] = eye.gaze.y;
    video.gaze[2] = eye.gaze.z;
    // Written once per eye pass, before the panel copies its words.
    Upload(context, device.m_videoConstants.Get(), &video, sizeof(video));

    ID3D11Buffer* mesh = renderer.m_meshVertexBuffer.Get();
    const UINT stride = CDrawingBase::kMeshVertexStride;
    const UINT offset = 0;
    context->IASetVertexBuffers(0, 1, &mesh, &stride, &offset);
    context->VSSetShader(renderer.m_yuvVertexShader.Get(), nullptr, 0);
    context->PSSetShader(renderer.m_yuvPixelShader.Get(), nullptr, 0);
    // Rebinds the video block at b0 for both stages, since an earlier eye's panel pass leaves the
    // panel block bound there.
    BindConstants(context, device.m_videoConstants.Get());
    context->IASetInputLayout(renderer.m_defaultInputLayout.Get());
    context->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST);
    context->Draw(renderer.m_meshVertexCount, 0);

    // Drawn after the video so it lies over the mesh; skipped when the renderer has no batch.
    if (panelWanted && renderer.m_panelBatch) DrawPanel(device, renderer, eye, video);

    // The scene draws with this eye's camera, whose view and projection the device set for the
    // frame.
    renderer.m_scene.Draw(&camera, context);
}
