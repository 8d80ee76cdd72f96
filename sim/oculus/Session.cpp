/*
 * Implements one simulated headset session. It gives the client fixed display data, and reads head
 * pose and remote buttons from the environment's script at the session's current moment. It owns
 * the swap chains and mirror textures it creates and identifies them by their addresses.
 * SubmitFrame checks the layers, numbers the frame and hands the first eye layer's images to the
 * eye writer and mirror window. It then waits on the pacer for the next refresh before letting the
 * script follow the new moment. Status turns scripted recentres into a flag that stays set until
 * ClearRecenter.
 */
#include "oculus/Session.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "oculus/Errors.h"

namespace sim::oculus {
namespace {

// The virtual headset: a panel of 640 x 800 pixels per eye behind lenses that see a
// little further outwards than inwards, at 90 Hz.
constexpr float kPixelsPerTanAngle = 320.0f;
// Each eye is given as up, down, left and right tangents: the left eye sees 1.1 to the left and
// 0.95 to the right, and the right eye the mirror image, so outward exceeds inward.
constexpr ovrFovPort kDefaultFov[2] = {{1.2f, 1.2f, 1.1f, 0.95f}, {1.2f, 1.2f, 0.95f, 1.1f}};
constexpr ovrFovPort kMaxFov[2] = {{1.3f, 1.3f, 1.2f, 1.05f}, {1.3f, 1.3f, 1.05f, 1.2f}};
constexpr ovrSizei kResolution{1280, 800};
constexpr float kRefreshRate = 90.0f;
constexpr float kHalfInterpupillaryDistance = 0.032f;
constexpr std::int32_t kHmdType = 14;
constexpr unsigned kTrackingCapsOrientation = 0x0010;

// Handles are the objects' own addresses cast to the handle type, so lookup compares each pointer;
// an unknown or already destroyed handle yields null.
template <typename Handle, typename Object>
Object* Find(const std::vector<std::unique_ptr<Object>>& objects, Handle handle) {
    for (const auto& object : objects) {
        if (reinterpret_cast<Handle>(object.get()) == handle) return object.get();
    }
    return nullptr;
}

// Removes and frees the object behind the handle; an unknown handle leaves the list unchanged.
template <typename Handle, typename Object>
void Erase(std::vector<std::unique_ptr<Object>>& objects, Handle handle) {
    std::erase_if(objects, [handle](const std::unique_ptr<Object>& object) {
        return reinterpret_cast<Handle>(object.get()) == handle;
    });
}

}  // namespace

CSession::CSession(double begin)
    : m_begin(begin),
      m_script(CScript::FromEnvironment()),
      m_pacer(kRefreshRate),
      m_mirror("Lumaview simulated Oculus headset") {}

ovrHmdDesc CSession::HmdDesc() {
    ovrHmdDesc desc{};
    desc.Type = kHmdType;
    // snprintf truncates to each fixed-size field and keeps it terminated.
    std::snprintf(desc.ProductName, sizeof(desc.ProductName), "%s", "Lumaview Simulated Headset");
    std::snprintf(desc.Manufacturer, sizeof(desc.Manufacturer), "%s", "Lumaview");
    desc.VendorId = 0x2833;
    desc.ProductId = 0x0031;
    std::snprintf(desc.SerialNumber, sizeof(desc.SerialNumber), "%s", "LVSIM0000001");
    desc.FirmwareMajor = 3;
    desc.FirmwareMinor = 2;
    desc.AvailableTrackingCaps = kTrackingCapsOrientation;
    desc.DefaultTrackingCaps = kTrackingCapsOrientation;
    for (int eye = 0; eye < ovrEye_Count; ++eye) {
        desc.DefaultEyeFov[eye] = kDefaultFov[eye];
        desc.MaxEyeFov[eye] = kMaxFov[eye];
    }
    desc.Resolution = kResolution;
    desc.DisplayRefreshRate = kRefreshRate;
    return desc;
}

// Width comes from the horizontal tangents and height from the vertical, times 320 pixels per
// tangent and the client's density. For example, the left default fov at 1.0 gives
// lround(2.05*320)=656 by lround(2.4*320)=768. Each side is at least 1, so a zero fov or density
// still yields a size.
ovrSizei CSession::FovTextureSize(ovrFovPort fov, float pixelsPerDisplayPixel) {
    const float scale = kPixelsPerTanAngle * pixelsPerDisplayPixel;
    const auto side = [scale](float tangents) {
        return std::max(1, static_cast<int>(std::lround(tangents * scale)));
    };
    return {side(fov.LeftTan + fov.RightTan), side(fov.UpTan + fov.DownTan)};
}

ovrEyeRenderDesc CSession::RenderDesc(ovrEyeType eye, ovrFovPort fov) {
    ovrEyeRenderDesc desc{};
    desc.Eye = eye;
    desc.Fov = fov;
    // The 1280-pixel panel is split in two: the left eye gets x 0..639 and the right eye starts at
    // 640, both 800 high.
    const int eyeWidth = kResolution.w / 2;
    desc.DistortedViewport = {{eye == ovrEye_Right ? eyeWidth : 0, 0}, {eyeWidth, kResolution.h}};
    desc.PixelsPerTanAngleAtCenter = {kPixelsPerTanAngle, kPixelsPerTanAngle};
    // Each eye sits 0.032 to one side of the head centre, with the left eye negative.
    desc.HmdToEyeOffset = {
        eye == ovrEye_Right ? kHalfInterpupillaryDistance : -kHalfInterpupillaryDistance, 0.0f,
        0.0f};
    return desc;
}

ovrTrackingState CSession::TrackingState(double absTime) const {
    // The script is sampled at the moment for absTime, which also carries the count of frames
    // submitted so far.
    const HeadState head = m_script.HeadAt(m_script.At(MomentAt(absTime)));
    ovrTrackingState state{};
    state.HeadPose.ThePose.Orientation = {head.orientation.x, head.orientation.y,
                                          head.orientation.z, head.orientation.w};
    state.HeadPose.TimeInSeconds = absTime;
    state.StatusFlags = head.tracked ? ovrStatus_OrientationTracked : 0u;
    // Hands and the calibrated origin get w = 1, so their orientations are identity quaternions
    // rather than all zero.
    for (ovrPoseStatef& hand : state.HandPoses) hand.ThePose.Orientation.w = 1.0f;
    state.CalibratedOrigin.Orientation.w = 1.0f;
    return state;
}

ovrResult CSession::InputState(ovrControllerType type, ovrInputState* state, double now) const {
    if (!state) return Fail(kErrorInvalidParameter, "No input state given");
    // The state is zeroed and time-stamped before the type check, so a failed call still leaves a
    // zeroed state with its time.
    std::memset(state, 0, sizeof(*state));
    state->TimeInSeconds = now;
    // Any mask that includes the remote passes, but only the remote is reported; a mask without it
    // fails as not connected.
    if (!(type & ovrControllerType_Remote)) {
        return Fail(kErrorDeviceUnavailable, "Controller not connected");
    }
    state->ControllerType = ovrControllerType_Remote;
    if (m_script.EnterHeldAt(m_script.At(MomentAt(now)))) state->Buttons = ovrButton_Enter;
    return ovrSuccess;
}

Moment CSession::MomentAt(double now) const { return {now - m_begin, m_framesSubmitted}; }

// One refresh ahead: at 90 Hz this is now plus about 0.0111 s.
double CSession::PredictedDisplayTime(double now) const { return now + 1.0 / m_pacer.RefreshHz(); }

SessionStatus CSession::Status(double now) {
    const Moment moment = MomentAt(now);
    // Checks the whole span since the previous poll, so a scripted recentre is caught even if
    // polls are sparse. The flag then stays set across polls until ClearRecenter.
    if (m_script.RecenterBetween(m_script.At(m_statusPolled), m_script.At(moment))) {
        m_recenterPending = true;
    }
    m_statusPolled = moment;
    return {1, 1, 1, 0, 0, m_recenterPending ? ovrBool(1) : ovrBool(0)};
}

ovrResult CSession::CreateSwapChain(IUnknown* device, const ovrTextureSwapChainDesc* desc,
                                    ovrTextureSwapChain* out) {
    if (!desc || !out) return Fail(kErrorInvalidParameter, "No swap chain description or result");
    *out = nullptr;
    std::unique_ptr<CSwapChain> chain;
    if (ovrResult result = CSwapChain::Create(device, *desc, chain); OVR_FAILURE(result)) {
        return result;
    }
    *out = reinterpret_cast<ovrTextureSwapChain>(chain.get());
    // The session owns the chain; the handle stays valid until DestroySwapChain or the session is
    // destroyed.
    m_swapChains.push_back(std::move(chain));
    return ovrSuccess;
}

CSwapChain* CSession::FindSwapChain(ovrTextureSwapChain chain) const {
    return chain ? Find(m_swapChains, chain) : nullptr;
}

void CSession::DestroySwapChain(ovrTextureSwapChain chain) { Erase(m_swapChains, chain); }

ovrResult CSession::CreateMirrorTexture(IUnknown* device, const ovrMirrorTextureDesc* desc,
                                        ovrMirrorTexture* out) {
    if (!desc || !out) return Fail(kErrorInvalidParameter, "No mirror description or result");
    *out = nullptr;
    std::unique_ptr<CMirrorTexture> mirror;
    if (ovrResult result = CMirrorTexture::Create(device, *desc, mirror); OVR_FAILURE(result)) {
        return result;
    }
    *out = reinterpret_cast<ovrMirrorTexture>(mirror.get());
    m_mirrorTextures.push_back(std::move(mirror));
    return ovrSuccess;
}

CMirrorTexture* CSession::FindMirrorTexture(ovrMirrorTexture mirror) const {
    return mirror ? Find(m_mirrorTextures, mirror) : nullptr;
}

void CSession::DestroyMirrorTexture(ovrMirrorTexture mirror) { Erase(m_mirrorTextures, mirror); }

ovrResult CSession::SubmitFrame(const ovrLayerHeader* const* layers, unsigned layerCount,
                                double now) {
    // A zero count with null layers is allowed and submits an empty frame.
    if (layerCount && !layers) return Fail(kErrorInvalidParameter, "No layer list given");
    const ovrLayerEyeFov* eyes = nullptr;
    for (unsigned i = 0; i < layerCount; ++i) {
        const ovrLayerHeader* layer = layers[i];
        // Null and disabled layers are skipped; any other non-eye-fov type rejects the whole frame
        // before the frame counter moves.
        if (!layer || layer->Type == ovrLayerType_Disabled) continue;
        if (layer->Type != ovrLayerType_EyeFov)
            return Fail(kErrorUnsupported, "Unsupported layer type");
        const auto* eyeLayer = reinterpret_cast<const ovrLayerEyeFov*>(layer);
        for (ovrTextureSwapChain chain : eyeLayer->ColorTexture) {
            if (!chain) continue;
            const CSwapChain* found = FindSwapChain(chain);
            if (!found) return Fail(kErrorInvalidParameter, "Invalid texture swap chain");
            if (!found->Committed()) {
                return Fail(kErrorInvalidOperation, "Texture swap chain never committed");
            }
        }
        // Only the first eye layer is presented; later ones are only validated.
        if (!eyes) eyes = eyeLayer;
    }
    // The frame takes the count before the increment, so the first submission is frame 0, and
    // MomentAt afterwards already counts it.
    const std::int64_t frame = m_framesSubmitted++;
    if (eyes) Present(*eyes, frame, now - m_begin);
    // Blocks until the next refresh, pacing the client's loop; the script then follows the moment
    // for this call's now.
    m_pacer.Wait();
    m_script.Follow(MomentAt(now));
    return ovrSuccess;
}

void CSession::Present(const ovrLayerEyeFov& layer, std::int64_t frame, double seconds) {
    // Read-back copies GPU textures, so it is skipped unless the writer wants this frame number or
    // the mirror wants this time since the session began.
    const bool write = m_eyeWriter.Wants(frame);
    const bool show = m_mirror.Wants(seconds);
    if (!write && !show) return;
    EyeImage images[ovrEye_Count];
    for (int eye = 0; eye < ovrEye_Count; ++eye) {
        CSwapChain* chain = FindSwapChain(layer.ColorTexture[eye]);
        // An eye whose chain is gone or cannot be read back gets an empty image, which the writer
        // skips and the mirror still receives.
        if (!chain || !chain->ReadBack(layer.Viewport[eye], images[eye])) images[eye] = {};
    }
    if (write) {
        for (int eye = 0; eye < ovrEye_Count; ++eye) {
            if (!images[eye].rgba.empty()) m_eyeWriter.Write(frame, eye, images[eye]);
        }
    }
    if (show) m_mirror.Show(images[0], images[1], seconds);
}

}  // namespace sim::oculus
