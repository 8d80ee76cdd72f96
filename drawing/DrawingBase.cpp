#include "drawing/DrawingBase.h"

#include <utility>

CDrawingBase::CDrawingBase(std::string name, ISystem* parent)
    : ISystem(std::move(name), parent), m_scene(this) {}

const CDrawingBase::ComPtr<ID3D11Buffer>* CDrawingBase::ActiveEyeConstants() { return nullptr; }
