/*
 * Caches the view and projection matrices, rebuilding each in its getter only while its dirty flag
 * is set; SetProjection installs a supplied projection and clears that flag.
 */
#include "drawing/Camera.h"

#include <cstring>

using DirectX::SimpleMath::Matrix;
using DirectX::SimpleMath::Vector3;

CCamera g_Camera({0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 1.0f}, {0.0f, 1.0f, 0.0f});

CCamera::CCamera(const DirectX::XMFLOAT3& position, const DirectX::XMFLOAT3& direction,
                 const DirectX::XMFLOAT3& up)
    : m_position(position), m_up(up), m_direction(direction) {
    GetView();
    GetProjection();
}

const Matrix* CCamera::GetView() {
    if (m_viewDirty) {
        Vector3 position(m_position);
        // Looks from the position towards a point one direction step ahead of it, with m_up as the
        // up vector.
        m_view = Matrix::CreateLookAt(position, position + Vector3(m_direction), Vector3(m_up));
        m_viewDirty = false;
    }
    return &m_view;
}

const Matrix* CCamera::GetProjection() {
    if (m_projectionDirty) {
        m_projection = Matrix::CreatePerspectiveFieldOfView(m_fovY, m_aspectRatio, m_nearZ, m_farZ);
        m_projectionDirty = false;
    }
    return &m_projection;
}

void CCamera::SetProjection(const Matrix* matrix) {
    std::memcpy(&m_projection, matrix, sizeof(Matrix));
    m_projectionDirty = false;
}
