// The browser interface's share of a frame, on the real engine with the real pages from
// the executables' folder (ui_bench runs from there, so g_FileUrlPrefix points at the
// copied pages). One rig serves every benchmark: a headless Direct3D device, the
// browser manager started with the engine's application object (no player), the
// desktop page "drop.html" in a CUIBrowser filling a 1024 x 640 window and the headset
// panel "index.html" in a CVRBrowser at 500 x 90, made in the application's order. The
// rig is ready once both pages have loaded, painted and gone a second without a paint;
// it is made before the benchmarks run, its standard-output log held back.
//
// - IdlePump/Paced: one OSRManager::Update (a non-blocking CefDoMessageLoopWork) per
//   90 Hz frame with both pages idle. The frames are paced as in the program (sleep to
//   the next 11.1 ms tick) so that the engine's own threads and timers run between
//   pumps, and each pump finds what a frame's worth of time has left pending. Only the
//   pump is timed; the wait for the GPU that follows each pump stands for the end of
//   the program's frame and is not counted.
// - IdlePump/Unpaced: the same pumps back to back: the floor of a pump that finds
//   nothing to do.
// - ProgressPump: the paced frames while a thread of its own sends the panel the
//   progress thread's three scripts (setCurrentTime, setProgress, setTotalTime through
//   RunPageScript under MainScriptUrl()) every 200 ms of frame time, on the same
//   clock as the frames. The engine queues scripts from other threads until the next
//   pump, which hands them to the web process; the page runs them, lays out and paints
//   there, and a later pump takes the new frame, copies it out of shared memory and
//   uploads it through OnPaint. Only the pump is timed.
//   The pump benchmarks report the mean, median, 99th percentile and longest pump in
//   microseconds, the mean and 99th percentile as a share of the 11.1 ms frame, and
//   the paints delivered per second (each page's and both).
// - PaintUpload/Desktop and PaintUpload/Panel: one whole-page paint handed to the
//   page's OnPaint as the engine hands it (packed BGRA, width x height), which uploads
//   it into the page texture (CBGRSurface::UpdateRows), followed by glFinish: GL work
//   on llvmpipe is asynchronous, so without the wait the upload's copy into the
//   texture would be charged to whatever waits next. The sizes are the browsers' own:
//   the desktop page's 1024 x 640 into its power-of-two texture, the panel's 500 x 90
//   into its texture of the same size. Back to back, the caches and the driver stay
//   warm; the Paced runs make one paint per 90 Hz frame, as the engine delivers them,
//   and find them cold. Reported like the pumps (mean, median, 99th percentile,
//   longest, shares of the frame), with the bytes uploaded per second.
//
// All times are the timed spans alone (manual time), so the Time column is the mean.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <iostream>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "StreamCapture.h"
#include "TextureReadBack.h"
#include "cef/Cef.h"
#include "core/Globals.h"
#include "d3d11/D3D11.h"
#include "ui/OSRManager.h"
#include "ui/PageScripts.h"
#include "ui/UIApp.h"
#include "ui/UIBrowser.h"
#include "ui/VRBrowser.h"
#include "win32/ComPtr.h"

#define GL_GLEXT_PROTOTYPES
#include <GL/glcorearb.h>

using Clock = std::chrono::steady_clock;
using Microsoft::WRL::ComPtr;

namespace {

constexpr int kWindowWidth = 1024, kWindowHeight = 640;
constexpr int kPanelWidth = 500, kPanelHeight = 90;
// The application's panel before the headset first turns it to face the wearer.
const DirectX::XMFLOAT3 kPanelCentre{0.0f, -2.0f, 8.0f};
const DirectX::XMFLOAT3 kPanelHalfExtentV{0.0f, 0.3f, 0.3f};
const DirectX::XMFLOAT3 kPanelHalfExtentU{-1.56f, 0.0f, 0.0f};

constexpr auto kFrame = std::chrono::duration<double, std::milli>(1000.0 / 90.0);
constexpr double kFrameUs = 1e6 / 90.0;
constexpr auto kProgressPeriod = std::chrono::milliseconds(200);
// 10 s of idle frames, 20 s (100 rounds of scripts) of progress frames, 5 s of paced
// uploads.
constexpr int kIdleFrames = 900;
constexpr int kProgressFrames = 1800;
constexpr int kUploadFrames = 450;

constexpr auto kLoadTimeout = std::chrono::seconds(30);
constexpr auto kQuietSpan = std::chrono::seconds(1);

// A page browser that counts the paints the engine delivers and notes its load's end.
// Called on the pumping thread only.
template <typename Base>
class Watched : public Base {
public:
    using Base::Base;

