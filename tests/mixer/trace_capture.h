/*
 * Records the mixer library's traces for tests to compare: a TraceCapture installs a sink
 * appending each label and text, and removes it when destroyed.
 */
#pragma once

#include <string>
#include <vector>

#include "mixer/mixer_trace.h"

struct Trace {
    std::string label;
    std::string text;
    bool operator==(const Trace&) const = default;
};

// Collects the mixer library's traces while it lives.
class TraceCapture {
public:
    TraceCapture()
    {
        SetMixerTraceSink([this](const std::string& label, const std::string& text) { traces.push_back({label, text}); });
    }
    ~TraceCapture() { SetMixerTraceSink({}); }
    // It cannot be copied, since the installed sink holds this object's address.
    TraceCapture(const TraceCapture&) = delete;
    TraceCapture& operator=(const TraceCapture&) = delete;

    std::vector<Trace> traces;
};
