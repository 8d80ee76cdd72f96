#pragma once
// The dwell cursor: a small textured square where the wearer aims, and the timer
// that turns a steady gaze into a click.

#include <memory>
#include <unordered_map>

#include "drawing/Scene.h"
#include "drawing/toolkit/CommonStates.h"
#include "drawing/toolkit/PrimitiveBatch.h"
#include "drawing/toolkit/VertexTypes.h"

class CTexture;

enum CursorState : int { Idle = 0, Staring = 2, Triggered = 3 };

class CCursor : public CSceneElement {
public:
    CCursor();
    ~CCursor() override;

    void Init(ID3D11DeviceContext* context) override;
    void Update(double dt) override;
    void Render(ID3D11DeviceContext* context, const DirectX::SimpleMath::Matrix* viewProj) override;
    void SetDirection(const DirectX::XMFLOAT3& direction);
    // Lets go of what Init made and forgets its images, so that the renderer's teardown
    // can have them gone before its headset devices shut down; the cursor draws nothing
    // afterwards. Close, like Click, does nothing for the cursor.
    void ReleaseDrawingObjects();

    float m_elapsed = 0.0f;
    float m_threshold = 1.0f;
    std::unique_ptr<DirectX::PrimitiveBatch<DirectX::VertexPositionTexture>> m_batch;
    std::unique_ptr<DirectX::CommonStates> m_states;
    CursorState m_state = Idle;
    std::unordered_map<int, CTexture*> m_textures;
    DirectX::VertexPositionTexture m_quad[4];
    DirectX::XMFLOAT3 m_direction{0.0f, 0.0f, 0.0f};
    CSceneElement* m_hovered = nullptr;
    bool m_pointerMode = true;
};
