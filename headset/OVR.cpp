/*
 * Drives a headset through the runtime. Init creates the session, per-eye swap chains and depth
 * buffers, the mirror texture, the two cameras and the constant buffers. Render runs once per
 * frame: it polls the remote and reads head tracking, serves a pending recentring, draws each eye
 * through DrawEyePasses into its chain's current texture, and submits one eye-FOV layer. Shutdown
 * releases everything in reverse. Render dereferences both chains and uses m_context without
 * checks, so it needs an Init that ran to the end.
 */
#include "headset/OVR.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <iostream>

#include "core/Globals.h"
#include "core/Helpers.h"
#include "headset/EyePasses.h"
#include "headset/ovrloader/OVRMath.h"
#include "headset/ovrloader/OVRResult.h"
#include "drawing/DrawingBase.h"
#include "drawing/Texture.h"
#include "win32/User.h"

using DirectX::SimpleMath::Matrix;
using DirectX::SimpleMath::Quaternion;
using DirectX::SimpleMath::Vector3;

namespace {

// Just under π: the recentring adds this to the measured yaw.
constexpr float kHalfTurn = 3.1415925f;
static_assert(std::bit_cast<std::uint32_t>(kHalfTurn) == 0x40490FDAu);

constexpr float kEyeNear = 0.01f;
constexpr float kEyeFar = 10000.0f;
// The video mesh is drawn three times its size around the wearer.
constexpr float kMeshScale = 3.0f;

// Straight ahead is -Z: the facing, the gaze and the recentring heading are all found by rotating
// this vector.
const Vector3 kAhead(0.0f, 0.0f, -1.0f);

// The runtime's projection for the field of view, in the row-vector form.
Matrix EyeProjection(const ovrFovPort& fov) {
    const ovrMatrix4f m = ProjectionFromFov(fov, kEyeNear, kEyeFar, 0);
    Matrix result;
    for (int r = 0; r < 4; ++r) {
        // The runtime's matrix is for column vectors; copying M[c][r] into m[r][c] transposes it
        // into the p × M form the cameras use.
        for (int c = 0; c < 4; ++c) result.m[r][c] = m.M[c][r];
    }
    return result;
}

Vector3 Rotate(const Vector3& v, const Quaternion& q) { return DirectX::XMVector3Rotate(v, q); }

[[noreturn]] void FailStartUp(const char* text) {
    // Shows the text in a message box, then ends the process with -1.
    MessageBoxA(nullptr, text, "VudozuvIVPlayer", MB_ICONERROR);
    std::exit(-1);
}

}  // namespace

COVR::COVR(ISystem* parent) : CVRDevice("OVRMgr", parent) {}

COVR::~COVR() { Shutdown(); }

void COVR::Init() {
    CDrawingBase& renderer = Renderer();
    ID3D11Device* device = renderer.m_device.Get();
    LimitFrameLatency(device);

    // Without the runtime nothing can run, so the process ends here with -1.
    if (!CheckOVRResult(ovr_Initialize(nullptr), "Failed to initialize libOVR")) {
        MessageBoxW(nullptr, L"Failed to initialize Oculus Runtime", nullptr, 0);
        std::exit(-1);
    }
    std::cout << "Oculus Runtime Version: " << ovr_GetVersionString() << std::endl;

    // No headset: the runtime stays up, and the renderer tries SteamVR.
    if (!CheckOVRResult(ovr_Create(&m_session, &m_luid), "Failed to create HMD handle")) return;

    m_hmdDesc = ovr_GetHmdDesc(m_session);
    std::cout << "HMD: " << m_hmdDesc.ProductName << " - " << m_hmdDesc.FirmwareMajor << "."
              << m_hmdDesc.FirmwareMinor << "  " << std::endl;

    // The sizes are kept so the cameras' viewports below match each eye's texture.
    ovrSizei sizes[ovrEye_Count]{};
    for (int eye = 0; eye < ovrEye_Count; ++eye) {
        // Each eye's texture size is the runtime's suggestion for its default field of view at a
        // pixel density of 1.0.
        const ovrSizei size = ovr_GetFovTextureSize(m_session, static_cast<ovrEyeType>(eye),
                                                    m_hmdDesc.DefaultEyeFov[eye], 1.0f);
        sizes[eye] = size;
        std::cout << "Ideal size: " << size.w << "x" << size.h << std::endl;
        m_eyeChains[eye] = std::make_unique<CEyeTextureChain>();
        m_eyeChains[eye]->Init(m_session, size.w, size.h, &renderer);
        // The depth buffer takes the chain's exact size, so both can be bound together.
        m_depthBuffers[eye] = std::make_unique<CEyeDepthBuffer>(device, size.w, size.h);
        m_eyeViewports[eye] = ovrRecti{{0, 0}, size};
        // A null m_chain is how a failed chain shows here; the process then exits.
        if (!m_eyeChains[eye]->m_chain) FailStartUp("Failed to create texture.");
    }

    // The mirror takes the window's size; a failure is only reported, and start-up goes on.
    m_mirrorDesc = ovrMirrorTextureDesc{OVR_FORMAT_R8G8B8A8_UNORM_SRGB, g_WindowWidth,
                                        g_WindowHeight, 0};
    CheckOVRResult(ovr_CreateMirrorTextureDX(m_session, device, &m_mirrorDesc, &m_mirrorTexture),
                   "Failed to create mirror texture");

    for (int eye = 0; eye < ovrEye_Count; ++eye) {
        m_eyeRenderDesc[eye] = ovr_GetRenderDesc(m_session, static_cast<ovrEyeType>(eye),
                                                 m_hmdDesc.DefaultEyeFov[eye]);
    }

    CCamera* cameras[ovrEye_Count] = {&m_leftCamera, &m_rightCamera};
    for (int eye = 0; eye < ovrEye_Count; ++eye) {
        // Eye index, full-texture viewport and projection are set once here; Render refreshes only
        // the projection.
        cameras[eye]->m_eye = eye;
        cameras[eye]->m_viewport = D3D11_VIEWPORT{0.0f, 0.0f, static_cast<float>(sizes[eye].w),
                                                  static_cast<float>(sizes[eye].h), 0.0f, 1.0f};
        const Matrix projection = EyeProjection(m_eyeRenderDesc[eye].Fov);
        cameras[eye]->SetProjection(&projection);
    }

    // m_context must be set here, because Render draws on it directly.
    m_context = renderer.m_context.Get();
    CreateConstantBuffers(device);

    auto background = std::make_unique<CWin7Surface>();
    background->CreateFromFile(device, L"torvanebg.yuv", 1920, 1080);
    m_backgroundSurface = std::move(background);

    // This flag is set only at the end, so Shutdown does nothing after the early return at
    // ovr_Create.
    m_initialized = true;
}

