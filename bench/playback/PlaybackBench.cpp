// Playback of a 4K clip with sound in the simulated SteamVR headset, paced at 90 Hz, the
// way the program plays it: the application object made and started as wWinMain makes
// it (from the executables' folder, so that shaders, mesh and pages are found), the
// clip opened through KivApp::OpenFile as a drop opens it, and the main loop (message
// pump, then KivApp::Frame) run until the player has finished. Sound goes to OpenAL's
// null backend unless ALSOFT_DRIVERS says otherwise; the headset runs without mirror
// window and without eye images. It needs an X display (tests/tools/with-xvfb).
//
// The clip (testsrc2, 3840 x 1920 at 30 fps, 15 s, H.264 at x264's default preset with
// an AAC tone) is made once in the temporary folder; another file may be given as the
// only argument. The program's own log goes to out.log and err.log in
// <temp>/lumaview-playback-bench-<uid>, and the report to standard output:
// - the frame rate of the main loop and of the headset device (CVive::Render calls),
// - the clip's pictures shown (distinct pictures the surface got) and skipped, and the
//   uploads (UpdateSurface calls that wrote the surface),
// - the "Dropping frames" and "Slow decoding" notices (the listener's info codes 1, 2),
// - the main thread's time per frame in each step (see FrameSteps.h), mean and 99th
//   percentile, with the thread's CPU time and the GL fence waits within the step,
// - the frame intervals,
// - the process's CPU time (as a share of one core and of the machine), by thread, that
//   of the web engine's processes and that of every other process (the machine is
//   shared);
// - the peak resident size, the resident size before the clip is opened and at the end
//   (and the web engine's), and the program's own large buffers;
// - a "summary key=value ..." line for the comparison with the reference.
// --rounds N runs that and playback_reference alternately instead (Rounds.h);
// --count-pixels counts the samples the eye passes write (FrameSteps.h).
// The playback window runs from the end of the frame that showed the first picture to
// the frame after which the player reported the end; the time before it (opening,
// the surface's resize, the first decode) is reported apart.

#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "FrameSteps.h"
#include "ProcessUsage.h"
#include "Rounds.h"
#include "SimulatedHeadsets.h"
#include "TempFolder.h"
#include "app/KivApp.h"
#include "app/WinMain.h"
#include "cef/Cef.h"
#include "core/Globals.h"
#include "ui/UIApp.h"
#include "win32/ResourceIds.h"
#include "win32/Streams.h"
#include "win32/Windows.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr int kClipSeconds = 15;
constexpr double kTargetRate = 45.0;
constexpr double kRefreshHz = 90.0;
// Before the clip is opened, the pages load and settle for this long after loading.
constexpr auto kSettle = 1s;
constexpr auto kPageLoadLimit = 30s;

std::filesystem::path BenchFolder() {
    return std::filesystem::temp_directory_path() /
           ("lumaview-playback-bench-" + std::to_string(getuid()));
}

// Makes the clip once (under a temporary name, then renamed); empty on failure.
std::string MakeClip() {
    const auto target = std::filesystem::temp_directory_path() /
                        ("lumaview-playback-bench-3840x1920-" + std::to_string(kClipSeconds) +
                         "s-" + std::to_string(getuid()) + ".mp4");
    if (std::filesystem::exists(target)) return target.string();
    const std::string temporary = target.string() + ".tmp.mp4";
    std::cerr << "Making " << target.string() << " (once)...\n";
    const std::string command =
        "/usr/bin/ffmpeg -nostdin -y -v error -f lavfi -i testsrc2=size=3840x1920:rate=30"
        " -f lavfi -i sine=frequency=440:sample_rate=48000 -t " +
        std::to_string(kClipSeconds) +
        " -c:v libx264 -preset medium -pix_fmt yuv420p -c:a aac -b:a 128k -ac 2 '" + temporary +
        "'";
    if (std::system(command.c_str()) != 0) return {};
    std::filesystem::rename(temporary, target);
    return target.string();
}

struct ClipInfo {
    int width = 0, height = 0;
    double fps = 0.0;
    int pictures = 0;  // video packets: one per picture
    double seconds = 0.0;
    std::string videoCodec, audioCodec;
};

