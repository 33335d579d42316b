#pragma once

#include <cstdio>
#include <mutex>
#include <string>

#include <sys/types.h>

// A console stream for the decoding thread whose text the test reads while
// the thread writes: unbuffered, each write appended under a lock.
class ConsoleText {
public:
    ConsoleText()
    {
        static const cookie_io_functions_t functions{nullptr, &ConsoleText::WriteTo, nullptr, nullptr};
        m_Stream = fopencookie(this, "w", functions);
        std::setvbuf(m_Stream, nullptr, _IONBF, 0);
    }
    ~ConsoleText() { std::fclose(m_Stream); }
    ConsoleText(const ConsoleText&) = delete;
    ConsoleText& operator=(const ConsoleText&) = delete;

    std::FILE* Stream() const { return m_Stream; }

    std::string Text() const
    {
        std::lock_guard<std::mutex> hold(m_Mutex);
        return m_Text;
    }

    // How many times `line` appears.
    int Count(const std::string& line) const
    {
        const std::string text = Text();
        int n = 0;
        for (std::size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + line.size()))
            ++n;
        return n;
    }

private:
    static ssize_t WriteTo(void* cookie, const char* data, std::size_t size)
    {
        auto* self = static_cast<ConsoleText*>(cookie);
        std::lock_guard<std::mutex> hold(self->m_Mutex);
        self->m_Text.append(data, size);
        return static_cast<ssize_t>(size);
    }

    mutable std::mutex m_Mutex;
    std::string m_Text;
    std::FILE* m_Stream = nullptr;
};
