// The SteamVR device against the simulated SteamVR runtime: start-up, the rings of
// eye targets, the pose wait, the control panel and the cursor, and the eye passes
// read back from the targets and from the runtime's eye images.
#include <gtest/gtest.h>
#include <png.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <numbers>
#include <optional>

#include "HeadsetRig.h"
#include "headset/Vive.h"
#include "drawing/Texture.h"
#include "VectorNear.h"

namespace {

using DirectX::SimpleMath::Matrix;
using DirectX::SimpleMath::Vector3;

constexpr float kDegrees = std::numbers::pi_v<float> / 180.0f;

// The head looking `yaw` degrees to the left and `pitch` degrees up, as the view.
Matrix HeadView(float yaw, float pitch = 0.0f) {
    const Matrix pose = Matrix::CreateFromQuaternion(
        DirectX::SimpleMath::Quaternion::CreateFromYawPitchRoll(yaw * kDegrees, pitch * kDegrees, 0));
    return pose.Invert();
}

class ViveTest : public HeadsetRig {
protected:
    // A script for the simulated head, or none: straight ahead, tracked.
    void StartWith(const std::string& script = "") {
        simheadsets::UseSteamVR();
        StartScripted(script);
        ASSERT_EQ(renderer.ActiveHeadset(), &vive);
    }

    void ShowVideo() {
        ASSERT_TRUE(m_video.Create(renderer.m_device.Get(), 64, 32));
        std::vector<std::uint8_t> picture = RedBlueNv12(64, 32);
        m_video.Update(picture.data(), static_cast<UINT>(picture.size()), 64, nullptr);
        renderer.m_videoSource = &m_video;
        renderer.m_videoViewsChanged = true;
        g_NoVideo = 0;
        // The cursor would cover the middle of the eye.
        renderer.m_cursor.m_visible = false;
    }

    // The middle pixel of each eye's target drawn by the last frame.
    std::array<Colour, 2> MiddleOfEyes() {
        const int drawn = (vive.m_targetIndex + kEyeTargetRingSize - 1) % kEyeTargetRingSize;
        std::array<Colour, 2> colours{};
        CRenderTarget* targets[2] = {vive.m_leftTargets[drawn].get(),
                                     vive.m_rightTargets[drawn].get()};
        for (int eye = 0; eye < 2; ++eye) {
            std::vector<std::uint8_t> pixels = ReadBack(targets[eye]->m_texture.Get());
            const size_t w = vive.m_renderWidth, h = vive.m_renderHeight;
            if (pixels.size() < w * h * 4) return {Colour::Other, Colour::Other};
            colours[eye] = Classify(&pixels[((h / 2) * w + w / 2) * 4]);
        }
        return colours;
    }

