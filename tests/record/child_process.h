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

// Runs `argv` to its end with output discarded; its wait status, or -1.
int RunToEnd(const std::vector<std::string>& argv);

// Starts or stops ("start", "stop") a private sound server in `dir` with the
// project's script; the script's wait status, or -1.
inline int SoundServerScript(const std::string& script, const char* command, const std::string& dir)
{
    return RunToEnd({"/bin/bash", script, command, dir});
}

// How the server goes and comes back (the script's commands): killed and
// started again, or only its clients' socket gone and back.
struct LossRow {
    const char* name;
    const char* gone;
    const char* back;
};
inline constexpr LossRow ServerLosses[] = {{"Restarted", "stop", "start"},
                                           {"SocketGoneAndBack", "socket-off", "socket-on"}};
