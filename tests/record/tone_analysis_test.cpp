// The checks the real-capture tests rely on must see the faults they look for.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "support/tone_analysis.h"

namespace {

constexpr int Rate = 11025;
constexpr double Hz = 440.0;

// A sine of amplitude 0.5; a nonzero phase lets a second segment start out of step with the first.
std::vector<double> Tone(std::size_t frames, double phase = 0.0)
{
    std::vector<double> x(frames);
    for (std::size_t i = 0; i < frames; ++i)
        x[i] = 0.5 * std::sin(2.0 * std::numbers::pi * Hz * static_cast<double>(i) / Rate + phase);
    return x;
}

// 8-bit quantisation, as the coarsest recording format has it.
std::vector<double> Quantised(std::vector<double> x)
{
    // Rounds to steps of 1/128, so each sample moves by at most 1/256.
    for (double& v : x)
        v = std::round(v * 128.0) / 128.0;
    return x;
}

TEST(ToneAnalysis, CleanToneHasNoBreakAndItsFrequency)
{
    const auto x = Quantised(Tone(3 * Rate));
    EXPECT_TRUE(ToneBreaks(x, Rate, Hz, 0.1).empty());
    EXPECT_NEAR(ToneFrequency(x, Rate), Hz, 0.5);
    // Windows of Rate / 100 = 110 frames, about 10 ms.
    EXPECT_GT(QuietestWindow(x, Rate / 100), 0.5);
}

TEST(ToneAnalysis, SeesAPhaseJump)
{
    auto x = Tone(Rate);
    // The second second starts 2 radians out of step, so the one break must be found within 2
    // frames of frame 11025.
    const auto later = Tone(Rate, 2.0);
    x.insert(x.end(), later.begin(), later.end());
    const auto breaks = ToneBreaks(Quantised(x), Rate, Hz, 0.1);
    ASSERT_EQ(breaks.size(), 1u);
    EXPECT_NEAR(static_cast<double>(breaks[0]), Rate, 2.0);
}

TEST(ToneAnalysis, SeesARepeatedBlock)
{
    auto x = Tone(Rate);
    x.insert(x.begin() + 6000, x.begin() + 5000, x.begin() + 5555); // a block played twice
    EXPECT_GE(ToneBreaks(Quantised(x), Rate, Hz, 0.1).size(), 1u);
}

TEST(ToneAnalysis, SeesInsertedSilence)
{
    auto x = Tone(Rate);
    // 500 frames of zeros (about 45 ms), long enough to fill a 110-frame window.
    x.insert(x.begin() + 5000, 500, 0.0);
    EXPECT_GE(ToneBreaks(Quantised(x), Rate, Hz, 0.1).size(), 1u);
    EXPECT_LT(QuietestWindow(x, Rate / 100), 0.1);
}

} // namespace
