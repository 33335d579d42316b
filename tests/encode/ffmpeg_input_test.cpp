// The FLAC row of the input table (libFLAC) on a 5.1 FLAC file made by sox and ffmpeg:
// the channels come in the file's order, each with its own tone, and the
// channel mask says which speaker each is, for the reorder to Vorbis order.
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "encode/console.h"
#include "encode/input_format.h"
#include "fixtures/encode/audio_fixtures.h"

namespace {

// Upward zero crossings per second of `samples` at 44.1 kHz: the tone.
double Hz(const std::vector<float>& samples)
{
    int crossings = 0;
    for (std::size_t i = 1; i < samples.size(); ++i)
        crossings += samples[i - 1] < 0 && samples[i] >= 0;
    return crossings * 44100.0 / static_cast<double>(samples.size());
}

TEST(FfmpegInput, SurroundChannelsComeInVorbisOrderWithTheirMask)
{
    const fixtures::TempDir dir;
    const std::string wav = dir.File("six.wav"), flac = dir.File("six.flac");
    const std::string make = "sox -n -r 44100 -c 6 -b 16 '" + wav +
                             "' synth 1 sine 300 sine 500 sine 700 sine 900 sine 1100 sine 1300 && "
                             "ffmpeg -v error -i '" + wav + "' '" + flac + "'";
    ASSERT_EQ(std::system(make.c_str()), 0) << "sox and ffmpeg make the file (scripts/install-deps.sh)";

    std::FILE* in = std::fopen(flac.c_str(), "rb");
    ASSERT_NE(in, nullptr);
    EncoderSettings settings;
    settings.quality = 0.3f;
    settings.inputName = flac.c_str();
    const InputFormat* format = OpenAudioFile(in, &settings);
    ASSERT_NE(format, nullptr);
    EXPECT_STREQ(format->shortName, "flac");  // libFLAC's row; the same mask as FFmpeg gives
    EXPECT_EQ(settings.channels, 6);
    EXPECT_EQ(settings.rate, 44100);
    // FLAC's six channels: FL FR FC LFE BL BR, as WAVE_FORMAT_EXTENSIBLE mask bits.
    EXPECT_EQ(settings.channelMask, 0x1u | 0x2u | 0x4u | 0x8u | 0x10u | 0x20u);

    std::vector<std::vector<float>> channels(6, std::vector<float>(1024));
    std::vector<std::vector<float>> all(6);
    std::vector<float*> buffers;
    for (auto& c : channels)
        buffers.push_back(c.data());
    long got;
    while ((got = settings.read_samples(settings.readerState, buffers.data(), 1024)) > 0)
        for (std::size_t c = 0; c < 6; ++c)
            all[c].insert(all[c].end(), channels[c].begin(), channels[c].begin() + got);
    format->close(settings.readerState);
    std::fclose(in);

    ASSERT_EQ(all[0].size(), 44100u);
    // Vorbis's 5.1 order: FL FC FR BL BR LFE.
    const double vorbisOrder[6] = {300, 700, 500, 1100, 1300, 900};
    for (std::size_t c = 0; c < 6; ++c)
        EXPECT_NEAR(Hz(all[c]), vorbisOrder[c], 3.0) << "channel " << c;
}

}  // namespace
