#pragma once
// The objects in the headset view that the wearer can aim at, and the scene that
// updates, hit-tests and draws them around the dwell cursor.

#include <unordered_set>

#include "d3d11/D3D11.h"
#include "drawing/toolkit/SimpleMath.h"

class CCamera;
class CCursor;
class CDrawingBase;
class CScene;

class CSceneElement {
public:
    virtual ~CSceneElement() = default;
    virtual void Init(ID3D11DeviceContext* /*context*/) {}
    virtual void Close() {}
    virtual void Update(double /*dt*/) {}
    virtual void Render(ID3D11DeviceContext* /*context*/,
                        const DirectX::SimpleMath::Matrix* /*viewProj*/) {}
    virtual void Click() {}
    virtual bool HitTest(DirectX::XMFLOAT3 /*direction*/) { return false; }

    CScene* m_scene = nullptr;
    bool m_visible = true;
};

class CScene {
public:
    explicit CScene(CDrawingBase* owner);

    void Draw(CCamera* camera, ID3D11DeviceContext* context);
    void Update(double dt);
    void Click();

    // The cursor draws with its programs and buffers.
    CDrawingBase* m_owner;
    CCursor* m_cursor = nullptr;
    std::unordered_set<CSceneElement*> m_elements;
};
