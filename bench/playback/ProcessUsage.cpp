/*
 * Takes snapshots of this process's CPU use from getrusage and from /proc. Each thread's CPU time
 * and name come from /proc/self/task, and every process in /proc is sorted into this process's
 * descendants or all other processes; descendants are found by walking parent ids down from
 * getpid. ThreadSeconds compares two snapshots taken at either end of a run. The memory readers
 * instead parse one field of a /proc status file at the moment they are called.
 */
#include "ProcessUsage.h"

#include <sys/resource.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <vector>

namespace {

double Seconds(const timeval& time) { return time.tv_sec + time.tv_usec / 1e6; }

struct StatLine {
    std::string name;
    pid_t parent = 0;
    double seconds = 0.0;
};

// A /proc/.../stat line: the name sits in parentheses and may hold spaces, so the
// fields are counted from its closing one (state is field 3, ppid 4, utime 14, stime 15).
std::optional<StatLine> ReadStat(const std::filesystem::path& path) {
    std::ifstream file(path);
    std::string line;
    if (!std::getline(file, line)) return std::nullopt;
    const auto open = line.find('('), close = line.rfind(')');
    if (open == std::string::npos || close == std::string::npos || close < open) {
        return std::nullopt;
    }
    StatLine stat;
    stat.name = line.substr(open + 1, close - open - 1);
    // close + 2 skips the closing parenthesis and the space after it, so values[0] is the state,
    // values[1] the ppid, and values[11] and values[12] are utime and stime; the check for 13
    // values guards those indices.
    std::istringstream fields(line.substr(close + 2));
    std::vector<std::string> values;
    for (std::string value; fields >> value;) values.push_back(value);
    if (values.size() < 13) return std::nullopt;
    // utime and stime are counted in clock ticks: at 100 ticks per second, 250 + 50 ticks become
    // 3.0 s.
    const double tick = static_cast<double>(sysconf(_SC_CLK_TCK));
    stat.parent = static_cast<pid_t>(std::stol(values[1]));
    stat.seconds = (std::stod(values[11]) + std::stod(values[12])) / tick;
    return stat;
}

bool IsNumber(const std::string& name) {
    return !name.empty() && name.find_first_not_of("0123456789") == std::string::npos;
}

}  // namespace

ProcessUsage ProcessUsage::Now() {
    ProcessUsage usage;
    rusage self{};
    getrusage(RUSAGE_SELF, &self);
    usage.cpuSeconds = Seconds(self.ru_utime) + Seconds(self.ru_stime);

    std::error_code error;
    // With an error code passed in, an unreadable directory yields no entries instead of throwing,
    // so the map simply stays empty.
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", error)) {
        const std::string id = task.path().filename().string();
        // Only numeric entry names are thread or process ids.
        if (!IsNumber(id)) continue;
        if (auto stat = ReadStat(task.path() / "stat")) {
            usage.threads[static_cast<pid_t>(std::stol(id))] = {stat->name, stat->seconds};
        }
    }

    // Every process with its parent, then the descendants of this one.
    std::map<pid_t, StatLine> processes;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
        const std::string id = entry.path().filename().string();
        if (!IsNumber(id)) continue;
        if (auto stat = ReadStat(entry.path() / "stat")) {
            processes[static_cast<pid_t>(std::stol(id))] = *stat;
        }
    }
    // Depth-first from this process: each child found is pushed so that its own children are
    // searched next, and the count check keeps a pid from being taken twice.
    std::vector<pid_t> parents{getpid()};
    while (!parents.empty()) {
        const pid_t parent = parents.back();
        parents.pop_back();
        for (const auto& [pid, stat] : processes) {
            if (stat.parent != parent || usage.descendants.count(pid)) continue;
            usage.descendants[pid] = {stat.name, stat.seconds};
            parents.push_back(pid);
        }
    }
    for (const auto& [pid, stat] : processes) {
        // This process itself is in neither map.
        if (pid != getpid() && !usage.descendants.count(pid)) {
            usage.others[pid] = {stat.name, stat.seconds};
        }
    }
    return usage;
}

double ThreadSeconds(const ProcessUsage& start, const ProcessUsage& end,
                     const std::string& prefix) {
    double seconds = 0;
    for (const auto& [id, task] : end.threads) {
        // Only threads present in the end reading are counted: one missing from the start reading
        // adds its whole time, and one that exited before the end adds nothing.
        if (task.name.rfind(prefix, 0) != 0) continue;
        const auto was = start.threads.find(id);
        seconds += task.seconds - (was != start.threads.end() ? was->second.seconds : 0.0);
    }
    return seconds;
}

namespace {

long StatusKiB(const std::string& path, const std::string& field) {
    std::ifstream status(path);
    for (std::string line; std::getline(status, line);) {
        // stol skips the padding after the field name and stops at the unit, so "VmHWM:   20480
        // kB" gives 20480; a missing file or field gives 0.
        if (line.rfind(field, 0) == 0) return std::stol(line.substr(field.size()));
    }
    return 0;
}

}  // namespace

long PeakResidentKiB() { return StatusKiB("/proc/self/status", "VmHWM:"); }

Resident ResidentOf(pid_t pid) {
    const std::string path = "/proc/" + std::to_string(pid) + "/status";
    return {StatusKiB(path, "RssAnon:"), StatusKiB(path, "RssFile:"), StatusKiB(path, "RssShmem:")};
}
