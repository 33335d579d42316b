#pragma once

#include <string>

// Number conversion as the C library does it, but always with '.' as the
// decimal point, whatever locale the process has chosen for its messages:
// the quality text must read back what the window wrote into it.

// printf into a string. Qt's own formatting rounds a tie of %.1f up where
// the C library rounds it to even (7.25 shows as 7.3 instead of 7.2).
std::string CFormat(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Skips leading blanks, converts the longest valid prefix, 0.0 when there is none.
double AtoF(const std::string& text);

// The same for a decimal integer; a value beyond the range of int stops at
// its nearest end instead of being undefined.
int AtoI(const std::string& text);

// The slider position for a quality: its integer part, truncated toward
// zero; NaN gives 0 and huge values stay far outside any slider range.
int TruncatedPosition(float value);