// key=value lines of ffprobe for one stream or the format.
std::map<std::string, std::string> Probe(const std::string& path, const std::string& what) {
    const std::string command =
        "/usr/bin/ffprobe -v error " + what + " -of default=nw=1 '" + path + "' 2>/dev/null";
    std::map<std::string, std::string> values;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return values;
    char line[512];
    while (fgets(line, sizeof(line), pipe)) {
        std::string text(line);
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
        const auto equals = text.find('=');
        if (equals != std::string::npos) values[text.substr(0, equals)] = text.substr(equals + 1);
    }
    pclose(pipe);
    return values;
}

std::optional<ClipInfo> ProbeClip(const std::string& path) {
    auto video = Probe(path,
                       "-select_streams v:0 -count_packets -show_entries "
                       "stream=codec_name,width,height,avg_frame_rate,nb_read_packets");
    auto audio = Probe(path, "-select_streams a:0 -show_entries stream=codec_name");
    auto format = Probe(path, "-show_entries format=duration");
    if (!video.count("nb_read_packets") || !video.count("width")) return std::nullopt;
    ClipInfo clip;
    clip.width = std::stoi(video["width"]);
    clip.height = std::stoi(video["height"]);
    clip.pictures = std::stoi(video["nb_read_packets"]);
    clip.videoCodec = video["codec_name"];
    clip.audioCodec = audio.count("codec_name") ? audio["codec_name"] : "none";
    const std::string rate = video["avg_frame_rate"];
    if (const auto slash = rate.find('/'); slash != std::string::npos) {
        const double denominator = std::stod(rate.substr(slash + 1));
        if (denominator > 0) clip.fps = std::stod(rate.substr(0, slash)) / denominator;
    }
    if (format.count("duration")) clip.seconds = std::stod(format["duration"]);
    return clip;
}

// The application object, counting the player's notices on their way to the log.
class CountingApp : public KivApp {
public:
    using KivApp::KivApp;

    void OnInfo(CPlayer* player, int code, const std::string& message) override {
        if (code == CPlayer::INFO_DROPPING_FRAMES) ++dropping;
        if (code == CPlayer::INFO_SLOW_DECODING) ++slow;
        KivApp::OnInfo(player, code, message);
    }

    std::atomic<int> dropping{0};
    std::atomic<int> slow{0};
};

// One pass of the main loop as app/WinMain.cpp runs it: the window's messages, then
// the frame.
void LoopOnce(KivApp& app, HACCEL accelerators) {
    FrameSteps::Instance().NewFrame();
    {
        const ScopedStep pump(kPump);
        PumpWindowMessages(app, accelerators);
    }
    const ScopedStep frame(kFrame);
    app.Frame();
}

bool PageLoaded(CBrowser& page, const std::string& url) {
    CefRefPtr<CefBrowser> browser = page.GetBrowser();
    return browser && !browser->IsLoading() && browser->GetMainFrame()->GetURL().ToString() == url;
}

// ---- Statistics ----

struct Sample {
    double wallMs = 0, cpuMs = 0, waitMs = 0;
};

using Pick = std::function<std::optional<Sample>(const FrameRecord&)>;

Sample Of(const StepSpan& span) {
    return {span.wallNs / 1e6, span.cpuNs / 1e6, span.fenceWaitNs / 1e6};
}

Sample Minus(Sample a, const Sample& b) {
    a.wallMs -= b.wallMs;
    a.cpuMs -= b.cpuMs;
    a.waitMs -= b.waitMs;
    return a;
}

Pick StepPick(Step step) {
    return [step](const FrameRecord& frame) -> std::optional<Sample> {
        if (frame.steps[step].calls == 0) return std::nullopt;
        return Of(frame.steps[step]);
    };
}

double Percentile(std::vector<double> values, double fraction) {
    if (values.empty()) return 0.0;
    std::sort(values.begin(), values.end());
    const auto rank = static_cast<std::size_t>(std::ceil(fraction * values.size()));
    return values[std::clamp<std::size_t>(rank, 1, values.size()) - 1];
}

double Mean(const std::vector<double>& values) {
    if (values.empty()) return 0.0;
    double sum = 0;
    for (double value : values) sum += value;
    return sum / values.size();
}

struct Row {
    const char* label;
    Pick pick;
};

