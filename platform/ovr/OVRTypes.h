/*
 * Gives the program and a runtime library one binary view of sessions, swap chains and frames. A
 * session from ovr_Create is the first argument of most later entry points. Swap chains made by
 * ovr_CreateTextureSwapChainDX go, one per eye, into an ovrLayerEyeFov, and the address of that
 * layer's header goes in the list passed to ovr_SubmitFrame. The static_asserts fix each record's
 * size, so a field that is moved, added or padded differently stops the build instead of shifting
 * what the runtime reads.
 */
#pragma once
// The records, constants and entry points of the Oculus PC runtime's C interface
// (SDK 1.3) as the program and a runtime library exchange them. Written for this
// 64-bit build: records that hold pointers are laid out with 8-byte pointers, so
// ovrInitParams is 32 bytes and ovrLayerEyeFov 152 (24 and 144 in a 32-bit build);
// the records without pointers have the runtime's published sizes.

#include <cstdint>

#include "win32/WinTypes.h"

using ovrResult = std::int32_t;
using ovrBool = char;

// Results are signed: zero and positive values are successes, and the error codes below are
// negative.
constexpr ovrResult ovrSuccess = 0;
constexpr ovrResult ovrError_NotInitialized = -1004;
constexpr ovrResult ovrError_LibLoad = -3001;

// Only the sign is tested, so a positive result also counts as success: ovrSuccess (0) passes and
// ovrError_LibLoad (-3001) fails.
inline bool OVR_SUCCESS(ovrResult result) { return result >= 0; }
inline bool OVR_FAILURE(ovrResult result) { return result < 0; }

struct ovrHmdStruct;
using ovrSession = ovrHmdStruct*;
struct ovrTextureSwapChainData;
using ovrTextureSwapChain = ovrTextureSwapChainData*;
struct ovrMirrorTextureData;
using ovrMirrorTexture = ovrMirrorTextureData*;

// ovrEye_Count sizes the per-eye arrays in the records below, and Left and Right index them.
enum ovrEyeType : std::int32_t { ovrEye_Left = 0, ovrEye_Right = 1, ovrEye_Count = 2 };

// Start-up flags; 4 asks for the minor version given beside them.
constexpr std::uint32_t ovrInit_RequestVersion = 0x00000004;
// Goes in ovrInitParams::RequestedMinorVersion when Flags holds ovrInit_RequestVersion.
constexpr std::uint32_t OVR_MINOR_VERSION = 3;

// Single bits, read from ovrTrackingState's StatusFlags and HandStatusFlags entries.
enum ovrStatusBits : std::uint32_t {
    ovrStatus_OrientationTracked = 0x0001,
    ovrStatus_PositionTracked = 0x0002,
};

// Touch is LTouch | RTouch (0x01 | 0x02 = 0x03), and Active sets every bit of the low byte, so it
// covers each type above.
enum ovrControllerType : std::int32_t {
    ovrControllerType_None = 0x00,
    ovrControllerType_LTouch = 0x01,
    ovrControllerType_RTouch = 0x02,
    ovrControllerType_Touch = 0x03,
    ovrControllerType_Remote = 0x04,
    ovrControllerType_XBox = 0x10,
    ovrControllerType_Active = 0xff,
};

// Bits of ovrInputState::Buttons, and several may be set in one state.
enum ovrButton : std::uint32_t {
    ovrButton_Up = 0x00010000,
    ovrButton_Down = 0x00020000,
    ovrButton_Left = 0x00040000,
    ovrButton_Right = 0x00080000,
    ovrButton_Enter = 0x00100000,
    ovrButton_Back = 0x00200000,
};

enum ovrTextureType : std::int32_t { ovrTexture_2D = 0, ovrTexture_2D_External = 1, ovrTexture_Cube = 2 };
enum ovrTextureFormat : std::int32_t {
    OVR_FORMAT_UNKNOWN = 0,
    OVR_FORMAT_B5G6R5_UNORM = 1,
    OVR_FORMAT_B5G5R5A1_UNORM = 2,
    OVR_FORMAT_B4G4R4A4_UNORM = 3,
    OVR_FORMAT_R8G8B8A8_UNORM = 4,
    OVR_FORMAT_R8G8B8A8_UNORM_SRGB = 5,
    OVR_FORMAT_B8G8R8A8_UNORM = 6,
    OVR_FORMAT_B8G8R8A8_UNORM_SRGB = 7,
    OVR_FORMAT_B8G8R8X8_UNORM = 8,
    OVR_FORMAT_B8G8R8X8_UNORM_SRGB = 9,
    OVR_FORMAT_R16G16B16A16_FLOAT = 10,
    OVR_FORMAT_D16_UNORM = 11,
    OVR_FORMAT_D24_UNORM_S8_UINT = 12,
    OVR_FORMAT_D32_FLOAT = 13,
    OVR_FORMAT_D32_FLOAT_S8X24_UINT = 14,
};
// Values for the MiscFlags and BindFlags fields of the descriptor records. Both are 1, but each
// belongs to its own field.
constexpr std::uint32_t ovrTextureMisc_DX_Typeless = 0x0001;
constexpr std::uint32_t ovrTextureBind_DX_RenderTarget = 0x0001;

