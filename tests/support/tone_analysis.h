#pragma once

#include <cstddef>
#include <vector>

#include "support/wav_file.h"

// The first channel of a PCM WAV's data as values in -1..1.
std::vector<double> FirstChannel(const WavFile& wav);

// The same without its first 10 ms, where the sound server's resampler
// settles (a few samples off the sine when the rate is converted).
std::vector<double> SettledFirstChannel(const WavFile& wav);

// Frequency of a steady tone from its upward zero crossings.
double ToneFrequency(const std::vector<double>& samples, int rate);

// Where a sine of `hz` breaks: frames at which the sample departs from the
// sine's own recurrence x[n] = 2cos(w)x[n-1] - x[n-2] by more than
// `threshold` (near frames count once). A phase jump, a repeated block or a
// stretch of silence each show as one or two breaks.
std::vector<std::size_t> ToneBreaks(const std::vector<double>& samples, int rate, double hz,
                                    double threshold);

// The quietest stretch of `window` frames, as RMS relative to the whole's.
double QuietestWindow(const std::vector<double>& samples, std::size_t window);
