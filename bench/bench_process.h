#pragma once

#include <sys/types.h>

#include <vector>

// Helpers of the benchmarks that watch other processes.

// User and system time of process `pid` so far, all its threads, from
// /proc/<pid>/stat; 0 when it cannot be read.
double ProcessCpuSeconds(pid_t pid);

// Starts a private Xvfb (1280 x 1024 x 24) on a free display; its number,
// or -1. `pid` is the server's process, to be ended by the caller.
int StartXvfb(pid_t& pid);