    CVive& vive = renderer.m_steamVR;
    FakeUsbBus m_bus;  // no Oculus headset
    CWin7Surface m_video;
};

TEST_F(ViveTest, StartUpMakesRingsOfThreeTargetsPerEyeAndTheEyeCameras) {
    StartWith();
    EXPECT_FALSE(renderer.m_oculus.m_initialized);
    EXPECT_EQ(CountOf(startLog, "Ideal size: 1080x1200\n"), 2u) << startLog;
    ASSERT_EQ(vive.m_leftTargets.size(), 3u);
    ASSERT_EQ(vive.m_rightTargets.size(), 3u);
    for (const auto* ring : {&vive.m_leftTargets, &vive.m_rightTargets}) {
        for (const auto& target : *ring) {
            EXPECT_TRUE(target->m_renderTargetView);
            EXPECT_EQ(target->m_width, 1080u);
            EXPECT_EQ(target->m_height, 1200u);
        }
    }
    EXPECT_NE(vive.m_leftTargets[0]->m_texture.Get(), vive.m_rightTargets[0]->m_texture.Get());
    for (const auto& depth : vive.m_depthBuffers) EXPECT_TRUE(depth && depth->m_view);
    EXPECT_TRUE(vive.m_videoConstants && vive.m_panelConstants);

    EXPECT_EQ(vive.m_leftCamera.m_eye, 0);
    EXPECT_EQ(vive.m_rightCamera.m_eye, 1);
    EXPECT_EQ(vive.m_rightCamera.m_viewport.Width, 1080.0f);
    EXPECT_EQ(vive.m_rightCamera.m_viewport.MaxDepth, 1.0f);
    // Direct3D's depth range: the near plane projects to depth 0.
    Vector3 near = DirectX::XMVector3TransformCoord(Vector3(0, 0, -vive.m_nearZ),
                                                    vive.m_leftCamera.m_projection);
    EXPECT_NEAR(near.z, 0.0f, 1e-4f);
}

TEST_F(ViveTest, FramesTakeTheNextTargetsAndTheHeadOrientationOfTheLastWait) {
    StartWith("0 look 30 0\n");
    EXPECT_EQ(vive.m_lookDirection.z, 0.0f);  // no frame yet

    std::string log = Frames(1);
    // The first frame draws before any pose: straight ahead.
    EXPECT_TRUE(Near(vive.m_lookDirection, {0, 0, -1}, 1e-6f));
    EXPECT_EQ(vive.m_targetIndex, 1);
    EXPECT_EQ(CountOf(log, "Starting yaw "), 1u) << log;
    EXPECT_NEAR(vive.m_startYaw, -30 * kDegrees, 1e-4f);
    EXPECT_FALSE(vive.m_recenterRequested);

    log = Frames(3);
    EXPECT_EQ(vive.m_targetIndex, 1);
    EXPECT_EQ(CountOf(log, "Starting yaw "), 0u) << log;
    // The pose stands 1.7 m above the floor, but only its orientation makes the view.
    EXPECT_TRUE(Near(vive.m_lookDirection, {-0.5f, 0, -0.8660254f}, 1e-5f));
    EXPECT_TRUE(Near(vive.m_leftCamera.m_view.Translation(), {0, 0, 0}, 1e-5f));
}

TEST_F(ViveTest, AnInvalidPoseKeepsTheLastHeadView) {
    // Tracked at 30 degrees to the left, then lost while the head turns right.
    StartWith("0f look 30 0\n4f look 30 0\n4f lost\n10f look -30 0\n");
    std::string log = Frames(8);
    EXPECT_EQ(CountOf(log, "Starting yaw "), 1u) << log;
    EXPECT_TRUE(Near(vive.m_lookDirection, {-0.5f, 0, -0.8660254f}, 1e-5f));
}

TEST_F(ViveTest, ThePageFollowsTheBearingAndTheCursorThePointer) {
    StartWith("0 look 30 -40\n");
    vive.m_browserDistance = 4.5f;
    app.cursor = {320, 240, 0};  // the middle of the desktop camera
    Frames(2);

    // Pointer mode: the page at the head's bearing whatever the pitch, 4.5 ahead and
    // 4.5 sin 0.52 below eye height; the cursor along the pointer's ray.
    ASSERT_EQ(app.placements.size(), 2u);
    const auto& centre = app.placements.back();
    EXPECT_TRUE(Near({centre[0], centre[1], centre[2]}, {-2.25f, -2.2360f, -3.8971f}, 1e-3f));
    EXPECT_TRUE(Near(renderer.m_cursor.m_direction, vive.m_lookDirection, 1e-3f));
    EXPECT_EQ(app.showControls, 0);

    // Gaze mode, looking down: the controls are shown every frame instead, the page
    // stays, the cursor follows the gaze.
    renderer.m_cursor.m_pointerMode = false;
    app.cursor = {0, 0, 0};
    Frames(3);
    EXPECT_EQ(app.showControls, 3);
    EXPECT_EQ(app.placements.size(), 2u);
    EXPECT_TRUE(Near(renderer.m_cursor.m_direction, vive.m_lookDirection, 1e-6f));
}

struct PictureCase {
    const char* name;
    int format;
    float yaw;  // degrees to the left
    Colour left, right;
};
void PrintTo(const PictureCase& c, std::ostream* out) { *out << c.name; }

class VivePictures : public ViveTest, public testing::WithParamInterface<PictureCase> {};

// The picture's left half is red, its right half blue; the centre of each eye shows
// the part of it that lies straight ahead of that eye's view.
TEST_P(VivePictures, EachEyeShowsItsPartOfThePicture) {
    const PictureCase& c = GetParam();
    StartWith();
    ShowVideo();
    renderer.m_displayFormat = c.format;
    vive.m_headView = HeadView(c.yaw);
    Frames(1);
    const std::array<Colour, 2> seen = MiddleOfEyes();
    EXPECT_EQ(Name(seen[0]), Name(c.left));
    EXPECT_EQ(Name(seen[1]), Name(c.right));
}

INSTANTIATE_TEST_SUITE_P(
    Formats, VivePictures,
    testing::Values(PictureCase{"Mono360LookLeft", 0, 40, Colour::Red, Colour::Red},
                    PictureCase{"Mono360LookRight", 0, -40, Colour::Blue, Colour::Blue},
                    PictureCase{"SideBySide360Ahead", 1, 0, Colour::Red, Colour::Blue},
                    PictureCase{"SideBySide360Aside", 1, 90, Colour::Red, Colour::Blue},
                    PictureCase{"OverUnder180LookLeft", 2, 40, Colour::Red, Colour::Red},
                    PictureCase{"OverUnder180LookRight", 2, -40, Colour::Blue, Colour::Blue},
                    PictureCase{"OverUnder180Behind", 2, 180, Colour::Black, Colour::Black},
                    PictureCase{"SideBySide180Ahead", 3, 0, Colour::Red, Colour::Blue},
                    PictureCase{"SideBySide180Behind", 3, 180, Colour::Black, Colour::Black},
                    PictureCase{"OverUnder360LookRight", 5, -40, Colour::Blue, Colour::Blue}),
    [](const testing::TestParamInfo<PictureCase>& info) { return info.param.name; });

TEST_F(ViveTest, EyeConstantsCarryTheFormatTheEyeAndTheGaze) {
    StartWith();
    ShowVideo();
    renderer.m_displayFormat = 3;
    vive.m_headView = HeadView(30);
    Frames(1);
    // The last pass was the right eye's.
    const auto video = ReadConstants<VideoConstants>(vive.m_videoConstants.Get());
    EXPECT_EQ(video.displayFormat, 3);
    EXPECT_EQ(video.eye, 1);
    EXPECT_EQ(video.one, 1);
    EXPECT_EQ(video.background, 0);
    EXPECT_TRUE(Near({video.gaze[0], video.gaze[1], video.gaze[2]}, {-0.5f, 0, -0.8660254f}, 1e-5f));
}

TEST_F(ViveTest, WithoutAVideoTheEyesShowTheBackdrop) {
    StartWith();
    ShowVideo();
    g_NoVideo = 1;
    Frames(1);
    const int drawn = (vive.m_targetIndex + 2) % 3;
    std::vector<std::uint8_t> pixels = ReadBack(vive.m_leftTargets[drawn]->m_texture.Get());
    ASSERT_FALSE(pixels.empty());
    const std::uint8_t* p = &pixels[(600 * 1080 + 540) * 4];
    EXPECT_NEAR(p[0], p[1], 3);
    EXPECT_NEAR(p[1], p[2], 6);
    EXPECT_GT(p[0], 20);
    EXPECT_LT(p[0], 90);
    EXPECT_EQ(ReadConstants<VideoConstants>(vive.m_videoConstants.Get()).background, 1);
}

TEST_F(ViveTest, ThePanelQuadMovesOutWhileTheControlsShowAndGoesWhenItArrivesHidden) {
    StartWith();
    ShowVideo();
    vive.m_panelEnabled = true;
    vive.m_panelTargetDistance = 5.0f;
    Frames(1);
    // One step per eye pass: the right eye drew the quad at 0.6.
    EXPECT_FLOAT_EQ(vive.m_panelDistance, 0.6f);
    const auto video = ReadConstants<VideoConstants>(vive.m_videoConstants.Get());
    EXPECT_EQ(video.background, 1);  // a video plays, but the quad is wanted
    const auto panel = ReadConstants<PanelConstants>(vive.m_panelConstants.Get());
    EXPECT_EQ(panel.displayFormat, video.displayFormat);
    EXPECT_EQ(panel.eye, 1);
    EXPECT_EQ(panel.one, 1);
    EXPECT_EQ(panel.background, 1);
    // The quad's world: twice the unit size, straight ahead at unit distance.
    EXPECT_TRUE(Near(panel.panelWorld.Translation(), {0, 0, -1}, 1e-6f));
    EXPECT_FLOAT_EQ(panel.panelWorld.m[0][0], 2.0f);

    // Hidden controls and the quad where it is going: not wanted any more.
    app.controlsVisible = false;
    vive.m_panelTargetDistance = vive.m_panelDistance;
    Frames(1);
    EXPECT_EQ(ReadConstants<VideoConstants>(vive.m_videoConstants.Get()).background, 0);

    // Switched off: the quad stops where it stands.
    app.controlsVisible = true;
    vive.m_panelEnabled = false;
    vive.m_panelTargetDistance = 1.0f;
    Frames(1);
    EXPECT_FLOAT_EQ(vive.m_panelDistance, 0.6f);
}

// What the runtime received: the submitted targets of the frame, left and right.
TEST_F(ViveTest, TheRuntimeReceivesEachEyesPicture) {
    ScopedEnv eyes("LUMAVIEW_SIM_EYES", m_folder.Path().string());
    ScopedEnv every("LUMAVIEW_SIM_EYE_EVERY", "1");
    StartWith();
    ShowVideo();
    renderer.m_displayFormat = 3;
    Frames(2);

    auto middle = [&](const char* name) {
        std::filesystem::path file;
        for (const auto& entry : std::filesystem::directory_iterator(m_folder.Path())) {
            const std::string stem = entry.path().filename().string();
            if (stem.rfind(name, 0) == 0 && entry.path().extension() == ".png" &&
                (file.empty() || entry.path() > file)) {
                file = entry.path();
            }
        }
        png_image image{};
        image.version = PNG_IMAGE_VERSION;
        std::vector<std::uint8_t> pixels;
        if (file.empty() || !png_image_begin_read_from_file(&image, file.c_str())) {
            return Colour::Other;
        }
        image.format = PNG_FORMAT_RGBA;
        pixels.resize(PNG_IMAGE_SIZE(image));
        if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) return Colour::Other;
        return Classify(&pixels[((image.height / 2) * image.width + image.width / 2) * 4]);
    };
    EXPECT_EQ(Name(middle("left-")), Name(Colour::Red));
    EXPECT_EQ(Name(middle("right-")), Name(Colour::Blue));
}

}  // namespace
