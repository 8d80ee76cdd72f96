#pragma once
// A look-direction camera that rebuilds its view and projection only when marked dirty.
// Owners write the public fields directly and set the matching dirty flag.

#include "d3d11/D3D11.h"
#include "drawing/toolkit/SimpleMath.h"

class CCamera {
public:
    CCamera(const DirectX::XMFLOAT3& position, const DirectX::XMFLOAT3& direction,
            const DirectX::XMFLOAT3& up);

    const DirectX::SimpleMath::Matrix* GetView();
    const DirectX::SimpleMath::Matrix* GetProjection();
    void SetProjection(const DirectX::SimpleMath::Matrix* matrix);

    DirectX::XMFLOAT3 m_position;
    DirectX::XMFLOAT3 m_up;
    DirectX::XMFLOAT3 m_direction;
    float m_nearZ = 0.1f;
    float m_farZ = 1000.0f;
    int m_width = 800;
    int m_height = 600;
    D3D11_VIEWPORT m_viewport{0.0f, 0.0f, 800.0f, 600.0f, 0.0f, 1.0f};
    float m_aspectRatio = 1.33f;
    float m_fovY = 0.75f;
    DirectX::SimpleMath::Matrix m_view;
    DirectX::SimpleMath::Matrix m_projection;
    bool m_viewDirty = true;
    bool m_projectionDirty = true;
    int m_eye = 0;
};

// The desktop camera: input turns it, the headset devices take the mouse pointer's
// ray from its projection. Main thread only.
extern CCamera g_Camera;
