/*
 * Chooses where encoder lines go: the thread's own stream set by ThreadConsole, else the
 * process-wide stream, else stderr. ThreadConsole and ThreadWarnings save the thread's previous
 * value and restore it on destruction, so their scopes nest.
 */
#include "encode/console.h"

#include <atomic>
#include <cstdarg>

namespace {
// Atomic so that a worker started after SetConsoleStream reads it without a race.
std::atomic<std::FILE*> Console{nullptr};
thread_local std::FILE* ThreadStream = nullptr;
thread_local WarningListener* Listener = nullptr;
}

std::FILE* ConsoleStream()
{
    if (ThreadStream)
        return ThreadStream;
    std::FILE* stream = Console.load(std::memory_order_relaxed);
    return stream ? stream : stderr;
}

void SetConsoleStream(std::FILE* stream)
{
    Console.store(stream, std::memory_order_relaxed);
}

ThreadConsole::ThreadConsole(std::FILE* stream) : m_Previous(ThreadStream)
{
    ThreadStream = stream;
}

ThreadConsole::~ThreadConsole()
{
    ThreadStream = m_Previous;
}

ThreadWarnings::ThreadWarnings(WarningListener* listener) : m_Previous(Listener)
{
    Listener = listener;
}

ThreadWarnings::~ThreadWarnings()
{
    Listener = m_Previous;
}

void ConsoleWarning(const char* format, ...)
{
    // Longer text is cut at 1023 bytes plus the terminator; the console and the listener both get
    // the same cut text.
    char text[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    std::fputs(text, ConsoleStream());
    if (Listener)
        Listener->OnWarning(text);
}
