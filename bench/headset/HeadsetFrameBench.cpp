// Headset frames through each device and its simulated runtime, headless and unpaced
// (no pacing, no mirror window, no eye images): COVR::Render against the signed
// simulated Oculus runtime, found through a headset on a fake USB bus, and
// CVive::Render against the simulated SteamVR runtime. Both eyes are drawn at the size
// the runtime recommends, with a 3840 x 1920 NV12 picture in the video surface
// (uploaded once), and handed to the runtime.
//
// How a frame is split. The eye passes (DrawEyePasses: the video, the panel quad, the
// scene) are timed inside the device's own frame: the link wraps DrawEyePasses and the
// wrapper reads a steady clock around the real function. GL work on llvmpipe is
// asynchronous: a draw returns once its triangles are binned, and the rasterizer
// threads shade them later, while the caller has moved on to the next eye or into the
// runtime's submission. So the wrapper waits for the GPU (glFinish) before it stops its
// clock, and every frame ends with glFinish: each span holds its passes' GPU work, and
// the submission absorbs none of it. Hence, per frame:
//   frame       the device's Render and the wait for its GPU work
//   eye passes  both eyes' DrawEyePasses with their GPU work
//   outside     frame - eye passes: the device's frame logic, the runtime's calls, the
//               hand-over of the eye textures and the submission
// The clears of each eye's target and depth, queued by the device just before its
// passes, land in the passes' span: llvmpipe runs them in the same binned scene as the
// draws, tile by tile, and they cannot be told apart there. Waiting before the passes
// as well would make the clears a scene of their own, which writes the targets through
// memory once more and adds a round trip, so that split would charge the frame with
// work it does not do.
// The waits after the passes take away the overlap of one eye's shading with the next
// eye's binning, so each device also runs without them ("Unsplit"): the frame as the
// program runs it, which shows what the split itself costs.

#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "SimulatedHeadsets.h"
#include "TempFolder.h"
#include "TestApplication.h"
#include "TextureReadBack.h"
#include "core/Globals.h"
#include "headset/EyePasses.h"
#include "render/Renderer.h"
#include "drawing/Texture.h"

#define GL_GLEXT_PROTOTYPES
#include <GL/glcorearb.h>

using Clock = std::chrono::steady_clock;

namespace {

// Whether the wrapper splits the frame, and what it has measured so far.
struct PassClock {
    bool split = false;
    int calls = 0;
    Clock::duration spent{};
};
PassClock g_passes;

}  // namespace

// The linker sends the devices' calls of DrawEyePasses here (--wrap).
void RealDrawEyePasses(CVRDevice& device, CDrawingBase& renderer, const EyeView& eye) asm(
    "__real__Z13DrawEyePassesR9CVRDeviceR12CDrawingBaseRK7EyeView");
void TimedDrawEyePasses(CVRDevice& device, CDrawingBase& renderer, const EyeView& eye) asm(
    "__wrap__Z13DrawEyePassesR9CVRDeviceR12CDrawingBaseRK7EyeView");

// The device's context is current: the caller has just bound and cleared the eye's
// target through the layer. Nothing but those clears is queued when the passes begin
// (the previous eye and the previous frame ended with a wait).
void TimedDrawEyePasses(CVRDevice& device, CDrawingBase& renderer, const EyeView& eye) {
    ++g_passes.calls;
    if (!g_passes.split) {
        RealDrawEyePasses(device, renderer, eye);
        return;
    }
    const Clock::time_point start = Clock::now();
    RealDrawEyePasses(device, renderer, eye);
    glFinish();
    g_passes.spent += Clock::now() - start;
}

namespace {

using Microsoft::WRL::ComPtr;

constexpr UINT kVideoWidth = 3840, kVideoHeight = 1920;

enum class Headset { Oculus, SteamVR };

// The application as the devices see it: controls hidden, the pointer at the corner.
// The controls count as hidden, so the panel quad is not drawn.
class CBenchApp : public CTestApplication {
public:
    CBenchApp() { controlsVisible = false; }

