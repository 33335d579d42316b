#include "encode/console.h"

#include <atomic>

namespace {
// Atomic so that a worker started after SetConsoleStream reads it without a race.
std::atomic<std::FILE*> Console{nullptr};
thread_local std::FILE* ThreadStream = nullptr;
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