void COVR::Shutdown() {
    if (!m_initialized) return;
    std::cerr << "OVR Terminated" << std::endl;
    m_initialized = false;
    // Release order is the mirror, then the chains and depth buffers, then the session, then the
    // runtime. The chains destroy their runtime chain with the session, so they must go before
    // ovr_Destroy.
    if (m_mirrorTexture) ovr_DestroyMirrorTexture(m_session, m_mirrorTexture);
    m_mirrorTexture = nullptr;
    for (int eye = 0; eye < ovrEye_Count; ++eye) {
        m_eyeChains[eye].reset();
        m_depthBuffers[eye].reset();
    }
    ovr_Destroy(m_session);
    m_session = nullptr;
    ovr_Shutdown();
}

void COVR::PollRemote() {
    // On failure the error info is fetched, and both the last remote state and m_enterHeld are
    // kept.
    if (OVR_FAILURE(ovr_GetInputState(m_session, ovrControllerType_Remote, &m_remoteState))) {
        ovrErrorInfo error{};
        ovr_GetLastErrorInfo(&error);
        return;
    }
    // Edge detection: the pause toggles once per press, however many frames the button stays down.
    if (m_remoteState.Buttons & ovrButton_Enter) {
        if (!m_enterHeld && m_app) m_app->TogglePlayerPause();
        m_enterHeld = true;
    } else {
        m_enterHeld = false;
    }
}

