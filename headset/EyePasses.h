#pragma once
// The three passes that draw one eye for either headset device: the video on the
// inside-out mesh, the panel quad in front of the wearer (while it is switched on and
// wanted), and the scene (the control-panel page and the dwell cursor). The shaders
// read the two layouts below at register b0.

#include <cstdint>

#include "drawing/toolkit/SimpleMath.h"

class CCamera;
class CDrawingBase;
class CVRDevice;

struct VideoConstants {
    DirectX::SimpleMath::Matrix worldViewProj;  // row vectors: p × M
    std::int32_t displayFormat;
    std::int32_t eye;
    std::int32_t one;
    std::int32_t background;
    float gaze[3];
    float pad;
};
static_assert(sizeof(VideoConstants) == 96);

struct PanelConstants {
    DirectX::SimpleMath::Matrix panelWorldViewProj;
    DirectX::SimpleMath::Matrix panelWorld;
    // A copy of the same eye's VideoConstants words 64 to 79.
    std::int32_t displayFormat;
    std::int32_t eye;
    std::int32_t one;
    std::int32_t background;
};
static_assert(sizeof(PanelConstants) == 144);

// One eye as the device's frame has prepared it: the eye's target and depth view are
// bound and cleared on the renderer's context, the camera holds the eye index, the
// viewport and the frame's view and projection.
struct EyeView {
    CCamera* camera;
    DirectX::SimpleMath::Matrix viewProj;  // the camera's view × projection
    DirectX::SimpleMath::Matrix world;     // the video mesh's world matrix
    DirectX::SimpleMath::Vector3 forward;  // unit, scene space
    DirectX::SimpleMath::Vector3 gaze;
};

void DrawEyePasses(CVRDevice& device, CDrawingBase& renderer, const EyeView& eye);

// One step of the panel quad's distance toward its target, never past it.
float StepPanelDistance(float distance, float target);
