#include "convert/batch_runner.h"

#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "convert/batch_display.h"
#include "convert/job_output.h"
#include "convert/stderr_prompt.h"
#include "encode/output_file.h"

namespace {

using Clock = std::chrono::steady_clock;

// The live lines are redrawn this often.
constexpr auto RedrawPeriod = std::chrono::milliseconds(200);

class FrameCounter final : public EncodeJobObserver {
public:
    void OnStart(long totalFrames, long rate) override
    {
        m_Total.store(totalFrames, std::memory_order_relaxed);
        m_Rate.store(rate, std::memory_order_relaxed);
    }
    void OnProgress(long totalFrames, long framesDone, long rate) override
    {
        m_Total.store(totalFrames, std::memory_order_relaxed);
        m_Done.store(framesDone, std::memory_order_relaxed);
        m_Rate.store(rate, std::memory_order_relaxed);
    }
    void OnFinish(long rate, long framesDone, long bytesWritten) override
    {
        m_Done.store(framesDone, std::memory_order_relaxed);
        m_Rate.store(rate, std::memory_order_relaxed);
        m_Bytes.store(bytesWritten, std::memory_order_relaxed);
    }
    void OnWarning(const std::string& text) override
    {
        std::lock_guard lock(m_Mutex);
        m_Warnings += text;
    }
    std::string Warnings() const
    {
        std::lock_guard lock(m_Mutex);
        return m_Warnings;
    }
    JobFigures Figures(double wallSeconds) const
    {
        return {m_Total.load(std::memory_order_relaxed), m_Done.load(std::memory_order_relaxed),
                m_Rate.load(std::memory_order_relaxed), wallSeconds, m_Bytes.load(std::memory_order_relaxed)};
    }

private:
    std::atomic<long> m_Total{0}, m_Done{0}, m_Rate{0}, m_Bytes{0};
    mutable std::mutex m_Mutex;
    std::string m_Warnings;
};

enum class Phase { Waiting, Running, Finished };

struct Job {
    PlannedFile file;
    JobOutput output;
    FrameCounter counter;
    // Written by the worker before it changes the phase; read after.
    Clock::time_point start, end;
    int result = 1;
    Phase phase = Phase::Waiting;  // under the batch's mutex
    bool shown = false;            // the main thread's: its summary is out
};

sigset_t StopSignals()
{
    sigset_t set;
    sigemptyset(&set);
    // Every signal whose default ends the process, but the faults of a
    // thread: SIGPIPE and SIGXFSZ come to the writing thread, whose write then fails.
    for (const int signal : {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF,
                             SIGXCPU, SIGPOLL, SIGPWR, SIGSTKFLT})
        sigaddset(&set, signal);
    for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal)
        sigaddset(&set, signal);
    return set;
}

// A write to standard error failed, or its pipe has no reader any more
// (found before the next write, which may come only at a file's end).
bool StandardErrorLost()
{
    pollfd fd{STDERR_FILENO, 0, 0};
    return std::ferror(stderr) || (poll(&fd, 1, 0) == 1 && (fd.revents & POLLERR) != 0);
}

int TerminalColumns()
{
    winsize size{};
    return ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 1 ? size.ws_col : 80;
}

