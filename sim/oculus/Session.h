#pragma once
// One session of the simulated headset: its description, the scripted head and
// remote, the textures handed out, and the frames submitted (paced, written as eye
// images and shown in the mirror window).

#include <cstdint>
#include <memory>
#include <vector>

#include "common/SimHeadset.h"
#include "oculus/Textures.h"
#include "ovr/OVRTypes.h"

namespace sim::oculus {

// The headset's standing state as the runtime reports it (never read by the client).
struct SessionStatus {
    ovrBool IsVisible;
    ovrBool HmdPresent;
    ovrBool HmdMounted;
    ovrBool DisplayLost;
    ovrBool ShouldQuit;
    ovrBool ShouldRecenter;
};

class CSession {
public:
    // `begin`: the runtime's clock when the session is made; the script counts from it.
    explicit CSession(double begin);
    CSession(const CSession&) = delete;
    CSession& operator=(const CSession&) = delete;

    static ovrHmdDesc HmdDesc();
    static ovrSizei FovTextureSize(ovrFovPort fov, float pixelsPerDisplayPixel);
    static ovrEyeRenderDesc RenderDesc(ovrEyeType eye, ovrFovPort fov);

    ovrTrackingState TrackingState(double absTime) const;
    ovrResult InputState(ovrControllerType type, ovrInputState* state, double now) const;
    double PredictedDisplayTime(double now) const;
    SessionStatus Status(double now);
    void ClearRecenter() { m_recenterPending = false; }

    ovrResult CreateSwapChain(IUnknown* device, const ovrTextureSwapChainDesc* desc,
                              ovrTextureSwapChain* out);
    // Null for a chain this session did not make (or has destroyed).
    CSwapChain* FindSwapChain(ovrTextureSwapChain chain) const;
    void DestroySwapChain(ovrTextureSwapChain chain);
    ovrResult CreateMirrorTexture(IUnknown* device, const ovrMirrorTextureDesc* desc,
                                  ovrMirrorTexture* out);
    CMirrorTexture* FindMirrorTexture(ovrMirrorTexture mirror) const;
    void DestroyMirrorTexture(ovrMirrorTexture mirror);

    // Takes a frame: the eye images of the first eye layer are read back when the eye
    // writer or the mirror wants them, then the call waits for the next refresh.
    ovrResult SubmitFrame(const ovrLayerHeader* const* layers, unsigned layerCount, double now);

private:
    void Present(const ovrLayerEyeFov& layer, std::int64_t frame, double seconds);
    // The session's moment at `now` on the runtime's clock, in the frame being drawn.
    Moment MomentAt(double now) const;

    double m_begin;
    CScript m_script;
    CPacer m_pacer;
    CEyeWriter m_eyeWriter;
    CMirror m_mirror;
    std::int64_t m_framesSubmitted = 0;
    Moment m_statusPolled{-1.0, -1};  // before the session: a recentre at 0 is reported
    bool m_recenterPending = false;
    std::vector<std::unique_ptr<CSwapChain>> m_swapChains;
    std::vector<std::unique_ptr<CMirrorTexture>> m_mirrorTextures;
};

}  // namespace sim::oculus
