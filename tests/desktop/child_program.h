#pragma once

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <functional>
#include <string>

// One run of a program: its exit status (-1 when it was still running at the
// deadline and was stopped) and what it wrote.
struct ProgramRun {
    int exitCode = -1;
    std::string out;
    std::string err;
};

// A child program, started in `folder` with `env`. Waiting runs the event
// loop, so that this process can answer the child's calls on the bus.
class ChildProgram {
public:
    ChildProgram(const QString& program, const QStringList& args, const QString& folder,
                 const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment());
    ~ChildProgram();

    // Waits up to `ms` for the end; stops the child when it does not end.
    ProgramRun Finish(int ms);
    // True when the child is still running after `ms`.
    bool StillRunsAfter(int ms);
    // Standard error so far.
    std::string ErrorOutput();

private:
    QProcess m_Process;
    std::string m_Err;
};

// Runs the event loop until `done` holds or `ms` have passed; false then.
bool WaitFor(const std::function<bool()>& done, int ms);
