/*
 * Spawns a child process with its standard output on a pipe, and reads that output line by line.
 * Start copies this process's environment, drops each entry a change names, and appends the
 * changes that carry a value. It then spawns the program, keeping only the pipe's read end in
 * m_Out. ReadLine keeps partial reads in m_Pending until a newline arrives or the deadline passes.
 * Wait reaps the child and clears m_Pid, so the destructor kills and reaps only a child nobody
 * waited for.
 */
#include "child_process.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

ChildProcess::~ChildProcess()
{
    // Killing before waiting keeps the destructor from blocking on a child that is still running,
    // and the wait leaves no zombie behind.
    if (m_Pid > 0) {
        Signal(SIGKILL);
        Wait();
    }
    if (m_Out >= 0)
        ::close(m_Out);
}

bool ChildProcess::Start(const std::vector<std::string>& argv, const std::vector<std::string>& environment)
{
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry = *e;
        bool replaced = false;
        // The comparison covers the name and its '=' in both strings, so "PATH=/x" replaces
        // "PATH=/bin" but leaves "PATHEXT=..." alone.
        for (const std::string& change : environment)
            if (entry.compare(0, change.find('=') + 1, change, 0, change.find('=') + 1) == 0)
                replaced = true;
        if (!replaced)
            env.push_back(entry);
    }
    // "HOME=" only removes the inherited HOME, while "HOME=/x" also adds the new value.
    for (const std::string& change : environment)
        if (change.back() != '=')
            env.push_back(change);

    // posix_spawn takes non-const char pointers. These point into argv and env, which must stay
    // unchanged until the spawn returns.
    std::vector<char*> args;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    std::vector<char*> envp;
    for (const std::string& e : env)
        envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);

    // Both ends are close-on-exec. The dup2 onto stdout gives the child an inheritable copy of the
    // write end only, so the read end never leaks into the child.
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0)
        return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    // posix_spawn does no PATH search, so argv[0] must be a path to the program.
    const int error = ::posix_spawn(&m_Pid, args[0], &actions, nullptr, args.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeFds[1]);
    // m_Out is kept even when the spawn fails, so the destructor still closes it.
    m_Out = pipeFds[0];
    if (error != 0) {
        m_Pid = -1;
        return false;
    }
    return true;
}

bool ChildProcess::ReadLine(std::string& line, int timeoutMs)
{
    // The deadline is fixed once, so the whole call waits at most timeoutMs, however many reads it
    // takes.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        // Buffered lines are returned before any poll. A last line with no newline stays in
        // m_Pending and is never returned.
        const std::size_t newline = m_Pending.find('\n');
        if (newline != std::string::npos) {
            line = m_Pending.substr(0, newline);
            m_Pending.erase(0, newline + 1);
            return true;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0 || m_Out < 0)
            return false;
        pollfd p{m_Out, POLLIN, 0};
        const int ready = ::poll(&p, 1, static_cast<int>(left.count()));
        // When poll is interrupted, the loop goes round again with the remaining time worked out
        // afresh.
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            return false;
        char buffer[512];
        const ssize_t got = ::read(m_Out, buffer, sizeof buffer);
        // A read of 0 bytes is end of output, and any bytes still buffered without a newline stay
        // pending.
        if (got <= 0)
            return false;
        m_Pending.append(buffer, static_cast<std::size_t>(got));
    }
}

void ChildProcess::Signal(int signal)
{
    // After Wait or a failed Start, m_Pid is -1 and nothing is signalled.
    if (m_Pid > 0)
        ::kill(m_Pid, signal);
}

int ChildProcess::Wait()
{
    if (m_Pid <= 0)
        return -1;
    int status = 0;
    // The call is retried only when interrupted. Any other failure returns the initial status of
    // 0.
    while (::waitpid(m_Pid, &status, 0) < 0 && errno == EINTR) {
    }
    // Clearing the pid makes a second Wait return -1, and keeps Signal away from a pid that may
    // have been reused.
    m_Pid = -1;
    return status;
}

// With no environment changes, the child inherits this process's environment as it is. The pipe's
// read end is never read and is closed by the destructor.
int RunToEnd(const std::vector<std::string>& argv)
{
    ChildProcess child;
    if (!child.Start(argv, {}))
        return -1;
    return child.Wait();
}