    CRenderer renderer{this};
};

// An NV12 picture with texture everywhere, whose every colour has all three channels
// well above 0: luma 60 to 234, chroma within 16 of neutral.
std::vector<std::uint8_t> MakePicture() {
    std::vector<std::uint8_t> picture(std::size_t{kVideoWidth} * kVideoHeight * 3 / 2);
    const std::size_t lumaSize = std::size_t{kVideoWidth} * kVideoHeight;
    for (std::size_t i = 0; i < picture.size(); ++i) {
        const auto pattern = static_cast<unsigned>(i * 7 + (i >> 12));
        picture[i] =
            static_cast<std::uint8_t>(i < lumaSize ? 60 + pattern % 175 : 112 + pattern % 32);
    }
    return picture;
}

// Keeps the renderer's start-up and shut-down log off the table.
class QuietStdout {
public:
    QuietStdout()
        : m_out(std::cout.rdbuf(m_log.rdbuf())), m_wideOut(std::wcout.rdbuf(m_wideLog.rdbuf())) {}
    ~QuietStdout() {
        std::cout.rdbuf(m_out);
        std::wcout.rdbuf(m_wideOut);
    }
    QuietStdout(const QuietStdout&) = delete;
    QuietStdout& operator=(const QuietStdout&) = delete;

private:
    std::ostringstream m_log;
    std::wostringstream m_wideLog;
    std::streambuf* m_out;
    std::wstreambuf* m_wideOut;
};

// A renderer started headless against one simulated runtime, from the executables'
// folder (programs, mesh, images), showing the picture.
class Rig {
public:
    explicit Rig(Headset headset) : m_headset(headset) {
        const QuietStdout quiet;
        if (headset == Headset::Oculus) {
            simheadsets::MakeUsbBus(m_usb.Path(), "2833");
            simheadsets::UseOculus();
        } else {
            simheadsets::UseSteamVR();
        }
        unsetenv("LUMAVIEW_SIM_EYES");
        unsetenv("LUMAVIEW_SIM_SCRIPT");

        const std::filesystem::path previous = std::filesystem::current_path();
        std::filesystem::current_path(LUMAVIEW_BIN_DIR);
        g_WindowWidth = 640;
        g_WindowHeight = 480;
        m_app->renderer.Init(nullptr);
        std::filesystem::current_path(previous);
        CRenderer& renderer = m_app->renderer;
        CVRDevice* expected = headset == Headset::Oculus
                                  ? static_cast<CVRDevice*>(&renderer.m_oculus)
                                  : static_cast<CVRDevice*>(&renderer.m_steamVR);
        if (!renderer.m_context || renderer.ActiveHeadset() != expected) {
            throw std::runtime_error("the simulated headset did not start");
        }

        if (!m_video.Create(renderer.m_device.Get(), kVideoWidth, kVideoHeight)) {
            throw std::runtime_error("no video surface");
        }
        const std::vector<std::uint8_t> picture = MakePicture();
        m_video.Update(picture.data(), static_cast<UINT>(picture.size()), kVideoWidth, nullptr);
        renderer.m_videoSource = &m_video;
        renderer.m_videoViewsChanged = true;
        g_NoVideo = 0;
        renderer.Render();  // binds the video's views; the first frame of the session
    }

    ~Rig() {
        const QuietStdout quiet;
        m_app.reset();  // the video's views stay bound until the renderer goes
    }

    void Frame() {
        CRenderer& renderer = m_app->renderer;
        if (m_headset == Headset::Oculus) {
            renderer.m_oculus.Render();
        } else {
            renderer.m_steamVR.Render();
        }
    }

    Headset Kind() const { return m_headset; }

    // The size of each eye's target, as the runtime recommends it.
    std::array<int, 2> EyeSize() const {
        const CRenderer& renderer = m_app->renderer;
        if (m_headset == Headset::Oculus) {
            const ovrSizei size = renderer.m_oculus.m_eyeViewports[0].Size;
            return {size.w, size.h};
        }
        return {static_cast<int>(renderer.m_steamVR.m_renderWidth),
                static_cast<int>(renderer.m_steamVR.m_renderHeight)};
    }