enum ovrLayerType : std::int32_t { ovrLayerType_Disabled = 0, ovrLayerType_EyeFov = 1 };

struct ovrVector2i {
    int x, y;
};
struct ovrSizei {
    int w, h;
};
struct ovrRecti {
    ovrVector2i Pos;
    ovrSizei Size;
};
struct ovrVector2f {
    float x, y;
};
struct ovrVector3f {
    float x, y, z;
};
struct ovrQuatf {
    float x, y, z, w;
};
// Rows of a matrix for column vectors (v' = M v, translation in the last column).
struct ovrMatrix4f {
    float M[4][4];
};
struct ovrPosef {
    ovrQuatf Orientation;
    ovrVector3f Position;
};
static_assert(sizeof(ovrPosef) == 28);

// pad0 makes the gap after the 76 bytes of pose, velocities and accelerations (28 + 4 * 12)
// explicit, so TimeInSeconds starts at 80 and the record ends at 88.
struct alignas(8) ovrPoseStatef {
    ovrPosef ThePose;
    ovrVector3f AngularVelocity;
    ovrVector3f LinearVelocity;
    ovrVector3f AngularAcceleration;
    ovrVector3f LinearAcceleration;
    char pad0[4];
    double TimeInSeconds;
};
static_assert(sizeof(ovrPoseStatef) == 88);

// Tangents of the half angles of a field of view.
struct ovrFovPort {
    float UpTan;
    float DownTan;
    float LeftTan;
    float RightTan;
};

struct ovrGraphicsLuid {
    char Reserved[8];
};

// The two pointer-sized members make this 4 + 4 + 8 + 8 + 4 bytes, plus the 4 of pad0, 32 in all.
struct alignas(8) ovrInitParams {
    std::uint32_t Flags;
    std::uint32_t RequestedMinorVersion;
    void (*LogCallback)(std::uintptr_t userData, int level, const char* message);
    std::uintptr_t UserData;
    std::uint32_t ConnectionTimeoutMS;
    char pad0[4];
};
static_assert(sizeof(ovrInitParams) == 32);

// Filled through ovr_GetLastErrorInfo. It holds no pointer, so its 516 bytes are the same in any
// build.
struct ovrErrorInfo {
    ovrResult Result;
    char ErrorString[512];
};
static_assert(sizeof(ovrErrorInfo) == 516);

// Worked size: 4 + 64 + 64 + 2 + 2 + 24 + 2 + 2 = 164, the four caps words bring it to 180, the
// two pairs of field-of-view records to 244, Resolution to 252 and the refresh rate to 256.
struct alignas(8) ovrHmdDesc {
    std::int32_t Type;  // 0: no headset
    char ProductName[64];
    char Manufacturer[64];
    short VendorId;
    short ProductId;
    char SerialNumber[24];
    short FirmwareMajor;
    short FirmwareMinor;
    unsigned AvailableHmdCaps;
    unsigned DefaultHmdCaps;
    unsigned AvailableTrackingCaps;
    unsigned DefaultTrackingCaps;
    ovrFovPort DefaultEyeFov[ovrEye_Count];
    ovrFovPort MaxEyeFov[ovrEye_Count];
    ovrSizei Resolution;
    float DisplayRefreshRate;
};
static_assert(sizeof(ovrHmdDesc) == 256);

// Because ovrPoseStatef is 8-aligned, 4 padding bytes follow StatusFlags: 88 + 4 + 4 = 96. Then
// 176 bytes of hand poses, 8 of flags and 28 of origin give 308, which alignas(8) rounds up to
// 312.
struct alignas(8) ovrTrackingState {
    ovrPoseStatef HeadPose;
    unsigned StatusFlags;
    ovrPoseStatef HandPoses[2];
    unsigned HandStatusFlags[2];
    ovrPosef CalibratedOrigin;
};
static_assert(sizeof(ovrTrackingState) == 312);

struct ovrEyeRenderDesc {
    ovrEyeType Eye;
    ovrFovPort Fov;
    ovrRecti DistortedViewport;
    ovrVector2f PixelsPerTanAngleAtCenter;
    ovrVector3f HmdToEyeOffset;
};
static_assert(sizeof(ovrEyeRenderDesc) == 56);

// The fields total 52 bytes, and alignas(8) rounds the record up to 56.
struct alignas(8) ovrInputState {
    double TimeInSeconds;
    unsigned Buttons;
    unsigned Touches;
    float IndexTrigger[2];
    float HandTrigger[2];
    ovrVector2f Thumbstick[2];
    ovrControllerType ControllerType;
};
static_assert(sizeof(ovrInputState) == 56);

