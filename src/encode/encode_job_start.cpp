#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <set>
#include <thread>

#include "encode/encode_job.h"
#include "common/text_convert.h"

namespace {

// The output files of the jobs now running on their workers.
class RunningJobs {
public:
    bool Claim(const std::string& key)
    {
        std::lock_guard lock(m_Mutex);
        return m_Outputs.insert(key).second;
    }

    void Release(const std::string& key)
    {
        std::lock_guard lock(m_Mutex);
        m_Outputs.erase(key);
        m_Changed.notify_all();
    }

    void WaitUntilNone()
    {
        std::unique_lock lock(m_Mutex);
        m_Changed.wait(lock, [this] { return m_Outputs.empty(); });
    }

private:
    std::mutex m_Mutex;
    std::condition_variable m_Changed;
    std::set<std::string> m_Outputs;
};

// Never destroyed: detached workers may still be finishing at process exit.
RunningJobs& Jobs()
{
    static auto* jobs = new RunningJobs;
    return *jobs;
}

// One spelling per file, so that "a.wav" and "./a.wav" count as the same job.
std::string OutputKey(const std::string& inputPath)
{
    std::error_code error;
    const std::filesystem::path output = OggPathFor(inputPath);
    const std::filesystem::path absolute = std::filesystem::absolute(output, error);
    return (error ? output : absolute).lexically_normal().string();
}

}  // namespace

EncodeStartResult StartEncodeJob(EncodeJobRequest request, Prompt& prompt, std::shared_ptr<EncodeJobStatus> status)
{
    // The locale is chosen here, on the caller's thread, never on a worker
    // while other threads may be using it.
    EnsureLocale();
    std::string key = OutputKey(request.inputPath);
    if (!Jobs().Claim(key))
        return EncodeStartResult::AlreadyRunning;
    std::thread([job = std::move(request), key = std::move(key), status = std::move(status), &prompt] {
        EncodeJobOptions options;
        options.status = status.get();
        RunEncodeJob(job, prompt, options);
        Jobs().Release(key);
    }).detach();
    return EncodeStartResult::Started;
}

void WaitForEncodeJobs()
{
    Jobs().WaitUntilNone();
}
