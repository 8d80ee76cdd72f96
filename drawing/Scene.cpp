/*
 * Holds the aimable elements and the optional cursor. Update clears the hover, updates each
 * element and hit-tests it against the cursor's direction. Draw renders them under one
 * view-projection. Click hit-tests again and clicks the hit element unless the cursor is in
 * pointer mode.
 */
#include "drawing/Scene.h"

#include "drawing/Camera.h"
#include "drawing/Cursor.h"

using DirectX::SimpleMath::Matrix;

CScene::CScene(CDrawingBase* owner) : m_owner(owner) {}

void CScene::Draw(CCamera* camera, ID3D11DeviceContext* context) {
    Matrix viewProj = *camera->GetView() * *camera->GetProjection();
    for (CSceneElement* element : m_elements) element->Render(context, &viewProj);
    // Last, so that the cursor lies over everything else.
    if (m_cursor) m_cursor->Render(context, &viewProj);
}

void CScene::Update(double dt) {
    if (m_cursor) m_cursor->m_hovered = nullptr;
    for (CSceneElement* element : m_elements) {
        element->Update(dt);
        // Each hit overwrites the last, so with overlaps the last hit in the set's unspecified
        // order stays hovered, while Click keeps the first.
        if (m_cursor && element->HitTest(m_cursor->m_direction)) m_cursor->m_hovered = element;
    }
    if (m_cursor) m_cursor->Update(dt);
}

void CScene::Click() {
    if (!m_cursor) return;
    m_cursor->m_hovered = nullptr;
    for (CSceneElement* element : m_elements) {
        if (element->HitTest(m_cursor->m_direction)) {
            m_cursor->m_hovered = element;
            break;
        }
    }
    // In pointer mode the input manager acts on the hovered element itself.
    if (m_cursor->m_hovered && !m_cursor->m_pointerMode) m_cursor->m_hovered->Click();
}
