/*
 * Formats a trace only when something will read it: the environment variable sends it to standard
 * error, and a sink set by SetMixerTraceSink also receives it. When neither is present, the
 * arguments are never formatted. The sink is a function-local static, so it exists before the
 * first call.
 */
#include "mixer/mixer_trace.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <utility>

namespace {

MixerTraceSink& Sink()
{
    static MixerTraceSink sink;
    return sink;
}

}  // namespace

void MixerTrace(const char* label, const char* format, ...)
{
    const char* wanted = std::getenv("PARLANDO_MIXER_TRACE");
    const bool toConsole = wanted != nullptr && *wanted != '\0';
    if (!Sink() && !toConsole)
        return;
    std::va_list args;
    va_start(args, format);
    std::va_list measure;
    va_copy(measure, args);
    // The length is measured on a copy because one vsnprintf uses up a va_list. The second call is
    // given size + 1 to leave room for the terminator.
    const int length = std::vsnprintf(nullptr, 0, format, measure);
    va_end(measure);
    std::string text(length > 0 ? static_cast<std::size_t>(length) : 0, '\0');
    if (length > 0)
        std::vsnprintf(text.data(), text.size() + 1, format, args);
    va_end(args);
    if (toConsole)
        std::fprintf(stderr, "%s: %s\n", label, text.c_str());
    if (Sink())
        Sink()(label, text);
}

void SetMixerTraceSink(MixerTraceSink sink)
{
    Sink() = std::move(sink);
}
