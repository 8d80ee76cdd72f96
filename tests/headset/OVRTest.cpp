// The Oculus device against the simulated Oculus runtime, found through a USB headset
// on a fake bus and the signed library of the build: start-up, the eye chains,
// recentring, tracking lost, the remote, and shutting down.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <optional>
#include <vector>

#include "HeadsetRig.h"
#include "headset/EyeTextureChain.h"
#include "headset/OVR.h"
#include "VectorNear.h"

namespace {

using DirectX::SimpleMath::Vector3;

class OVRTest : public HeadsetRig {
protected:
    void StartWith(const std::string& script = "") {
        simheadsets::UseOculus();
        StartScripted(script);
        ASSERT_EQ(renderer.ActiveHeadset(), &oculus);
    }

    COVR& oculus = renderer.m_oculus;
    FakeUsbBus m_bus{"2833"};
};

TEST_F(OVRTest, StartUpMakesAChainAndADepthBufferPerEye) {
    StartWith();
    EXPECT_EQ(renderer.m_steamVR.m_vrSystem, nullptr);  // SteamVR is not tried
    EXPECT_NE(startLog.find("Oculus Runtime Version: "), std::string::npos) << startLog;
    EXPECT_NE(startLog.find("HMD: Lumaview Simulated Headset - 3.2  \n"), std::string::npos)
        << startLog;
    EXPECT_EQ(CountOf(startLog, "Ideal size: "), 2u) << startLog;

    for (int eye = 0; eye < 2; ++eye) {
        const CEyeTextureChain& chain = *oculus.m_eyeChains[eye];
        ASSERT_TRUE(chain.m_chain);
        int length = 0;
        ovr_GetTextureSwapChainLength(oculus.m_session, chain.m_chain, &length);
        EXPECT_GT(length, 0);
        EXPECT_EQ(chain.m_views.size(), static_cast<size_t>(length));
        for (const auto& view : chain.m_views) EXPECT_TRUE(view);
        EXPECT_TRUE(oculus.m_depthBuffers[eye]->m_view);
        const std::string size = "Ideal size: " + std::to_string(oculus.m_eyeViewports[eye].Size.w) +
                                 "x" + std::to_string(oculus.m_eyeViewports[eye].Size.h) + "\n";
        EXPECT_NE(startLog.find(size), std::string::npos) << startLog;
    }
    EXPECT_EQ(oculus.m_rightCamera.m_eye, 1);
    EXPECT_EQ(oculus.m_rightCamera.m_viewport.Width,
              static_cast<float>(oculus.m_eyeViewports[1].Size.w));
    EXPECT_TRUE(oculus.m_mirrorTexture);
    EXPECT_EQ(oculus.m_mirrorDesc.Width, 640);
    EXPECT_TRUE(oculus.m_videoConstants && oculus.m_panelConstants);
}

TEST_F(OVRTest, TheFirstTrackedFrameMakesTheFacedDirectionStraightAhead) {
    StartWith("0 look 30 0\n");
    std::string log = Frames(1);
    EXPECT_EQ(CountOf(log, "Starting yaw "), 1u) << log;
    EXPECT_EQ(log.find("ajpsdof"), std::string::npos) << log;  // not in a recentring frame
    EXPECT_FALSE(oculus.m_recenterRequested);
    EXPECT_EQ(oculus.m_frameIndex, 1);

    log = Frames(2);
    EXPECT_EQ(CountOf(log, "Starting yaw "), 0u) << log;
    EXPECT_TRUE(Near(oculus.m_lookDirection, {0, 0, -1}, 1e-5f));
    const auto video = ReadConstants<VideoConstants>(oculus.m_videoConstants.Get());
    EXPECT_TRUE(Near({video.gaze[0], video.gaze[1], video.gaze[2]}, {0, 0, -1}, 1e-5f));
    EXPECT_EQ(oculus.m_frameIndex, 3);

    // The Enter key asks again: the head, now turned, becomes straight ahead anew.
    oculus.m_recenterRequested = true;
    log = Frames(2);
    EXPECT_EQ(CountOf(log, "Starting yaw "), 1u) << log;
    EXPECT_TRUE(Near(oculus.m_lookDirection, {0, 0, -1}, 1e-5f));
}

TEST_F(OVRTest, WhileTrackingIsLostTheRecentringWaits) {
    StartWith("0 lost\n");
    const std::string log = Frames(2);
    EXPECT_EQ(log.find("Starting yaw "), std::string::npos) << log;
    EXPECT_TRUE(oculus.m_recenterRequested);
    // The first frame turns from no direction at all.
    EXPECT_NE(log.find("0ajpsdof\n"), std::string::npos) << log;
    EXPECT_EQ(CountOf(log, "ajpsdof"), 1u) << log;
    // Until then the base is a half turn: the view looks along +z, the gaze along -z.
    EXPECT_TRUE(Near(oculus.m_lookDirection, {0, 0, 1}, 1e-6f));
    const auto video = ReadConstants<VideoConstants>(oculus.m_videoConstants.Get());
    EXPECT_TRUE(Near({video.gaze[0], video.gaze[1], video.gaze[2]}, {0, 0, -1}, 1e-6f));
}

// Presses of a few frames: the remote is read once a frame, however long frames take.
TEST_F(OVRTest, EachPressOfTheRemotesEnterTogglesPauseOnce) {
    StartWith("2f enter 3f\n8f enter 1f\n");
    Frames(12);
    EXPECT_EQ(app.pauseToggles, 2);
}

// A chain whose textures were not all listed: that eye is not drawn, the other one is,
// and the frames go on. Every texture of both chains is marked first, so that a drawn
// one shows; the panel quad steps once for each eye drawn.
TEST_F(OVRTest, AnIndexWithoutAViewLeavesThatEyeUndrawn) {
    StartWith();
    const FLOAT magenta[4] = {1.0f, 0.0f, 1.0f, 1.0f};
    for (const auto& chain : oculus.m_eyeChains) {
        for (const auto& view : chain->m_views) {
            renderer.m_context->ClearRenderTargetView(view.Get(), magenta);
        }
    }
    oculus.m_eyeChains[0]->m_views.clear();
    oculus.m_eyeChains[0]->m_views.shrink_to_fit();
    oculus.m_panelEnabled = true;
    oculus.m_panelDistance = 1.0f;
    oculus.m_panelTargetDistance = 5.0f;

    Frames(3);
    EXPECT_EQ(oculus.m_frameIndex, 3);
    EXPECT_NEAR(oculus.m_panelDistance, 1.15f, 1e-5f);

    // Which textures of an eye's chain still hold nothing but the mark.
    auto marked = [&](int eye) {
        const CEyeTextureChain& chain = *oculus.m_eyeChains[eye];
        int length = 0;
        ovr_GetTextureSwapChainLength(oculus.m_session, chain.m_chain, &length);
        std::vector<bool> untouched;
        for (int index = 0; index < length; ++index) {
            Microsoft::WRL::ComPtr<ID3D11Texture2D> texture;
            ovr_GetTextureSwapChainBufferDX(oculus.m_session, chain.m_chain, index,
                                            IID_ID3D11Texture2D,
                                            reinterpret_cast<void**>(texture.GetAddressOf()));
            const std::vector<std::uint8_t> pixels = texture ? ReadBack(texture.Get())
                                                             : std::vector<std::uint8_t>{};
            bool all = !pixels.empty();
            for (std::size_t i = 0; all && i < pixels.size(); i += 4) {
                all = pixels[i] == 255 && pixels[i + 1] == 0 && pixels[i + 2] == 255 &&
                      pixels[i + 3] == 255;
            }
            untouched.push_back(all);
        }
        return untouched;
    };
    // Three frames go round a chain of three.
    EXPECT_EQ(marked(0), std::vector<bool>(3, true));
    EXPECT_EQ(marked(1), std::vector<bool>(3, false));
}

TEST_F(OVRTest, ShutdownRunsOnce) {
    StartWith();
    Frames(1);
    testing::internal::CaptureStderr();
    oculus.Shutdown();
    oculus.Shutdown();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "OVR Terminated\n");
    EXPECT_FALSE(oculus.m_initialized);
    EXPECT_EQ(renderer.ActiveHeadset(), nullptr);
}

}  // namespace