    void OnPaint(CefRefPtr<CefBrowser> browser, CefRenderHandler::PaintElementType type,
                 const CefRenderHandler::RectList& dirtyRects, const void* buffer, int width,
                 int height) override {
        ++paints;
        lastWidth = width;
        lastHeight = height;
        Base::OnPaint(browser, type, dirtyRects, buffer, width, height);
    }
    void OnLoadEnd(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                   int httpStatusCode) override {
        loaded = true;
        Base::OnLoadEnd(browser, frame, httpStatusCode);
    }

    int paints = 0;
    int lastWidth = 0;
    int lastHeight = 0;
    bool loaded = false;
};

using DesktopPage = Watched<CUIBrowser>;
using PanelPage = Watched<CVRBrowser>;

// Frame ticks of 11.1 ms from a start; a frame that overran skips the ticks it missed.
class FramePacer {
public:
    explicit FramePacer(Clock::time_point start) : m_next(start) {}
    void WaitForTick() {
        std::this_thread::sleep_until(m_next);
        const Clock::time_point now = Clock::now();
        while (m_next <= now) m_next += std::chrono::duration_cast<Clock::duration>(kFrame);
    }

private:
    Clock::time_point m_next;
};

class Rig {
public:
    Rig() {
        if (FAILED(D3D11CreateDevice(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, 0, nullptr, 0,
                                     D3D11_SDK_VERSION, m_device.GetAddressOf(), nullptr,
                                     m_context.GetAddressOf()))) {
            throw std::runtime_error("no headless device");
        }
        g_WindowWidth = kWindowWidth;
        g_WindowHeight = kWindowHeight;
        m_manager = std::make_unique<OSRManager>(nullptr);
        m_manager->Init(m_uiApp, nullptr, nullptr);
        m_desktop = std::make_unique<DesktopPage>(m_manager.get());
        m_panel = std::make_unique<PanelPage>(m_manager.get(), kPanelCentre, kPanelHalfExtentV,
                                              kPanelHalfExtentU);
        m_desktop->Create(m_context.Get(), g_FileUrlPrefix + "drop.html", 0, 0, 0, 0);
        m_panel->Create(m_context.Get(), g_FileUrlPrefix + "index.html", kPanelWidth, kPanelHeight);
        m_manager->m_wheelTarget = m_panel.get();
        if (!m_desktop->GetBrowser() || !m_panel->GetBrowser()) {
            throw std::runtime_error("the engine made no browser");
        }
        WaitUntilIdle();
        CheckPage(*m_desktop, kWindowWidth, kWindowHeight, "drop.html");
        CheckPage(*m_panel, kPanelWidth, kPanelHeight, "index.html");
    }

    ~Rig() {
        m_desktop.reset();  // closes the browsers before the engine stops
        m_panel.reset();
        m_manager->Release();
        m_manager.reset();
    }

    Rig(const Rig&) = delete;
    Rig& operator=(const Rig&) = delete;

    // One frame's pump, timed alone; then the wait for the GPU that ends a frame.
    Clock::duration Pump() {
        const Clock::time_point start = Clock::now();
        m_manager->Update();
        const Clock::duration spent = Clock::now() - start;
        glFinish();
        return spent;
    }

    DesktopPage& Desktop() { return *m_desktop; }
    PanelPage& Panel() { return *m_panel; }

private:
    // Paced frames until both pages have loaded and painted and a second has passed
    // without a paint (or, for a page that never stops painting, the time runs out).
    void WaitUntilIdle() {
        const Clock::time_point start = Clock::now();
        FramePacer pacer(start);
        Clock::time_point lastPaint = start;
        int paints = 0;
        for (;;) {
            pacer.WaitForTick();
            Pump();
            const Clock::time_point now = Clock::now();
            const int total = m_desktop->paints + m_panel->paints;
            if (total != paints) {
                paints = total;
                lastPaint = now;
            }
            const bool ready = m_desktop->loaded && m_panel->loaded && m_desktop->paints > 0 &&
                               m_panel->paints > 0;
            if (ready && now - lastPaint >= kQuietSpan) return;
            if (now - start >= kLoadTimeout) {
                if (!ready) throw std::runtime_error("the pages did not load and paint");
                std::cerr << "ui_bench: the pages still paint after " << kLoadTimeout.count()
                          << " s; measuring anyway\n";
                return;
            }
        }
    }

