// Decodes a 3840 x 1920 H.264 clip to NV12 through the player's own threads and
// frame ring, the ring drained as fast as pictures arrive, and the same clip with
// the ffmpeg command (frame threads, NV12 output, nothing written). Both report
// frames per second.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <string>
#include <thread>

#include "player/Player.h"

namespace {

constexpr int kFrames = 90;

std::string Clip() {
    static const std::string path = [] {
        auto target = std::filesystem::temp_directory_path() /
                      ("lumaview-bench-3840x1920-" + std::to_string(getuid()) + ".mp4");
        if (!std::filesystem::exists(target)) {
            std::string temporary = target.string() + ".tmp.mp4";
            std::string command =
                "/usr/bin/ffmpeg -nostdin -y -v error -f lavfi -i testsrc2=size=3840x1920:rate=30 "
                "-frames:v " +
                std::to_string(kFrames) + " -c:v libx264 -preset veryfast -pix_fmt yuv420p '" +
                temporary + "'";
            if (std::system(command.c_str()) != 0) return std::string();
            std::filesystem::rename(temporary, target);
        }
        return target.string();
    }();
    return path;
}

class QuietListener : public CPlayer::IPlayerListener {};

void BM_PlayerDecodeToRing(benchmark::State& state) {
    const std::string clip = Clip();
    if (clip.empty()) {
        state.SkipWithError("could not make the clip");
        return;
    }
    QuietListener listener;
    int64_t frames = 0;
    for (auto _ : state) {
        CPlayer player;
        player.m_listener = &listener;
        auto start = std::chrono::steady_clock::now();
        player.Open(clip.c_str());
        player.Play();
        auto lastCommit = start;
        int committed = 0;
        // The reader takes the newest picture at once; the writer never waits long.
        for (;;) {
            if (player.m_frameChain.FindFrame(std::numeric_limits<int64_t>::max(), nullptr) >= 0) {
                player.m_frameChain.ReleaseRead();
            }
            const int now = player.m_frameChain.WriteCounter();
            if (now != committed) {
                committed = now;
                lastCommit = std::chrono::steady_clock::now();
            }
            // After the end of the input the decoder idles; nothing more comes.
            if (player.m_state == CPlayer::STATE_FINISHED &&
                std::chrono::steady_clock::now() - lastCommit > std::chrono::milliseconds(300)) {
                break;
            }
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        state.SetIterationTime(std::chrono::duration<double>(lastCommit - start).count() /
                               committed * kFrames);
        frames += committed;
        player.m_listener = nullptr;
        player.Destroy();
    }
    state.counters["fps"] = benchmark::Counter(static_cast<double>(kFrames) * state.iterations(),
                                               benchmark::Counter::kIsRate);
    state.counters["frames"] = static_cast<double>(frames) / state.iterations();
}
BENCHMARK(BM_PlayerDecodeToRing)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_FfmpegCommand(benchmark::State& state) {
    const std::string clip = Clip();
    if (clip.empty()) {
        state.SkipWithError("could not make the clip");
        return;
    }
    const std::string command =
        "/usr/bin/ffmpeg -nostdin -v error -threads 0 -i '" + clip + "' -pix_fmt nv12 -f null -";
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        if (std::system(command.c_str()) != 0) state.SkipWithError("ffmpeg failed");
        state.SetIterationTime(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    state.counters["fps"] = benchmark::Counter(static_cast<double>(kFrames) * state.iterations(),
                                               benchmark::Counter::kIsRate);
}
BENCHMARK(BM_FfmpegCommand)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
