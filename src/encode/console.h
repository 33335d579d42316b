#pragma once

#include <cstdio>

// The encoder's console stream: diagnostic, progress and statistics lines.
// Standard error unless replaced; tests and the fuzz target point it at a
// file of their own before any job starts.
std::FILE* ConsoleStream();
void SetConsoleStream(std::FILE* stream);

// Points the console stream of the calling thread alone at `stream` while
// alive (null: the process's), so that jobs side by side keep their lines apart.
class ThreadConsole {
public:
    explicit ThreadConsole(std::FILE* stream);
    ~ThreadConsole();
    ThreadConsole(const ThreadConsole&) = delete;
    ThreadConsole& operator=(const ThreadConsole&) = delete;

private:
    std::FILE* m_Previous;
};
