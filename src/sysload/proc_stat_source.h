#pragma once

#include <cstddef>
#include <string>

#include "sysload/cpu_sample_source.h"

// Readings from the "cpu" line of /proc/stat (or another file of that form):
// idle + iowait against the sum of the fields user to steal.
class ProcStatSource final : public CpuSampleSource {
public:
    explicit ProcStatSource(std::string path = "/proc/stat");

    bool Available() override;
    bool Read(CpuSample& sample) override;

private:
    std::string m_Path;
};

// Parses the first line of `text` (`size` bytes), which must be the "cpu"
// line with at least user, nice, system and idle. False otherwise.
bool ParseCpuLine(const char* text, std::size_t size, CpuSample& sample);
