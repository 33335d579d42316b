// The peak levels the capture monitor takes from captured blocks: each sample
// format, full scale as clipping, frames cut by a block's end, a reading
// that starts the peaks again, and the reader woken by the blocks that are
// news for it.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <string>
#include <vector>

#include "record/capture_monitor.h"

namespace {

std::vector<std::uint8_t> Int16Frames(const std::vector<int>& samples)
{
    std::vector<std::uint8_t> bytes;
    for (int s : samples) {
        const auto u = static_cast<std::uint16_t>(static_cast<std::int16_t>(s));
        bytes.push_back(static_cast<std::uint8_t>(u & 0xFF));
        bytes.push_back(static_cast<std::uint8_t>(u >> 8));
    }
    return bytes;
}

std::vector<std::uint8_t> Int32Frames(const std::vector<long long>& samples)
{
    std::vector<std::uint8_t> bytes;
    for (long long s : samples) {
        const auto u = static_cast<std::uint32_t>(static_cast<std::int32_t>(s));
        for (int i = 0; i < 4; ++i)
            bytes.push_back(static_cast<std::uint8_t>((u >> (8 * i)) & 0xFF));
    }
    return bytes;
}

std::vector<std::uint8_t> FloatFrames(const std::vector<float>& samples)
{
    std::vector<std::uint8_t> bytes(samples.size() * 4);
    std::memcpy(bytes.data(), samples.data(), bytes.size());
    return bytes;
}

struct LevelRow {
    const char* name;
    WaveFormat format;
    std::vector<std::uint8_t> bytes;
    std::vector<float> peaks;
    std::vector<bool> clipped;
};

WaveFormat Pcm(int channels, int bits)
{
    return MakeWaveFormat({channels, bits, 44100});
}

WaveFormat Float(int channels)
{
    WaveFormat f{WaveFormatFloat, channels, 48000, channels * 4 * 48000, channels * 4, 32};
    return f;
}

class CaptureMonitorLevels : public ::testing::TestWithParam<LevelRow> {};

TEST_P(CaptureMonitorLevels, PeakPerChannelAndFullScaleAsClipping)
{
    const LevelRow& row = GetParam();
    // Whole, then one byte at a time (frames cut at every place): the same.
    for (const bool byteByByte : {false, true}) {
        CaptureMonitor monitor;
        monitor.SetFormat(row.format);
        if (byteByByte) {
            for (std::uint8_t b : row.bytes)
                monitor.Feed(&b, 1);
        } else {
            monitor.Feed(row.bytes.data(), row.bytes.size());
        }
        const InputLevelReading reading = monitor.TakeLevels();
        ASSERT_EQ(reading.channels, static_cast<int>(row.peaks.size()));
        for (std::size_t c = 0; c < row.peaks.size(); ++c) {
            EXPECT_NEAR(reading.peak[c], row.peaks[c], 1e-4) << "channel " << c << (byteByByte ? " bytewise" : "");
            EXPECT_EQ(reading.clipped[c], row.clipped[c]) << "channel " << c;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Formats, CaptureMonitorLevels,
    ::testing::Values(
        LevelRow{"Stereo16", Pcm(2, 16), Int16Frames({100, -200, 16384, 300, -8192, -32768}), {0.5f, 1.0f},
                 {false, true}},
        LevelRow{"Stereo16PositiveFullScale", Pcm(2, 16), Int16Frames({32767, 0}), {32767.0f / 32768, 0.0f},
                 {true, false}},
        LevelRow{"Mono16Silence", Pcm(1, 16), Int16Frames({0, 0, 0}), {0.0f}, {false}},
        LevelRow{"Mono8", Pcm(1, 8), {128, 192, 100, 128}, {0.5f}, {false}},
        LevelRow{"Stereo8Clipped", Pcm(2, 8), {0, 160, 128, 255}, {1.0f, 127.0f / 128}, {true, true}},
        LevelRow{"Stereo32", Pcm(2, 32), Int32Frames({1LL << 29, -(1LL << 31)}), {0.25f, 1.0f}, {false, true}},
        LevelRow{"FloatStereo", Float(2), FloatFrames({0.25f, -0.75f, -1.5f, 0.0f}), {1.0f, 0.75f}, {true, false}}),
    [](const ::testing::TestParamInfo<LevelRow>& row) { return std::string(row.param.name); });

// Blocks of many frames, whose loudest sample of a channel lies at the
// start, in the middle or in the last frames (which do not fill a run of 32
// bytes): the same peaks as sample by sample, in every integer format and
// channel count.
TEST(CaptureMonitor, LongBlocksFindEachChannelsPeakWhereverItIs)
{
    struct Row {
        int channels;
        int bits;
    };
    std::uint32_t seed = 12345;
    const auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return seed >> 8;
    };
    for (const Row row : {Row{1, 8}, Row{2, 8}, Row{3, 8}, Row{1, 16}, Row{2, 16}, Row{3, 16}, Row{4, 16}, Row{8, 16},
                          Row{2, 32}, Row{5, 32}}) {
        const WaveFormat format = Pcm(row.channels, row.bits);
        const std::size_t bytesPerSample = static_cast<std::size_t>(row.bits / 8);
        for (const std::size_t frames : {std::size_t{1000}, std::size_t{1003}}) {
            for (const double where : {0.0, 0.5, 1.0}) {
                // Quiet noise, and per channel one loud sample of its own size
                // (channel c at frame `at` - c).
                const std::size_t n = static_cast<std::size_t>(row.channels);
                const long long full = row.bits == 8 ? 128 : 1LL << (row.bits - 1);
                std::vector<long long> samples(frames * n);
                for (long long& v : samples)
                    v = static_cast<long long>(next() % 64) * (full / 64) / 64 - full / 128;
                const auto at = static_cast<std::size_t>(where * static_cast<double>(frames - 1));
                std::vector<float> expected;
                for (std::size_t c = 0; c < n; ++c) {
                    const long long loud = full / static_cast<long long>(c + 2) * (c % 2 == 0 ? -1 : 1);
                    samples[(at - std::min(at, c)) * n + c] = loud;
                    expected.push_back(static_cast<float>(std::llabs(loud)) / static_cast<float>(full));
                }
                std::vector<std::uint8_t> bytes(samples.size() * bytesPerSample);
                for (std::size_t i = 0; i < samples.size(); ++i) {
                    // Eight bits are unsigned around 128, the others little-endian.
                    const auto v = static_cast<unsigned long long>(row.bits == 8 ? samples[i] + 128 : samples[i]);
                    for (std::size_t b = 0; b < bytesPerSample; ++b)
                        bytes[i * bytesPerSample + b] = static_cast<std::uint8_t>((v >> (8 * b)) & 0xFF);
                }
                CaptureMonitor monitor;
                monitor.SetFormat(format);
                monitor.Feed(bytes.data(), bytes.size());
                const InputLevelReading r = monitor.TakeLevels();
                ASSERT_EQ(r.channels, row.channels);
                for (int c = 0; c < row.channels; ++c)
                    EXPECT_NEAR(r.peak[static_cast<std::size_t>(c)], expected[static_cast<std::size_t>(c)], 1e-5)
                        << row.channels << " ch " << row.bits << " bit, " << frames << " frames, loud at " << at
                        << ", channel " << c;
            }
        }
    }
}

TEST(CaptureMonitor, AReadingStartsThePeaksAgain)
{
    CaptureMonitor monitor;
    EXPECT_EQ(monitor.TakeLevels().channels, 0); // no format yet
    EXPECT_FALSE(monitor.FormatKnown());
    monitor.SetFormat(Pcm(2, 16));
    EXPECT_TRUE(monitor.FormatKnown());
    const auto loud = Int16Frames({-32768, 16384});
    monitor.Feed(loud.data(), loud.size());
    const auto quiet = Int16Frames({3277, -3277});
    monitor.Feed(quiet.data(), quiet.size());
    InputLevelReading reading = monitor.TakeLevels();
    EXPECT_FLOAT_EQ(reading.peak[0], 1.0f);
    EXPECT_TRUE(reading.clipped[0]);

    monitor.Feed(quiet.data(), quiet.size());
    reading = monitor.TakeLevels();
    EXPECT_NEAR(reading.peak[0], 0.1f, 1e-4);
    EXPECT_NEAR(reading.peak[1], 0.1f, 1e-4);
    EXPECT_FALSE(reading.clipped[0]);
    // After two frames the next block is overdue after a quarter second.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    reading = monitor.TakeLevels();
    EXPECT_EQ(reading.channels, 2);
    EXPECT_EQ(reading.peak[0], 0.0f);
    EXPECT_EQ(reading.peak[1], 0.0f);

    monitor.SetDataBytes(4096);
    EXPECT_EQ(monitor.DataBytes(), 4096u);
}

// Blocks of a second, read 20 times a second: between blocks each reading
// gives the last block's peaks again (its clipping only once), and the next
// block's peaks replace them.
TEST(CaptureMonitor, ReadingsBetweenBlocksKeepTheLastBlocksPeaks)
{
    CaptureMonitor monitor;
    monitor.SetFormat(Pcm(2, 16));
    std::vector<int> second(2 * 44100, 0);
    second[0] = 16384;
    second[1] = -32768;
    auto block = Int16Frames(second);
    monitor.Feed(block.data(), block.size());
    for (int reading = 0; reading < 3; ++reading) {
        const InputLevelReading r = monitor.TakeLevels();
        ASSERT_EQ(r.channels, 2);
        EXPECT_FLOAT_EQ(r.peak[0], 0.5f) << "reading " << reading;
        EXPECT_FLOAT_EQ(r.peak[1], 1.0f) << "reading " << reading;
        EXPECT_FALSE(r.clipped[0]);
        EXPECT_EQ(r.clipped[1], reading == 0) << "reading " << reading;
    }
    second[0] = 3277;
    second[1] = 0;
    block = Int16Frames(second);
    monitor.Feed(block.data(), block.size());
    for (int reading = 0; reading < 2; ++reading) {
        const InputLevelReading r = monitor.TakeLevels();
        EXPECT_NEAR(r.peak[0], 0.1f, 1e-4);
        EXPECT_EQ(r.peak[1], 0.0f);
        EXPECT_FALSE(r.clipped[1]);
    }
}

// A reader woken by the blocks: one wake for any number of blocks until it
// takes the levels, which then hold the highest of them; none for blocks in
// its quiet band, a clipped one excepted; silence when blocks stop coming,
// unless the band holds silence; a last wake at the end and none after it.
TEST(CaptureMonitor, WakesTheReaderForBlocksThatAreNews)
{
    CaptureMonitor monitor;
    monitor.SetFormat(Pcm(2, 16));
    int wakes = 0;
    monitor.SetWake([&wakes] { ++wakes; });
    const auto half = Int16Frames({16384, 16384});
    const auto loud = Int16Frames({29164, 16384});     // 0.89, 0.5
    const auto clipped = Int16Frames({16384, -32768}); // 0.5, full scale
    const auto tenth = Int16Frames({3277, 3277});

    monitor.Feed(half.data(), half.size());
    monitor.Feed(loud.data(), loud.size());
    EXPECT_EQ(wakes, 1) << "one wake until the reader has read";
    InputLevelReading r = monitor.TakeLevels();
    EXPECT_NEAR(r.peak[0], 0.89f, 1e-3);
    EXPECT_NEAR(r.peak[1], 0.5f, 1e-3);

    LevelBand band;
    band.set = true;
    band.low = {0.45f, 0.45f};
    band.high = {0.55f, 0.55f};
    monitor.SetQuietBand(band);
    struct Block {
        const char* what;
        const std::vector<std::uint8_t>* bytes;
        bool news;
        float peak0; // what the reading after it says
        bool clipped1;
    };
    for (const Block& block : {Block{"within the band", &half, false, 0.89f, false},
                               Block{"above it", &loud, true, 0.89f, false},
                               Block{"within it, but clipped", &clipped, true, 0.5f, true},
                               Block{"below it", &tenth, true, 0.1f, false}}) {
        const int before = wakes;
        monitor.Feed(block.bytes->data(), block.bytes->size());
        EXPECT_EQ(wakes - before, block.news ? 1 : 0) << block.what;
        // Without news, the last reading again: the block changed nothing.
        r = monitor.TakeLevels();
        EXPECT_NEAR(r.peak[0], block.peak0, 1e-3) << block.what;
        EXPECT_EQ(r.clipped[1], block.clipped1) << block.what;
    }

    // A block of no news while a wake is pending still counts.
    monitor.Feed(loud.data(), loud.size());
    monitor.Feed(half.data(), half.size());
    monitor.Feed(half.data(), half.size());
    r = monitor.TakeLevels();
    EXPECT_NEAR(r.peak[0], 0.89f, 1e-3);

    // Blocks stop: silence, news while the band does not hold it.
    int before = wakes;
    monitor.Lapse();
    EXPECT_EQ(wakes - before, 1);
    r = monitor.TakeLevels();
    EXPECT_EQ(r.channels, 2);
    EXPECT_EQ(r.peak[0], 0.0f);
    EXPECT_EQ(r.peak[1], 0.0f);
    band.low = {0.0f, 0.0f};
    monitor.SetQuietBand(band);
    before = wakes;
    monitor.Lapse();
    EXPECT_EQ(wakes, before) << "silence shown already";

    monitor.Finish();
    EXPECT_EQ(wakes, before + 1);
    monitor.Feed(loud.data(), loud.size());
    monitor.Lapse();
    EXPECT_EQ(wakes, before + 1) << "nobody is woken after the end";
}

// Without a band every block is news, as for a reader that polls.
TEST(CaptureMonitor, WithoutABandEveryBlockWakes)
{
    CaptureMonitor monitor;
    monitor.SetFormat(Pcm(1, 16));
    int wakes = 0;
    monitor.SetWake([&wakes] { ++wakes; });
    const auto same = Int16Frames({1000});
    for (int i = 0; i < 3; ++i) {
        monitor.Feed(same.data(), same.size());
        monitor.TakeLevels();
    }
    EXPECT_EQ(wakes, 3);
    monitor.SetWake(nullptr);
    monitor.Feed(same.data(), same.size());
    EXPECT_EQ(wakes, 3);
}

} // namespace
