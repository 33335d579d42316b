#pragma once

#include <cstdio>
#include <string>

#include "encode/console.h"

// Points the encoder's console stream at a temporary file while alive.
class ConsoleCapture {
public:
    ConsoleCapture() : m_File(std::tmpfile()) { SetConsoleStream(m_File); }
    ~ConsoleCapture()
    {
        SetConsoleStream(nullptr);
        std::fclose(m_File);
    }
    ConsoleCapture(const ConsoleCapture&) = delete;
    ConsoleCapture& operator=(const ConsoleCapture&) = delete;

    // Everything written so far; the capture goes on.
    std::string Text() const
    {
        std::fflush(m_File);
        std::string text;
        std::rewind(m_File);
        char buf[4096];
        std::size_t got;
        while ((got = std::fread(buf, 1, sizeof buf, m_File)) > 0)
            text.append(buf, got);
        std::fseek(m_File, 0, SEEK_END);
        return text;
    }

private:
    std::FILE* m_File;
};