void PrintSteps(FILE* out, const std::vector<FrameRecord>& frames) {
    auto step = [](const FrameRecord& f, Step s) { return Of(f.steps[s]); };
    const std::vector<Row> rows = {
        {"message pump", StepPick(kPump)},
        {"KivApp::Frame", StepPick(kFrame)},
        {"  CScene::Update", StepPick(kSceneUpdate)},
        {"  CPlayer::UpdateSurface", StepPick(kUpdateSurface)},
        {"    uploading a new picture",
         [&](const FrameRecord& f) -> std::optional<Sample> {
             if (!f.newPicture) return std::nullopt;
             return step(f, kUpdateSurface);
         }},
        {"    uploading the same again",
         [&](const FrameRecord& f) -> std::optional<Sample> {
             if (!f.uploaded || f.newPicture) return std::nullopt;
             return step(f, kUpdateSurface);
         }},
        {"    not uploading",
         [&](const FrameRecord& f) -> std::optional<Sample> {
             if (f.uploaded || f.steps[kUpdateSurface].calls == 0) return std::nullopt;
             return step(f, kUpdateSurface);
         }},
        {"  CRenderer::Render", StepPick(kRender)},
        {"    CVive::Render", StepPick(kHeadsetFrame)},
        {"      DrawEyePasses, 2 eyes", StepPick(kEyePasses)},
        {"      WaitGetPoses (pacing)", StepPick(kPoseWait)},
        {"      the rest (submission)",
         [&](const FrameRecord& f) -> std::optional<Sample> {
             if (f.steps[kHeadsetFrame].calls == 0) return std::nullopt;
             return Minus(Minus(step(f, kHeadsetFrame), step(f, kEyePasses)), step(f, kPoseWait));
         }},
        {"    desktop page + Present",
         [&](const FrameRecord& f) -> std::optional<Sample> {
             if (f.steps[kRender].calls == 0) return std::nullopt;
             return Minus(step(f, kRender), step(f, kHeadsetFrame));
         }},
        {"      glBlitNamedFramebuffer", StepPick(kWindowBlit)},
        {"      eglQuerySurface", StepPick(kSurfaceQuery)},
        {"      eglSwapBuffers", StepPick(kSwapBuffers)},
        {"  OSRManager::Update", StepPick(kPageEngine)},
        {"  the rest of Frame",
         [&](const FrameRecord& f) -> std::optional<Sample> {
             Sample rest = step(f, kFrame);
             for (Step s : {kSceneUpdate, kUpdateSurface, kRender, kPageEngine}) {
                 rest = Minus(rest, step(f, s));
             }
             return rest;
         }},
        {"glClientWaitSync, all", StepPick(kFenceWaits)},
        {"eglMakeCurrent, all", StepPick(kMakeCurrent)},
        {"glTextureSubImage2D, all", StepPick(kTextureWrite)},
        {"whole pass of the loop",
         [&](const FrameRecord& f) -> std::optional<Sample> {
             Sample pass = step(f, kPump);
             const Sample frame = step(f, kFrame);
             pass.wallMs += frame.wallMs;
             pass.cpuMs += frame.cpuMs;
             pass.waitMs += frame.waitMs;
             return pass;
         }},
    };

    double loopMs = 0;
    for (const FrameRecord& f : frames)
        loopMs += (f.steps[kPump].wallNs + f.steps[kFrame].wallNs) / 1e6;
    loopMs /= std::max<std::size_t>(frames.size(), 1);

    std::fprintf(out,
                 "Main thread per frame, ms    frames    mean     p99   cpu mean  fence wait"
                 "  per frame  share\n");
    for (const Row& row : rows) {
        std::vector<double> wall, cpu, wait;
        for (const FrameRecord& f : frames) {
            if (auto sample = row.pick(f)) {
                wall.push_back(sample->wallMs);
                cpu.push_back(sample->cpuMs);
                wait.push_back(sample->waitMs);
            }
        }
        double total = 0;
        for (double value : wall) total += value;
        const double perFrame = total / std::max<std::size_t>(frames.size(), 1);
        std::fprintf(out, "%-30s %6zu %7.2f %7.2f %10.2f %11.2f %10.2f %5.1f%%\n", row.label,
                     wall.size(), Mean(wall), Percentile(wall, 0.99), Mean(cpu), Mean(wait),
                     perFrame, loopMs > 0 ? 100.0 * perFrame / loopMs : 0.0);
    }
}

