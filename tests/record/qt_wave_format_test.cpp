// The Qt sample formats a recording can come in, and the WAV header each gets.
#include <gtest/gtest.h>

#include "record/backends/qt_wave_format.h"

namespace {

// formatTag uses the standard WAV tags: 1 for integer PCM and 3 for IEEE float. The tag and bits
// are checked only when writable is true.
struct SampleRow {
    const char* name;
    QAudioFormat::SampleFormat sample;
    int channels;
    int rate;
    bool writable;
    int formatTag;
    int bits;
};

class QtWaveFormatTest : public ::testing::TestWithParam<SampleRow> {};

// Derived fields, worked for "SixChannels": 6 channels of 16 bits give a 12-byte block, and 48000
// frames per second give 576000 bytes per second.
TEST_P(QtWaveFormatTest, HeaderStatesWhatTheDeviceDelivers)
{
    const SampleRow& row = GetParam();
    QAudioFormat format;
    format.setSampleFormat(row.sample);
    format.setChannelCount(row.channels);
    format.setSampleRate(row.rate);
    WaveFormat wave;
    // For rows marked not writable, ToWaveFormat must refuse, and nothing else is checked for
    // them.
    ASSERT_EQ(ToWaveFormat(format, wave), row.writable);
    if (!row.writable)
        return;
    EXPECT_EQ(wave.formatTag, row.formatTag);
    EXPECT_EQ(wave.bitsPerSample, row.bits);
    EXPECT_EQ(wave.channels, row.channels);
    EXPECT_EQ(wave.samplesPerSec, row.rate);
    EXPECT_EQ(wave.blockAlign, row.channels * row.bits / 8);
    EXPECT_EQ(wave.avgBytesPerSec, row.rate * row.channels * row.bits / 8);
    // And back: the device is asked for exactly that.
    const QAudioFormat again = ToAudioFormat(wave);
    EXPECT_EQ(again.sampleFormat(), row.sample);
    EXPECT_EQ(again.channelCount(), row.channels);
    EXPECT_EQ(again.sampleRate(), row.rate);
}

INSTANTIATE_TEST_SUITE_P(
    Samples, QtWaveFormatTest,
    ::testing::Values(SampleRow{"Unsigned8", QAudioFormat::UInt8, 1, 11025, true, 1, 8},
                      SampleRow{"Signed16", QAudioFormat::Int16, 2, 44100, true, 1, 16},
                      SampleRow{"Signed32", QAudioFormat::Int32, 2, 48000, true, 1, 32},
                      SampleRow{"Float", QAudioFormat::Float, 2, 48000, true, 3, 32},
                      SampleRow{"SixChannels", QAudioFormat::Int16, 6, 48000, true, 1, 16},
                      SampleRow{"UnknownSamples", QAudioFormat::Unknown, 2, 44100, false, 0, 0},
                      SampleRow{"NoChannels", QAudioFormat::Int16, 0, 44100, false, 0, 0}),
    [](const ::testing::TestParamInfo<SampleRow>& row) { return std::string(row.param.name); });

// Unsigned 8-bit and signed 16-bit map to Qt formats directly. Twelve-bit samples match none of
// the formats this test uses, so the result is invalid.
TEST(QtWaveFormat, TheWindowsChoicesMapToUnsigned8AndSigned16)
{
    EXPECT_EQ(ToAudioFormat(MakeWaveFormat({1, 8, 11025})).sampleFormat(), QAudioFormat::UInt8);
    EXPECT_EQ(ToAudioFormat(MakeWaveFormat({2, 16, 44100})).sampleFormat(), QAudioFormat::Int16);
    EXPECT_FALSE(ToAudioFormat(MakeWaveFormat({2, 12, 44100})).isValid());
}

} // namespace
