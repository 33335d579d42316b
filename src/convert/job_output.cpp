/*
 * Gives a job a stdio stream whose writes all pass through Write, which keeps them in m_Kept or,
 * after MakeLive, sends them to standard error. LinePrompt sends messages through the same Write.
 * One mutex guards the flag and the kept text, so MakeLive's flush cannot interleave with a write
 * from another thread.
 */
#include "convert/job_output.h"

#include <sys/types.h>

JobOutput::JobOutput()
{
    cookie_io_functions_t io{};
    io.write = [](void* cookie, const char* data, std::size_t size) -> ssize_t {
        static_cast<JobOutput*>(cookie)->Write(data, size);
        // Every byte is reported taken, so the stream never sees a short write.
        return static_cast<ssize_t>(size);
    };
    m_Stream = fopencookie(this, "w", io);
    if (m_Stream)
        std::setvbuf(m_Stream, nullptr, _IONBF, 0);
}

JobOutput::~JobOutput()
{
    if (m_Stream)
        std::fclose(m_Stream);
}

void JobOutput::Write(const char* data, std::size_t size)
{
    std::lock_guard lock(m_Mutex);
    if (m_Live)
        std::fwrite(data, 1, size, stderr);
    else
        m_Kept.append(data, size);
}

void JobOutput::MakeLive()
{
    std::lock_guard lock(m_Mutex);
    if (m_Live)
        return;
    std::fwrite(m_Kept.data(), 1, m_Kept.size(), stderr);
    m_Kept.clear();
    m_Live = true;
}

std::string JobOutput::Kept() const
{
    std::lock_guard lock(m_Mutex);
    return m_Kept;
}

void JobOutput::LinePrompt::ShowMessage(const std::string& text)
{
    const std::string line = text + "\n";
    m_Output.Write(line.data(), line.size());
}
