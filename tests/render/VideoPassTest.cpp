// Draws a known NV12 picture on the video mesh with the renderer's programs, as a
// headset eye pass does, and checks which part of the picture lies straight ahead.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <functional>
#include <iostream>
#include <memory>
#include <streambuf>
#include <string>
#include <utility>
#include <vector>

#include "D3DTestDevice.h"
#include "SimulatedHeadsets.h"
#include "drawing/Camera.h"
#include "core/Globals.h"
#include "render/Renderer.h"

namespace {

using DirectX::SimpleMath::Matrix;
using Microsoft::WRL::ComPtr;

// The picture: a 5 x 5 grid of flat cells; cell (x, y) has red 30 + 45x, green 30 + 45y.
constexpr int kWidth = 320;
constexpr int kHeight = 160;
constexpr int kEye = 64;

std::array<int, 3> CellColour(int cx, int cy) { return {30 + 45 * cx, 30 + 45 * cy, 120}; }

// Limited-range BT.709, the way the player's conversion writes it.
std::vector<uint8_t> MakeNv12Grid() {
    std::vector<uint8_t> picture(kWidth * kHeight * 3 / 2);
    auto colourAt = [](int x, int y) { return CellColour(x * 5 / kWidth, y * 5 / kHeight); };
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            auto [r, g, b] = colourAt(x, y);
            double luma = 0.2126 * r + 0.7152 * g + 0.0722 * b;
            picture[y * kWidth + x] = static_cast<uint8_t>(std::lround(16 + luma * 219.0 / 255.0));
            if (x % 2 == 0 && y % 2 == 0) {
                uint8_t* uv = &picture[kWidth * kHeight + (y / 2) * kWidth + x];
                uv[0] =
                    static_cast<uint8_t>(std::lround(128 + (b - luma) / 1.8556 * 224.0 / 255.0));
                uv[1] =
                    static_cast<uint8_t>(std::lround(128 + (r - luma) / 1.5748 * 224.0 / 255.0));
            }
        }
    }
    return picture;
}

struct VideoConstants {
    Matrix worldViewProj;
    int displayFormat;
    int eye;
    int one;
    int background;
    float gaze[3];
    float pad;
};
static_assert(sizeof(VideoConstants) == 96);

class VideoPassTest : public D3DTestDevice {
protected:
    void SetUp() override {
        D3DTestDevice::SetUp();
        if (HasFatalFailure()) return;
        // The programs, the mesh and the images are read from the executables' folder.
        previous = std::filesystem::current_path();
        std::filesystem::current_path(LUMAVIEW_BIN_DIR);
        // Without a window the device's swap chain presents nowhere; it takes its size
        // from the window size the shell would have published.
        g_WindowWidth = 640;
        g_WindowHeight = 480;
        // Start-up ends the process without a headset.
        simheadsets::UseSteamVR();
        testing::internal::CaptureStdout();
        renderer.Init(nullptr);
        startLog = testing::internal::GetCapturedStdout();
        ASSERT_TRUE(renderer.m_device && renderer.m_context);
        device = renderer.m_device;
        context = renderer.m_context;
        ASSERT_GT(renderer.m_meshVertexCount, 3000u);
        ASSERT_TRUE(renderer.m_yuvVertexShader && renderer.m_yuvPixelShader);
        ASSERT_TRUE(renderer.m_defaultInputLayout && renderer.m_sampler);

        ASSERT_TRUE(surface.Create(device.Get(), kWidth, kHeight));
        std::vector<uint8_t> picture = MakeNv12Grid();
        surface.Update(picture.data(), static_cast<UINT>(picture.size()), kWidth, nullptr);
        ASSERT_TRUE(target.Create(device.Get(), kEye, kEye));

        // The eye's constants go where the headset device keeps them, so the cursor
        // finds them too.
        ASSERT_TRUE(renderer.ActiveHeadset());
        constants = renderer.ActiveHeadset()->m_videoConstants;
        ASSERT_TRUE(constants);
    }
    void TearDown() override {
        if (!previous.empty()) std::filesystem::current_path(previous);
    }

