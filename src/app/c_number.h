#pragma once

#include <string>

// Number conversion as the C library does it, but always with '.' as the
// decimal point, whatever locale the process has chosen for its messages:
// the quality text must read back what the window wrote into it.

// Skips leading blanks, converts the longest valid prefix, 0.0 when there is none.
double AtoF(const std::string& text);

// The slider position for a quality: its integer part, truncated toward
// zero; NaN gives 0 and huge values stay far outside any slider range.
int TruncatedPosition(float value);
