#pragma once
// What this process takes of the machine, read at two moments of a run and compared:
// its CPU time (getrusage, user + system), each of its threads' CPU time with the
// thread's name, its descendants' CPU time (the web engine's own processes), every
// other process's CPU time (so that a busy machine shows) and, at any moment, its peak
// resident size.

#include <sys/types.h>

#include <map>
#include <string>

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

// VmHWM of /proc/self/status in KiB (0 when it cannot be read).
long PeakResidentKiB();
