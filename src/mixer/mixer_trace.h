#pragma once

#include <functional>
#include <string>

// The mixer library's diagnostic hook: every failure of a binding passes
// through it with the method's label and a printf-style message. It shows
// nothing to the user: a failed binding only leaves its control disabled.
// With PARLANDO_MIXER_TRACE set (non-empty) in the environment, each trace
// is written to standard error for whoever debugs a sound card.
void MixerTrace(const char* label, const char* format, ...) __attribute__((format(printf, 2, 3)));

// Tests read the traces through a sink (empty: none). Window thread only.
using MixerTraceSink = std::function<void(const std::string& label, const std::string& text)>;
void SetMixerTraceSink(MixerTraceSink sink);
