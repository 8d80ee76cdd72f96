#pragma once
// Runs the real executable on the X display of the test (Xvfb) and drives it with
// xdotool and the project's drag-and-drop source; what it shows is read back with
// x-grab and, for the headset, from the simulated runtime's eye images. The test's
// target defines LUMAVIEW_EXE, XDND_DROP_EXE and X_GRAB_EXE.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "SimulatedHeadsets.h"
#include "XClose.h"

namespace e2e {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

inline std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Polls `done` until it holds. The default deadline is generous: a loaded machine may take
// many times longer than a quiet one, and only a failing test waits it out.
inline bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout = 30s) {
    auto end = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

// Runs a shell command and returns its standard output, every byte of it.
inline std::string Shell(const std::string& command) {
    std::string output;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return output;
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) {
        output.append(buffer, n);
    }
    pclose(pipe);
    return output;
}

inline std::string Quote(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// Index of needle in text at or after from; fails the test when it is missing.
inline std::size_t FindAfter(const std::string& text, const std::string& needle, std::size_t from) {
    std::size_t at = text.find(needle, from);
    EXPECT_NE(at, std::string::npos) << "missing \"" << needle << "\" in:\n" << text;
    return at == std::string::npos ? from : at;
}

// What an X window shows, as 0xRRGGBB per pixel, row by row.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;
};

// The picture of the first window of width x height in the tree of window (x-grab).
inline Picture Grab(const std::string& window, int width, int height) {
    std::string ppm = Shell(std::string("timeout 10 ") + X_GRAB_EXE + " " + window + " " +
                            std::to_string(width) + " " + std::to_string(height));
    Picture picture;
    int maxValue = 0, headerLength = 0;
    if (std::sscanf(ppm.c_str(), "P6 %d %d %d%n", &picture.width, &picture.height, &maxValue,
                    &headerLength) != 3 ||
        maxValue != 255) {
        return {};
    }
    const std::size_t start = static_cast<std::size_t>(headerLength) + 1;  // one white space
    const std::size_t count = static_cast<std::size_t>(picture.width) * picture.height;
    if (ppm.size() < start + 3 * count) return {};
    picture.pixels.resize(count);
    for (std::size_t i = 0; i < count; ++i) {
        const auto* rgb = reinterpret_cast<const unsigned char*>(&ppm[start + 3 * i]);
        picture.pixels[i] = (uint32_t{rgb[0]} << 16) | (uint32_t{rgb[1]} << 8) | rgb[2];
    }
    return picture;
}

// The shares of dark and of light pixels in a picture.
struct Shades {
    double dark = 0;
    double light = 0;
};

inline Shades ShadesOf(const Picture& picture) {
    if (picture.pixels.empty()) return {};
    auto luma = [](uint32_t p) { return ((p >> 16) & 0xFF) * 3 + ((p >> 8) & 0xFF) * 6 + (p & 0xFF); };
    auto share = [&](auto test) {
        auto n = std::count_if(picture.pixels.begin(), picture.pixels.end(), test);
        return static_cast<double>(n) / picture.pixels.size();
    };
    return {share([&](uint32_t p) { return luma(p) < 10 * 70; }),
            share([&](uint32_t p) { return luma(p) > 10 * 200; })};
}

// Waits until the client area, an X window of its own of width x height, shows the
// desktop page once it has loaded and painted: "drop.html" is a dark page with light
// text, where the desktop pass alone is white and the error page is white with dark
// text. `picture` is the last one grabbed.
inline bool WaitForDropPage(const std::string& window, int width, int height, Picture& picture) {
    return WaitUntil(
        [&] {
            picture = Grab(window, width, height);
            const Shades shades = ShadesOf(picture);
            return shades.dark > 0.8 && shades.light > 0.005;
        },
        60s);
}

// Lays out what a run needs under its temporary folder and returns its per-user data
// folder.
using DataFolder = std::function<fs::path(const fs::path& root)>;

