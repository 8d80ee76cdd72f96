#pragma once
// A PulseAudio daemon of the test's own, with null sinks standing for output devices,
// and recorders of what reaches a sink. Everything lives in a temporary folder (socket,
// runtime and state folders, cookie, client configuration), so tests running at the
// same time never share a daemon. The daemon and the recorders die with the test
// process (PR_SET_PDEATHSIG), even when it is killed.

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "../xaudio2/WaveCapture.h"

extern char** environ;

namespace pulse {

// The full path of a program found on PATH, or empty.
inline std::string FindProgram(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::stringstream folders(path ? path : "/usr/bin:/bin");
    for (std::string folder; std::getline(folders, folder, ':');) {
        const std::filesystem::path candidate = std::filesystem::path(folder) / name;
        if (!folder.empty() && access(candidate.c_str(), X_OK) == 0) return candidate.string();
    }
    return {};
}

// Starts a program with its standard output and error going to files; the child gets
// SIGTERM when the test process ends. Returns the process id, or -1.
inline pid_t Spawn(const std::vector<std::string>& arguments, const std::string& outputPath,
                   const std::string& errorPath, char** environment = environ) {
    std::vector<char*> argv;
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid != 0) return pid;
    // Only async-signal-safe calls from here on.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (getppid() != parent) _exit(127);
    // The test ends its children with these: not ignored, whatever the test runner was
    // started with.
    for (const int sig : {SIGTERM, SIGINT}) signal(sig, SIG_DFL);
    const int out = open(outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int err = open(errorPath.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    if (out < 0 || err < 0) _exit(127);
    dup2(out, STDOUT_FILENO);
    dup2(err, STDERR_FILENO);
    execve(argv[0], argv.data(), environment);
    _exit(127);
}

// Waits up to the given time for a child to end; kills it if it does not. Returns
// its exit status as waitpid gives it.
inline int Reap(pid_t pid, double seconds) {
    int status = 0;
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > until) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return status;
}

inline std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct Sink {
    std::string name;         // the sink's name; its monitor source is "<name>.monitor"
    std::string description;  // what clients such as OpenAL show as the device's name
};

class Server {
public:
    static bool Installed() { return !FindProgram("pulseaudio").empty(); }

    Server() {
        char pattern[] = "/tmp/lumaview-pulse-XXXXXX";
        m_folder = mkdtemp(pattern) ? pattern : "";
    }
    ~Server() {
        if (m_pid > 0) {
            kill(m_pid, SIGTERM);
            Reap(m_pid, 5.0);
        }
        std::error_code ignored;
        if (!m_folder.empty()) std::filesystem::remove_all(m_folder, ignored);
    }
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    // Starts the daemon with a null sink per entry, the first one the default, and points
    // this process's PulseAudio clients (OpenAL's pulse backend, pactl, parec) at it.
    // False when the daemon does not come up; Log() then tells why.
    bool Start(const std::vector<Sink>& sinks) {
        if (m_folder.empty() || sinks.empty()) return false;
        for (const char* sub : {"home", "run", "state", "config"}) {
            std::filesystem::create_directories(m_folder / sub);
        }
        {
            std::ofstream script(m_folder / "daemon.pa");
            // Any failing line stops the daemon instead of leaving it half set up.
            script << ".fail\n"
                   << "load-module module-native-protocol-unix socket=" << Socket()
                   << " auth-anonymous=1\n";
            for (const Sink& sink : sinks) {
                script << "load-module module-null-sink sink_name=" << sink.name
                       << " sink_properties='device.description=\"" << sink.description << "\"'\n";
            }
            script << "set-default-sink " << sinks.front().name << "\n";
            std::ofstream client(m_folder / "client.conf");
            client << "autospawn = no\n";
        }
        // The daemon's own environment: nothing of the caller's session (no D-Bus, no
        // display), its home and runtime folders inside ours.
        std::vector<std::string> environment = {
            "PATH=/usr/bin:/bin",
            "HOME=" + (m_folder / "home").string(),
            "XDG_CONFIG_HOME=" + (m_folder / "config").string(),
            "XDG_RUNTIME_DIR=" + (m_folder / "run").string(),
            "PULSE_RUNTIME_PATH=" + (m_folder / "run").string(),
            "PULSE_STATE_PATH=" + (m_folder / "state").string(),
        };
        std::vector<char*> envp;
        for (std::string& entry : environment) envp.push_back(entry.data());
        envp.push_back(nullptr);
        // As root the daemon warns but runs; --system is not needed.
        m_pid =
            Spawn({FindProgram("pulseaudio"), "-n", "--daemonize=no", "--exit-idle-time=-1",
                   "--disallow-exit", "--use-pid-file=no", "--realtime=no", "--high-priority=no",
                   "--log-target=stderr", "-F", (m_folder / "daemon.pa").string()},
                  "/dev/null", LogPath(), envp.data());
        if (m_pid < 0) return false;

        setenv("PULSE_SERVER", ("unix:" + Socket()).c_str(), 1);
        setenv("PULSE_COOKIE", (m_folder / "cookie").c_str(), 1);
        setenv("PULSE_CLIENTCONFIG", (m_folder / "client.conf").c_str(), 1);
        // Ready once every sink answers; the daemon stops early when its script fails.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < until) {
            int status = 0;
            if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
                m_pid = -1;
                return false;
            }
            std::string listing;
            if (Pactl({"list", "short", "sinks"}, &listing) == 0 &&
                static_cast<size_t>(std::count(listing.begin(), listing.end(), '\n')) ==
                    sinks.size()) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }

    // Runs pactl against this daemon; returns its exit code, its output in *output.
    int Pactl(const std::vector<std::string>& arguments, std::string* output = nullptr) const {
        std::vector<std::string> command = {FindProgram("pactl")};
        command.insert(command.end(), arguments.begin(), arguments.end());
        const std::filesystem::path out = m_folder / ("pactl-" + std::to_string(++m_calls));
        const pid_t pid = Spawn(command, out.string(), LogPath());
        if (pid < 0) return -1;
        const int status = Reap(pid, 10.0);
        if (output) *output = ReadFile(out);
        std::error_code ignored;
        std::filesystem::remove(out, ignored);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    std::string Log() const { return ReadFile(LogPath()); }
    const std::filesystem::path& Folder() const { return m_folder; }

private:
    std::string Socket() const { return (m_folder / "run" / "native").string(); }
    std::string LogPath() const { return (m_folder / "daemon.log").string(); }

    std::filesystem::path m_folder;
    pid_t m_pid = -1;
    mutable int m_calls = 0;
};

// Records a sink's monitor, that is everything played into the sink, as 16-bit stereo.
class Recorder {
public:
    static constexpr int kRate = 44100;

    Recorder(const Server& server, const std::string& sink)
        : m_path(server.Folder() / ("record-" + sink + ".raw")) {
        m_pid =
            Spawn({FindProgram("parec"), "--device=" + sink + ".monitor", "--raw", "--format=s16le",
                   "--rate=" + std::to_string(kRate), "--channels=2", "--latency-msec=20"},
                  m_path.string(), (server.Folder() / "parec.log").string());
    }
    ~Recorder() { Stop(); }
    Recorder(const Recorder&) = delete;
    Recorder& operator=(const Recorder&) = delete;

    bool Started() const { return m_pid > 0; }

    // Ends the recording (parec writes out what it holds on SIGINT) and returns it.
    wavecapture::Wave Stop() {
        if (m_pid > 0) {
            kill(m_pid, SIGINT);
            Reap(m_pid, 5.0);
            m_pid = -1;
        }
        return Recorded();
    }

    // What is recorded so far.
    wavecapture::Wave Recorded() const {
        wavecapture::Wave wave;
        wave.rate = kRate;
        wave.channels = 2;
        const std::string bytes = ReadFile(m_path);
        wave.samples.resize(bytes.size() / 2);
        std::memcpy(wave.samples.data(), bytes.data(), wave.samples.size() * 2);
        return wave;
    }

private:
    std::filesystem::path m_path;
    pid_t m_pid = -1;
};

}  // namespace pulse