    // The page's last paint is at its view size and its texture is not one colour.
    template <typename Page>
    void CheckPage(Page& page, int width, int height, const std::string& name) {
        if (page.lastWidth != width || page.lastHeight != height) {
            throw std::runtime_error(name + " painted at " + std::to_string(page.lastWidth) +
                                     " x " + std::to_string(page.lastHeight));
        }
        const std::vector<std::uint8_t> pixels =
            ReadTexture(m_device.Get(), m_context.Get(), page.m_surface.m_texture.Get(), 4);
        const std::size_t used = static_cast<std::size_t>(page.m_surface.m_width) * 4 * height;
        if (pixels.size() < used || std::all_of(pixels.begin(), pixels.begin() + used,
                                                [&](std::uint8_t b) { return b == pixels[0]; })) {
            throw std::runtime_error(name + " left its texture blank");
        }
    }

    ComPtr<ID3D11Device> m_device;
    ComPtr<ID3D11DeviceContext> m_context;
    CefRefPtr<UIApp> m_uiApp = new UIApp();
    std::unique_ptr<OSRManager> m_manager;
    std::unique_ptr<DesktopPage> m_desktop;
    std::unique_ptr<PanelPage> m_panel;
};

std::unique_ptr<Rig> g_rig;
std::string g_rigError = "the rig was not made";

// The progress thread's three scripts to the panel every 200 ms from `start`, until
// stopped.
class ProgressSender {
public:
    ProgressSender(CefRefPtr<CefBrowser> panel, Clock::time_point start)
        : m_thread([this, panel, start] { Run(panel, start); }) {}
    ~ProgressSender() {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_stop = true;
        }
        m_wake.notify_all();
        m_thread.join();
    }
    ProgressSender(const ProgressSender&) = delete;
    ProgressSender& operator=(const ProgressSender&) = delete;

    int Rounds() const { return m_rounds.load(); }

private:
    void Run(CefRefPtr<CefBrowser> panel, Clock::time_point start) {
        std::unique_lock<std::mutex> lock(m_mutex);
        for (Clock::time_point next = start + kProgressPeriod;; next += kProgressPeriod) {
            if (m_wake.wait_until(lock, next, [this] { return m_stop; })) return;
            lock.unlock();
            RunPageScript(panel, "setCurrentTime(\"01:05\");", MainScriptUrl());
            RunPageScript(panel, "setProgress(0.333333);", MainScriptUrl());
            RunPageScript(panel, "setTotalTime(\"120:00\");", MainScriptUrl());
            ++m_rounds;
            lock.lock();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stop = false;
    std::atomic<int> m_rounds{0};
    std::thread m_thread;
};

// The mean, median, 99th percentile and longest of the timed spans (microseconds each),
// the mean and 99th percentile also as shares of the frame.
void ReportSpans(benchmark::State& state, std::vector<double> spansUs) {
    if (spansUs.empty()) return;
    std::sort(spansUs.begin(), spansUs.end());
    double sum = 0;
    for (double us : spansUs) sum += us;
    const double mean = sum / static_cast<double>(spansUs.size());
    const auto percentile = [&](double p) {
        return spansUs[static_cast<std::size_t>(
                           std::ceil(p * static_cast<double>(spansUs.size()))) -
                       1];
    };
    const double p99 = percentile(0.99);
    state.counters["mean_us"] = mean;
    state.counters["median_us"] = percentile(0.5);
    state.counters["p99_us"] = p99;
    state.counters["max_us"] = spansUs.back();
    state.counters["mean_frame_pct"] = 100.0 * mean / kFrameUs;
    state.counters["p99_frame_pct"] = 100.0 * p99 / kFrameUs;
}

// Runs `work` once per iteration, timing it alone (manual time), at the 90 Hz ticks from
// `start` or back to back; answers each span in microseconds.
template <typename Work>
std::vector<double> TimeFrames(benchmark::State& state, bool paced, Clock::time_point start,
                               Work work) {
    std::vector<double> spansUs;
    spansUs.reserve(static_cast<std::size_t>(state.max_iterations));
    FramePacer pacer(start);
    for (auto _ : state) {
        if (paced) pacer.WaitForTick();
        const double seconds = std::chrono::duration<double>(work()).count();
        state.SetIterationTime(seconds);
        spansUs.push_back(seconds * 1e6);
    }
    return spansUs;
}

// Paced or unpaced pumps from `start`, reported with the paints they delivered.
void PumpFrames(benchmark::State& state, Rig& rig, bool paced, Clock::time_point start) {
    const int desktopPaints = rig.Desktop().paints;
    const int panelPaints = rig.Panel().paints;
    ReportSpans(state, TimeFrames(state, paced, start, [&] { return rig.Pump(); }));
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    const int desktop = rig.Desktop().paints - desktopPaints;
    const int panel = rig.Panel().paints - panelPaints;
    state.counters["desktop_paints_s"] = desktop / seconds;
    state.counters["panel_paints_s"] = panel / seconds;
    state.counters["paints_s"] = (desktop + panel) / seconds;
}

Rig* RigOrSkip(benchmark::State& state) {
    if (!g_rig) state.SkipWithError(g_rigError.c_str());
    return g_rig.get();
}

template <bool kPaced>
void BM_IdlePump(benchmark::State& state) {
    Rig* rig = RigOrSkip(state);
    if (!rig) return;
    PumpFrames(state, *rig, kPaced, Clock::now());
}

void BM_ProgressPump(benchmark::State& state) {
    Rig* rig = RigOrSkip(state);
    if (!rig) return;
    const Clock::time_point start = Clock::now();
    int rounds = 0;
    {
        ProgressSender sender(rig->Panel().GetBrowser(), start);
        PumpFrames(state, *rig, true, start);
        rounds = sender.Rounds();
    }
    // The last round's scripts may still wait for a pump: they run here, untimed.
    rig->Pump();
    state.counters["script_rounds_s"] =
        rounds / std::chrono::duration<double>(Clock::now() - start).count();
}

// A page-sized paint, its bytes all different from the neighbours'.
std::vector<std::uint8_t> MakePaint(int width, int height) {
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * height * 4);
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        pixels[i] = static_cast<std::uint8_t>(i * 7 + (i >> 12));
    }
    return pixels;
}

