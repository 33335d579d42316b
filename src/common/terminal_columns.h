#pragma once

#include <string>

// `text` (UTF-8) cut to at most `columns` terminal columns, never inside a
// character; Hangul and other wide characters take two, a tab goes to the
// next multiple of eight.
std::string FitColumns(const std::string& text, int columns);
