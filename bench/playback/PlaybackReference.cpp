// The reference for playback_bench: a plain EGL/OpenGL loop, sharing no code with the
// program, doing the GPU and decode work that playing the clip in the simulated SteamVR
// headset requires of the program, frame by frame:
// - the clip decoded beside the loop (CReferenceDecoder: FFmpeg's frame threads, the
//   sound decoded too, every picture converted to NV12 into a ring of five),
// - the due picture uploaded into the two planes when it changes, so at the clip's own
//   rate, timed from the first picture as a player times it,
// - both eyes drawn and the desktop window presented with its multisampled buffer,
//   swapped every frame (CReferenceScene),
// - at most one frame in flight, and frames paced at 90 Hz as the simulated headset
//   paces WaitGetPoses (a late frame starts the next interval from its end).
// It plays the clip once and prints what it measured: the frame rate over the
// playback window (first picture shown to the last picture's end), the pictures shown
// and skipped, the uploads, the swaps, the CPU time, the main thread's time in each
// part of the frame and the peak resident size; with --count-pixels, the samples each
// eye's mesh draw wrote, read back every 30th frame (which stalls those frames). The
// last line, "summary key=value ...", is for playback_bench --rounds.
//
//   playback_reference [--window WxH] [--samples N] [--eye WxH] [--page WxH]
//                      [--count-pixels] <clip>

#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>

#include "ProcessUsage.h"
#include "ReferenceDecoder.h"
#include "ReferenceScene.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr double kRefreshHz = 90.0;

double ThreadCpuMs() {
    timespec time{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &time);
    return time.tv_sec * 1e3 + time.tv_nsec / 1e6;
}

double Ms(Clock::duration span) { return std::chrono::duration<double, std::milli>(span).count(); }

bool ReadSize(const char* text, int& width, int& height) {
    return std::sscanf(text, "%dx%d", &width, &height) == 2 && width > 0 && height > 0;
}

// The simulated headset's pacing: the next refresh 1/90 s after the previous one; a
// frame that comes late goes on at once and the next interval counts from now.
class Pacer {
public:
    void Wait() {
        m_next += std::chrono::duration_cast<Clock::duration>(
            std::chrono::duration<double>(1.0 / kRefreshHz));
        const Clock::time_point now = Clock::now();
        if (m_next > now) {
            std::this_thread::sleep_until(m_next);
        } else {
            m_next = now;
        }
    }

private:
    Clock::time_point m_next = Clock::now();
};

struct Spans {
    double upload = 0, eyes = 0, present = 0, pacing = 0, cpu = 0;
};

}  // namespace

