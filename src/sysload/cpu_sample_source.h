#pragma once

#include <cstdint>

// One reading of the machine's cumulative processor time, in clock ticks:
// the time spent idle (idle + iowait) and the time of all kinds together
// (each counted once),
// which serves as the time stamp of the reading.
struct CpuSample {
    std::int64_t idle = 0;
    std::int64_t total = 0;
};

// Where the readings come from (tests inject their own). Called on the
// window's thread only.
class CpuSampleSource {
public:
    virtual ~CpuSampleSource() = default;

    // Whether this system supplies the data at all; asked once.
    virtual bool Available() = 0;

    // Takes a reading; false when it could not be read.
    virtual bool Read(CpuSample& sample) = 0;
};
