#include "play/thread_priority.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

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

// On Linux a nice value belongs to a thread, not to the whole process.
void SetThisThread(int nice)
{
    setpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)), nice);
}

}  // namespace

void RaiseThreadPriority()
{
    SetThisThread(std::max(-20, BaseNice() - HighStep));
}

void RestoreThreadPriority()
{
    SetThisThread(BaseNice());
}
