/*
 * Starts a child program with QProcess and waits for it through WaitFor, which polls a condition
 * and runs the event loop in 10 ms steps instead of blocking. Finish and the destructor kill a
 * child that is still running. Standard error collects in m_Err, so text read by earlier
 * ErrorOutput calls stays in later results.
 */
#include "child_program.h"

#include <QDeadlineTimer>
#include <QTest>

ChildProgram::ChildProgram(const QString& program, const QStringList& args, const QString& folder,
                           const QProcessEnvironment& env)
{
    m_Process.setWorkingDirectory(folder);
    m_Process.setProcessEnvironment(env);
    m_Process.start(program, args);
    m_Process.waitForStarted(10000);
}

ChildProgram::~ChildProgram()
{
    if (m_Process.state() != QProcess::NotRunning) {
        m_Process.kill();
        m_Process.waitForFinished(5000);
    }
}

ProgramRun ChildProgram::Finish(int ms)
{
    ProgramRun run;
    if (WaitFor([this] { return m_Process.state() == QProcess::NotRunning; }, ms)) {
        // A crash leaves exitCode at -1, the same value as a child stopped at the deadline.
        if (m_Process.exitStatus() == QProcess::NormalExit)
            run.exitCode = m_Process.exitCode();
    } else {
        m_Process.kill();
        m_Process.waitForFinished(5000);
    }
    run.out = m_Process.readAllStandardOutput().toStdString();
    run.err = ErrorOutput();
    return run;
}

bool ChildProgram::StillRunsAfter(int ms)
{
    return !WaitFor([this] { return m_Process.state() == QProcess::NotRunning; }, ms);
}

std::string ChildProgram::ErrorOutput()
{
    // readAllStandardError drains the buffer, so the text must be kept; without m_Err, Finish
    // would lose what an earlier ErrorOutput call read.
    m_Err += m_Process.readAllStandardError().toStdString();
    return m_Err;
}

bool WaitFor(const std::function<bool()>& done, int ms)
{
    QDeadlineTimer deadline(ms);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QTest::qWait(10);
    }
    return true;
}