    // One eye's video pass; returns the RGB of the pixel in the middle of the eye.
    std::array<int, 3> DrawEye(int format, int eye, int background, DirectX::XMFLOAT3 direction,
                               float fovY = 0.75f) {
        CCamera camera({0, 0, 0}, direction, {0, 1, 0});
        camera.m_fovY = fovY;
        camera.m_projectionDirty = true;
        camera.m_viewport = {0, 0, kEye, kEye, 0, 1};
        camera.m_eye = eye;
        VideoConstants values{};
        values.worldViewProj =
            Matrix::CreateScale(3.0f) * *camera.GetView() * *camera.GetProjection();
        values.displayFormat = format;
        values.eye = camera.m_eye;
        values.one = 1;
        values.background = background;
        D3D11_MAPPED_SUBRESOURCE mapped{};
        EXPECT_TRUE(
            SUCCEEDED(context->Map(constants.Get(), 0, D3D11_MAP_WRITE_DISCARD, 0, &mapped)));
        std::memcpy(mapped.pData, &values, sizeof(values));
        context->Unmap(constants.Get(), 0);

        ID3D11RenderTargetView* rtv = target.m_renderTargetView.Get();
        context->OMSetRenderTargets(1, &rtv, nullptr);
        const FLOAT clear[4] = {1, 0, 1, 1};
        context->ClearRenderTargetView(rtv, clear);
        context->RSSetViewports(1, &camera.m_viewport);
        ID3D11SamplerState* sampler = renderer.m_sampler.Get();
        context->PSSetSamplers(0, 1, &sampler);
        ID3D11ShaderResourceView* planes[2] = {surface.m_lumaView.Get(),
                                               surface.m_chromaView.Get()};
        context->PSSetShaderResources(3, 2, planes);
        ID3D11Buffer* buffer = constants.Get();
        context->VSSetConstantBuffers(0, 1, &buffer);
        context->PSSetConstantBuffers(0, 1, &buffer);
        ID3D11Buffer* mesh = renderer.m_meshVertexBuffer.Get();
        UINT stride = 12, offset = 0;
        context->IASetVertexBuffers(0, 1, &mesh, &stride, &offset);
        context->IASetInputLayout(renderer.m_defaultInputLayout.Get());
        context->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST);
        context->VSSetShader(renderer.m_yuvVertexShader.Get(), nullptr, 0);
        context->PSSetShader(renderer.m_yuvPixelShader.Get(), nullptr, 0);
        context->Draw(renderer.m_meshVertexCount, 0);

        std::vector<uint8_t> pixels = ReadBack(target.m_texture.Get(), 4);
        if (pixels.empty()) return {-1, -1, -1};
        const uint8_t* p = &pixels[((kEye / 2) * kEye + kEye / 2) * 4];
        return {p[0], p[1], p[2]};
    }

    std::filesystem::path previous;
    std::string startLog;
    // Owned apart, so that a test can watch the renderer go.
    std::unique_ptr<CRenderer> owned = std::make_unique<CRenderer>(nullptr);
    CRenderer& renderer = *owned;
    CWin7Surface surface;
    CRenderTarget target;
    ComPtr<ID3D11Buffer> constants;
};

// Tight enough that a full-range or BT.601 conversion misses: only the 8-bit rounding of
// the picture and of the target is allowed for.
testing::AssertionResult Near(std::array<int, 3> actual, std::array<int, 3> expected) {
    for (int c = 0; c < 3; ++c) {
        if (std::abs(actual[c] - expected[c]) > 4) {
            return testing::AssertionFailure() << "got (" << actual[0] << ", " << actual[1] << ", "
                                               << actual[2] << "), expected (" << expected[0]
                                               << ", " << expected[1] << ", " << expected[2] << ")";
        }
    }
    return testing::AssertionSuccess();
}

struct AheadCase {
    const char* name;
    int format;
    int eye;
    DirectX::XMFLOAT3 direction;
    int cellX, cellY;  // -1: black, outside a 180° picture
};
// Names the case in test listings (and so in ctest's test names).
void PrintTo(const AheadCase& c, std::ostream* out) { *out << c.name; }

class VideoAhead : public VideoPassTest, public testing::WithParamInterface<AheadCase> {};

TEST_P(VideoAhead, PutsTheExpectedCellInTheMiddleOfTheEye) {
    const AheadCase& c = GetParam();
    std::array<int, 3> expected =
        c.cellX < 0 ? std::array<int, 3>{0, 0, 0} : CellColour(c.cellX, c.cellY);
    EXPECT_TRUE(Near(DrawEye(c.format, c.eye, 0, c.direction), expected));
}

const DirectX::XMFLOAT3 kAhead{0, 0, -1};

