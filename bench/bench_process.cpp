/*
 * Reads process and thread figures from /proc, and starts, stops and times helper processes for
 * the benchmarks. ProcessCpuSeconds gives one total for a process, while ReadThreadTimes takes a
 * snapshot per thread id; two snapshots taken around a measured stretch go to ThreadsBetween,
 * which subtracts them and groups the result by thread name. StartXvfb, StartProcess and
 * EndProcess work through fork and exec. The caller keeps each pid it gets and hands it to
 * EndProcess, which signals the process and reaps it.
 */
#include "bench_process.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

double ProcessCpuSeconds(pid_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // The command name may hold spaces: the fields start after its ')'.
    const auto end = text.rfind(')');
    if (end == std::string::npos)
        return 0.0;
    std::vector<std::string> fields;
    std::string field;
    // Skipping ") " puts the state letter first; the last field has no space after it and is never
    // pushed, but only fields up to index 12 are needed.
    for (char c : text.substr(end + 2)) {
        if (c == ' ') {
            fields.push_back(field);
            field.clear();
        } else {
            field += c;
        }
    }
    // fields[0] is field 3 (state): utime and stime are fields 14 and 15.
    if (fields.size() < 13)
        return 0.0;
    const double ticks = static_cast<double>(sysconf(_SC_CLK_TCK));
    // Ticks become seconds: 250 user plus 50 system ticks at 100 ticks per second give 3.0 s.
    return (std::stod(fields[11]) + std::stod(fields[12])) / ticks;
}

ThreadTimes ReadThreadTimes(pid_t pid)
{
    ThreadTimes threads;
    std::error_code error;
    // The error_code form leaves the map empty, with no exception, when the process is gone.
    for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
        ThreadTime t;
        std::ifstream comm(task.path() / "comm");
        std::getline(comm, t.name);
        std::ifstream stat(task.path() / "schedstat");
        std::uint64_t waiting = 0;
        // schedstat holds time run (ns), time waiting (ns) and times run; a thread is kept only
        // when all three parse, and the waiting time is dropped.
        if (stat >> t.ns >> waiting >> t.runs)
            threads[task.path().filename().string()] = t;
    }
    return threads;
}

std::map<std::string, ThreadTime> ThreadsBetween(const ThreadTimes& before, const ThreadTimes& after)
{
    std::map<std::string, ThreadTime> byName;
    for (const auto& [tid, t] : after) {
        const auto was = before.find(tid);
        ThreadTime& sum = byName[t.name];
        sum.name = t.name;
        // A thread missing from `before` started in between and counts from zero; threads sharing
        // a name add up, so 5 ms and 3 ms under one name give 8 ms.
        sum.ns += t.ns - (was != before.end() ? was->second.ns : 0);
        sum.runs += t.runs - (was != before.end() ? was->second.runs : 0);
    }
    return byName;
}

int StartXvfb(pid_t& pid)
{
    int fds[2];
    if (pipe(fds) != 0)
        return -1;
    pid = fork();
    if (pid == 0) {
        close(fds[0]);
        if (const int null = open("/dev/null", O_WRONLY); null >= 0)
            dup2(null, STDERR_FILENO);  // its notes on displays in use
        const std::string fd = std::to_string(fds[1]);
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24", "-nolisten", "tcp",
               static_cast<char*>(nullptr));
        _exit(127);
    }
    // Once the parent closes its write end, an Xvfb that exits or fails to exec (status 127) ends
    // the read with EOF, and the function returns -1.
    close(fds[1]);
    std::string number;
    char c;
    // Xvfb writes the display number and a newline to the -displayfd descriptor: "3\n" gives 3.
    while (read(fds[0], &c, 1) == 1 && c != '\n')
        number += c;
    close(fds[0]);
    return number.empty() ? -1 : std::atoi(number.c_str());
}

pid_t StartProcess(const std::vector<std::string>& argv, const std::string& log,
                   const std::vector<std::pair<std::string, std::string>>& env)
{
    if (argv.empty())
        return -1;
    const pid_t pid = fork();
    if (pid == 0) {
        // The environment is changed only in the child, after fork, so the parent's stays as it
        // was.
        for (const auto& [name, value] : env) {
            if (value.empty())
                unsetenv(name.c_str());
            else
                setenv(name.c_str(), value.c_str(), 1);
        }
        if (const int in = open("/dev/null", O_RDONLY); in >= 0)
            dup2(in, STDIN_FILENO);
        if (const int out = open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644); out >= 0) {
            dup2(out, STDOUT_FILENO);
            dup2(out, STDERR_FILENO);
        }
        std::vector<char*> args;
        for (const std::string& arg : argv)
            args.push_back(const_cast<char*>(arg.c_str()));
        args.push_back(nullptr);
        execvp(args[0], args.data());
        _exit(127);
    }
    // A failed fork returns -1 here, and the parent gets the same value.
    return pid;
}

int EndProcess(pid_t pid, int signal)
{
    int status = 0;
    // A pid of 0 or below is refused, because kill() would then signal a whole process group or
    // every process.
    if (pid <= 0)
        return -1;
    kill(pid, signal);
    if (waitpid(pid, &status, 0) != pid)
        return -1;
    // The raw status is returned, for WIFEXITED and WEXITSTATUS.
    return status;
}

std::string LoadAverage()
{
    std::ifstream file("/proc/loadavg");
    std::string one, five;
    file >> one >> five;
    return one + " " + five;
}
