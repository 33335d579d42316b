#pragma once

#include <cstdio>

// The encoder's console stream: diagnostic, progress and statistics lines.
// Standard error unless replaced; tests and the fuzz target point it at a
// file of their own before any job starts.
std::FILE* ConsoleStream();
void SetConsoleStream(std::FILE* stream);
