#pragma once
// What this process takes of the machine, read at two moments of a run and compared:
// its CPU time (getrusage, user + system), each of its threads' CPU time with the
// thread's name, its descendants' CPU time (the web engine's own processes), every
// other process's CPU time (so that a busy machine shows) and, at any moment, its peak
// resident size.

#include <sys/types.h>

#include <map>
#include <string>
#include <vector>

struct TaskTime {
    std::string name;
    double seconds = 0.0;  // user + system
};

struct ProcessUsage {
    double cpuSeconds = 0.0;
    std::map<pid_t, TaskTime> threads;      // by thread id
    std::map<pid_t, TaskTime> descendants;  // by process id
    std::map<pid_t, TaskTime> others;       // the other processes, by process id

    static ProcessUsage Now();
};

// The CPU time between two readings of this process's threads whose names begin with
// `prefix` (a thread that began in between counts whole).
double ThreadSeconds(const ProcessUsage& start, const ProcessUsage& end, const std::string& prefix);

// VmHWM of /proc/self/status in KiB (0 when it cannot be read).
long PeakResidentKiB();
// The resident size now, in KiB, split as /proc/<pid>/status splits it: anonymous
// memory (heaps, buffers, textures), file pages (the libraries' code and data) and
// shared memory. Zeros when the process is gone.
struct Resident {
    long anonymousKiB = 0, fileKiB = 0, sharedKiB = 0;
    long Total() const { return anonymousKiB + fileKiB + sharedKiB; }
};
Resident ResidentOf(pid_t pid);