int main(int argc, char** argv) {
    ReferenceSizes sizes;
    bool countPixels = false;
    std::string clip;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        bool ok = true;
        if (arg == "--window" && hasValue) {
            ok = ReadSize(argv[++i], sizes.windowWidth, sizes.windowHeight);
        } else if (arg == "--eye" && hasValue) {
            ok = ReadSize(argv[++i], sizes.eyeWidth, sizes.eyeHeight);
        } else if (arg == "--page" && hasValue) {
            ok = ReadSize(argv[++i], sizes.pageWidth, sizes.pageHeight);
        } else if (arg == "--samples" && hasValue) {
            sizes.samples = std::atoi(argv[++i]);
            ok = sizes.samples > 0;
        } else if (arg == "--count-pixels") {
            countPixels = true;
        } else if (arg.rfind("--", 0) != 0 && clip.empty()) {
            clip = arg;
        } else {
            ok = false;
        }
        if (!ok) {
            std::fprintf(stderr,
                         "usage: playback_reference [--window WxH] [--samples N] [--eye WxH] "
                         "[--page WxH] [--count-pixels] <clip>\n");
            return 2;
        }
    }
    if (clip.empty() || !std::getenv("DISPLAY")) {
        std::fprintf(stderr, "playback_reference needs a clip and an X display\n");
        return 2;
    }

    CReferenceDecoder decoder;
    CReferenceScene scene;
    const auto mesh = std::filesystem::canonical("/proc/self/exe").parent_path() / "vidozor.obj";
    if (!decoder.Start(clip) ||
        !scene.Init(sizes, mesh.string(), decoder.Width(), decoder.Height())) {
        return 2;
    }

    Pacer pacer;
    Spans spans;
    long frames = 0, uploads = 0, swaps = 0, countedFrames = 0;
    std::int64_t lastPts = 0, firstPts = 0;
    std::optional<Clock::time_point> firstShown;
    ProcessUsage usageStart;
    const Clock::time_point limit = Clock::now() + std::chrono::seconds(120);
    while (Clock::now() < limit) {
        const Clock::time_point start = Clock::now();
        const double cpuStart = ThreadCpuMs();
        const std::int64_t clockUs =
            firstShown
                ? std::chrono::duration_cast<std::chrono::microseconds>(start - *firstShown).count()
                : 0;
        const CReferenceDecoder::Picture picture = decoder.Due(clockUs);
        if (picture.number >= 0) {
            scene.Upload(picture.nv12);
            decoder.Release(picture.number + 1);
            lastPts = picture.ptsUs;
            if (!firstShown) firstPts = picture.ptsUs;
            ++uploads;
        }
        const Clock::time_point uploaded = Clock::now();
        const bool counting = countPixels && firstShown && frames % 30 == 0;
        scene.DrawEyes(counting);
        const Clock::time_point drawn = Clock::now();
        scene.PresentDesktop();
        scene.LimitFramesInFlight();
        const Clock::time_point presented = Clock::now();
        const double cpuEnd = ThreadCpuMs();
        pacer.Wait();

        if (!firstShown) {
            if (picture.number < 0) continue;
            // The window opens at the end of the frame that showed the first picture.
            firstShown = start;
            usageStart = ProcessUsage::Now();
            uploads = 0;
            continue;
        }
        ++frames;
        ++swaps;
        countedFrames += counting ? 1 : 0;
        spans.upload += Ms(uploaded - start);
        spans.eyes += Ms(drawn - uploaded);
        spans.present += Ms(presented - drawn);
        spans.pacing += Ms(Clock::now() - presented);
        spans.cpu += cpuEnd - cpuStart;
        // The last picture has been shown for its own duration (one picture's interval).
        if (decoder.Finished() && uploads > 1 &&
            Clock::now() - *firstShown >=
                std::chrono::microseconds(lastPts - firstPts + (lastPts - firstPts) / uploads)) {
            break;
        }
    }
    const double seconds =
        firstShown ? std::chrono::duration<double>(Clock::now() - *firstShown).count() : 0.0;
    const ProcessUsage usageEnd = ProcessUsage::Now();
    const long peakKiB = PeakResidentKiB();
    decoder.Stop();
    if (frames == 0 || seconds <= 0) {
        std::fprintf(stderr, "reference: no picture was shown\n");
        return 1;
    }

    const double rate = frames / seconds;
    const double cpuPerFrame = (usageEnd.cpuSeconds - usageStart.cpuSeconds) * 1e3 / frames;
    const double pixelsPerEye =
        countedFrames ? double(scene.PixelsWritten()) / (2.0 * countedFrames) : 0.0;
    std::printf(
        "Reference         window %dx%d with %d samples, eyes %dx%d, page %dx%d, mesh %d "
        "vertices, video %dx%d\n",
        sizes.windowWidth, sizes.windowHeight, sizes.samples, sizes.eyeWidth, sizes.eyeHeight,
        sizes.pageWidth, sizes.pageHeight, scene.MeshVertices(), decoder.Width(), decoder.Height());
    std::printf("Frame rate        %.1f /s (%ld frames in %.2f s), %ld swaps\n", rate, frames,
                seconds, swaps);
    std::printf("Pictures          %ld shown, %lld skipped; %.1f uploads/s\n", uploads + 1,
                static_cast<long long>(decoder.Skipped()), uploads / seconds);
    std::printf(
        "Main thread, ms per frame: upload %.2f, eyes %.2f, desktop and swap %.2f, "
        "pacing %.2f; cpu %.2f\n",
        spans.upload / frames, spans.eyes / frames, spans.present / frames, spans.pacing / frames,
        spans.cpu / frames);
    std::printf("CPU               process %.1f ms per frame\n", cpuPerFrame);
    std::printf("Memory            peak resident size (VmHWM) %.0f MiB\n", peakKiB / 1024.0);
    if (countedFrames) {
        std::printf("Pixels            %.0f written per eye (mean of %ld frames)\n", pixelsPerEye,
                    countedFrames);
    }
    std::printf(
        "summary rate=%.3f frames=%ld seconds=%.3f shown=%ld skipped=%lld "
        "uploads_per_s=%.2f swaps_per_frame=%.3f cpu_ms_per_frame=%.2f "
        "main_cpu_ms_per_frame=%.2f gl_cpu_ms_per_frame=%.2f peak_mib=%.0f "
        "pixels_per_eye=%.0f\n",
        rate, frames, seconds, uploads + 1, static_cast<long long>(decoder.Skipped()),
        uploads / seconds, double(swaps) / frames, cpuPerFrame, spans.cpu / frames,
        ThreadSeconds(usageStart, usageEnd, "llvmpipe") * 1e3 / frames, peakKiB / 1024.0,
        pixelsPerEye);
    return 0;
}
