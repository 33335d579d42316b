#include "play/thread_priority.h"

#include <dirent.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>

namespace {

constexpr int HighStep = 10;

// Taken once, from the thread that first asks; threads inherit their
// creator's value, so that is the value the process started its threads with.
int BaseNice()
{
    static const int base = [] {
        errno = 0;
        const int nice = getpriority(PRIO_PROCESS, 0);
        return errno == 0 ? nice : 0;
    }();
    return base;
}

// On Linux a nice value belongs to a thread: a process's priority is that
// of each of its threads.
void SetEveryThread(int nice)
{
    DIR* tasks = opendir("/proc/self/task");
    if (tasks == nullptr)
        return;
    while (const dirent* entry = readdir(tasks)) {
        const long tid = std::strtol(entry->d_name, nullptr, 10);
        if (tid > 0)
            setpriority(PRIO_PROCESS, static_cast<id_t>(tid), nice);
    }
    closedir(tasks);
}

}  // namespace

void RaiseProcessPriority()
{
    SetEveryThread(std::max(-20, BaseNice() - HighStep));
}

void RestoreProcessPriority()
{
    SetEveryThread(BaseNice());
}

void RestoreThreadPriority()
{
    setpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)), BaseNice());
}
