#pragma once

#include <cstdio>
#include <mutex>
#include <string>

#include "common/prompt.h"

// The console stream and messages of one job among several. Everything the
// job writes is kept until it may be shown; once made live, it goes straight
// to standard error, after what was kept. Only one job at a time is live, so
// the lines of jobs running side by side never mix.
class JobOutput {
public:
    JobOutput();
    ~JobOutput();
    JobOutput(const JobOutput&) = delete;
    JobOutput& operator=(const JobOutput&) = delete;

    // The job's console stream (unbuffered: a progress line shows at once).
    std::FILE* Stream() const { return m_Stream; }
    // The job's messages, one line each on the same stream.
    Prompt& MessagePrompt() { return m_Prompt; }

    // Writes what was kept to standard error; from now on writes go there too.
    void MakeLive();
    // What was kept so far (for a job never made live).
    std::string Kept() const;

private:
    class LinePrompt : public Prompt {
    public:
        explicit LinePrompt(JobOutput& output) : m_Output(output) {}
        void ShowMessage(const std::string& text) override;

    private:
        JobOutput& m_Output;
    };

    void Write(const char* data, std::size_t size);

    mutable std::mutex m_Mutex;
    bool m_Live = false;
    std::string m_Kept;
    std::FILE* m_Stream;
    LinePrompt m_Prompt{*this};
};