template <typename Page>
void PaintUpload(benchmark::State& state, Page& page, int width, int height, bool paced) {
    const std::vector<std::uint8_t> paint = MakePaint(width, height);
    const CefRenderHandler::RectList dirty = {CefRect(0, 0, width, height)};
    CefRefPtr<CefBrowser> browser = page.GetBrowser();
    glFinish();
    ReportSpans(state, TimeFrames(state, paced, Clock::now(), [&] {
                    const Clock::time_point start = Clock::now();
                    page.OnPaint(browser, PET_VIEW, dirty, paint.data(), width, height);
                    glFinish();
                    return Clock::now() - start;
                }));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(paint.size()));
    state.counters["texture_w"] = page.m_surface.m_width;
    state.counters["texture_h"] = page.m_surface.m_height;
}

template <bool kPaced>
void BM_PaintUploadDesktop(benchmark::State& state) {
    Rig* rig = RigOrSkip(state);
    if (!rig) return;
    DesktopPage& page = rig->Desktop();
    PaintUpload(state, page, static_cast<int>(page.m_width), static_cast<int>(page.m_height),
                kPaced);
}

template <bool kPaced>
void BM_PaintUploadPanel(benchmark::State& state) {
    Rig* rig = RigOrSkip(state);
    if (!rig) return;
    PanelPage& page = rig->Panel();
    PaintUpload(state, page, static_cast<int>(page.m_pixelWidth),
                static_cast<int>(page.m_pixelHeight), kPaced);
}

void Microseconds(benchmark::internal::Benchmark* benchmark) {
    benchmark->UseManualTime()->Unit(benchmark::kMicrosecond);
}

BENCHMARK(BM_IdlePump<true>)->Name("IdlePump/Paced")->Iterations(kIdleFrames)->Apply(Microseconds);
BENCHMARK(BM_IdlePump<false>)
    ->Name("IdlePump/Unpaced")
    ->Iterations(kIdleFrames)
    ->Apply(Microseconds);
BENCHMARK(BM_ProgressPump)->Name("ProgressPump")->Iterations(kProgressFrames)->Apply(Microseconds);
BENCHMARK(BM_PaintUploadDesktop<false>)->Name("PaintUpload/Desktop")->Apply(Microseconds);
BENCHMARK(BM_PaintUploadDesktop<true>)
    ->Name("PaintUpload/Desktop/Paced")
    ->Iterations(kUploadFrames)
    ->Apply(Microseconds);
BENCHMARK(BM_PaintUploadPanel<false>)->Name("PaintUpload/Panel")->Apply(Microseconds);
BENCHMARK(BM_PaintUploadPanel<true>)
    ->Name("PaintUpload/Panel/Paced")
    ->Iterations(kUploadFrames)
    ->Apply(Microseconds);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    {
        // The program's log lines to standard output stay off the table; shown when the
        // rig fails.
        const StreamCapture log(std::cout);
        try {
            g_rig = std::make_unique<Rig>();
        } catch (const std::exception& error) {
            g_rigError = error.what();
            std::cerr << log.Text() << "\nui_bench: " << g_rigError << "\n";
        }
    }
    benchmark::RunSpecifiedBenchmarks();
    {
        const StreamCapture log(std::cout);
        g_rig.reset();  // the browsers close and the engine stops before exit
    }
    benchmark::Shutdown();
    return 0;
}
