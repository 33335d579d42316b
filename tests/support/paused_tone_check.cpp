/*
 * Checks a WAV file recorded from a steady 440 Hz tone with one pause in it. The header must match
 * the requested format, and the data must hold whole frames. Its length must fall between the
 * shortest and longest recording time that the command timestamps allow. The first channel must
 * hold the tone without quiet gaps and with at most one break, found near the pause.
 */
#include "support/paused_tone_check.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "support/tone_analysis.h"

namespace {

constexpr double ToneHz = 440.0;
// Well above 8-bit quantisation (2/128 at most), well below a jump of a
// 0.5-amplitude tone.
constexpr double BreakThreshold = 0.1;
// One capture block (about 50 ms) beyond what the command times allow.
constexpr double BlockSeconds = 0.06;

double Seconds(PausedRecordingTimes::Clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

}  // namespace

void ExpectPausedToneRecording(const WavFile& wav, const WaveFormat& wanted, const PausedRecordingTimes& t)
{
    EXPECT_EQ(wav.format.formatTag, 1);
    EXPECT_EQ(wav.format.channels, wanted.channels);
    EXPECT_EQ(wav.format.bitsPerSample, wanted.bitsPerSample);
    EXPECT_EQ(wav.format.samplesPerSec, wanted.samplesPerSec);
    EXPECT_EQ(wav.format.avgBytesPerSec, wanted.avgBytesPerSec);
    EXPECT_EQ(wav.format.blockAlign, wanted.blockAlign);
    ASSERT_GT(wanted.blockAlign, 0);
    EXPECT_EQ(wav.dataBytes % static_cast<std::uint32_t>(wanted.blockAlign), 0u);

    const int rate = wanted.samplesPerSec;
    const double recorded =
        static_cast<double>(wav.dataBytes / static_cast<std::uint32_t>(wanted.blockAlign)) / rate;
    // The shortest time counts only what surely recorded (from start's return to the pause call,
    // and from resume's return to the stop call); the longest uses the outer timestamps of each
    // command.
    const double shortest = Seconds((t.beforePause - t.afterStart) + (t.beforeStop - t.afterResume));
    const double longest = Seconds((t.afterPause - t.beforeStart) + (t.afterStop - t.beforeResume));
    std::printf("recorded %.3f s, recording time %.3f..%.3f s\n", recorded, shortest, longest);
    EXPECT_GE(recorded, shortest - BlockSeconds);
    EXPECT_LE(recorded, longest + BlockSeconds);

    const std::vector<double> x = SettledFirstChannel(wav);
    EXPECT_NEAR(ToneFrequency(x, rate), ToneHz, 2.0);
    EXPECT_GT(QuietestWindow(x, static_cast<std::size_t>(rate / 100)), 0.5);
    const auto breaks = ToneBreaks(x, rate, ToneHz, BreakThreshold);
    std::string where;
    for (std::size_t at : breaks)
        where += " " + std::to_string(static_cast<double>(at) / rate) + " s";
    EXPECT_LE(breaks.size(), 1u) << "breaks at" << where;
    // The settled channel starts 10 ms into the file.
    const double pausedAt = (Seconds(t.beforePause - t.afterStart) - 0.01) * rate;
    for (std::size_t at : breaks)
        EXPECT_NEAR(static_cast<double>(at), pausedAt, 0.2 * rate) << "a break away from the pause";
}
