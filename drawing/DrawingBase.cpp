/*
 * Gives the scene this object as its owner, through which the cursor finds the renderer's
 * programs, and releases what the headset devices draw with.
 */
#include "drawing/DrawingBase.h"

#include <utility>

CDrawingBase::CDrawingBase(std::string name, ISystem* parent)
    : ISystem(std::move(name), parent), m_scene(this) {}

const CDrawingBase::ComPtr<ID3D11Buffer>* CDrawingBase::ActiveEyeConstants() { return nullptr; }

void CDrawingBase::ReleaseSceneObjects() {
    m_panelBatch.reset();
    m_cursor.ReleaseDrawingObjects();
    m_scene.m_elements.clear();
    m_cursorTriggeredTexture.Release();
    m_cursorStaringTexture.Release();
    m_cursorNormalTexture.Release();
    m_cursorPixelShader.Reset();
    m_cursorVertexShader.Reset();
}
