#pragma once
// The OpenVR interfaces this program speaks ("IVRSystem_012", "IVRCompositor_015",
// and the runtime's "IVRClientCore_003" that hands them out), and the entry points
// that find and load a runtime.
//
// A runtime is a shared library that calls these interfaces through virtual tables,
// so each class below lists every virtual function in the runtime's slot order,
// including those nothing here calls: a missing or moved slot would call the wrong
// function. The classes have no data and only pure virtual functions, so g++ lays
// them out as the runtime does. Every enum is a 32-bit int; the records have the
// runtime's sizes (checked below).
//
// Matrices are row major in the column-vector convention: m[r][3] is the
// translation of a 3 x 4 transform.
//
// Threads: the entry points, and the interfaces they return, are used by one thread
// at a time (the thread running frames). Loader.h says how a runtime is found.

#include <cstdint>

namespace vr {

// ---------------------------------------------------------------------------
// Records

struct HmdMatrix34_t {
    float m[3][4];
};

struct HmdMatrix44_t {
    float m[4][4];
};

struct HmdVector2_t {
    float v[2];
};

struct HmdVector3_t {
    float v[3];
};

// Texture coordinates of one eye's lens-corrected sample per colour channel.
struct DistortionCoordinates_t {
    float rfRed[2];
    float rfGreen[2];
    float rfBlue[2];
};

// Triangles of the part of the target the lens never shows.
struct HiddenAreaMesh_t {
    const HmdVector2_t* pVertexData;
    std::uint32_t unTriangleCount;
};

enum ETrackingResult : std::int32_t {
    TrackingResult_Uninitialized = 1,
    TrackingResult_Calibrating_InProgress = 100,
    TrackingResult_Calibrating_OutOfRange = 101,
    TrackingResult_Running_OK = 200,
    TrackingResult_Running_OutOfRange = 201,
};

struct TrackedDevicePose_t {
    HmdMatrix34_t mDeviceToAbsoluteTracking;
    HmdVector3_t vVelocity;         // metres per second, in tracking space
    HmdVector3_t vAngularVelocity;  // radians per second
    ETrackingResult eTrackingResult;
    bool bPoseIsValid;
    bool bDeviceIsConnected;
};

// The texture type: which graphics API the handle belongs to (also the depth range a
// projection is made for).
enum EGraphicsAPIConvention : std::int32_t {
    API_DirectX = 0,  // handle: an ID3D11Texture2D*; depth 0 to 1
    API_OpenGL = 1,   // handle: the GL texture name; depth -1 to 1
};

enum EColorSpace : std::int32_t {
    ColorSpace_Auto = 0,
    ColorSpace_Gamma = 1,
    ColorSpace_Linear = 2,
};

struct Texture_t {
    void* handle;
    EGraphicsAPIConvention eType;
    EColorSpace eColorSpace;
};

// The part of a texture to show, in the texture's own coordinates.
struct VRTextureBounds_t {
    float uMin, vMin;
    float uMax, vMax;
};

// Records the runtime fills through a pointer; nothing here reads them.
struct VREvent_t;
struct VRControllerState_t;
struct Compositor_FrameTiming;
struct Compositor_CumulativeStats;

static_assert(sizeof(HmdMatrix34_t) == 48);
static_assert(sizeof(HmdMatrix44_t) == 64);
static_assert(sizeof(HmdVector3_t) == 12);
static_assert(sizeof(DistortionCoordinates_t) == 24);
static_assert(sizeof(HiddenAreaMesh_t) == 16);
static_assert(sizeof(TrackedDevicePose_t) == 80);
static_assert(sizeof(Texture_t) == 16);
static_assert(sizeof(VRTextureBounds_t) == 16);

// ---------------------------------------------------------------------------
// Values

enum EVREye : std::int32_t { Eye_Left = 0, Eye_Right = 1 };

enum EVRApplicationType : std::int32_t {
    VRApplication_Other = 0,
    VRApplication_Scene = 1,
    VRApplication_Overlay = 2,
    VRApplication_Background = 3,
    VRApplication_Utility = 4,
};

enum EVRInitError : std::int32_t {
    VRInitError_None = 0,
    VRInitError_Unknown = 1,
    VRInitError_Init_InstallationNotFound = 100,
    VRInitError_Init_InstallationCorrupt = 101,
    VRInitError_Init_VRClientDLLNotFound = 102,
    VRInitError_Init_FactoryNotFound = 104,
    VRInitError_Init_InterfaceNotFound = 105,
    VRInitError_Init_HmdNotFound = 108,
    VRInitError_Init_NotInitialized = 109,
    VRInitError_Init_PathRegistryNotFound = 110,
};

enum EVRCompositorError : std::int32_t {
    VRCompositorError_None = 0,
    VRCompositorError_RequestFailed = 1,
    VRCompositorError_IncompatibleVersion = 100,
    VRCompositorError_DoNotHaveFocus = 101,
    VRCompositorError_InvalidTexture = 102,
    VRCompositorError_IsNotSceneApplication = 103,
    VRCompositorError_TextureIsOnWrongDevice = 104,
    VRCompositorError_TextureUsesUnsupportedFormat = 105,
    VRCompositorError_SharedTexturesNotSupported = 106,
    VRCompositorError_IndexOutOfRange = 107,
};

enum EVRSubmitFlags : std::int32_t {
    Submit_Default = 0,
    Submit_LensDistortionAlreadyApplied = 1,
    Submit_GlRenderBuffer = 2,
};

enum ETrackingUniverseOrigin : std::int32_t {
    TrackingUniverseSeated = 0,
    TrackingUniverseStanding = 1,
    TrackingUniverseRawAndUncalibrated = 2,
};

enum ETrackedDeviceClass : std::int32_t {
    TrackedDeviceClass_Invalid = 0,
    TrackedDeviceClass_HMD = 1,
    TrackedDeviceClass_Controller = 2,
    TrackedDeviceClass_TrackingReference = 4,
    TrackedDeviceClass_Other = 1000,
};

enum ETrackedControllerRole : std::int32_t {
    TrackedControllerRole_Invalid = 0,
    TrackedControllerRole_LeftHand = 1,
    TrackedControllerRole_RightHand = 2,
};

enum EDeviceActivityLevel : std::int32_t {
    k_EDeviceActivityLevel_Unknown = -1,
    k_EDeviceActivityLevel_Idle = 0,
    k_EDeviceActivityLevel_UserInteraction = 1,
    k_EDeviceActivityLevel_UserInteraction_Timeout = 2,
    k_EDeviceActivityLevel_Standby = 3,
};

enum ETrackedPropertyError : std::int32_t {
    TrackedProp_Success = 0,
    TrackedProp_WrongDataType = 1,
    TrackedProp_WrongDeviceClass = 2,
    TrackedProp_BufferTooSmall = 3,
    TrackedProp_UnknownProperty = 4,
    TrackedProp_InvalidDevice = 5,
};

// Values of these are only passed through.
enum ETrackedDeviceProperty : std::int32_t { Prop_Invalid = 0 };
enum EVREventType : std::int32_t { VREvent_None = 0 };
enum EVRButtonId : std::int32_t { k_EButton_System = 0 };
enum EVRControllerAxisType : std::int32_t { k_eControllerAxis_None = 0 };
enum EVRFirmwareError : std::int32_t {
    VRFirmwareError_None = 0,
    VRFirmwareError_Success = 1,
    VRFirmwareError_Fail = 2,
};
enum EVRScreenshotType : std::int32_t { VRScreenshotType_None = 0 };

using TrackedDeviceIndex_t = std::uint32_t;
constexpr std::uint32_t k_unMaxTrackedDeviceCount = 16;
constexpr TrackedDeviceIndex_t k_unTrackedDeviceIndex_Hmd = 0;
constexpr TrackedDeviceIndex_t k_unTrackedDeviceIndexInvalid = 0xFFFFFFFF;

inline constexpr const char* IVRClientCore_Version = "IVRClientCore_003";
inline constexpr const char* IVRSystem_Version = "IVRSystem_012";
inline constexpr const char* IVRCompositor_Version = "IVRCompositor_015";

// ---------------------------------------------------------------------------
// Interfaces

// The runtime's own entry object, made by its exported VRClientCoreFactory.
class IVRClientCore {
public:
    virtual EVRInitError Init(EVRApplicationType applicationType, const char* startupInfo) = 0;
    virtual void Cleanup() = 0;
    virtual EVRInitError IsInterfaceVersionValid(const char* interfaceVersion) = 0;
    virtual void* GetGenericInterface(const char* nameAndVersion, EVRInitError* error) = 0;
    virtual bool BIsHmdPresent() = 0;
    virtual const char* GetEnglishStringForHmdError(EVRInitError error) = 0;
    virtual const char* GetIDForVRInitError(EVRInitError error) = 0;
};

class IVRSystem {
public:
    virtual void GetRecommendedRenderTargetSize(std::uint32_t* width, std::uint32_t* height) = 0;
    virtual HmdMatrix44_t GetProjectionMatrix(EVREye eye, float nearZ, float farZ,
                                              EGraphicsAPIConvention convention) = 0;
    virtual void GetProjectionRaw(EVREye eye, float* left, float* right, float* top,
                                  float* bottom) = 0;
    virtual DistortionCoordinates_t ComputeDistortion(EVREye eye, float u, float v) = 0;
    virtual HmdMatrix34_t GetEyeToHeadTransform(EVREye eye) = 0;
    virtual bool GetTimeSinceLastVsync(float* secondsSinceLastVsync,
                                       std::uint64_t* frameCounter) = 0;
    virtual std::int32_t GetD3D9AdapterIndex() = 0;
    virtual void GetDXGIOutputInfo(std::int32_t* adapterIndex) = 0;
    virtual bool IsDisplayOnDesktop() = 0;
    virtual bool SetDisplayVisibility(bool visibleOnDesktop) = 0;
    virtual void GetDeviceToAbsoluteTrackingPose(ETrackingUniverseOrigin origin,
                                                 float predictedSecondsToPhotonsFromNow,
                                                 TrackedDevicePose_t* poses,
                                                 std::uint32_t poseCount) = 0;
    virtual void ResetSeatedZeroPose() = 0;
    virtual HmdMatrix34_t GetSeatedZeroPoseToStandingAbsoluteTrackingPose() = 0;
    virtual HmdMatrix34_t GetRawZeroPoseToStandingAbsoluteTrackingPose() = 0;
    virtual std::uint32_t GetSortedTrackedDeviceIndicesOfClass(
        ETrackedDeviceClass deviceClass, TrackedDeviceIndex_t* indices, std::uint32_t indexCount,
        TrackedDeviceIndex_t relativeToDevice) = 0;
    virtual EDeviceActivityLevel GetTrackedDeviceActivityLevel(TrackedDeviceIndex_t device) = 0;
    virtual void ApplyTransform(TrackedDevicePose_t* outputPose,
                                const TrackedDevicePose_t* trackedDevicePose,
                                const HmdMatrix34_t* transform) = 0;
    virtual TrackedDeviceIndex_t GetTrackedDeviceIndexForControllerRole(
        ETrackedControllerRole role) = 0;
    virtual ETrackedControllerRole GetControllerRoleForTrackedDeviceIndex(
        TrackedDeviceIndex_t device) = 0;
    virtual ETrackedDeviceClass GetTrackedDeviceClass(TrackedDeviceIndex_t device) = 0;
    virtual bool IsTrackedDeviceConnected(TrackedDeviceIndex_t device) = 0;
    virtual bool GetBoolTrackedDeviceProperty(TrackedDeviceIndex_t device,
                                              ETrackedDeviceProperty property,
                                              ETrackedPropertyError* error) = 0;
    virtual float GetFloatTrackedDeviceProperty(TrackedDeviceIndex_t device,
                                                ETrackedDeviceProperty property,
                                                ETrackedPropertyError* error) = 0;
    virtual std::int32_t GetInt32TrackedDeviceProperty(TrackedDeviceIndex_t device,
                                                       ETrackedDeviceProperty property,
                                                       ETrackedPropertyError* error) = 0;
    virtual std::uint64_t GetUint64TrackedDeviceProperty(TrackedDeviceIndex_t device,
                                                         ETrackedDeviceProperty property,
                                                         ETrackedPropertyError* error) = 0;
    virtual HmdMatrix34_t GetMatrix34TrackedDeviceProperty(TrackedDeviceIndex_t device,
                                                           ETrackedDeviceProperty property,
                                                           ETrackedPropertyError* error) = 0;
    virtual std::uint32_t GetStringTrackedDeviceProperty(TrackedDeviceIndex_t device,
                                                         ETrackedDeviceProperty property,
                                                         char* value, std::uint32_t bufferSize,
                                                         ETrackedPropertyError* error) = 0;
    virtual const char* GetPropErrorNameFromEnum(ETrackedPropertyError error) = 0;
    virtual bool PollNextEvent(VREvent_t* event, std::uint32_t eventSize) = 0;
    virtual bool PollNextEventWithPose(ETrackingUniverseOrigin origin, VREvent_t* event,
                                       std::uint32_t eventSize, TrackedDevicePose_t* pose) = 0;
    virtual const char* GetEventTypeNameFromEnum(EVREventType type) = 0;
    virtual HiddenAreaMesh_t GetHiddenAreaMesh(EVREye eye) = 0;
    virtual bool GetControllerState(TrackedDeviceIndex_t device, VRControllerState_t* state) = 0;
    virtual bool GetControllerStateWithPose(ETrackingUniverseOrigin origin,
                                            TrackedDeviceIndex_t device, VRControllerState_t* state,
                                            TrackedDevicePose_t* pose) = 0;
    virtual void TriggerHapticPulse(TrackedDeviceIndex_t device, std::uint32_t axisId,
                                    unsigned short durationMicroseconds) = 0;
    virtual const char* GetButtonIdNameFromEnum(EVRButtonId button) = 0;
    virtual const char* GetControllerAxisTypeNameFromEnum(EVRControllerAxisType axisType) = 0;
    virtual bool CaptureInputFocus() = 0;
    virtual void ReleaseInputFocus() = 0;
    virtual bool IsInputFocusCapturedByAnotherProcess() = 0;
    virtual std::uint32_t DriverDebugRequest(TrackedDeviceIndex_t device, const char* request,
                                             char* responseBuffer,
                                             std::uint32_t responseBufferSize) = 0;
    virtual EVRFirmwareError PerformFirmwareUpdate(TrackedDeviceIndex_t device) = 0;
    virtual void AcknowledgeQuit_Exiting() = 0;
    virtual void AcknowledgeQuit_UserPrompt() = 0;
};

class IVRCompositor {
public:
    virtual void SetTrackingSpace(ETrackingUniverseOrigin origin) = 0;
    virtual ETrackingUniverseOrigin GetTrackingSpace() = 0;
    // Blocks until the compositor wants the next frame, then gives the poses to draw it with.
    virtual EVRCompositorError WaitGetPoses(TrackedDevicePose_t* renderPoseArray,
                                            std::uint32_t renderPoseArrayCount,
                                            TrackedDevicePose_t* gamePoseArray,
                                            std::uint32_t gamePoseArrayCount) = 0;
    virtual EVRCompositorError GetLastPoses(TrackedDevicePose_t* renderPoseArray,
                                            std::uint32_t renderPoseArrayCount,
                                            TrackedDevicePose_t* gamePoseArray,
                                            std::uint32_t gamePoseArrayCount) = 0;
    virtual EVRCompositorError GetLastPoseForTrackedDeviceIndex(TrackedDeviceIndex_t device,
                                                                TrackedDevicePose_t* outputPose,
                                                                TrackedDevicePose_t* gamePose) = 0;
    // bounds may be null: the whole texture.
    virtual EVRCompositorError Submit(EVREye eye, const Texture_t* texture,
                                      const VRTextureBounds_t* bounds, EVRSubmitFlags flags) = 0;
    virtual void ClearLastSubmittedFrame() = 0;
    virtual void PostPresentHandoff() = 0;
    virtual bool GetFrameTiming(Compositor_FrameTiming* timing, std::uint32_t framesAgo) = 0;
    virtual float GetFrameTimeRemaining() = 0;
    virtual void GetCumulativeStats(Compositor_CumulativeStats* stats,
                                    std::uint32_t statsSizeInBytes) = 0;
    virtual void FadeToColor(float seconds, float red, float green, float blue, float alpha,
                             bool background) = 0;
    virtual void FadeGrid(float seconds, bool fadeIn) = 0;
    virtual EVRCompositorError SetSkyboxOverride(const Texture_t* textures,
                                                 std::uint32_t textureCount) = 0;
    virtual void ClearSkyboxOverride() = 0;
    virtual void CompositorBringToFront() = 0;
    virtual void CompositorGoToBack() = 0;
    virtual void CompositorQuit() = 0;
    virtual bool IsFullscreen() = 0;
    virtual std::uint32_t GetCurrentSceneFocusProcess() = 0;
    virtual std::uint32_t GetLastFrameRenderer() = 0;
    virtual bool CanRenderScene() = 0;
    virtual void ShowMirrorWindow() = 0;
    virtual void HideMirrorWindow() = 0;
    virtual bool IsMirrorWindowVisible() = 0;
    virtual void CompositorDumpImages() = 0;
    virtual bool ShouldAppRenderWithLowResources() = 0;
    virtual void ForceInterleavedReprojectionOn(bool forceOn) = 0;
    virtual void ForceReconnectProcess() = 0;
    virtual void SuspendRendering(bool suspend) = 0;
    virtual EVRCompositorError RequestScreenshot(EVRScreenshotType type,
                                                 const char* previewFilename,
                                                 const char* vrFilename) = 0;
    virtual EVRScreenshotType GetCurrentScreenshotType() = 0;
    virtual EVRCompositorError GetMirrorTextureD3D11(EVREye eye, void* d3d11DeviceOrResource,
                                                     void** d3d11ShaderResourceView) = 0;
    virtual EVRCompositorError GetMirrorTextureGL(EVREye eye, std::uint32_t* glTextureId,
                                                  void** glSharedTextureHandle) = 0;
    virtual bool ReleaseSharedGLTexture(std::uint32_t glTextureId, void* glSharedTextureHandle) = 0;
    virtual void LockGLSharedTextureForAccess(void* glSharedTextureHandle) = 0;
    virtual void UnlockGLSharedTextureForAccess(void* glSharedTextureHandle) = 0;
};

// The runtime library's one export.
extern "C" {
using VRClientCoreFactoryFn = void* (*)(const char* interfaceName, int* returnCode);
}

// ---------------------------------------------------------------------------
// Entry points

// Loads the runtime and answers its "IVRSystem_012", or null with *error set. Called
// again while a runtime is loaded, it answers the loaded one.
IVRSystem* VR_Init(EVRInitError* error, EVRApplicationType applicationType);
// Unloads the runtime: the interfaces it gave are gone.
void VR_Shutdown();
// An interface of the loaded runtime. "IVRCompositor_015" answers the program's own
// compositor in front of the runtime's, which hands the runtime OpenGL textures for
// the Direct3D textures the program submits.
void* VR_GetGenericInterface(const char* interfaceVersion, EVRInitError* error);
// The runtime's English text for an error while one is loaded, else the loader's own.
const char* VR_GetVRInitErrorAsEnglishDescription(EVRInitError error);

// The loaded runtime's system and compositor (the compositor asked for once, then
// kept until VR_Shutdown), or null.
IVRSystem* VRSystem();
IVRCompositor* VRCompositor();

}  // namespace vr