INSTANTIATE_TEST_SUITE_P(
    Formats, VideoAhead,
    testing::Values(AheadCase{"Flat360", 0, 0, kAhead, 2, 2},
                    AheadCase{"Flat360RightEye", 0, 1, kAhead, 2, 2},
                    AheadCase{"Flat360LookRight", 0, 0, {1, 0, 0}, 3, 2},
                    AheadCase{"Flat360LookDown", 0, 0, {0, -1, -1}, 2, 3},
                    AheadCase{"Stereo360Left", 1, 0, kAhead, 1, 2},
                    AheadCase{"Stereo360Right", 1, 1, kAhead, 3, 2},
                    AheadCase{"OverUnder180Left", 2, 0, kAhead, 2, 1},
                    AheadCase{"OverUnder180Right", 2, 1, kAhead, 2, 3},
                    AheadCase{"OverUnder180Behind", 2, 0, {0, 0, 1}, -1, -1},
                    AheadCase{"OverUnder180LookRight", 2, 0, {1, 0, -1}, 3, 1},
                    AheadCase{"OverUnder180LookUp", 2, 0, {0, 1, -1}, 2, 0},
                    AheadCase{"SideBySide180Left", 3, 0, kAhead, 1, 2},
                    AheadCase{"SideBySide180Right", 3, 1, kAhead, 3, 2},
                    AheadCase{"SideBySide180Behind", 3, 1, {0, 0, 1}, -1, -1},
                    AheadCase{"SideBySide180RightLookRight", 3, 1, {1, 0, -1}, 4, 2},
                    AheadCase{"OverUnder360Left", 5, 0, kAhead, 2, 1},
                    AheadCase{"OverUnder360Right", 5, 1, kAhead, 2, 3}),
    [](const testing::TestParamInfo<AheadCase>& info) { return info.param.name; });

TEST_F(VideoPassTest, BackgroundFlagShowsANeutralBackdrop) {
    std::array<int, 3> backdrop = DrawEye(0, 0, 1, kAhead);
    EXPECT_NEAR(backdrop[0], backdrop[1], 3);
    EXPECT_NEAR(backdrop[1], backdrop[2], 6);
    EXPECT_GT(backdrop[0], 20);
    EXPECT_LT(backdrop[0], 90);
}

TEST_F(VideoPassTest, StartUpMadeEveryProgramAndTheCursorLinks) {
    EXPECT_TRUE(renderer.m_plainVertexShader && renderer.m_plainPixelShader);
    EXPECT_TRUE(renderer.m_panelVertexShader && renderer.m_panelPixelShader);
    EXPECT_TRUE(renderer.m_panelInputLayout && renderer.m_cursorInputLayout);
    EXPECT_TRUE(renderer.m_cursorVertexShader && renderer.m_cursorPixelShader);
    EXPECT_TRUE(renderer.m_cursorConstantBuffer && renderer.m_blendState && renderer.m_panelBatch);
    EXPECT_TRUE(renderer.m_cursorNormalTexture.m_initialized);
    EXPECT_TRUE(renderer.m_cursorStaringTexture.m_initialized);
    EXPECT_NE(renderer.m_cursorStaringTexture.m_texture.Get(),
              renderer.m_cursorTriggeredTexture.m_texture.Get());
    EXPECT_EQ(renderer.m_scene.m_cursor, &renderer.m_cursor);
    EXPECT_EQ(renderer.m_cursor.m_scene, &renderer.m_scene);
    EXPECT_EQ(renderer.m_cursor.m_textures.at(Idle), &renderer.m_cursorNormalTexture);
    EXPECT_EQ(renderer.m_cursor.m_textures.at(Staring), &renderer.m_cursorStaringTexture);
    EXPECT_EQ(renderer.m_cursor.m_textures.at(Triggered), &renderer.m_cursorTriggeredTexture);
    EXPECT_EQ(renderer.m_featureLevel, D3D_FEATURE_LEVEL_11_0);
    EXPECT_EQ(renderer.m_desktopWidth, 640);
    EXPECT_NE(startLog.find("Feature level: b000\nConcurrent resource creation: "),
              std::string::npos)
        << startLog;
}

TEST_F(VideoPassTest, RenderBindsANewVideoSourceOnce) {
    renderer.m_videoSource = &surface;
    renderer.m_videoViewsChanged = true;
    testing::internal::CaptureStderr();
    renderer.Render();
    renderer.Render();
    const std::string log = testing::internal::GetCapturedStderr();
    const std::string line = "YUV Display texture set\n";
    EXPECT_NE(log.find(line), std::string::npos) << log;
    EXPECT_EQ(log.find(line), log.rfind(line)) << log;
    EXPECT_FALSE(renderer.m_videoViewsChanged.load());
}

// Passes a stream's text on unchanged and hands each whole line to `onLine` as it ends.
class LineWatch : public std::streambuf {
public:
    LineWatch(std::ostream& stream, std::function<void(const std::string&)> onLine)
        : m_stream(stream), m_original(stream.rdbuf(this)), m_onLine(std::move(onLine)) {}
    ~LineWatch() override { m_stream.rdbuf(m_original); }

protected:
    int overflow(int c) override {
        if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
        if (c == '\n') {
            m_onLine(m_line);
            m_line.clear();
        } else {
            m_line += traits_type::to_char_type(c);
        }
        return m_original->sputc(traits_type::to_char_type(c));
    }
    int sync() override { return m_original->pubsync(); }

private:
    std::ostream& m_stream;
    std::streambuf* m_original;
    std::function<void(const std::string&)> m_onLine;
    std::string m_line;
};

