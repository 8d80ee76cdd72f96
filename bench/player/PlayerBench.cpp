// Decoding throughput of the player against the ffmpeg command, both timed the same
// way: as whole processes, from posix_spawn to the end of waitpid, start-up and
// shut-down included. The player side is `player_decode <clip> <frames>` (the
// player's threads and frame ring, every picture taken from the ring as it is
// committed; it fails unless it took every picture of the clip); the ffmpeg side is
// `ffmpeg -nostdin -v error -threads 0 -i <clip> -pix_fmt nv12 -f null -` (frame
// threads, NV12 output, nothing written). Each iteration runs both, the order
// alternating, so that a slow spell of this shared machine falls on both alike.
// Reported per clip: the median fps of each side over the iterations and their
// ratio (player / ffmpeg; above 1 the player is faster). The manual time is the
// player's. Clips (testsrc2, 90 pictures) are made once in the temp folder.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

extern char** environ;

namespace {

constexpr int kFrames = 90;
constexpr int kIterations = 7;
const char* const kFfmpeg = "/usr/bin/ffmpeg";

struct Clip {
    const char* label;
    const char* size;
    const char* encoder;
};

const Clip kClips[] = {
    {"1920x960_h264", "1920x960", "libx264"},
    {"3840x1920_h264", "3840x1920", "libx264"},
    {"5760x2880_h264", "5760x2880", "libx264"},
    {"3840x1920_hevc", "3840x1920", "libx265"},
};

// Runs the program with its standard output on /dev/null (its errors still show);
// returns the seconds from spawn to reaped, or a negative value when it failed.
double TimeProcess(const std::vector<std::string>& arguments) {
    std::vector<char*> argv;
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    const auto start = std::chrono::steady_clock::now();
    pid_t child = 0;
    int status = -1;
    const bool spawned = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ) == 0;
    if (spawned) waitpid(child, &status, 0);
    const auto end = std::chrono::steady_clock::now();
    posix_spawn_file_actions_destroy(&actions);
    if (!spawned || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
    return std::chrono::duration<double>(end - start).count();
}

bool FfmpegHasEncoder(const std::string& name) {
    FILE* list = popen("/usr/bin/ffmpeg -hide_banner -encoders 2>/dev/null", "r");
    if (!list) return false;
    bool found = false;
    char line[512];
    while (fgets(line, sizeof(line), list)) {
        if (std::string(line).find(" " + name + " ") != std::string::npos) found = true;
    }
    pclose(list);
    return found;
}

// Makes the clip once (under a temporary name, then renamed); empty on failure.
std::string MakeClip(const Clip& clip) {
    const auto target =
        std::filesystem::temp_directory_path() /
        ("lumaview-bench-v2-" + std::string(clip.label) + "-" + std::to_string(getuid()) + ".mp4");
    if (std::filesystem::exists(target)) return target.string();
    const std::string temporary = target.string() + ".tmp.mp4";
    const bool hevc = std::string(clip.encoder) == "libx265";
    const std::string command =
        std::string(kFfmpeg) + " -nostdin -y -v error -f lavfi -i testsrc2=size=" + clip.size +
        ":rate=30 -frames:v " + std::to_string(kFrames) + " -c:v " + clip.encoder +
        " -preset veryfast -pix_fmt yuv420p" + (hevc ? " -x265-params log-level=error" : "") +
        " '" + temporary + "'";
    if (std::system(command.c_str()) != 0) return {};
    std::filesystem::rename(temporary, target);
    return target.string();
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

void BM_PlayerVsFfmpeg(benchmark::State& state, const Clip& clip, const std::string& decoder) {
    const std::string path = MakeClip(clip);
    if (path.empty()) {
        state.SkipWithError("could not make the clip");
        return;
    }
    const std::vector<std::string> player = {decoder, path, std::to_string(kFrames)};
    const std::vector<std::string> ffmpeg = {kFfmpeg, "-nostdin", "-v", "error",    "-threads",
                                             "0",     "-i",       path, "-pix_fmt", "nv12",
                                             "-f",    "null",     "-"};
    std::vector<double> playerFps, ffmpegFps;
    bool playerFirst = true;
    for (auto _ : state) {
        double playerSeconds = 0, ffmpegSeconds = 0;
        if (playerFirst) {
            playerSeconds = TimeProcess(player);
            ffmpegSeconds = TimeProcess(ffmpeg);
        } else {
            ffmpegSeconds = TimeProcess(ffmpeg);
            playerSeconds = TimeProcess(player);
        }
        playerFirst = !playerFirst;
        if (playerSeconds <= 0 || ffmpegSeconds <= 0) {
            state.SkipWithError(playerSeconds <= 0 ? "player_decode failed" : "ffmpeg failed");
            return;
        }
        state.SetIterationTime(playerSeconds);
        playerFps.push_back(kFrames / playerSeconds);
        ffmpegFps.push_back(kFrames / ffmpegSeconds);
    }
    const double playerMedian = Median(playerFps), ffmpegMedian = Median(ffmpegFps);
    state.counters["player_fps"] = playerMedian;
    state.counters["ffmpeg_fps"] = ffmpegMedian;
    state.counters["ratio"] = playerMedian / ffmpegMedian;
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    const std::string decoder =
        (std::filesystem::canonical("/proc/self/exe").parent_path() / "player_decode").string();
    const bool hevc = FfmpegHasEncoder("libx265");
    for (const Clip& clip : kClips) {
        if (std::string(clip.encoder) == "libx265" && !hevc) {
            std::cerr << "Skipping " << clip.label << ": ffmpeg has no libx265 encoder\n";
            continue;
        }
        benchmark::RegisterBenchmark(
            (std::string("BM_PlayerVsFfmpeg/") + clip.label).c_str(),
            [&clip, decoder](benchmark::State& state) { BM_PlayerVsFfmpeg(state, clip, decoder); })
            ->UseManualTime()
            ->Iterations(kIterations)
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
