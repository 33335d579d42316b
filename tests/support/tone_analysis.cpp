/*
 * Turns a WAV's first channel into doubles and measures it. Frequency comes from upward zero
 * crossings, breaks in a sine come from its two-term recurrence, and the quietest window is given
 * relative to the whole. Apart from the two WAV readers, each function works on a plain sample
 * vector, so samples gathered by other means can use them too.
 */
#include "support/tone_analysis.h"

#include <algorithm>
#include <cmath>
#include <numbers>

std::vector<double> FirstChannel(const WavFile& wav)
{
    std::vector<double> out;
    // blockAlign is the bytes per frame across all channels, so stepping by it visits only the
    // first channel. A zero would never advance the loop, so it returns an empty vector instead.
    const std::size_t frame = static_cast<std::size_t>(wav.format.blockAlign);
    if (frame == 0)
        return out;
    for (std::size_t at = 0; at + frame <= wav.data.size(); at += frame) {
        if (wav.format.bitsPerSample == 8) {
            // 8-bit PCM is unsigned, with 128 as silence. Every other size is read as 16-bit
            // little-endian.
            out.push_back((wav.data[at] - 128) / 128.0);
        } else {
            const auto v = static_cast<std::int16_t>(wav.data[at] | wav.data[at + 1] << 8);
            out.push_back(v / 32768.0);
        }
    }
    return out;
}

std::vector<double> SettledFirstChannel(const WavFile& wav)
{
    std::vector<double> x = FirstChannel(wav);
    // rate/100 frames is 10 ms. min stops a shorter recording from being erased past its end; such
    // a recording becomes empty.
    const auto skip = static_cast<std::size_t>(wav.format.samplesPerSec / 100);
    x.erase(x.begin(), x.begin() + static_cast<std::ptrdiff_t>(std::min(skip, x.size())));
    return x;
}

double ToneFrequency(const std::vector<double>& samples, int rate)
{
    std::size_t first = 0;
    std::size_t last = 0;
    int crossings = 0;
    for (std::size_t i = 1; i < samples.size(); ++i) {
        if (samples[i - 1] < 0.0 && samples[i] >= 0.0) {
            if (crossings == 0)
                first = i;
            last = i;
            ++crossings;
        }
    }
    if (crossings < 2)
        return 0.0;
    // crossings-1 whole periods lie between first and last. Example: 45 crossings spanning 4410
    // frames at 44100 Hz give 44*44100/4410 = 440 Hz.
    return (crossings - 1) * static_cast<double>(rate) / static_cast<double>(last - first);
}

std::vector<std::size_t> ToneBreaks(const std::vector<double>& samples, int rate, double hz,
                                    double threshold)
{
    std::vector<std::size_t> breaks;
    // For x[n]=A sin(wn+p), x[n]=2cos(w)x[n-1]-x[n-2] holds exactly, so on a clean tone of any
    // phase or amplitude the residual stays near zero.
    const double c = 2.0 * std::cos(2.0 * std::numbers::pi * hz / rate);
    const std::size_t near = static_cast<std::size_t>(rate / 100); // 10 ms
    for (std::size_t i = 2; i < samples.size(); ++i) {
        const double residual = samples[i] - (c * samples[i - 1] - samples[i - 2]);
        // A residual within 10 ms of the last recorded break moves that break forward instead of
        // adding a new one. A run of bad samples therefore counts once, at its latest frame.
        if (std::fabs(residual) > threshold && (breaks.empty() || i - breaks.back() > near))
            breaks.push_back(i);
        else if (std::fabs(residual) > threshold)
            breaks.back() = i;
    }
    return breaks;
}

double QuietestWindow(const std::vector<double>& samples, std::size_t window)
{
    if (samples.size() < window || window == 0)
        return 0.0;
    auto rms = [&](std::size_t from, std::size_t count) {
        double sum = 0.0;
        for (std::size_t i = from; i < from + count; ++i)
            sum += samples[i] * samples[i];
        return std::sqrt(sum / static_cast<double>(count));
    };
    const double whole = rms(0, samples.size());
    if (whole == 0.0)
        return 0.0;
    // Windows step by half their length, so they overlap. Starting from the whole-signal RMS keeps
    // the ratio at or below 1.
    double quietest = whole;
    for (std::size_t from = 0; from + window <= samples.size(); from += window / 2)
        quietest = std::min(quietest, rms(from, window));
    return quietest / whole;
}