// What of the renderer is out of place while a headset device shuts down: the scene's
// objects must be gone by then, and every Direct3D object still there.
std::string Misplaced(const CDrawingBase& base) {
    std::string out;
    const auto check = [&out](const char* name, bool held, bool wanted) {
        if (held != wanted) out += std::string(held ? " held: " : " released: ") + name;
    };
    check("panel batch", base.m_panelBatch != nullptr, false);
    check("cursor", base.m_cursor.m_batch || base.m_cursor.m_states, false);
    check("scene elements", !base.m_scene.m_elements.empty(), false);
    check("cursor images",
          base.m_cursorNormalTexture.m_texture || base.m_cursorStaringTexture.m_texture ||
              base.m_cursorTriggeredTexture.m_texture,
          false);
    check("cursor programs", base.m_cursorVertexShader || base.m_cursorPixelShader, false);
    check("swap chain", static_cast<bool>(base.m_swapChain), true);
    check("device and context", base.m_device && base.m_context, true);
    check("back buffer view", static_cast<bool>(base.m_backBufferView), true);
    check("buffers", base.m_meshVertexBuffer && base.m_cursorConstantBuffer, true);
    check("programs",
          base.m_plainVertexShader && base.m_plainPixelShader && base.m_yuvVertexShader &&
              base.m_yuvPixelShader && base.m_panelVertexShader && base.m_panelPixelShader,
          true);
    check("input layouts",
          base.m_defaultInputLayout && base.m_cursorInputLayout && base.m_panelInputLayout, true);
    check("sampler and blend state", base.m_sampler && base.m_blendState, true);
    return out;
}

// The renderer goes in three steps: the scene's objects (the panel batch, the cursor,
// the scene's elements, the cursor's images and programs), then the headset devices,
// SteamVR's and then Oculus's, then the Direct3D objects: each device's runtime shuts
// down with the swap chain and the device still there. A device's last line is written
// once its teardown is over.
TEST_F(VideoPassTest, TeardownShutsTheHeadsetsDownBetweenTheScenesObjectsAndDirect3D) {
    CSceneElement element;
    renderer.m_scene.m_elements.insert(&element);
    const CDrawingBase& base = renderer;
    std::vector<std::string> atDevices;
    {
        LineWatch watch(std::cout, [&](const std::string& line) {
            if (line.starts_with("Destroyed system ") && line.ends_with("Mgr")) {
                atDevices.push_back(line + ":" + Misplaced(base));
            }
        });
        owned.reset();
    }
    EXPECT_EQ(atDevices,
              (std::vector<std::string>{"Destroyed system ViveMgr:", "Destroyed system OVRMgr:"}));
}

// The cursor draws over whatever lies in front of it, with its image and ring, in the
// transform of the eye's video pass even when a pass in between bound other
// constants (the panel's) at the same slot. Closing the cursor as a scene element
// changes nothing: its drawing objects go only with the renderer's teardown.
TEST_F(VideoPassTest, CursorDrawsOverTheVideo) {
    renderer.m_cursor.Close();
    renderer.m_cursor.SetDirection({0, 0, -1});
    renderer.m_cursor.m_state = Staring;
    renderer.m_cursor.m_threshold = 1.0f;
    renderer.m_cursor.m_elapsed = 0.5f;
    // A narrow view, so that the small square fills the eye; the pass leaves this
    // eye's constants bound at b0, as the headset devices do.
    DrawEye(0, 0, 0, kAhead, 0.02f);
    ID3D11Buffer* panel = renderer.ActiveHeadset()->m_panelConstants.Get();
    context->VSSetConstantBuffers(0, 1, &panel);
    context->PSSetConstantBuffers(0, 1, &panel);
    CCamera camera({0, 0, 0}, kAhead, {0, 1, 0});
    renderer.m_scene.Draw(&camera, context.Get());
    std::vector<uint8_t> pixels = ReadBack(target.m_texture.Get(), 4);
    ASSERT_FALSE(pixels.empty());
    const uint8_t* middle = &pixels[((kEye / 2) * kEye + kEye / 2) * 4];
    // The triggering image is a light cyan dot, unlike the grid's cell (120, 120, 120).
    EXPECT_GT(middle[2], 200);
    EXPECT_GT(middle[1], 180);
}

}  // namespace