void COVR::Render() {
    CDrawingBase& renderer = Renderer();
    TakeApplication();
    PollRemote();

    ID3D11Buffer* videoConstants = m_videoConstants.Get();
    // Before any eye is drawn, the video block goes to vertex-stage slot 0 and the renderer's
    // sampler to pixel-stage slot 0.
    m_context->VSSetConstantBuffers(0, 1, &videoConstants);
    ID3D11SamplerState* sampler = renderer.m_sampler.Get();
    m_context->PSSetSamplers(0, 1, &sampler);

    ovrVector3f offsets[ovrEye_Count];
    for (int eye = 0; eye < ovrEye_Count; ++eye) {
        // The eye descriptions are fetched again each frame, and their offsets feed the pose
        // prediction.
        m_eyeRenderDesc[eye] = ovr_GetRenderDesc(m_session, static_cast<ovrEyeType>(eye),
                                                 m_hmdDesc.DefaultEyeFov[eye]);
        offsets[eye] = m_eyeRenderDesc[eye].HmdToEyeOffset;
    }

    const double displayTime = ovr_GetPredictedDisplayTime(m_session, 0);
    // Head orientation comes from the state predicted for the display time. The eye poses are
    // predicted separately and go only into the layer, with sampleTime updated through its
    // pointer.
    const ovrTrackingState tracking = ovr_GetTrackingState(m_session, displayTime, 1);
    double sampleTime = ovr_GetTimeInSeconds();
    ovrPosef eyePoses[ovrEye_Count]{};
    PredictEyePoses(m_session, m_frameIndex, 1, offsets, eyePoses, &sampleTime);

    const ovrQuatf& tracked = tracking.HeadPose.ThePose.Orientation;
    const Quaternion head(tracked.x, tracked.y, tracked.z, tracked.w);
    // q is the head orientation combined with the recentring base; forward and up follow from it.
    const Quaternion q = CombineOrientations(head, m_baseOrientation);
    const Vector3 forward = Rotate(kAhead, q);
    const Vector3 up = Rotate(Vector3::UnitY, q);

    // The horizontal direction faced now becomes straight ahead from the next frame on.
    bool recentred = false;
    // A request waits while orientation is not tracked; until it is served, the gaze below stays
    // in raw head space.
    if (m_recenterRequested && (tracking.StatusFlags & ovrStatus_OrientationTracked)) {
        const Vector3 f = Rotate(kAhead, head);
        // Heading of the raw head facing: f = (0, 0, -1) gives atan2(-0, -1) = -π, so the base yaw
        // becomes -π + kHalfTurn, about 0.
        m_startYaw = static_cast<float>(
            std::atan2(-static_cast<double>(f.x), static_cast<double>(f.z)));
        m_recenterRequested = false;
        std::cerr << "Starting yaw " << m_startYaw << "\n";
        // The new base takes effect only from the next frame, since q, forward and up were already
        // built with the old one.
        m_baseOrientation = MakeYawQuaternion(m_startYaw + kHalfTurn);
        recentred = true;
    }

    const Vector3 headGaze = Rotate(kAhead, head);
    const Vector3 gaze = m_recenterRequested ? headGaze : Rotate(headGaze, m_baseOrientation);

    // Left-handed look-to from the origin along -forward: with q the identity that is +Z, with +Y
    // up. Head position does not enter the view.
    const Matrix headView =
        DirectX::XMMatrixLookToLH(Vector3::Zero, -forward, up);

    if (!recentred) {
        // For unit vectors this dot is the cosine of the turn since the last frame; a value under
        // 0.8, a turn of more than about 37°, is logged.
        const float turn = forward.Dot(m_lookDirection);
        if (static_cast<double>(turn) < 0.8) std::cerr << turn << "ajpsdof\n";
    }
    m_lookDirection = forward;

    // Uses this frame's forward and the ray from headView, so it runs after both are built and
    // before the eyes are drawn.
    AimPanelAndCursor(forward, PointerRay(headView));

    CCamera* cameras[ovrEye_Count] = {&m_leftCamera, &m_rightCamera};
    for (int eye = 0; eye < ovrEye_Count; ++eye) {
        CEyeTextureChain& chain = *m_eyeChains[eye];
        int index = 0;
        // The current index picks which texture of the chain this frame draws into.
        ovr_GetTextureSwapChainCurrentIndex(chain.m_session, chain.m_chain, &index);
        // A texture the chain did not list at start-up has no view to draw into.
        if (ID3D11RenderTargetView* target = chain.View(index)) {
            ID3D11DepthStencilView* depth =
                m_depthBuffers[eye] ? m_depthBuffers[eye]->m_view.Get() : nullptr;
            const FLOAT black[4] = {0.0f, 0.0f, 0.0f, 1.0f};
            BindAndClearEyeTarget(m_context, target, depth, black);

            CCamera& camera = *cameras[eye];
            const Matrix projection = EyeProjection(m_eyeRenderDesc[eye].Fov);
            camera.SetProjection(&projection);
            // Both eyes share headView; they differ only in the projection from each eye's field
            // of view and in the RenderPose sent in the layer.
            camera.m_view = headView;
            camera.m_viewDirty = false;
            DrawEyePasses(*this, renderer,
                          EyeView{&camera, headView * projection, Matrix::CreateScale(kMeshScale),
                                  forward, gaze});
        }
        // Each chain is committed every frame, drawn into or not, before the frame is submitted.
        ovr_CommitTextureSwapChain(chain.m_session, chain.m_chain);
    }

    ovrLayerEyeFov layer{};
    layer.Header.Type = ovrLayerType_EyeFov;
    layer.Header.Flags = 0;
    for (int eye = 0; eye < ovrEye_Count; ++eye) {
        // One eye-FOV layer carries both chains, the full-texture viewports, the default fields of
        // view and the predicted eye poses.
        layer.ColorTexture[eye] = m_eyeChains[eye]->m_chain;
        layer.Viewport[eye] = m_eyeViewports[eye];
        layer.Fov[eye] = m_hmdDesc.DefaultEyeFov[eye];
        layer.RenderPose[eye] = eyePoses[eye];
    }
    // The sample time updated by the pose prediction travels with the layer.
    layer.SensorSampleTime = sampleTime;
    const ovrLayerHeader* layers[1] = {&layer.Header};
    CheckOVRResult(ovr_SubmitFrame(m_session, m_frameIndex, nullptr, layers, 1),
                   "Failed to submit frame to the HMD");
    // The same frame index went to both the pose prediction and the submit; it moves on only after
    // submitting.
    ++m_frameIndex;
}
