#pragma once

#include <atomic>
#include <string>
#include <utility>

// How one conversion ended, for whoever follows it from another thread (the
// window's status timer). The job sets it once, as it ends; until then it
// reads Running. A percentage that stops moving says nothing of this: a
// loaded machine stalls it too.
class EncodeJobStatus {
public:
    enum class Outcome { Running, Finished, Failed };

    Outcome Result() const { return m_Outcome.load(std::memory_order_acquire); }
    // Once Failed: the errno value of the write or open that failed, 0 when
    // the encoder itself gave up (or the input was the fault).
    int Error() const { return m_Error.load(std::memory_order_relaxed); }
    // Once Failed: the job has shown its own message for it already.
    bool Reported() const { return m_Reported.load(std::memory_order_relaxed); }

    // Once Failed: the unfinished file that could not be removed (empty: none).
    const std::string& LeftFile() const { return m_LeftFile; }

    // Called by the job, on its thread; SetLeftFile before Fail, which
    // publishes it.
    void SetLeftFile(std::string path) { m_LeftFile = std::move(path); }
    void Finish() { m_Outcome.store(Outcome::Finished, std::memory_order_release); }
    void Fail(int error, bool reported)
    {
        m_Error.store(error, std::memory_order_relaxed);
        m_Reported.store(reported, std::memory_order_relaxed);
        m_Outcome.store(Outcome::Failed, std::memory_order_release);
    }

private:
    std::atomic<Outcome> m_Outcome{Outcome::Running};
    std::atomic<int> m_Error{0};
    std::atomic<bool> m_Reported{false};
    std::string m_LeftFile;
};
