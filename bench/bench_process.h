#pragma once

#include <sys/types.h>

#include <csignal>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

// Helpers of the benchmarks that watch other processes.

// User and system time of process `pid` so far, all its threads, from
// /proc/<pid>/stat; 0 when it cannot be read.
double ProcessCpuSeconds(pid_t pid);

// What one thread of a process has done so far: its name, its time on a
// processor (ns) and how many times it was put on one (its wake-ups, near
// enough), from /proc/<pid>/task/<tid>/schedstat, which counts nanoseconds
// where /proc/<pid>/stat counts 10 ms ticks.
struct ThreadTime {
    std::string name;
    std::uint64_t ns = 0;
    std::uint64_t runs = 0;
};
using ThreadTimes = std::map<std::string, ThreadTime>;  // by thread id

ThreadTimes ReadThreadTimes(pid_t pid);

// Per thread name, what the threads of that name did between two readings
// (a thread that ended in between is not counted: measure while the
// process keeps its threads).
std::map<std::string, ThreadTime> ThreadsBetween(const ThreadTimes& before, const ThreadTimes& after);

// Starts a private Xvfb (1280 x 1024 x 24) on a free display; its number,
// or -1. `pid` is the server's process, to be ended by the caller.
int StartXvfb(pid_t& pid);

// Starts `argv` (the program looked up on PATH) with its standard output and
// error appended to `log` and its input from /dev/null; `env` is set first,
// a pair with an empty value unsets its name. The child's pid, or -1.
pid_t StartProcess(const std::vector<std::string>& argv, const std::string& log,
                   const std::vector<std::pair<std::string, std::string>>& env = {});

// Sends `signal` to a process started above and waits for it; its wait status.
int EndProcess(pid_t pid, int signal = SIGTERM);

// The load average over 1 and 5 minutes, as /proc/loadavg has them.
std::string LoadAverage();