void PrintIntervals(FILE* out, const std::vector<FrameRecord>& frames, std::int64_t endNs) {
    std::vector<double> intervals;
    for (std::size_t i = 0; i < frames.size(); ++i) {
        const std::int64_t next = i + 1 < frames.size() ? frames[i + 1].startNs : endNs;
        intervals.push_back((next - frames[i].startNs) / 1e6);
    }
    const double budget = 1000.0 / kTargetRate;
    const auto over = std::count_if(intervals.begin(), intervals.end(),
                                    [budget](double ms) { return ms > budget; });
    std::fprintf(out,
                 "Frame intervals   mean %.2f ms, median %.2f, p99 %.2f, longest %.2f; "
                 "%.1f %% longer than %.1f ms (%.0f/s)\n",
                 Mean(intervals), Percentile(intervals, 0.5), Percentile(intervals, 0.99),
                 intervals.empty() ? 0.0 : *std::max_element(intervals.begin(), intervals.end()),
                 intervals.empty() ? 0.0 : 100.0 * over / intervals.size(), budget, kTargetRate);
}

struct TaskGroup {
    std::string name;
    double seconds = 0;
    int count = 0;
};

// The tasks' CPU time between two readings grouped by name, largest first; a task that
// began in between counts whole. The task `apart` is a group of its own.
std::vector<TaskGroup> GroupTasks(const std::map<pid_t, TaskTime>& before,
                                  const std::map<pid_t, TaskTime>& after, pid_t apart,
                                  const std::string& apartName) {
    std::map<std::string, TaskGroup> groups;
    for (const auto& [id, task] : after) {
        const auto was = before.find(id);
        const std::string name = id == apart ? apartName : task.name;
        TaskGroup& group = groups[name];
        group.name = name;
        group.seconds += task.seconds - (was != before.end() ? was->second.seconds : 0.0);
        ++group.count;
    }
    std::vector<TaskGroup> sorted;
    for (auto& [name, group] : groups) sorted.push_back(group);
    std::sort(sorted.begin(), sorted.end(),
              [](const TaskGroup& a, const TaskGroup& b) { return a.seconds > b.seconds; });
    return sorted;
}

double Sum(const std::vector<TaskGroup>& groups) {
    double seconds = 0;
    for (const TaskGroup& group : groups) seconds += group.seconds;
    return seconds;
}

void PrintCpu(FILE* out, const ProcessUsage& start, const ProcessUsage& end, double seconds) {
    const double cores = static_cast<double>(std::thread::hardware_concurrency());
    const double cpu = end.cpuSeconds - start.cpuSeconds;
    auto core = [seconds](double spent) { return 100.0 * spent / seconds; };
    std::fprintf(out,
                 "CPU               process %.2f s in %.2f s: %.0f %% of one core, %.1f %% of "
                 "the machine (%.0f cores)\n",
                 cpu, seconds, core(cpu), core(cpu) / cores, cores);

    std::fprintf(out, "  by thread, %% of one core (threads alive at the end):\n");
    double listed = 0;
    for (const TaskGroup& group : GroupTasks(start.threads, end.threads, getpid(), "main thread")) {
        if (core(group.seconds) < 0.5) continue;
        listed += group.seconds;
        std::fprintf(out, "    %-22s x%-3d %6.1f\n", group.name.c_str(), group.count,
                     core(group.seconds));
    }
    std::fprintf(out, "    %-27s %6.1f\n", "others, and threads gone", core(cpu - listed));

    const std::vector<TaskGroup> web = GroupTasks(start.descendants, end.descendants, 0, "");
    const double webSeconds = Sum(web);
    std::fprintf(out, "  web engine processes, %% of one core: %.1f\n", core(webSeconds));
    for (const TaskGroup& group : web) {
        std::fprintf(out, "    %-22s x%-3d %6.1f\n", group.name.c_str(), group.count,
                     core(group.seconds));
    }
    // The machine is shared: what else ran meanwhile took cores from llvmpipe.
    const double others = Sum(GroupTasks(start.others, end.others, 0, ""));
    std::fprintf(out,
                 "  other processes, %% of one core: %.1f (runs compare only on a quiet "
                 "machine)\n",
                 core(others));
}

// What a run measured, for the report.
struct RunResult {
    bool finished = false;
    std::optional<std::size_t> firstFrame;  // the records from here on form the window
    double openingSeconds = 0, windowSeconds = 0;
    std::int64_t windowEndNs = 0;
    ProcessUsage usageStart, usageEnd;
    long peakKiB = 0;
    Resident beforeOpen, atEnd, webAtEnd;               // the web engine's processes added up
    std::vector<std::pair<std::string, double>> known;  // the program's own, MiB
    int dropping = 0, slow = 0;
    std::array<std::uint32_t, 2> eyeSize{};
    std::array<unsigned, 2> windowSize{}, pageSize{};
    unsigned samples = 0;
};