// StaticImage is one byte at offset 28, and three bytes of padding put MiscFlags at 32, so the
// record is 40 bytes.
struct ovrTextureSwapChainDesc {
    ovrTextureType Type;
    ovrTextureFormat Format;
    int ArraySize;
    int Width;
    int Height;
    int MipLevels;
    int SampleCount;
    ovrBool StaticImage;
    unsigned MiscFlags;
    unsigned BindFlags;
};
static_assert(sizeof(ovrTextureSwapChainDesc) == 40);

struct ovrMirrorTextureDesc {
    ovrTextureFormat Format;
    int Width;
    int Height;
    unsigned MiscFlags;
};

struct ovrViewScaleDesc {
    ovrVector3f HmdToEyeOffset[ovrEye_Count];
    float HmdSpaceToWorldScaleInMeters;
};

// A layer record begins with this header, so a pointer to Header stands for the whole layer in
// ovr_SubmitFrame's list, and Type says which record follows it.
struct alignas(8) ovrLayerHeader {
    ovrLayerType Type;
    unsigned Flags;
};

// Offsets: the header is at 0, the two swap-chain pointers at 8, the viewports at 24, the
// field-of-view records at 56, the render poses at 88 and SensorSampleTime at 144.
struct alignas(8) ovrLayerEyeFov {
    ovrLayerHeader Header;
    ovrTextureSwapChain ColorTexture[ovrEye_Count];
    ovrRecti Viewport[ovrEye_Count];
    ovrFovPort Fov[ovrEye_Count];
    ovrPosef RenderPose[ovrEye_Count];
    double SensorSampleTime;
};
static_assert(sizeof(ovrLayerEyeFov) == 152);

// The entry points: a runtime library exports functions of exactly these signatures,
// and the program's runtime loader defines them, each forwarding to the loaded
// runtime's function of the same name or giving its not-loaded result.
extern "C" {
ovrResult ovr_Initialize(const ovrInitParams* params);
void ovr_Shutdown();
const char* ovr_GetVersionString();
void ovr_GetLastErrorInfo(ovrErrorInfo* errorInfo);
// Fills session and luid. The session is passed to the calls below and released with ovr_Destroy.
ovrResult ovr_Create(ovrSession* session, ovrGraphicsLuid* luid);
void ovr_Destroy(ovrSession session);
ovrHmdDesc ovr_GetHmdDesc(ovrSession session);
ovrSizei ovr_GetFovTextureSize(ovrSession session, ovrEyeType eye, ovrFovPort fov,
                               float pixelsPerDisplayPixel);
ovrEyeRenderDesc ovr_GetRenderDesc(ovrSession session, ovrEyeType eye, ovrFovPort fov);
ovrResult ovr_CreateTextureSwapChainDX(ovrSession session, IUnknown* d3dDevice,
                                       const ovrTextureSwapChainDesc* desc,
                                       ovrTextureSwapChain* outChain);
ovrResult ovr_GetTextureSwapChainLength(ovrSession session, ovrTextureSwapChain chain,
                                        int* outLength);
// index picks one buffer of the chain, counted from 0 below the length that
// ovr_GetTextureSwapChainLength reports, and iid names the interface written to outBuffer.
ovrResult ovr_GetTextureSwapChainBufferDX(ovrSession session, ovrTextureSwapChain chain, int index,
                                          IID iid, void** outBuffer);
ovrResult ovr_GetTextureSwapChainCurrentIndex(ovrSession session, ovrTextureSwapChain chain,
                                              int* outIndex);
ovrResult ovr_CommitTextureSwapChain(ovrSession session, ovrTextureSwapChain chain);
void ovr_DestroyTextureSwapChain(ovrSession session, ovrTextureSwapChain chain);
ovrResult ovr_CreateMirrorTextureDX(ovrSession session, IUnknown* d3dDevice,
                                    const ovrMirrorTextureDesc* desc,
                                    ovrMirrorTexture* outMirrorTexture);
void ovr_DestroyMirrorTexture(ovrSession session, ovrMirrorTexture mirrorTexture);
double ovr_GetPredictedDisplayTime(ovrSession session, long long frameIndex);
double ovr_GetTimeInSeconds();
ovrTrackingState ovr_GetTrackingState(ovrSession session, double absTime, ovrBool latencyMarker);
ovrResult ovr_GetInputState(ovrSession session, ovrControllerType controllerType,
                            ovrInputState* inputState);
// layerPtrList holds layerCount pointers to layer headers such as ovrLayerEyeFov::Header, and
// viewScaleDesc gives the eye offsets and the world scale.
ovrResult ovr_SubmitFrame(ovrSession session, long long frameIndex,
                          const ovrViewScaleDesc* viewScaleDesc,
                          ovrLayerHeader const* const* layerPtrList, unsigned layerCount);
}

// Reported to a freshly initialised runtime when it exports it (looked up by name).
using ovr_ReportClientInfoFn = ovrResult (*)(unsigned compilerVersion, int productVersion,
                                             int majorVersion, int minorVersion, int patchVersion,
                                             int buildNumber);
