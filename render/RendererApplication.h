#pragma once
// The application as the renderer calls it: the renderer's tree parent, taken at
// start-up. Its one call comes from the renderer's Render, which the application's frame
// runs on the main thread only.

#include "d3d11/D3D11.h"

class IRendererApplication {
public:
    // The desktop pass: the desktop page draws itself into the target bound on `context`.
    virtual void RenderDesktopPage(ID3D11DeviceContext* context) = 0;

protected:
    ~IRendererApplication() = default;
};
