#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

// A child process with its standard output on a pipe, for the tests that
// run record_probe.
class ChildProcess {
public:
    ChildProcess() = default;
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // Starts `argv[0]` with `argv`, in this process's environment changed by
    // `environment` ("NAME=value" sets, "NAME=" with nothing after removes).
    bool Start(const std::vector<std::string>& argv, const std::vector<std::string>& environment);

    // The next line of output without its newline; false at the end of the
    // output or after `timeoutMs`.
    bool ReadLine(std::string& line, int timeoutMs);

    void Signal(int signal);

    // Waits for the end; the wait status, or -1.
    int Wait();

private:
    pid_t m_Pid = -1;
    int m_Out = -1;
    std::string m_Pending;
};