inline fs::path PlainDataFolder(const fs::path& root) {
    fs::create_directories(root / "data");
    return root / "data";
}

// One run of lumaview (the build's, or the executable given), started from a temporary
// folder that is not the executable's, with its per-user data folder in another
// temporary folder. Its standard output and error go to files of their own.
class Lumaview {
public:
    explicit Lumaview(std::vector<std::string> environment = {}, bool withDisplay = true,
                      const DataFolder& dataFolder = PlainDataFolder,
                      const fs::path& executable = LUMAVIEW_EXE,
                      const std::vector<int>& ignoredSignals = {}) {
        char pattern[] = "/tmp/lumaview-e2e-XXXXXX";
        root_ = mkdtemp(pattern);
        fs::create_directories(root_ / "start");
        data_ = dataFolder(root_);
        environment.push_back("XDG_DATA_HOME=" + data_.string());
        environment.push_back("LUMAVIEW_TRACE_COMMANDS=" + (root_ / "commands.txt").string());
        pid_ = fork();
        if (pid_ == 0) {
            // A process group of its own, as a terminal gives a command, which its web
            // engine's processes join.
            setpgid(0, 0);
            if (chdir((root_ / "start").c_str()) != 0) _exit(126);
            if (!freopen((root_ / "stdout.txt").c_str(), "w", stdout) ||
                !freopen((root_ / "stderr.txt").c_str(), "w", stderr)) {
                _exit(125);
            }
            // The shutdown signals as a shell gives them, whatever the test runner was
            // started with, but for those the test starts the program ignoring.
            for (int sig : {SIGTERM, SIGHUP, SIGINT}) {
                const bool ignored = std::count(ignoredSignals.begin(), ignoredSignals.end(), sig);
                signal(sig, ignored ? SIG_IGN : SIG_DFL);
            }
            for (std::string& entry : environment) putenv(entry.data());
            if (!withDisplay) unsetenv("DISPLAY");
            execl(executable.c_str(), executable.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
    }
    ~Lumaview() {
        if (pid_ > 0) {
            kill(-pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }

    const fs::path& Root() const { return root_; }
    fs::path StartFolder() const { return root_ / "start"; }
    std::string Out() const { return ReadFile(data_ / "torvane/out.log"); }
    std::string Err() const { return ReadFile(data_ / "torvane/err.log"); }
    // What reached the standard streams the program was started with.
    std::string StdOut() const { return ReadFile(root_ / "stdout.txt"); }
    std::string StdErr() const { return ReadFile(root_ / "stderr.txt"); }
    // Every WM_COMMAND the window layer delivered: "WM_COMMAND <id> <0 menu|1 accelerator>".
    std::string Trace() const { return ReadFile(root_ / "commands.txt"); }

    // Both pages have loaded: the desktop page's load went through the navigation
    // hook, and the panel page has sent its load request. Lines written after this
    // are not interleaved with the pages' own.
    bool WaitForPages() {
        return WaitUntil(
            [&] {
                std::string out = Out();
                return out.find("drop.html\nunknown\n") != std::string::npos &&
                       out.find("Request to kiv://onLoad/") != std::string::npos;
            },
            60s);
    }

    bool WaitForErr(const std::string& text) {
        return WaitUntil([&] { return Err().find(text) != std::string::npos; });
    }

    // The main window once the program has entered its main loop (the line says so
    // on the log or, without one, on the standard output).
    std::string Window() {
        if (window_.empty()) {
            EXPECT_TRUE(WaitUntil([&] {
                return (Out() + StdOut()).find("Created UI") != std::string::npos;
            })) << Out()
                << Err() << StdErr();
            std::istringstream ids(
                Shell("timeout 10 xdotool search --sync --name 'VudozuvIV Player'"));
            ids >> window_;
            EXPECT_FALSE(window_.empty());
        }
        return window_;
    }

    // Gives the window the keyboard focus and types keys into it.
    void Keys(const std::string& keys) {
        Shell("timeout 10 xdotool windowfocus --sync " + Window() + " key --delay 50 " + keys);
    }

    void Drop(const std::vector<std::string>& paths) {
        std::string command = std::string("timeout 10 ") + XDND_DROP_EXE + " " + Window();
        for (const std::string& path : paths) command += " " + Quote(path);
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
    }

    // Moves the pointer to x, y of window and clicks the left button there.
    void Click(const std::string& window, int x, int y) {
        Shell("timeout 10 xdotool mousemove --sync --window " + window + " " + std::to_string(x) +
              " " + std::to_string(y) + " click 1");
    }

    // What a window manager sends when the user closes the window.
    void Close() { EXPECT_TRUE(SendDeleteWindow(std::stoul(Window()))); }

    // Sends the signal to every process of the run, as Ctrl+C in a terminal does.
    void SignalGroup(int number) { EXPECT_EQ(kill(-pid_, number), 0) << number; }

    // Whether the program's process ignores the signal now, as the kernel has it.
    bool Ignores(int number) const {
        std::ifstream status("/proc/" + std::to_string(pid_) + "/status");
        for (std::string line; std::getline(status, line);) {
            if (line.rfind("SigIgn:", 0) == 0)
                return (std::stoull(line.substr(7), nullptr, 16) >> (number - 1)) & 1;
        }
        ADD_FAILURE() << "no SigIgn line for process " << pid_;
        return false;
    }

    // The exit code, or -1 when the program is still running after the timeout.
    int WaitExit(std::chrono::milliseconds timeout = 30s) {
        int status = 0;
        bool ended = WaitUntil([&] { return waitpid(pid_, &status, WNOHANG) == pid_; }, timeout);
        if (!ended) return -1;
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

private:
    fs::path root_;
    fs::path data_;
    pid_t pid_ = -1;
    std::string window_;
};

// The teardown of the systems after the main loop has ended: each one's pair of lines,
// in this order and no other system's; the browser manager stops the web engine but is
// never destroyed, so it has no lines, and the renderer's two headset devices go before
// it, whichever of them was in use.
inline void ExpectTeardown(const std::string& out) {
    const std::size_t from = FindAfter(out, "Created UI\n", 0);
    // A line may follow another stream write that has no line end of its own.
    std::vector<std::pair<std::size_t, std::string>> found;
    for (const char* kind : {"Released system ", "Destroyed system "}) {
        for (std::size_t at = out.find(kind, from); at != std::string::npos;
             at = out.find(kind, at + 1)) {
            found.emplace_back(at, out.substr(at, out.find('\n', at) - at));
        }
    }
    std::sort(found.begin(), found.end());
    std::vector<std::string> lines;
    for (const auto& [at, line] : found) lines.push_back(line);
    std::vector<std::string> expected;
    for (const char* name :
         {"DB", "ContentMgr", "InputMgr", "ViveMgr", "OVRMgr", "Renderer", "App"}) {
        expected.push_back(std::string("Released system ") + name);
        expected.push_back(std::string("Destroyed system ") + name);
    }
    EXPECT_EQ(lines, expected) << out;
}

// Runs with a simulated headset, which the program finds as it would find a real one.

inline std::vector<std::string> Entries(const simheadsets::Environment& environment) {
    std::vector<std::string> entries;
    for (const auto& [name, value] : environment) entries.push_back(name + "=" + value);
    return entries;
}

// The frame numbers of the left eye's images written so far, in order.
inline std::vector<long> LeftEyeFrames(const fs::path& folder) {
    std::vector<long> frames;
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder, error)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("left-", 0) == 0 && name.ends_with(".png")) {
            frames.push_back(std::stol(name.substr(5)));
        }
    }
    std::sort(frames.begin(), frames.end());
    return frames;
}

inline std::string EyeImageName(const char* eye, long frame) {
    char name[32];
    std::snprintf(name, sizeof name, "%s-%06ld.png", eye, frame);
    return name;
}

}  // namespace e2e