double Seconds(Clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

void WriteError(const std::string& text)
{
    std::fwrite(text.data(), 1, text.size(), stderr);
}

class Batch {
public:
    Batch(const ConvertOptions& options, const std::vector<PlannedFile>& plan, BatchView view)
        : m_Options(options),
          m_View(view),
          // Lines redrawn in place mean nothing in a log: there they would only pile up.
          m_Progress(isatty(STDERR_FILENO) == 1 ? ProgressLines::ToTheEnd : ProgressLines::None)
    {
        for (const PlannedFile& file : plan) {
            m_Jobs.push_back(std::make_unique<Job>());
            m_Jobs.back()->file = file;
        }
    }

    int Run(int workers)
    {
        // Blocked in every thread; one thread of its own takes them.
        const sigset_t signals = StopSignals();
        sigset_t previous;
        pthread_sigmask(SIG_BLOCK, &signals, &previous);
        std::thread([this, signals] { WaitForStop(signals); }).detach();

        std::vector<std::thread> threads;
        for (int i = 0; i < workers; ++i)
            threads.emplace_back([this] { Work(); });
        Show();
        for (std::thread& t : threads)
            t.join();
        pthread_sigmask(SIG_SETMASK, &previous, nullptr);

        int failed = 0;
        for (const auto& job : m_Jobs)
            failed += job->result != 0 && job->result != EncodeJobSkipped;
        return failed ? 1 : 0;
    }

private:
    void Work()
    {
        for (;;) {
            const std::size_t index = m_Next.fetch_add(1);
            if (index >= m_Jobs.size())
                return;
            Job& job = *m_Jobs[index];
            {
                std::lock_guard lock(m_Mutex);
                job.start = Clock::now();
                job.phase = Phase::Running;
            }
            const bool reports = m_View == BatchView::Reports;
            EncodeJobRequest request = m_Options.common;
            request.inputPath = job.file.input;
            EncodeJobOptions options;
            options.inputFromStdin = job.file.input == "-";
            options.outputPath = job.file.output;
            options.outputToStdout = job.file.output == "-";
            options.noClobber = m_Options.noClobber;
            options.progress = m_Progress;
            options.console = reports ? nullptr : job.output.Stream();
            const bool summaries = m_View == BatchView::LiveLines || m_View == BatchView::SummaryLines ||
                                   m_View == BatchView::FailuresOnly;
            options.observer = summaries ? &job.counter : nullptr;
            Prompt& prompt = reports ? static_cast<Prompt&>(m_StderrPrompt) : job.output.MessagePrompt();
            const int result = RunEncodeJob(request, prompt, options);
            if (result == EncodeJobSkipped && !summaries) {
                const std::string line = SkippedLine(job.file.input, job.file.output);
                std::fputs(line.c_str(), reports ? stderr : job.output.Stream());
            }
            {
                std::lock_guard lock(m_Mutex);
                job.result = result;
                job.end = Clock::now();
                job.phase = Phase::Finished;
                ++m_Finished;
            }
            m_Changed.notify_all();
        }
    }

    // Shows the jobs as they go until all have finished (the main thread).
    void Show()
    {
        std::size_t head = 0;  // ReportsKept: the job whose reports go out now
        std::unique_lock lock(m_Mutex);
        for (;;) {
            const bool allDone = m_Finished == m_Jobs.size();
            // The signal thread may clear the live lines at any moment.
            std::unique_lock screen(m_Screen);
            std::string out;
            std::vector<std::string> finished, live;
            switch (m_View) {
            case BatchView::Reports:
                break;
            case BatchView::ReportsKept:
                // In the order given: a finished file's reports whole, then the next one's live.
                for (; head < m_Jobs.size(); ++head) {
                    m_Jobs[head]->output.MakeLive();
                    if (m_Jobs[head]->phase != Phase::Finished)
                        break;
                }
                break;
            case BatchView::LiveLines:
            case BatchView::SummaryLines:
            case BatchView::FailuresOnly:
                for (const auto& job : m_Jobs) {
                    if (job->phase == Phase::Finished && !job->shown) {
                        job->shown = true;
                        if (m_View != BatchView::FailuresOnly || (job->result != 0 && job->result != EncodeJobSkipped))
                            finished.push_back(Summary(*job));
                    } else if (job->phase == Phase::Running && m_View == BatchView::LiveLines) {
                        live.push_back(LiveLine(job->file.input, job->counter.Figures(Seconds(Clock::now() - job->start)),
                                                TerminalColumns() - 1));
                    }
                }
                if (m_View == BatchView::LiveLines) {
                    out = m_Block.Redraw(finished, live);
                } else {
                    for (const std::string& line : finished)
                        out += line;
                }
                break;
            }
            WriteError(out);
            screen.unlock();
            // Nobody reads what the jobs say any more (a pipe closed early):
            // the jobs end as failures, not on a signal of their writes.
            if (StandardErrorLost())
                StopUnseen();
            if (allDone)
                return;
            m_Changed.wait_for(lock, RedrawPeriod);
        }
    }

    std::string Summary(const Job& job) const
    {
        // A file converted or skipped keeps its warnings in view (a tag left out).
        if (job.result == 0)
            return FinishedLine(job.file.input, job.file.output, job.counter.Figures(Seconds(job.end - job.start))) +
                   IndentedLines(job.counter.Warnings());
        if (job.result == EncodeJobSkipped)
            return SkippedLine(job.file.input, job.file.output) + IndentedLines(job.counter.Warnings());
        return FailedLines(job.file.input, job.output.Kept());
    }

    // The signal thread: on a stop signal, no unfinished output may remain.
    [[noreturn]] void WaitForStop(sigset_t signals)
    {
        int signal = 0;
        while (sigwait(&signals, &signal) != 0) {
        }
        AbandonPendingOutputs();
        std::lock_guard screen(m_Screen);
        std::string out = m_View == BatchView::LiveLines ? m_Block.Clear() : std::string("\n");
        // A stream on standard output has gone out as far as it came.
        const bool toStdout = m_Jobs.size() == 1 && m_Jobs.front()->file.output == "-";
        out += toStdout ? "parlando-convert: 중단했습니다. 표준 출력으로 보낸 Ogg 스트림은 끝나지 않았습니다.\n"
                        : "parlando-convert: 중단했습니다. 끝나지 않은 Ogg 파일은 남기지 않았습니다.\n";
        WriteError(out);
        _exit(128 + signal);
    }

    [[noreturn]] static void StopUnseen()
    {
        AbandonPendingOutputs();
        _exit(1);
    }

    const ConvertOptions& m_Options;
    const BatchView m_View;
    const ProgressLines m_Progress;
    std::vector<std::unique_ptr<Job>> m_Jobs;
    std::atomic<std::size_t> m_Next{0};
    StderrPrompt m_StderrPrompt;

    std::mutex m_Mutex;  // the jobs' phases and results
    std::condition_variable m_Changed;
    std::size_t m_Finished = 0;

    std::mutex m_Screen;  // what the main thread and the signal thread write to standard error
    LiveBlock m_Block;
};

}  // namespace

BatchView ChooseView(int jobs, bool verbose, bool quiet, bool terminal)
{
    if (quiet)
        return BatchView::FailuresOnly;
    if (jobs <= 1)
        return BatchView::Reports;
    if (verbose)
        return BatchView::ReportsKept;
    return terminal ? BatchView::LiveLines : BatchView::SummaryLines;
}

int RunBatch(const ConvertOptions& options, const std::vector<PlannedFile>& plan, int jobs, BatchView view)
{
    Batch batch(options, plan, view);
    return batch.Run(jobs);
}
