#pragma once

#include <cstdio>
#include <string>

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

// Hears the warnings of the job running on this thread: a view that shows
// each file in one line (the converter's batch) shows them apart.
class WarningListener {
public:
    virtual void OnWarning(const std::string& text) = 0;

protected:
    ~WarningListener() = default;
};

// Makes `listener` hear the calling thread's warnings while alive (null: nobody).
class ThreadWarnings {
public:
    explicit ThreadWarnings(WarningListener* listener);
    ~ThreadWarnings();
    ThreadWarnings(const ThreadWarnings&) = delete;
    ThreadWarnings& operator=(const ThreadWarnings&) = delete;

private:
    WarningListener* m_Previous;
};

// A line the job goes on after (a tag left out, channels left in their
// order): on the console stream, and to the thread's listener.
void ConsoleWarning(const char* format, ...) __attribute__((format(printf, 1, 2)));