double MiB(double bytes) { return bytes / (1024.0 * 1024.0); }

double TextureMiB(const CTexture& texture, double bytesPerPixel) {
    return MiB(double(texture.m_width) * texture.m_height * bytesPerPixel);
}

// The program's own large buffers, by what they are for (sizes as allocated).
std::vector<std::pair<std::string, double>> KnownBuffers(KivApp& app) {
    std::vector<std::pair<std::string, double>> known;
    double ring = 0;
    for (const CPlayer::FrameBuffer& buffer : app.m_player.m_frameBuffers) ring += buffer.size;
    known.emplace_back(
        "the frame ring (" + std::to_string(app.m_player.m_frameBuffers.size()) + " NV12 pictures)",
        MiB(ring));
    double queued = 0;
    {
        std::lock_guard lock(app.m_player.m_videoQueue.m_mutex);
        for (const CPlayer::QueuedPacket& item : app.m_player.m_videoQueue.m_items) {
            queued += item.packet.size;
        }
    }
    known.emplace_back("the video packet queue, at the end", MiB(queued));
    known.emplace_back(
        "the video surface (both planes)",
        TextureMiB(app.m_videoSurface, 1.0) + MiB(double((app.m_videoSurface.m_width + 1) / 2) *
                                                  ((app.m_videoSurface.m_height + 1) / 2) * 2));
    CVive& vive = app.m_renderer.m_steamVR;
    double targets = 0;
    for (const auto* ring : {&vive.m_leftTargets, &vive.m_rightTargets}) {
        for (const auto& target : *ring) targets += TextureMiB(*target, 4.0);
    }
    known.emplace_back("the eye targets (2 rings of 3)", targets);
    known.emplace_back("the eye depth buffers (2)",
                       2 * MiB(double(vive.m_renderWidth) * vive.m_renderHeight * 4));
    DXGI_SWAP_CHAIN_DESC chain{};
    if (app.m_renderer.m_swapChain) app.m_renderer.m_swapChain->GetDesc(&chain);
    const double window = double(chain.BufferDesc.Width) * chain.BufferDesc.Height * 4;
    known.emplace_back(
        "the window's multisampled buffer and its resolve",
        MiB(window * chain.SampleDesc.Count + (chain.SampleDesc.Count > 1 ? window : 0)));
    known.emplace_back(
        "the page images (desktop, panel)",
        TextureMiB(app.m_uiBrowser.m_surface, 4.0) + TextureMiB(app.m_vrPanel.m_surface, 4.0));
    return known;
}

// The simulated SteamVR headset, paced, without mirror or eye images, with no Oculus
// headset on the USB bus `usbRoot`; sound to OpenAL's null backend unless the caller
// chose another.
void SetUpEnvironment(const std::filesystem::path& usbRoot) {
    simheadsets::MakeUsbBus(usbRoot);
    simheadsets::Apply(simheadsets::SteamVREnvironment());
    simheadsets::Apply({{"LUMAVIEW_SIM_PACING", "1"},
                        {"LUMAVIEW_SIM_MIRROR", "0"},
                        {"LUMAVIEW_USB_ROOT", usbRoot.string()}});
    unsetenv("LUMAVIEW_SIM_EYES");
    unsetenv("LUMAVIEW_SIM_SCRIPT");
    setenv("ALSOFT_DRIVERS", "null", 0);
}

// The program's log into out.log and err.log in `folder`, as the program keeps it; the
// streams this process was given are returned for the report and the bench's errors.
bool RedirectLog(const std::filesystem::path& folder, FILE*& report, FILE*& errors) {
    std::filesystem::create_directories(folder);
    std::fflush(stdout);
    std::fflush(stderr);
    report = fdopen(dup(STDOUT_FILENO), "w");
    errors = fdopen(dup(STDERR_FILENO), "w");
    if (!report || !errors || !std::freopen((folder / "out.log").c_str(), "w", stdout) ||
        !std::freopen((folder / "err.log").c_str(), "w", stderr)) {
        return false;
    }
    std::ios::sync_with_stdio(true);
    InstallWideStreamBridge();
    return true;
}

