// The simulated Oculus runtime as the program meets it: loaded and verified by the
// loader from the build's signed library, driven through the entry points, drawing
// into its swap chains with the program's own Direct3D layer.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <vector>

#include "PngRead.h"
#include "TempFolder.h"
#include "d3d11/D3D11.h"
#include "headset/ovrloader/Loader.h"
#include "ovr/OVRTypes.h"
#include "win32/ComPtr.h"

namespace {

namespace fs = std::filesystem;
using Microsoft::WRL::ComPtr;

// Fixture for the simulated runtime. Its members are built in declaration order, so m_temp exists
// before m_eyes reads its path. Until Start() is called, only the D3D11 device is made.
class OculusSimTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The device is made before any test touches the runtime, and a machine without a hardware
        // Direct3D 11 adapter fails here in SetUp.
        ASSERT_EQ(S_OK, D3D11CreateDevice(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, 0, nullptr, 0,
                                          D3D11_SDK_VERSION, m_device.GetAddressOf(), nullptr,
                                          m_context.GetAddressOf()));
    }
    void TearDown() override {
        // ovr_Create leaves m_session null when it fails, so a session is destroyed only if one
        // was made. ovr_Shutdown is called in every case.
        if (m_session) ovr_Destroy(m_session);
        ovr_Shutdown();
    }

    void Start() {
        // An ASSERT inside a helper returns only from the helper. A test that must stop on failure
        // checks HasFatalFailure afterwards, as the frame test does.
        ASSERT_EQ(0, ovr_Initialize(nullptr));
        ASSERT_EQ(0, ovr_Create(&m_session, &m_luid));
    }

    // One eye's chain as the program makes it: typeless sRGB, drawn through plain
    // 8-bit views.
    struct Eye {
        ovrTextureSwapChain chain = nullptr;
        ovrSizei size{};
        std::vector<ComPtr<ID3D11Texture2D>> textures;
        std::vector<ComPtr<ID3D11RenderTargetView>> views;
    };
    void MakeEye(ovrEyeType eye, Eye& out) {
        const ovrHmdDesc hmd = ovr_GetHmdDesc(m_session);
        // The size comes from the headset's default field of view at a pixel density of 1.0, so
        // the PNG sizes checked later derive from it.
        out.size = ovr_GetFovTextureSize(m_session, eye, hmd.DefaultEyeFov[eye], 1.0f);
        // Typeless storage lets the views below pick a format different from the chain's sRGB one.
        const ovrTextureSwapChainDesc desc{ovrTexture_2D,
                                           OVR_FORMAT_R8G8B8A8_UNORM_SRGB,
                                           1,
                                           out.size.w,
                                           out.size.h,
                                           1,
                                           1,
                                           0,
                                           ovrTextureMisc_DX_Typeless,
                                           ovrTextureBind_DX_RenderTarget};
        ASSERT_EQ(0, ovr_CreateTextureSwapChainDX(m_session, m_device.Get(), &desc, &out.chain));
        int length = 0;
        ASSERT_EQ(0, ovr_GetTextureSwapChainLength(m_session, out.chain, &length));
        // The frame test relies on at least two buffers, with frame 0 drawing index 0 and frame 1
        // drawing index 1.
        ASSERT_EQ(3, length);
        for (int i = 0; i < length; ++i) {
            ComPtr<ID3D11Texture2D> texture;
            ASSERT_EQ(0, ovr_GetTextureSwapChainBufferDX(
                             m_session, out.chain, i, __uuidof(ID3D11Texture2D),
                             reinterpret_cast<void**>(texture.GetAddressOf())));
            D3D11_RENDER_TARGET_VIEW_DESC view{};
            // A plain UNORM view writes clear values without sRGB encoding. The clear 0.25, 0.5,
            // 0.75 therefore lands as bytes 64, 128, 191 (0.25 × 255 = 63.75), which match the
            // expected values in the frame test.
            view.Format = DXGI_FORMAT_R8G8B8A8_UNORM;
            view.ViewDimension = D3D11_RTV_DIMENSION_TEXTURE2D;
            ASSERT_EQ(S_OK, m_device->CreateRenderTargetView(
                                texture.Get(), &view, out.views.emplace_back().GetAddressOf()));
            out.textures.push_back(texture);
        }
    }
    // Clears the eye's current texture, marks its top left pixel white and commits it;
    // returns the index drawn.
    int Draw(const Eye& eye, const float colour[4]) {
        int index = -1;
        EXPECT_EQ(0, ovr_GetTextureSwapChainCurrentIndex(m_session, eye.chain, &index));
        // at() throws if the index was left at -1 by a failed query, rather than reading out of
        // range.
        m_context->ClearRenderTargetView(eye.views.at(index).Get(), colour);
        const std::uint8_t white[4] = {255, 255, 255, 255};
        // The box spans x 0 to 1, y 0 to 1 and z 0 to 1, which is exactly the top left texel. The
        // 4-byte pitches suit a single RGBA8 texel.
        const D3D11_BOX corner{0, 0, 0, 1, 1, 1};
        m_context->UpdateSubresource(eye.textures.at(index).Get(), 0, &corner, white, 4, 4);
        // Committing moves the chain's current index on, so the next Draw on the same chain
        // returns the next buffer.
        EXPECT_EQ(0, ovr_CommitTextureSwapChain(m_session, eye.chain));
        return index;
    }

    TempFolder m_temp;
    ScopedEnv m_trust{"LUMAVIEW_TRUSTED_CA",
                      (fs::path(SIM_OCULUS_DIR) / "trust" / "root.pem").string()};
    ScopedEnv m_folder{"LIBOVR_DLL_DIR", SIM_OCULUS_DIR};
    // With pacing off, ovr_SubmitFrame does not wait for a refresh, and the test runs at full
    // speed.
    ScopedEnv m_unpaced{"LUMAVIEW_SIM_PACING", "0"};
    ScopedEnv m_noMirror{"LUMAVIEW_SIM_MIRROR", "0"};
    // Eye images are written as PNGs into this test's temporary folder, and one is written for
    // every frame.
    ScopedEnv m_eyes{"LUMAVIEW_SIM_EYES", m_temp.Path().string()};
    ScopedEnv m_everyFrame{"LUMAVIEW_SIM_EYE_EVERY", "1"};
    ComPtr<ID3D11Device> m_device;
    ComPtr<ID3D11DeviceContext> m_context;
    ovrSession m_session = nullptr;
    ovrGraphicsLuid m_luid{};
};

