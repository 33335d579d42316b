/*
 * Serves scripted CPU readings from a queue, front first. Each Read consumes one entry, and a
 * reading marked as failed is consumed and then fails. Counters record how often each method was
 * called.
 */
#pragma once

#include <deque>

#include "sysload/cpu_sample_source.h"

// Hands out scripted readings in order; a reading of `failed` fails.
class FakeCpuSampleSource final : public CpuSampleSource {
public:
    struct Reading {
        std::int64_t idle = 0;
        std::int64_t total = 0;
        bool failed = false;
    };

    bool Available() override
    {
        ++availableAsked;
        return available;
    }

    bool Read(CpuSample& sample) override
    {
        // Every call is counted, including the ones that fail.
        ++reads;
        // Once the script is used up, each further read fails.
        if (readings.empty())
            return false;
        const Reading r = readings.front();
        readings.pop_front();
        if (r.failed)
            return false;
        sample = CpuSample{r.idle, r.total};
        return true;
    }

    bool available = true;
    std::deque<Reading> readings;
    int availableAsked = 0;
    int reads = 0;
};