// Starts the application as wWinMain does, lets both pages load, drops the clip on it
// and runs the main loop until the player has finished (or the time limit).
std::optional<RunResult> Run(const std::string& clipPath, const ClipInfo& clip, FILE* errors) {
    std::filesystem::current_path(std::filesystem::canonical("/proc/self/exe").parent_path());
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    CefEnableHighDPISupport();
    CefRefPtr<UIApp> uiApp = new UIApp();
    uiApp->m_sandboxInfo = nullptr;
    uiApp->m_hInstance = instance;
    CefMainArgs args(instance);
    if (CefExecuteProcess(args, uiApp.get(), nullptr) >= 0) return std::nullopt;
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);

    std::optional<CountingApp> app;
    app.emplace(instance);
    app->Init(uiApp.get());
    HACCEL accelerators = LoadAcceleratorsW(instance, MAKEINTRESOURCEW(IDC_MAIN));
    CRenderer& renderer = app->m_renderer;
    if (!renderer.m_context || renderer.ActiveHeadset() != &renderer.m_steamVR) {
        std::fprintf(errors, "playback_bench: the simulated SteamVR headset did not start\n");
        return std::nullopt;
    }

    // The window as a user first sees it: both pages loaded.
    const Clock::time_point loadLimit = Clock::now() + kPageLoadLimit;
    while (
        !(PageLoaded(app->m_uiBrowser, g_UiPages[0]) && PageLoaded(app->m_vrPanel, g_UiPages[4])) &&
        Clock::now() < loadLimit && !g_Quit) {
        LoopOnce(*app, accelerators);
    }
    for (const Clock::time_point settled = Clock::now() + kSettle; Clock::now() < settled;) {
        LoopOnce(*app, accelerators);
    }

    RunResult result;
    result.eyeSize = {renderer.m_steamVR.m_renderWidth, renderer.m_steamVR.m_renderHeight};
    result.windowSize = {static_cast<unsigned>(g_WindowWidth),
                         static_cast<unsigned>(g_WindowHeight)};
    result.pageSize = {app->m_uiBrowser.m_texWidth, app->m_uiBrowser.m_texHeight};
    DXGI_SWAP_CHAIN_DESC chain{};
    if (renderer.m_swapChain) renderer.m_swapChain->GetDesc(&chain);
    result.samples = chain.SampleDesc.Count;
    FrameSteps& steps = FrameSteps::Instance();
    result.beforeOpen = ResidentOf(getpid());
    const Clock::time_point opened = Clock::now();
    Clock::time_point windowStart = opened;
    app->OpenFile(clipPath);
    steps.Begin(app->m_player);
    const Clock::time_point limit =
        opened + std::chrono::seconds(30 + static_cast<int>(3 * clip.seconds));
    while (!g_Quit && Clock::now() < limit) {
        LoopOnce(*app, accelerators);
        if (!result.firstFrame && steps.PicturesShown() > 0) {
            result.firstFrame = steps.Frames().size();
            windowStart = Clock::now();
            result.usageStart = ProcessUsage::Now();
        }
        if (app->m_player.m_state == CPlayer::STATE_FINISHED) {
            result.finished = true;
            break;
        }
    }
    const Clock::time_point windowEnd = Clock::now();
    result.windowEndNs = Stamp::Now().wallNs;
    steps.End();
    result.usageEnd = ProcessUsage::Now();
    result.peakKiB = PeakResidentKiB();
    result.atEnd = ResidentOf(getpid());
    for (const auto& [pid, task] : result.usageEnd.descendants) {
        const Resident web = ResidentOf(pid);
        result.webAtEnd.anonymousKiB += web.anonymousKiB;
        result.webAtEnd.fileKiB += web.fileKiB;
        result.webAtEnd.sharedKiB += web.sharedKiB;
    }
    result.known = KnownBuffers(*app);
    result.dropping = app->dropping;
    result.slow = app->slow;
    result.openingSeconds = std::chrono::duration<double>(windowStart - opened).count();
    result.windowSeconds = std::chrono::duration<double>(windowEnd - windowStart).count();

    g_Quit = true;
    app.reset();
    return result;
}