TEST_F(OculusSimTest, WithoutAHeadsetCreateFailsAndSaysWhy) {
    ScopedEnv unplugged("LUMAVIEW_SIM_OCULUS_NO_HMD", "1");
    ASSERT_EQ(0, ovr_Initialize(nullptr));
    const ovrResult result = ovr_Create(&m_session, &m_luid);
    EXPECT_LT(result, 0);
    // The failed create leaves the session null, so TearDown skips ovr_Destroy.
    EXPECT_EQ(nullptr, m_session);
    ovrErrorInfo info;
    ovr_GetLastErrorInfo(&info);
    EXPECT_EQ(result, info.Result);
    EXPECT_STREQ("No HMD detected", info.ErrorString);
    EXPECT_EQ(0, ovr_GetHmdDesc(nullptr).Type);
}

TEST_F(OculusSimTest, DescribesAHeadsetWithMirroredEyes) {
    Start();
    const ovrHmdDesc hmd = ovr_GetHmdDesc(m_session);
    EXPECT_NE(0, hmd.Type);
    EXPECT_STREQ("Lumaview Simulated Headset", hmd.ProductName);
    EXPECT_EQ(90.0f, hmd.DisplayRefreshRate);
    const ovrFovPort& left = hmd.DefaultEyeFov[ovrEye_Left];
    const ovrFovPort& right = hmd.DefaultEyeFov[ovrEye_Right];
    // The left eye sees farther outward (left) than inward. The right eye's field is its mirror
    // image.
    EXPECT_GT(left.LeftTan, left.RightTan);
    EXPECT_EQ(left.LeftTan, right.RightTan);
    EXPECT_EQ(left.RightTan, right.LeftTan);

    const ovrSizei single = ovr_GetFovTextureSize(m_session, ovrEye_Left, left, 1.0f);
    const ovrSizei twice = ovr_GetFovTextureSize(m_session, ovrEye_Left, left, 2.0f);
    EXPECT_GT(single.w, 0);
    // Doubling the density doubles each side, within one pixel of rounding.
    EXPECT_NEAR(2 * single.w, twice.w, 1);
    EXPECT_NEAR(2 * single.h, twice.h, 1);

    // The eyes sit 0.064 m apart, half on each side of the head's centre.
    EXPECT_EQ(-0.032f, ovr_GetRenderDesc(m_session, ovrEye_Left, left).HmdToEyeOffset.x);
    EXPECT_EQ(0.032f, ovr_GetRenderDesc(m_session, ovrEye_Right, right).HmdToEyeOffset.x);
}

