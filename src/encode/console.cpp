#include "encode/console.h"

#include <atomic>

namespace {
// Atomic so that a worker started after SetConsoleStream reads it without a race.
std::atomic<std::FILE*> Console{nullptr};
}

std::FILE* ConsoleStream()
{
    std::FILE* stream = Console.load(std::memory_order_relaxed);
    return stream ? stream : stderr;
}

void SetConsoleStream(std::FILE* stream)
{
    Console.store(stream, std::memory_order_relaxed);
}