// The figures that playback_bench --rounds compares with the reference's, on one line.
void PrintSummary(FILE* out, const RunResult& run, const std::vector<FrameRecord>& frames,
                  int shown, int skipped, double deviceRate, double seconds) {
    const double count = static_cast<double>(std::max<std::size_t>(frames.size(), 1));
    double mainCpuMs = 0, texels = 0, eyePixels = 0;
    int swaps = 0, uploads = 0, counted = 0;
    for (const FrameRecord& f : frames) {
        mainCpuMs += (f.steps[kPump].cpuNs + f.steps[kFrame].cpuNs) / 1e6;
        swaps += f.steps[kSwapBuffers].calls;
        uploads += f.uploaded ? 1 : 0;
        texels += static_cast<double>(f.texelsWritten);
        if (f.eyePixels >= 0) {
            eyePixels += static_cast<double>(f.eyePixels);
            ++counted;
        }
    }
    const double web = Sum(GroupTasks(run.usageStart.descendants, run.usageEnd.descendants, 0, ""));
    std::fprintf(
        out,
        "summary rate=%.3f frames=%zu seconds=%.3f shown=%d skipped=%d "
        "uploads_per_s=%.2f texels_per_s=%.0f swaps_per_frame=%.3f "
        "cpu_ms_per_frame=%.2f main_cpu_ms_per_frame=%.2f gl_cpu_ms_per_frame=%.2f "
        "web_cpu_ms_per_frame=%.2f "
        "peak_mib=%.0f pixels_per_eye=%.0f window=%ux%u samples=%u eye=%ux%u "
        "page=%ux%u\n",
        deviceRate, frames.size(), seconds, shown, skipped, uploads / seconds, texels / seconds,
        swaps / count, (run.usageEnd.cpuSeconds - run.usageStart.cpuSeconds) * 1e3 / count,
        mainCpuMs / count, ThreadSeconds(run.usageStart, run.usageEnd, "llvmpipe") * 1e3 / count,
        web * 1e3 / count, run.peakKiB / 1024.0, counted ? eyePixels / (2.0 * counted) : 0.0,
        run.windowSize[0], run.windowSize[1], run.samples, run.eyeSize[0], run.eyeSize[1],
        run.pageSize[0], run.pageSize[1]);
}

// The report; true when the run met the target.
bool PrintReport(FILE* out, const std::string& clipPath, const ClipInfo& clip, const RunResult& run,
                 const std::filesystem::path& logs) {
    std::fprintf(out,
                 "Playback in the simulated SteamVR headset, paced at %.0f Hz, eyes %ux%u "
                 "(sound: ALSOFT_DRIVERS=%s; log in %s)\n",
                 kRefreshHz, run.eyeSize[0], run.eyeSize[1], std::getenv("ALSOFT_DRIVERS"),
                 logs.c_str());
    std::fprintf(out,
                 "Clip              %s\n                  %dx%d %s at %.2f fps, %d pictures, "
                 "%.2f s, sound %s\n",
                 clipPath.c_str(), clip.width, clip.height, clip.videoCodec.c_str(), clip.fps,
                 clip.pictures, clip.seconds, clip.audioCodec.c_str());
    if (!run.firstFrame) {
        std::fprintf(out, "No picture was shown %s\n",
                     run.finished ? "before the player finished" : "within the time limit");
        return false;
    }

    const FrameSteps& steps = FrameSteps::Instance();
    const std::vector<FrameRecord>& all = steps.Frames();
    const std::vector<FrameRecord> frames(
        all.begin() + static_cast<std::ptrdiff_t>(std::min(*run.firstFrame, all.size())),
        all.end());
    const double seconds = run.windowSeconds;
    int deviceFrames = 0;
    for (const FrameRecord& f : frames) deviceFrames += f.steps[kHeadsetFrame].calls;
    int uploads = 0;
    for (const FrameRecord& f : all) uploads += f.uploaded ? 1 : 0;
    const int shown = steps.PicturesShown();
    const double deviceRate = deviceFrames / seconds;

    std::fprintf(out,
                 "Run               %.2f s from OpenFile to the first picture (%zu passes), "
                 "then %.2f s until the player finished%s\n",
                 run.openingSeconds, *run.firstFrame, seconds,
                 run.finished ? "" : " (NOT finished: time limit)");
    std::fprintf(out, "Frame rate        main loop %.1f /s, headset device %.1f /s (%d frames)\n",
                 frames.size() / seconds, deviceRate, deviceFrames);
    std::fprintf(out,
                 "Pictures          %d of %d shown (%.1f %%), %d skipped; %d uploads "
                 "(UpdateSurface wrote the surface), %.2f per picture shown\n",
                 shown, clip.pictures, 100.0 * shown / std::max(clip.pictures, 1),
                 steps.PicturesSkipped(), uploads, shown ? double(uploads) / shown : 0.0);
    std::fprintf(out, "Notices           \"Dropping frames\" %d, \"Slow decoding\" %d\n",
                 run.dropping, run.slow);
    PrintIntervals(out, frames, run.windowEndNs);
    std::fprintf(out, "\n");
    PrintSteps(out, frames);
    std::fprintf(out,
                 "(cpu: the main thread's CPU time in the step; fence wait: glClientWaitSync "
                 "within it. Wall time\n above cpu was spent waiting: for the pacing, for "
                 "llvmpipe's threads, for the X server, for locks)\n\n");
    PrintCpu(out, run.usageStart, run.usageEnd, seconds);
    std::fprintf(out, "Memory            peak resident size (VmHWM) %.0f MiB\n",
                 run.peakKiB / 1024.0);
    std::fprintf(out, "  resident MiB                      total  anonymous  file  shared\n");
    const std::pair<const char*, const Resident*> moments[] = {
        {"before the clip was opened", &run.beforeOpen},
        {"at the end of playback", &run.atEnd},
        {"web engine processes, at the end", &run.webAtEnd}};
    for (const auto& [when, resident] : moments) {
        std::fprintf(out, "    %-32s %6.0f %10.0f %5.0f %7.0f\n", when, resident->Total() / 1024.0,
                     resident->anonymousKiB / 1024.0, resident->fileKiB / 1024.0,
                     resident->sharedKiB / 1024.0);
    }
    std::fprintf(out, "  the program's own large buffers, MiB:\n");
    for (const auto& [what, mib] : run.known) {
        std::fprintf(out, "    %-52s %7.1f\n", what.c_str(), mib);
    }

    const bool met =
        run.finished && shown >= clip.pictures && run.dropping == 0 && deviceRate >= kTargetRate;
    std::fprintf(out,
                 "Target            every picture shown, no dropping notice, >= %.0f headset "
                 "frames/s: %s\n",
                 kTargetRate, met ? "met" : "NOT met");
    PrintSummary(out, run, frames, shown, steps.PicturesSkipped(), deviceRate, seconds);
    return met;
}

}  // namespace