    // Whether the last frame's left eye shows the picture at a quarter of its width: all
    // three channels lit, which neither clear colour (black, blue) nor planes that are
    // not bound (green alone) give.
    bool LeftEyeShowsVideo() {
        CRenderer& renderer = m_app->renderer;
        ComPtr<ID3D11Texture2D> eye;
        if (m_headset == Headset::Oculus) {
            const COVR& oculus = renderer.m_oculus;
            const CEyeTextureChain& chain = *oculus.m_eyeChains[0];
            int current = 0, length = 0;
            ovr_GetTextureSwapChainCurrentIndex(oculus.m_session, chain.m_chain, &current);
            ovr_GetTextureSwapChainLength(oculus.m_session, chain.m_chain, &length);
            if (length <= 0) return false;
            ovr_GetTextureSwapChainBufferDX(oculus.m_session, chain.m_chain,
                                            (current + length - 1) % length, IID_ID3D11Texture2D,
                                            reinterpret_cast<void**>(eye.GetAddressOf()));
        } else {
            const CVive& vive = renderer.m_steamVR;
            eye = vive.m_leftTargets[(vive.m_targetIndex + kEyeTargetRingSize - 1) %
                                     kEyeTargetRingSize]
                      ->m_texture;
        }
        if (!eye) return false;
        D3D11_TEXTURE2D_DESC desc{};
        eye->GetDesc(&desc);
        const std::vector<std::uint8_t> pixels =
            ReadTexture(renderer.m_device.Get(), renderer.m_context.Get(), eye.Get(), 4);
        if (pixels.empty()) return false;
        const std::uint8_t* rgb =
            &pixels[(std::size_t{desc.Height / 2} * desc.Width + desc.Width / 4) * 4];
        return rgb[0] >= 12 && rgb[1] >= 12 && rgb[2] >= 12;
    }

private:
    Headset m_headset;
    TempFolder m_usb{"lumaview-bench-usb"};
    ScopedEnv m_usbRoot{"LUMAVIEW_USB_ROOT", m_usb.Path().string()};
    // Before the application, so that the renderer lets go of the views first.
    CWin7Surface m_video;
    std::unique_ptr<CBenchApp> m_app = std::make_unique<CBenchApp>();
};

// One rig at a time: a device's benchmarks run one after the other and share it.
std::unique_ptr<Rig> g_rig;

Rig& RigFor(Headset headset) {
    if (!g_rig || g_rig->Kind() != headset) {
        g_rig.reset();
        g_rig = std::make_unique<Rig>(headset);
    }
    return *g_rig;
}

template <Headset kHeadset, bool kSplit>
void BM_HeadsetFrame(benchmark::State& state) {
    Rig* rig = nullptr;
    try {
        rig = &RigFor(kHeadset);
    } catch (const std::exception& error) {
        state.SkipWithError(error.what());
        return;
    }
    g_passes = PassClock{kSplit};
    rig->Frame();
    glFinish();
    if (g_passes.calls != 2) {
        state.SkipWithError("the device did not draw two eyes through the wrapped passes");
        return;
    }
    if (!rig->LeftEyeShowsVideo()) {
        state.SkipWithError("the left eye does not show the video");
        return;
    }

    g_passes = PassClock{kSplit};
    Clock::duration frames{};
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        rig->Frame();
        glFinish();
        frames += Clock::now() - start;
    }
    g_passes.split = false;

    const double n = static_cast<double>(state.iterations());
    const double frameMs = std::chrono::duration<double, std::milli>(frames).count() / n;
    const auto [width, height] = rig->EyeSize();
    state.counters["eye_w"] = width;
    state.counters["eye_h"] = height;
    if (kSplit) {
        const double passesMs =
            std::chrono::duration<double, std::milli>(g_passes.spent).count() / n;
        state.counters["frame_ms"] = frameMs;
        state.counters["eye_passes_ms"] = passesMs;
        state.counters["outside_ms"] = frameMs - passesMs;
        state.counters["outside_pct"] = 100.0 * (frameMs - passesMs) / frameMs;
    } else {
        state.counters["frame_ms"] = frameMs;
    }
}

void Options(benchmark::internal::Benchmark* benchmark) {
    benchmark->Unit(benchmark::kMillisecond)->UseRealTime();
}

BENCHMARK(BM_HeadsetFrame<Headset::Oculus, true>)->Name("HeadsetFrame/Oculus")->Apply(Options);
BENCHMARK(BM_HeadsetFrame<Headset::Oculus, false>)
    ->Name("HeadsetFrame/Oculus/Unsplit")
    ->Apply(Options);
BENCHMARK(BM_HeadsetFrame<Headset::SteamVR, true>)->Name("HeadsetFrame/SteamVR")->Apply(Options);
BENCHMARK(BM_HeadsetFrame<Headset::SteamVR, false>)
    ->Name("HeadsetFrame/SteamVR/Unsplit")
    ->Apply(Options);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    g_rig.reset();  // before the runtimes' libraries go away at exit
    benchmark::Shutdown();
    return 0;
}