TEST_F(OculusSimTest, HeadAndRemoteFollowTheScript) {
    const fs::path script = m_temp / "script.txt";
    // From time 0, tracking is lost and Enter is held for 1000 seconds, which is long enough to
    // cover the whole test.
    std::ofstream(script) << "0 lost\n0 enter 1000\n";
    ScopedEnv scriptVariable("LUMAVIEW_SIM_SCRIPT", script.string());
    Start();
    const ovrTrackingState state = ovr_GetTrackingState(m_session, ovr_GetTimeInSeconds(), 1);
    EXPECT_EQ(0u, state.StatusFlags & ovrStatus_OrientationTracked);
    ovrInputState input{};
    ASSERT_EQ(0, ovr_GetInputState(m_session, ovrControllerType_Remote, &input));
    EXPECT_EQ(ovrButton_Enter, input.Buttons & ovrButton_Enter);
    // Only the remote is reported as present, so asking for Touch controllers returns an error.
    EXPECT_LT(ovr_GetInputState(m_session, ovrControllerType_Touch, &input), 0);
}

// Frame 0 draws texture 0 of each chain, frame 1 texture 1; each frame's images are
// the textures committed for it, cut to the layer's viewports, top row first.
TEST_F(OculusSimTest, WritesTheCommittedEyeTexturesOfEachFrame) {
    Start();
    Eye eyes[2];
    MakeEye(ovrEye_Left, eyes[0]);
    MakeEye(ovrEye_Right, eyes[1]);
    // This stops the test if MakeEye failed, before it uses chains or views that were never made.
    if (HasFatalFailure()) return;
    const ovrHmdDesc hmd = ovr_GetHmdDesc(m_session);

    const float colours[2][2][4] = {{{0.25f, 0.5f, 0.75f, 1.0f}, {1.0f, 0.0f, 0.0f, 1.0f}},
                                    {{0.0f, 1.0f, 0.0f, 1.0f}, {0.0f, 0.0f, 1.0f, 1.0f}}};
    for (int frame = 0; frame < 2; ++frame) {
        ovrLayerEyeFov layer{};
        layer.Header.Type = ovrLayerType_EyeFov;
        for (int eye = 0; eye < 2; ++eye) {
            EXPECT_EQ(frame, Draw(eyes[eye], colours[frame][eye]));
            layer.ColorTexture[eye] = eyes[eye].chain;
            // The second frame shows the left half of each texture only.
            layer.Viewport[eye] = {{0, 0}, {eyes[eye].size.w / (frame + 1), eyes[eye].size.h}};
            layer.Fov[eye] = hmd.DefaultEyeFov[eye];
            // The value-initialised layer leaves x, y and z at zero, so w = 1 gives the identity
            // rotation.
            layer.RenderPose[eye].Orientation.w = 1.0f;
        }
        const ovrLayerHeader* layers[] = {&layer.Header};
        ASSERT_EQ(0, ovr_SubmitFrame(m_session, frame, nullptr, layers, 1));
    }

    const std::uint8_t expected[2][2][3] = {{{64, 128, 191}, {255, 0, 0}},
                                            {{0, 255, 0}, {0, 0, 255}}};
    for (int frame = 0; frame < 2; ++frame) {
        for (int eye = 0; eye < 2; ++eye) {
            // Frame 0 of the left eye reads "left-000000.png". The fixed prefix holds only for
            // single-digit frame numbers.
            const std::string name = std::string(eye == 0 ? "left" : "right") + "-00000" +
                                     std::to_string(frame) + ".png";
            SCOPED_TRACE(name);
            const RgbImage png = ReadPng((m_temp / name).string());
            ASSERT_EQ(eyes[eye].size.w / (frame + 1), png.width);
            ASSERT_EQ(eyes[eye].size.h, png.height);
            for (int c = 0; c < 3; ++c) {
                // The top left pixel is the white texel from Draw, copied without conversion. The
                // next pixel and the bottom right one carry the clear colour, allowing 1 for
                // rounding.
                EXPECT_EQ(255, png.At(0, 0)[c]) << c;
                EXPECT_NEAR(expected[frame][eye][c], png.At(1, 0)[c], 1) << c;
                EXPECT_NEAR(expected[frame][eye][c], png.At(png.width - 1, png.height - 1)[c], 1)
                    << c;
            }
        }
    }
    for (Eye& eye : eyes) {
        // The test's views and textures are released before their chain is destroyed.
        eye.views.clear();
        eye.textures.clear();
        ovr_DestroyTextureSwapChain(m_session, eye.chain);
    }
}

}  // namespace