int main(int argc, char** argv) {
    if (!std::getenv("DISPLAY")) {
        std::cerr << "playback_bench needs an X display: run it under tests/tools/with-xvfb\n";
        return 2;
    }
    int rounds = 0;
    bool countPixels = false;
    std::string given;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--rounds" && i + 1 < argc) {
            rounds = std::atoi(argv[++i]);
        } else if (arg == "--count-pixels") {
            countPixels = true;
        } else if (arg.rfind("--", 0) != 0 && given.empty()) {
            given = arg;
        } else {
            std::cerr << "usage: playback_bench [--rounds N | --count-pixels] [clip]\n";
            return 2;
        }
    }
    const std::string clipPath = given.empty() ? MakeClip() : given;
    if (rounds > 0 && !clipPath.empty()) {
        const auto folder = std::filesystem::canonical("/proc/self/exe").parent_path();
        return RunRounds(rounds, (folder / "playback_bench").string(),
                         (folder / "playback_reference").string(), clipPath);
    }
    FrameSteps::Instance().CountPixels(countPixels);
    const std::optional<ClipInfo> clip = clipPath.empty() ? std::nullopt : ProbeClip(clipPath);
    if (!clip) {
        std::cerr << "No clip to play" << (clipPath.empty() ? "" : ": " + clipPath) << "\n";
        return 2;
    }

    const TempFolder usb("lumaview-playback-bench-usb");
    SetUpEnvironment(usb.Path());
    const std::filesystem::path logs = BenchFolder();
    FILE* report = nullptr;
    FILE* errors = nullptr;
    if (!RedirectLog(logs, report, errors)) {
        std::perror("playback_bench: the log files");
        return 2;
    }
    const std::optional<RunResult> run = Run(clipPath, *clip, errors);
    if (!run) {
        std::fprintf(errors, "playback_bench: the application did not start (see %s)\n",
                     (logs / "err.log").c_str());
        return 2;
    }
    PrintReport(report, clipPath, *clip, *run, logs);
    std::fclose(report);
    std::fclose(errors);
    return run->finished && run->firstFrame ? 0 : 1;
}
